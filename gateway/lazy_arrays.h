// Reading a few elements of an input that Octave stores lazily. A range such
// as 1:1e12 holds only its base, increment and count, a diagonal matrix such
// as eye(1e5) only its diagonal, and Octave makes either whole (8 bytes an
// element, terabytes here) when a MEX file asks for its data. A MEX file
// that reads only some of the elements asks Octave for those instead, by
// indexing (builtin subsref), which Octave computes on a range element by
// element, each as the whole array would hold it. Other hosts store every
// array whole: there the array's own data is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mex_api.h"

namespace mexapi {

// Elements not read beyond which an input is read by indexing: fewer are
// made whole at less cost than an interpreter call.
constexpr std::size_t kUnreadLimit = std::size_t{1} << 20;

#if defined(HAVE_OCTAVE)

namespace detail {

inline mxArray* callBuiltin(const char* name, int count, mxArray* const* arguments) {
    mxArray* in[4] = {mxCreateString(name), nullptr, nullptr, nullptr};
    for (int k = 0; k < count; ++k) in[k + 1] = arguments[k];
    mxArray* out = nullptr;
    mexCallMATLAB(1, &out, count + 1, in, "builtin");
    return out;
}

// Whether Octave holds the array in any form but plain full storage, whose
// data a MEX file reads without a copy.
inline bool storedLazily(const mxArray* array) {
    mxArray* argument = const_cast<mxArray*>(array);  // only read
    const mxArray* type = callBuiltin("typeinfo", 1, &argument);
    char name[16];
    return !(type && mxGetString(type, name, sizeof name) == 0 && std::strcmp(name, "matrix") == 0);
}

// array(subscripts{:}) as a new array.
inline mxArray* indexed(const mxArray* array, mxArray* first, mxArray* second = nullptr) {
    const char* fields[] = {"type", "subs"};
    mxArray* reference = mxCreateStructMatrix(1, 1, 2, fields);
    mxSetField(reference, 0, "type", mxCreateString("()"));
    mxArray* subscripts = mxCreateCellMatrix(1, second ? 2 : 1);
    mxSetCell(subscripts, 0, first);
    if (second) mxSetCell(subscripts, 1, second);
    mxSetField(reference, 0, "subs", subscripts);
    mxArray* arguments[] = {const_cast<mxArray*>(array), reference};
    return callBuiltin("subsref", 2, arguments);
}

// from:to, itself a range.
inline mxArray* span(double from, double to) {
    mxArray* bounds[] = {mxCreateDoubleScalar(from), mxCreateDoubleScalar(to)};
    return callBuiltin("colon", 2, bounds);
}

// `result` when it holds at least `count` real doubles, as an index of a
// double array does; otherwise the data of `array` itself.
inline const double* doublesOr(const mxArray* result, std::size_t count, const mxArray* array) {
    if (result && mxIsDouble(result) && !mxIsComplex(result) && !mxIsSparse(result) && elementsOf(result) >= count)
        return dataOf(result);
    return dataOf(array);
}

}  // namespace detail

// The first `count` values of a real double array, in column-major order.
// A lazily stored array far larger than that is indexed for them: a range
// (one row) by array(1:count), any other by array(:, 1:c) for the columns c
// that hold them, which keeps a diagonal matrix diagonal.
inline const double* leadingDoublesOf(const mxArray* array, std::size_t count) {
    const std::size_t rows = rowsOf(array);
    if (elementsOf(array) <= count + kUnreadLimit || rows == 0 || !detail::storedLazily(array))
        return dataOf(array);
    const double columns = static_cast<double>((count + rows - 1) / rows);
    const mxArray* leading =
        rows == 1 ? detail::indexed(array, detail::span(1, static_cast<double>(count)))
                  : detail::indexed(array, mxCreateString(":"), detail::span(1, columns));
    return detail::doublesOr(leading, count, array);
}

// Whether a real double array is better read at `count` positions
// (readAtPositions) than made whole: a lazily stored row of more than 8
// elements a position. Made whole it costs 8 bytes an element; read at the
// positions, about 30 bytes a position (the one-based positions, Octave's
// index of them, the values and the renumbered positions).
inline bool readByPositions(const mxArray* array, std::size_t count) {
    const std::size_t elements = elementsOf(array);
    return rowsOf(array) == 1 && elements > kUnreadLimit && elements / 8 > count && detail::storedLazily(array);
}

// The elements of `array` at `count` zero-based positions, each within it,
// as new `values`, and the positions into those, 0 to count - 1 in order, as
// new `renumbered` ones: what a core reads through `positions` it reads the
// same through `renumbered` in `values`.
inline void readAtPositions(const mxArray* array, const std::int32_t* positions, std::size_t count,
                            const double*& values, const std::int32_t*& renumbered) {
    mxArray* oneBased = mxCreateDoubleMatrix(static_cast<mwSize>(count), 1, mxREAL);
    double* at = dataOf(oneBased);
    for (std::size_t k = 0; k < count; ++k) at[k] = positions[k] + 1.0;
    values = detail::doublesOr(detail::indexed(array, oneBased), count, array);
    mxArray* order = mxCreateNumericMatrix(static_cast<mwSize>(count), 1, mxINT32_CLASS, mxREAL);
    auto* numbers = static_cast<std::int32_t*>(mxGetData(order));
    for (std::size_t k = 0; k < count; ++k) numbers[k] = static_cast<std::int32_t>(k);
    renumbered = numbers;
}

#else

inline const double* leadingDoublesOf(const mxArray* array, std::size_t /*count*/) { return dataOf(array); }
inline bool readByPositions(const mxArray* /*array*/, std::size_t /*count*/) { return false; }
inline void readAtPositions(const mxArray* array, const std::int32_t* positions, std::size_t /*count*/,
                            const double*& values, const std::int32_t*& renumbered) {
    values = dataOf(array);  // not reached: readByPositions is false
    renumbered = positions;
}

#endif

}  // namespace mexapi
