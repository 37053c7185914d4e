#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (fuzz/corpus/FUNCTION/*) in the
byte format that fuzz/fuzzed_call.h describes: valid calls of each function
and near-valid ones that fail one check each. Run from anywhere; the files
are committed, so this only needs running again when the seeds change."""
import math
import pathlib

DOUBLE_SPECIALS = [0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 2.9, -0.5, math.nan, math.inf, -math.inf, 1e300,
                   -1e300, 1e-300, 5e-324, 1e154, 1e-200, 1.7976931348623157e308,
                   2147483647.0, 2147483648.0, -2147483649.0, 3e9, 100.0, 0.2]
INT_SPECIALS = [-1, -2**31, 2**31 - 1, 2**30, -2**30, 1290, 1291, 100, 65536, -7]
KINDS = {"double": 0, "int32": 1, "single": 2, "uint32": 3, "logical": 4, "char": 5,
         "sparse": 6, "complex": 7, "complex int32": 8}
HUGE = {2**31 - 1: 240, 2**31: 241, 2**32 + 3: 242, 3 * 10**9: 243, 2**40: 244}


def double_code(value):
    for code, special in enumerate(DOUBLE_SPECIALS):
        if (math.isnan(value) and math.isnan(special)) or (value == special and
                                                          math.copysign(1, value) == math.copysign(1, special)):
            return code
    sixteenths = value * 16
    assert sixteenths == int(sixteenths) and 0 <= sixteenths <= 231, value
    return len(DOUBLE_SPECIALS) + int(sixteenths)


def int_code(value):
    if 0 <= value < 24:
        return value
    return 256 - len(INT_SPECIALS) + INT_SPECIALS.index(value)


def size_code(size):
    return HUGE[size] if size in HUGE else size


# The words a one-row char input reads, by code (fuzzed_call.cpp).
WORDS = ["Method", "walk", "power", "Seed", "MinConfidence", "AllowMirror", "Refine", "Neighbours",
         "TrianglesPerPoint", "Scale", "Iterations", "Alpha", "Mode", "Weighted", "PowerStart", "METHOD",
         "alpha", "Speed", ""]


def array(kind, rows, cols, values=()):
    out = [KINDS[kind], size_code(rows), size_code(cols)]
    if kind in ("double", "complex"):
        out += [double_code(v) for v in values]
    elif kind in ("int32", "complex int32"):
        out += [int_code(v) for v in values]
    elif kind == "char" and rows == 1:
        out += [WORDS.index(values[0]) if values else len(WORDS) - 1]
    return out


def word(text):
    return array("char", 1, len(text), [text])


def call(*inputs, nrhs=None, nlhs=None, long_jump=False):
    header = [0 if nrhs is None else 200 + nrhs, 0 if nlhs is None else 200 + nlhs, 1 if long_jump else 0]
    return bytes(header + [b for piece in inputs for b in piece])


X3 = array("double", 3, 3, [0.5, 0.0625, 0.25, 0.125, 0.75, 0.0625, 0.375, 0.125, 0.625])
IDX3 = array("int32", 4, 3, [0, 8, 1, 2, 8, 0, 3, 6, 7, 2, 5, 6])
VAL3 = array("double", 4, 1, [0.875, 0.5, 0.625, 0.25])
EMPTY_LISTS = [array("int32", 0, 1), array("double", 0, 1), array("int32", 0, 2), array("double", 0, 1)]
LISTS = [array("int32", 2, 1, [4, 8]), array("double", 2, 1, [1.0, 2.0]),
         array("int32", 1, 2, [0, 4]), array("double", 1, 1, [0.5])]


def scalar(value):
    return array("double", 1, 1, [value])


def matcher_seeds(controls):
    base = [X3, *LISTS, IDX3, VAL3, *controls]
    replaced = lambda k, piece: [*base[:k], piece, *base[k + 1:]]
    return {
        "valid": call(*base),
        "valid-empty-lower-order": call(X3, *EMPTY_LISTS, IDX3, VAL3, *controls),
        "valid-no-candidates": call(array("double", 0, 4), *EMPTY_LISTS, array("int32", 0, 3),
                                    array("double", 0, 1), *controls),
        "huge-empty-assignment": call(*replaced(0, array("double", 0, 2**32 + 3))),
        "one-input-missing": call(*base[:-1], nrhs=len(base) - 1),
        "no-output": call(*base, nlhs=0),
        "index-past-candidates": call(*replaced(5, array("int32", 4, 3, [0, 8, 1, 2, 8, 0, 3, 6, 7, 2, 9, 6]))),
        "negative-index": call(*replaced(5, array("int32", 4, 3, [0, 8, 1, 2, -1, 0, 3, 6, 7, 2, 5, 6]))),
        "values-wrong-rows": call(*replaced(6, array("double", 3, 1, [1.0, 1.0, 1.0]))),
        "sparse-assignment": call(*replaced(0, array("sparse", 3, 3))),
        "complex-values": call(*replaced(6, array("complex", 4, 1, [0.875, 0.5, 0.625, 0.25]))),
        "single-assignment-long-jump": call(*replaced(0, array("single", 3, 3)), long_jump=True),
    }


# The large-shape mode (flags bits 1 to 3 all set): sizes as an anchor and an offset,
# values as a fill pattern read after every size (fuzzed_call.h).
ANCHORS = [0, 1024, 1290, 4096, 32768, 46341, 65536, 200000, 10**6, 2**31 - 1, 2**32, 2**40]
FILLS = {"repeat": 0, "count": 1, "scatter": 2, "sparse": 3}


def large_size(size):
    for code, anchor in enumerate(ANCHORS):
        if -128 <= size - anchor <= 127:
            return [code, (size - anchor) & 0xFF]
    raise ValueError(size)


def limit(offset):
    """The index code of limit + offset, limit being the count the
    function's indices must stay below."""
    assert -64 <= offset < 64
    return ("limit", offset)


