#include "argument_checks.h"

namespace {

arguments::Shape shapeOf(const mxArray* array) {
    arguments::Shape shape;
    shape.rows = mexapi::rowsOf(array);
    shape.cols = mexapi::colsOf(array);
    shape.dimensions = mexapi::dimensionsOf(array);
    shape.isDouble = mexapi::isDouble(array);
    shape.isInt32 = mexapi::isInt32(array);
    shape.sparse = mexapi::isSparse(array);
    shape.complex = mexapi::isComplex(array);
    return shape;
}

class HostIndices final : public arguments::IndexValues {
public:
    HostIndices(const mxArray** prhs, bool readByCore) : prhs_(prhs), readByCore_(readByCore) {}
    const std::int32_t* indicesOf(int argument, std::size_t /*count*/) const override {
        return readByCore_ ? nullptr : mexapi::int32DataOf(prhs_[argument]);
    }

private:
    const mxArray** prhs_;
    bool readByCore_;
};

// The first failure's text, copied into `text`, and whether it is about an
// argument rather than the numbers of inputs and outputs; false when every
// rule passed. Everything the rules allocate is gone when this returns,
// before any raise: the host may leave the call by a long jump, which runs
// no destructor.
bool failureText(const arguments::Signature& signature, std::int32_t nlhs, std::int32_t nrhs,
                 const mxArray* prhs[], bool indicesReadByCore, ErrorText& text, bool& aboutAnArgument) {
    arguments::Shape shapes[kMaxDescribedInputs];
    const std::int32_t described = nrhs < signature.inputs ? nrhs : signature.inputs;
    for (std::int32_t k = 0; k < described && k < kMaxDescribedInputs; ++k) shapes[k] = shapeOf(prhs[k]);
    const HostIndices indices(prhs, indicesReadByCore);
    const auto failure = arguments::firstFailure(signature, nrhs, nlhs, shapes, indices);
    if (!failure) return false;
    text.set(failure->message);
    aboutAnArgument = failure->argument >= 0;
    return true;
}

}  // namespace

void checkCall(const arguments::Signature& signature, std::int32_t nlhs, std::int32_t nrhs,
               const mxArray* prhs[], bool indicesReadByCore) {
    ErrorText text;
    bool aboutAnArgument = false;
    if (failureText(signature, nlhs, nrhs, prhs, indicesReadByCore, text, aboutAnArgument))
        mexapi::raiseError(text.chars);
}

void checkCall(const arguments::Signature& signature, std::int32_t nlhs, std::int32_t nrhs,
               const mxArray* prhs[], const ErrorIdentifiers& identifiers) {
    ErrorText text;
    bool aboutAnArgument = false;
    if (failureText(signature, nlhs, nrhs, prhs, false, text, aboutAnArgument))
        mexapi::raiseError(aboutAnArgument ? identifiers.argument : identifiers.call, text.chars);
}
