// C++ side of the embedded host: makes arrays, loads a built MEX file and
// calls its mexFunction the way MATLAB would, and reports the outputs or the
// text of the error that the call raised.
#pragma once

#include "mex.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace embedded {

struct ArrayDeleter {
    void operator()(mxArray* array) const { mxDestroyArray(array); }
};
using ArrayPtr = std::unique_ptr<mxArray, ArrayDeleter>;

// Real double matrix holding `values` in column-major order (zeros if empty).
EMBEDDED_MEX_API ArrayPtr makeDoubles(int rows, int cols, const std::vector<double>& values = {});
EMBEDDED_MEX_API ArrayPtr makeScalar(double value);
EMBEDDED_MEX_API ArrayPtr makeInt32s(int rows, int cols, const std::vector<std::int32_t>& values = {});
// Any numeric or logical class, zero-filled.
EMBEDDED_MEX_API ArrayPtr makeZeros(mxClassID classId, int rows, int cols, mxComplexity complexity = mxREAL);
// Sparse double with room for `nonZeros` stored elements and none set.
EMBEDDED_MEX_API ArrayPtr makeSparse(int rows, int cols, int nonZeros);
EMBEDDED_MEX_API ArrayPtr makeText(const std::string& text);
// A rows x cols char array holding `chars` in column-major order (NUL bytes
// included), zero-filled when `chars` is empty.
EMBEDDED_MEX_API ArrayPtr makeChars(int rows, int cols, const std::string& chars = {});
// An array that reports the given size but has no storage (its data pointer
// is null): for showing that a size beyond the 32-bit limits is refused
// before anything is read.
EMBEDDED_MEX_API ArrayPtr makeUnbacked(mxClassID classId, std::size_t rows, std::size_t cols);

EMBEDDED_MEX_API std::vector<double> doublesOf(const mxArray* array);
// Raw bytes of an array's data (real and imaginary parts), to show that a call
// left an input untouched.
EMBEDDED_MEX_API std::vector<unsigned char> bytesOf(const mxArray* array);

// What mexErrMsgTxt and mexErrMsgIdAndTxt throw in RaiseMode::Throw, and
// outside any call.
struct RaisedError {
    std::string text;
    std::string identifier;  // empty for mexErrMsgTxt
};

// How the host's mexErrMsgTxt leaves the MEX file: by throwing (as Octave
// and 64-bit MATLAB do) or by a long jump back into the host (as some hosts
// must on platforms where exceptions cannot cross module boundaries).
enum class RaiseMode { Throw, LongJump };

// Throwing, except on 32-bit Windows: there an exception cannot leave a DLL
// whose runtime is linked in statically, and the long jump is the only way.
#if defined(_WIN32) && !defined(_WIN64)
constexpr RaiseMode kDefaultRaiseMode = RaiseMode::LongJump;
#else
constexpr RaiseMode kDefaultRaiseMode = RaiseMode::Throw;
#endif

// A warning that the call raised through mexWarnMsgIdAndTxt.
struct RaisedWarning {
    std::string identifier;
    std::string text;
};

struct CallResult {
    bool failed = false;
    std::string error;             // the exact text handed to mexErrMsgTxt or made by mexErrMsgIdAndTxt
    std::string identifier;        // the identifier handed to mexErrMsgIdAndTxt; empty for mexErrMsgTxt
    std::string printed;           // what the call printed with mexPrintf
    std::vector<ArrayPtr> outputs; // max(nlhs, 1) slots, as MATLAB provides
    std::vector<RaisedWarning> warnings; // in the order raised, those before an error included
    std::size_t arraysCreated = 0; // arrays the call created, kept or not
};

// A MEX file opened like MATLAB opens it, with its entry point resolved.
class EMBEDDED_MEX_API MexModule {
public:
    explicit MexModule(const std::string& path);
    ~MexModule();
    MexModule(const MexModule&) = delete;
    MexModule& operator=(const MexModule&) = delete;

    CallResult call(int nlhs, const std::vector<const mxArray*>& inputs,
                    RaiseMode mode = kDefaultRaiseMode) const;

private:
    void* handle_ = nullptr;
    using Entry = void (*)(int, mxArray*[], int, const mxArray*[]);
    Entry entry_ = nullptr;
};

}  // namespace embedded