def index_code(value):
    if isinstance(value, tuple):
        return 128 + value[1]
    return value if 0 <= value < 64 else int_code(value)


def large(kind, rows, cols, fill=None, pattern=(0,), last=None, stored=True):
    """One input of a large-shape call: its size bytes and the bytes its
    values read (none for an input kept without storage, stored=False)."""
    shape = [KINDS[kind]] + large_size(rows) + large_size(cols)
    if not stored or kind not in ("double", "complex", "int32", "complex int32", "char"):
        return shape, []
    if kind == "char":
        return shape, [WORDS.index(pattern[0])] if rows == 1 else []
    code = double_code if kind in ("double", "complex") else index_code
    last = pattern[-1] if last is None else last
    head = FILLS[fill or "repeat"] | (len(pattern) - 1) << 2
    return shape, [head] + [code(v) for v in pattern] + [code(last)]


def large_scalar(value):
    return large("double", 1, 1, pattern=(value,))


def large_call(*inputs, nrhs=None, nlhs=None, long_jump=False):
    header = [0 if nrhs is None else 200 + nrhs, 0 if nlhs is None else 200 + nlhs, 0x0E | (1 if long_jump else 0)]
    return bytes(header + [b for shape, _ in inputs for b in shape] + [b for _, values in inputs for b in values])


def large_matcher_seeds(assignment, lists, controls, rows3):
    """Calls of dravel or sunmere at large sizes around the given valid one,
    whose third-order list has rows3 rows."""
    empty = [large("int32", 0, 1), large("double", 0, 1), large("int32", 0, 2), large("double", 0, 1)]
    base = [assignment, *lists, *controls]
    replaced = lambda k, piece: [*base[:k], piece, *base[k + 1:]]
    return {
        "large-valid": large_call(*base),
        "large-index-at-limit-last": large_call(*replaced(5, large("int32", rows3, 3, "scatter", (0, 7), limit(0)))),
        "large-values-one-row-short": large_call(*replaced(6, large("double", rows3 - 1, 1, "count", (0.5,)))),
        "large-assignment-over-limit": large_call(large("double", 46341, 46341, stored=False), *lists, *controls),
        "large-assignment-2-31": large_call(large("double", 32768, 65536, stored=False), *empty,
                                            *lists[4:], *controls),
        "large-sparse-assignment": large_call(large("sparse", 46341, 46341), *lists, *controls),
        "large-empty-wide-assignment-long-jump": large_call(large("double", 0, 2**32, stored=False), *empty,
                                                            *lists[4:], *controls, long_jump=True),
    }


