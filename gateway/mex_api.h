// The one place where the toolbox's MEX files meet their host. Everything
// they need of MATLAB goes through these few functions, so that the same
// sources build against MATLAB's or Octave's mex.h and against the embedded
// host of this project (host/mex.h, found first on the include path of its
// builds), and a difference between hosts is absorbed here rather than in the
// entry points or the cores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mex.h"

namespace mexapi {

inline std::size_t rowsOf(const mxArray* array) { return mxGetM(array); }
inline std::size_t colsOf(const mxArray* array) { return mxGetN(array); }
// rows x columns, or the largest size when the product does not fit: a count
// that wrapped around could pass for a small one.
inline std::size_t elementsOf(const mxArray* array) {
    const auto rows = static_cast<std::size_t>(mxGetM(array));
    const auto cols = static_cast<std::size_t>(mxGetN(array));
    if (cols != 0 && rows > static_cast<std::size_t>(-1) / cols) return static_cast<std::size_t>(-1);
    return rows * cols;
}

// The array's own storage, column-major; for an int32 array the same storage,
// to be read as 32-bit signed integers.
inline double* dataOf(const mxArray* array) { return mxGetPr(array); }
inline const std::int32_t* int32DataOf(const mxArray* array) {
    return reinterpret_cast<const std::int32_t*>(mxGetPr(array));
}

// The data pointer that a check returned for an int32 input, read as int32.
inline const std::int32_t* asInt32(const double* data) {
    return reinterpret_cast<const std::int32_t*>(data);
}

inline bool isDouble(const mxArray* array) { return mxIsDouble(array); }
inline bool isInt32(const mxArray* array) { return mxIsInt32(array); }
inline bool isSparse(const mxArray* array) { return mxIsSparse(array); }
inline bool isComplex(const mxArray* array) { return mxIsComplex(array); }

// A new real, zero-filled double matrix. MATLAB's 32-bit-dimension interface
// and the embedded host map mxCreateDoubleMatrix onto mxCreateDoubleMatrix_700;
// Octave has only mxCreateDoubleMatrix itself.
inline mxArray* createMatrix(std::int32_t rows, std::int32_t cols) {
    return mxCreateDoubleMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(cols), mxREAL);
}

inline mxArray* createScalar(double value) { return mxCreateDoubleScalar(value); }

// Text, logical and struct arrays, for the functions that take options by
// name and return a struct of results.
inline bool isChar(const mxArray* array) { return mxIsChar(array); }
inline bool isLogical(const mxArray* array) { return mxIsLogical(array); }
// Whether the array has two dimensions. The embedded host's header makes
// only matrices and declares no dimension count: the Windows files built
// against it take any array for one.
inline bool isMatrix(const mxArray* array) {
#if defined(EMBEDDED_HOST_MEX_H)
    (void)array;
    return true;
#else
    return mxGetNumberOfDimensions(array) == 2;
#endif
}
// The array's number of dimensions, 2 for a matrix; 2 for any array the
// embedded host's header gives.
inline std::size_t dimensionsOf(const mxArray* array) {
#if defined(EMBEDDED_HOST_MEX_H)
    (void)array;
    return 2;
#else
    return static_cast<std::size_t>(mxGetNumberOfDimensions(array));
#endif
}
// A char array's text, when it is one row of at most `capacity` - 1
// characters, none of them NUL. mxGetString copies a NUL and what follows
// it, which the C string then hides ('Method\0x' would read as 'Method'),
// and the characters of several rows in column order.
inline bool textOf(const mxArray* array, char* text, std::size_t capacity) {
    if (!mxIsChar(array) || mxGetM(array) != 1 || !isMatrix(array) || mxGetN(array) >= capacity) return false;
    return mxGetString(array, text, static_cast<mwSize>(capacity)) == 0 && std::strlen(text) == mxGetN(array);
}
inline bool firstLogicalOf(const mxArray* array) { return mxGetLogicals(array)[0] != 0; }
inline mxArray* createText(const char* text) { return mxCreateString(text); }
inline mxArray* createLogical(bool value) { return mxCreateLogicalScalar(value); }
// A 1 x count struct array with the named fields, all empty.
inline mxArray* createStructs(std::int32_t count, int fields, const char** names) {
    return mxCreateStructMatrix(static_cast<mwSize>(1), static_cast<mwSize>(count), fields, names);
}
inline void setField(mxArray* structs, std::size_t index, const char* name, mxArray* value) {
    mxSetField(structs, static_cast<mwIndex>(index), name, value);
}

// Prints one line of text on the host's command window.
inline void printLine(const char* text) { mexPrintf("%s\n", text); }

// Raises a MATLAB error with `text`. The host copies the text and leaves the
// call from inside mexErrMsgTxt (by an exception or a long jump), so `text`
// may live in the raising frame, but no object with a destructor may be alive
// in the caller's frames.
[[noreturn]] inline void raiseError(const char* text) {
    mexErrMsgTxt(text);
    std::abort();  // not reached: every host leaves the call inside mexErrMsgTxt
}

// The same with a message identifier ("graphmatch:match_points:badOption"),
// which MATLAB's and Octave's try/catch see as err.identifier. The text is
// the argument of a "%s" format, never the format itself, so that a '%' in it
// stays one; the message then reads as mexErrMsgTxt's (checked in Octave).
[[noreturn]] inline void raiseError(const char* identifier, const char* text) {
    mexErrMsgIdAndTxt(identifier, "%s", text);
    std::abort();  // not reached: every host leaves the call inside mexErrMsgIdAndTxt
}

// Raises a warning with a message identifier
// ("graphmatch:match_points:lowConfidence"), which the user can turn off by
// it (warning('off', identifier)) and lastwarn reports; the text is a "%s"
// argument like raiseError's. Where the user made the warning an error
// (warning('error', identifier)) the host leaves the call from inside, as
// raiseError does: the same rule holds for the caller's frames.
inline void warn(const char* identifier, const char* text) { mexWarnMsgIdAndTxt(identifier, "%s", text); }

}  // namespace mexapi
