/*
 * The embedded host's MEX interface: the MATLAB array and error operations
 * that the toolbox's MEX files use, declared under their MATLAB names and
 * implemented by the embedded host library (libembeddedmex; libmx.dll and
 * libmex.dll on Windows). A MEX file
 * compiled against this header leaves these symbols undefined, exactly as a
 * MATLAB build does, and takes them from whichever host loads it.
 *
 * Like MATLAB's 32-bit-dimension compatibility interface, matrix creation
 * goes through the *_700 entries that take 32-bit dimensions.
 */
#ifndef EMBEDDED_HOST_MEX_H
#define EMBEDDED_HOST_MEX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <cstdbool>
extern "C" {
#else
#include <stdbool.h>
#endif

/* The host's DLLs on Windows (built with EMBEDDED_HOST_BUILD) export exactly
 * what is marked; everything else reaches them through import libraries. */
#if defined(_WIN32) && defined(EMBEDDED_HOST_BUILD)
#define EMBEDDED_MEX_API __declspec(dllexport)
#elif defined(__GNUC__) && !defined(_WIN32)
#define EMBEDDED_MEX_API __attribute__((visibility("default")))
#else
#define EMBEDDED_MEX_API
#endif

typedef struct mxArray_tag mxArray;
typedef size_t mwSize;
typedef size_t mwIndex;

typedef enum {
    mxUNKNOWN_CLASS = 0,
    mxLOGICAL_CLASS,
    mxCHAR_CLASS,
    mxDOUBLE_CLASS,
    mxSINGLE_CLASS,
    mxINT32_CLASS,
    mxUINT32_CLASS,
    mxSTRUCT_CLASS
} mxClassID;

typedef unsigned char mxLogical;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* Queries. */
EMBEDDED_MEX_API size_t mxGetM(const mxArray* array);
EMBEDDED_MEX_API size_t mxGetN(const mxArray* array);
EMBEDDED_MEX_API size_t mxGetNumberOfElements(const mxArray* array);
EMBEDDED_MEX_API double* mxGetPr(const mxArray* array);
EMBEDDED_MEX_API double* mxGetPi(const mxArray* array);
EMBEDDED_MEX_API void* mxGetData(const mxArray* array);
EMBEDDED_MEX_API mxClassID mxGetClassID(const mxArray* array);
EMBEDDED_MEX_API bool mxIsDouble(const mxArray* array);
EMBEDDED_MEX_API bool mxIsInt32(const mxArray* array);
EMBEDDED_MEX_API bool mxIsUint32(const mxArray* array);
EMBEDDED_MEX_API bool mxIsChar(const mxArray* array);
EMBEDDED_MEX_API bool mxIsComplex(const mxArray* array);
EMBEDDED_MEX_API bool mxIsSparse(const mxArray* array);
EMBEDDED_MEX_API bool mxIsLogical(const mxArray* array);
EMBEDDED_MEX_API bool mxIsStruct(const mxArray* array);
EMBEDDED_MEX_API mxLogical* mxGetLogicals(const mxArray* array);
/* Copies a char array's text into buf (at most buflen - 1 characters and a
 * terminating NUL); 0 on success, 1 when it is no char array or the text
 * does not fit. */
EMBEDDED_MEX_API int mxGetString(const mxArray* array, char* buf, mwSize buflen);
/* A struct array's field, or NULL when the field or the element does not exist. */
EMBEDDED_MEX_API mxArray* mxGetField(const mxArray* array, mwIndex index, const char* name);
EMBEDDED_MEX_API int mxGetNumberOfFields(const mxArray* array);
EMBEDDED_MEX_API const char* mxGetFieldNameByNumber(const mxArray* array, int number);

/* Creation; every element starts at zero. */
EMBEDDED_MEX_API mxArray* mxCreateDoubleMatrix_700(int rows, int cols, mxComplexity complexity);
EMBEDDED_MEX_API mxArray* mxCreateNumericMatrix_700(int rows, int cols, mxClassID classId,
                                                    mxComplexity complexity);
EMBEDDED_MEX_API mxArray* mxCreateLogicalMatrix_700(int rows, int cols);
EMBEDDED_MEX_API mxArray* mxCreateSparse_700(int rows, int cols, int nzmax, mxComplexity complexity);
EMBEDDED_MEX_API mxArray* mxCreateDoubleScalar(double value);
EMBEDDED_MEX_API mxArray* mxCreateString(const char* text);
EMBEDDED_MEX_API mxArray* mxCreateLogicalScalar(mxLogical value);
/* A rows x cols struct array with the named fields, every field empty (NULL). */
EMBEDDED_MEX_API mxArray* mxCreateStructMatrix_700(int rows, int cols, int nfields, const char** fieldnames);
/* Puts value in a field of element index; the struct then owns it, and an
 * earlier value of that field is destroyed. */
EMBEDDED_MEX_API void mxSetField(mxArray* array, mwIndex index, const char* name, mxArray* value);
EMBEDDED_MEX_API void mxDestroyArray(mxArray* array);

/* Raises an error with the given text; does not return. */
EMBEDDED_MEX_API void mexErrMsgTxt(const char* message);
/* Raises an error with an identifier ("component:mnemonic") and the text that
 * printf would make of format and the arguments after it; does not return. */
EMBEDDED_MEX_API void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...);
/* Raises a warning with an identifier and the text that printf would make of
 * format and the arguments after it; returns (the embedded host records it
 * in the call's result). */
EMBEDDED_MEX_API void mexWarnMsgIdAndTxt(const char* identifier, const char* format, ...);
/* Prints what printf would make of format and the arguments after it on the
 * host's command window; the embedded host keeps it in the call's result.
 * Returns the number of characters printed. */
EMBEDDED_MEX_API int mexPrintf(const char* format, ...);

#define mxCreateDoubleMatrix mxCreateDoubleMatrix_700
#define mxCreateNumericMatrix mxCreateNumericMatrix_700
#define mxCreateLogicalMatrix mxCreateLogicalMatrix_700
#define mxCreateSparse mxCreateSparse_700
#define mxCreateStructMatrix mxCreateStructMatrix_700

/* The entry point every MEX file defines. */
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#ifdef __cplusplus
}
#endif

#endif
