"""Turns the caller's arrays into what the cores read, with the checks and
messages of the MEX files.

An argument is read as a MATLAB matrix: a 2-D array is rows x columns, a 1-D
array of length n an n x 1 column, a scalar 1 x 1. The caller's array is never
written: where its dtype or memory order differs, a column-major copy is made.
Checks run in argument order, each for rows, then columns, then class; index
ranges are checked after every argument has passed these.

Classes: where the MEX file requires double, a numpy array must hold floating
point numbers (float16, float32 or float64, widened exactly); a numpy integer
or bool array is refused as MATLAB refuses an int32 or logical array. Plain
Python numbers and lists of them are numbers whatever their type, so that
``maxIter=100`` or ``values=[1, 2]`` work. Where int32 is required, any
integer dtype is taken and narrowed once every value is known to fit.
"""
import math

import numpy as np

INT32_MAX = 2147483647


def _is_sparse(value):
    return type(value).__module__.startswith("scipy.sparse")


def matrix(value, number):
    """`value` as a 2-D numpy array (a view where possible)."""
    if _is_sparse(value):
        raise TypeError(f"argument number {number} should not be sparse.")
    array = np.asarray(value)
    if array.ndim == 0:
        return array.reshape(1, 1)
    if array.ndim == 1:
        return array.reshape(-1, 1)
    if array.ndim > 2:
        raise ValueError(f"argument number {number} should have at most 2 dimensions.")
    return array


def _is_numpy(value):
    return isinstance(value, (np.ndarray, np.generic))


def _is_double_like(array, literal):
    # Floating point numbers that a double holds exactly; from a plain Python
    # literal also its ints and bools. Complex, long double and object arrays
    # have no such clear meaning.
    kind = array.dtype.kind
    return (kind == "f" and array.dtype.itemsize <= 8) or (literal and kind in "biu")


def check(value, number, rows=-1, cols=-1, cls="double"):
    """Rows, columns, then class of argument `number` (one-based), as the MEX
    files check them; returns the 2-D array."""
    array = matrix(value, number)
    if rows != -1 and array.shape[0] != rows:
        raise ValueError(f"argument number {number} should have {rows} rows.")
    if cols != -1 and array.shape[1] != cols:
        raise ValueError(f"argument number {number} should have {cols} columns.")
    if cls == "double" and not _is_double_like(array, not _is_numpy(value)):
        if array.dtype.kind == "c":
            raise TypeError(f"argument number {number} should be real.")
        raise TypeError(f"argument number {number} should be double.")
    if cls == "int32" and array.dtype.kind not in "iu":
        raise TypeError(f"argument number {number} should be integer.")
    return array


def check_element_limit(array, number):
    rows, cols = array.shape
    if rows > INT32_MAX or cols > INT32_MAX or rows * cols > INT32_MAX:
        raise ValueError(f"argument number {number} should have at most {INT32_MAX} elements.")


def doubles(array):
    """Column-major float64 data of a checked array; the array itself when it
    already is that."""
    return np.asfortranarray(array, dtype=np.float64)


def indices(array, number, limit):
    """Column-major int32 data of a checked index array whose every value
    lies in 0 .. limit-1; values are compared before they are narrowed."""
    if array.size and (array.min() < 0 or array.max() >= limit):
        if limit <= 0:
            raise ValueError(f"argument number {number} should hold no indices.")
        raise ValueError(f"argument number {number} should hold indices from 0 to {limit - 1}.")
    return np.asfortranarray(array, dtype=np.int32)


def control_scalar(array):
    """A checked 1 x 1 control argument as a 32-bit integer, truncated toward
    zero; NaN gives 0 and values beyond the int32 range its nearest end."""
    value = float(array[0, 0])
    if math.isnan(value):
        return 0
    if value >= 2147483647.0:
        return INT32_MAX
    if value <= -2147483648.0:
        return -INT32_MAX - 1
    return int(value)


def points(value, name):
    """An (n, 2) array of 2-D points, one point per row, as C-ordered float64."""
    array = np.asarray(value)
    if array.ndim != 2 or array.shape[1] != 2:
        raise ValueError(f"{name} should be an (n, 2) array of points, not of shape {array.shape}.")
    if array.dtype.kind not in "fiu" or array.dtype.itemsize > 8:
        raise TypeError(f"{name} should hold real numbers, not {array.dtype}.")
    converted = np.ascontiguousarray(array, dtype=np.float64)
    # As graphmatch match refuses a file with a NaN or infinite coordinate.
    if not np.all(np.isfinite(converted)):
        raise ValueError(f"{name} should hold finite coordinates.")
    return converted