def large_seeds():
    dravel_lists = [large("int32", 0, 1), large("double", 0, 1), large("int32", 0, 2), large("double", 0, 1),
                    large("int32", 65536, 3, "scatter", (0, 9, 3), limit(-1)),
                    large("double", 65536, 1, "scatter", (0.5, 0.25))]
    dravel = large_matcher_seeds(large("double", 4, 1024, "scatter", (0.25, 1.0)), dravel_lists,
                                 [large_scalar(100.0), large_scalar(0.5)], 65536)
    # A million first-order entries, checked and not used.
    dravel["large-million-first-order"] = large_call(
        large("double", 4, 1024, "scatter", (0.25,)), large("int32", 10**6, 1, "count", (0,), limit(-1)),
        large("double", 10**6, 1, "sparse", (1.0,)), large("int32", 0, 2), large("double", 0, 1),
        large("int32", 16, 3, "count", (0, 1, 2)), large("double", 16, 1, pattern=(1.0,)),
        large_scalar(100.0), large_scalar(0.2))
    # 46340^2 is under 2^31: cut to X's budget, 16384 x 1.
    dravel["large-tall-assignment"] = large_call(
        large("double", 46340, 46340, "scatter", (0.0625,)), *dravel_lists[:4],
        large("int32", 8, 3, "scatter", (0, limit(-1))), large("double", 8, 1, pattern=(1.0,)),
        large_scalar(2.0), large_scalar(0.5))
    sunmere_lists = [large("int32", 1024, 1, "count", (0,)), large("double", 1024, 1, "scatter", (0.5,)),
                     large("int32", 1024, 2, "scatter", (0, 5), limit(-64)),
                     large("double", 1024, 1, "sparse", (2.0,)),
                     large("int32", 1024, 3, "scatter", (0, 9, 3), limit(-1)),
                     large("double", 1024, 1, "scatter", (0.5, 0.25))]
    sunmere = large_matcher_seeds(large("double", 1, 1024, "scatter", (0.25, 1.0)), sunmere_lists,
                                  [large_scalar(0.0), large_scalar(1.0), large_scalar(2.0)], 1024)
    for mode in (0.0, 1.0):
        sunmere["large-column-assignment-mode-%g" % mode] = large_call(
            large("double", 4096, 1, "scatter", (0.0,)), *sunmere_lists[:4],
            large("int32", 1024, 3, "scatter", (0,), limit(-1)), large("double", 1024, 1, pattern=(1.0,)),
            large_scalar(0.0), large_scalar(0.0), large_scalar(mode))
    million = [large("int32", 10**6, 3, "scatter", (0, 17), limit(-1)), large("double", 10**6, 1, "scatter", (0.5,))]
    triples = large("int32", 65536, 3, "scatter", (0, 17), limit(-1))
    values = large("double", 65536, 1, "scatter", (0.5,))
    x = large("double", 1024, 64, "scatter", (0.0,))
    tolbin = {
        "large-million-triples": large_call(*million, x),
        "large-index-at-limit-last": large_call(large("int32", 65536, 3, "scatter", (0, 17), limit(0)), values, x),
        "large-values-one-short": large_call(million[0], large("double", 10**6 - 1, 1, pattern=(1.0,)), x),
        "large-wide-index-list": large_call(large("int32", 1024, 1024, "count", (0,), 63), values, x),
        # No rows: nothing else is read, whatever its size.
        "large-empty-list-assignment-near-limit": large_call(
            large("int32", 0, 3), large("double", 46340, 46340, stored=False),
            large("double", 46340, 46340, stored=False)),
        "large-empty-list-assignment-over-limit": large_call(
            large("int32", 0, 3), large("double", 1, 1, pattern=(1.0,)), large("double", 46341, 46341, stored=False)),
        "large-assignment-2-31": large_call(large("int32", 1, 3, pattern=(0,)), large("double", 1, 1, pattern=(1.0,)),
                                            large("double", 32768, 65536, stored=False)),
        "large-ignored-fourth-long-jump": large_call(triples, values, x, large("double", 46340, 46340, stored=False),
                                                     nrhs=4, long_jump=True),
    }
    p1 = large("double", 2, 4096, "scatter", (0.0, 3.0))
    p2 = large("double", 2, 40, "scatter", (1.0, 0.0))
    triangles = large("int32", 3, 65536, "scatter", (0, 1, 2), limit(-1))
    fourth = large("double", 0, 0)
    ostrane = {
        "large-triangles": large_call(p1, p2, triangles, fourth),
        "large-million-triangles": large_call(p1, p2, large("int32", 3, 10**6, "count", (0, 1, 2), limit(-1)),
                                              fourth),
        # Lowered to 48 points: 1290 would ask for 51 GB of descriptors.
        "large-second-set-at-limit": large_call(p1, large("double", 2, 1290, "scatter", (0.0,)), triangles, fourth),
        "large-second-set-past-limit": large_call(p1, large("double", 2, 1291, "scatter", (0.0,)), triangles, fourth),
        "large-triangle-at-limit-last": large_call(p1, p2, large("int32", 3, 65536, "scatter", (0, 1, 2), limit(0)),
                                                   fourth),
        "large-first-set-over-limit": large_call(large("double", 2, 2**31 - 1, stored=False), p2,
                                                 large("int32", 3, 0), fourth),
        "large-ignored-fourth-long-jump": large_call(p1, p2, triangles, large("double", 46340, 46340, stored=False),
                                                     long_jump=True),
    }
    # Both lowered to 12 points.
    s1 = large("double", 1000, 2, "scatter", (0.0, 4.0))
    s2 = large("double", 1000, 2, "scatter", (1.0, 2.0))
    match_points = {
        "large-sets": large_call(s1, s2, nlhs=3),
        "large-sets-power": large_call(s1, s2, large("char", 1, 6, pattern=("Method",)),
                                       large("char", 1, 5, pattern=("power",)), nrhs=4, nlhs=2),
        "large-set-past-limit": large_call(large("double", 200001, 2, "scatter", (0.0,)), s2),
        "large-set-rows-past-32-bits": large_call(s1, large("double", 2**31, 2, stored=False)),
        "large-option-value-long-jump": large_call(s1, s2, large("char", 1, 10, pattern=("Iterations",)),
                                                   large("double", 10**6, 1, pattern=(5.0,)), nrhs=4, long_jump=True),
    }
    return {"dravel": dravel, "sunmere": sunmere, "tolbin": tolbin, "ostrane": ostrane,
            "match_points": match_points}


def seeds():
    dravel = matcher_seeds([scalar(14.0), scalar(0.5)])
    dravel["nan-limit"] = call(X3, *LISTS, IDX3, VAL3, scalar(math.nan), scalar(0.2))
    dravel["infinite-limit-settling"] = call(
        array("double", 3, 3, [0.5, 0.0625, 0.25, 0.125, 0.75, 0.0625, 0.375, 0.125, 0.625]), *EMPTY_LISTS,
        array("int32", 3, 3, [0, 4, 8, 4, 8, 0, 8, 0, 4]), array("double", 3, 1, [1.0, 1.0, 1.0]),
        scalar(100.0), scalar(0.2))
    sunmere = matcher_seeds([scalar(0.0), scalar(1.0), scalar(2.0)])
    for mode in (0.0, 1.0, 2.9, -0.5, math.inf):
        sunmere["mode-%g" % mode] = call(X3, *LISTS, IDX3, VAL3, scalar(0.0), scalar(0.0), scalar(mode))
    tolbin = {
        "valid": call(array("int32", 2, 3, [0, 1, 2, 3, 1, 0]), array("double", 2, 1, [0.5, 2.0]),
                      array("double", 2, 2, [0.0625, 0.125, 0.25, 0.375])),
        "empty-list": call(array("int32", 0, 3), array("char", 1, 3), array("int32", 0, 0)),
        "extra-inputs": call(array("int32", 1, 4, [0, 1, 2, 7]), array("double", 1, 3, [0.5, 1.0, 2.0]),
                             array("double", 4, 1, [0.5, 0.5, 0.5, 0.5]), array("char", 1, 2), nrhs=4),
        "two-inputs": call(array("int32", 1, 3, [0, 0, 0]), array("double", 1, 1, [1.0]), nrhs=2),
        "too-few-values": call(array("int32", 2, 3, [0, 1, 2, 3, 1, 0]), array("double", 1, 1, [1.0]),
                               array("double", 2, 2, [0.5, 0.5, 0.5, 0.5])),
        "index-past-assignment": call(array("int32", 1, 3, [0, 1, 4]), array("double", 1, 1, [1.0]),
                                      array("double", 2, 2, [0.5, 0.5, 0.5, 0.5])),
        "huge-empty-assignment": call(array("int32", 1, 3, [0, 0, 0]), array("double", 1, 1, [1.0]),
                                      array("double", 0, 2**31)),
        "complex-assignment-long-jump": call(array("int32", 1, 3, [0, 0, 0]), array("double", 1, 1, [1.0]),
                                             array("complex", 1, 1, [0.5]), long_jump=True),
    }
    p1 = array("double", 2, 3, [0.0, 0.0, 1.0, 0.0, 0.0, 1.0])
    p2 = array("double", 2, 4, [0.0, 0.0, 2.0, 1.0, 0.5, 3.0, math.nan, 1.0])
    t = array("int32", 3, 2, [0, 1, 2, 0, 2, 1])
    fourth = array("double", 0, 0)
    ostrane = {
        "valid": call(p1, p2, t, fourth),
        "empty-sets": call(array("double", 2, 0), array("double", 2, 0), array("int32", 3, 0), fourth),
        "one-point": call(p1, array("double", 2, 1, [1e154, 1e-200]), t, array("sparse", 2, 2)),
        "three-inputs": call(p1, p2, t, nrhs=3),
        "index-past-points": call(p1, p2, array("int32", 3, 1, [0, 3, 1]), fourth),
        "points-three-rows": call(array("double", 3, 2, [0.0] * 6), p2, t, fourth),
        "huge-empty-triangles": call(p1, p2, array("int32", 0, 2**32 + 3), fourth),
        "complex-points-long-jump": call(array("complex", 2, 3, [0.0, 0.0, 1.0, 0.0, 0.0, 1.0]), p2, t, fourth,
                                         long_jump=True),
    }
    # Six points, one per row (x column then y column), and the same moved.
    q1 = array("double", 6, 2, [0.0, 1.0, 0.0, 1.0, 2.0, 0.375, 0.0, 0.0, 1.0, 1.0, 0.5, 2.0])
    q2 = array("double", 6, 2, [0.0, 0.0, 2.0, 0.75, 2.0, 4.0, 2.0, 0.0, 0.0, 4.0, 2.0, 1.0])
    match_points = {
        "valid": call(q1, q2, nlhs=3),
        "valid-options": call(q1, q2, word("Method"), word("power"), word("Seed"), scalar(3.0), nrhs=6, nlhs=2),
        "valid-mirror": call(q1, q2, word("AllowMirror"), scalar(1.0), nrhs=4, nlhs=1),
        "nan-point": call(array("double", 3, 2, [0.0, 1.0, math.nan, 0.0, 0.0, 1.0]), q2),
        "two-points": call(array("double", 2, 2, [0.0, 1.0, 0.0, 0.0]), q2),
        "name-without-value": call(q1, q2, word("Alpha"), nrhs=3),
        "unknown-name": call(q1, q2, word("Speed"), scalar(1.0), nrhs=4),
        "value-out-of-range": call(q1, q2, word("alpha"), scalar(2.0), nrhs=4),
        "points-as-columns": call(array("double", 2, 6, [0.0] * 12), q2),
        "huge-empty-set-long-jump": call(q1, array("double", 2**32 + 3, 0), long_jump=True),
        "complex-points": call(array("complex", 3, 2, [0.0, 1.0, 0.0, 0.0, 0.0, 1.0]), q2),
        "four-outputs": call(q1, q2, nlhs=4),
    }
    small = {"dravel": dravel, "sunmere": sunmere, "tolbin": tolbin, "ostrane": ostrane,
             "match_points": match_points}
    for function, named in large_seeds().items():
        small[function].update(named)
    return small


def main():
    root = pathlib.Path(__file__).resolve().parent / "corpus"
    for function, named in seeds().items():
        folder = root / function
        folder.mkdir(parents=True, exist_ok=True)
        for old in folder.iterdir():
            old.unlink()
        for name, data in named.items():
            (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
