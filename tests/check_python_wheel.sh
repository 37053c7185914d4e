#!/usr/bin/env bash
# The wheel of `make python`: built from scratch by the same script, it holds
# the package and its compiled extension, every source compiled with the
# manifest's flags last; installed with pip into a fresh virtual environment
# that has numpy and nothing else, it imports and matches two point sets.
#
# No numpy wheel is available offline (no Python package registry here), and
# Debian ships numpy only as files of its own Python. The environment is
# therefore made without the system's packages, and Debian's numpy (with its
# metadata, so that pip sees the wheel's requirement met) is linked into it
# alone: setuptools, pybind11 and the rest stay out of reach, as on a user's
# machine that installed numpy from a wheel.
#
# PYTHON names the interpreter (default /usr/bin/python3). Exit status 77
# (skipped) when it lacks what the build needs, unless CI is set.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
python="${PYTHON:-/usr/bin/python3}"

if ! lacking="$("$python" -c "import setuptools, venv, ensurepip, numpy, pip, wheel, pybind11" 2>&1)"; then
    echo "python wheel: $python lacks venv, numpy, pip, setuptools, wheel or pybind11: ${lacking##*$'\n'}" >&2
    if [ -n "${CI:-}" ]; then exit 1; fi
    exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

PYTHON="$python" GRAPHMATCH_BUILD_JOBS="${GRAPHMATCH_BUILD_JOBS:-4}" \
    bash "$root/python/build-wheel.sh" "$work/dist" "$work/build" > "$work/build-wheel.out"
wheels=("$work"/dist/graphmatch-*.whl)
[ "${#wheels[@]}" -eq 1 ] && [ -f "${wheels[0]}" ] || fail "not one wheel: ${wheels[*]}"
wheel="${wheels[0]}"

# Every compile line ends with the manifest's flags, so that they win over
# Python's own -O2; the extension's own source and a core's are among them.
flags="$(bash "$root/tools/manifest.sh" value flags)"
"$python" - "$work/build/build-wheel.log" "$flags" <<'EOF'
import re, sys
log, flags = sys.argv[1], sys.argv[2]
compiles = [line.strip() for line in open(log) if re.search(r"\s-c\s\S+\.cpp\s", line)]
for source in ("python/src/core_module.cpp", "walk/random_walk.cpp", "matching/point_set_matching.cpp"):
    if not any(source in line for line in compiles):
        sys.exit(f"FAIL: no compile line for {source}")
for line in compiles:
    if not line.endswith(" " + flags):
        sys.exit(f"FAIL: a compile line does not end with the manifest's flags ({flags}):\n{line}")
EOF

# The package's modules and the extension, and nothing from the tests.
"$python" - "$wheel" "$root/python/graphmatch" <<'EOF'
import os, sys, zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
wanted = {"graphmatch/" + name for name in os.listdir(sys.argv[2]) if name.endswith(".py")}
missing = wanted - names
if missing:
    sys.exit(f"FAIL: the wheel lacks {sorted(missing)}")
if not any(name.startswith("graphmatch/_core.") and name.endswith(".so") for name in names):
    sys.exit(f"FAIL: the wheel holds no compiled extension: {sorted(names)}")
if any(name.startswith(("tests/", "graphmatch/tests")) for name in names):
    sys.exit(f"FAIL: the wheel holds tests: {sorted(names)}")
EOF

"$python" -m venv "$work/venv"
site="$("$work/venv/bin/python" -c 'import sysconfig; print(sysconfig.get_path("purelib"))')"
"$python" - "$site" <<'EOF'
import glob, importlib.metadata, os, sys
import numpy
distribution = importlib.metadata.distribution("numpy")
metadata = glob.glob(os.path.join(distribution.locate_file(""), f"numpy-{distribution.version}*-info"))
if len(metadata) != 1:
    sys.exit(f"FAIL: not one metadata folder for numpy: {metadata}")
for path in (os.path.dirname(numpy.__file__), metadata[0]):
    os.symlink(path, os.path.join(sys.argv[1], os.path.basename(path)))
EOF

# Without --no-deps: pip itself checks that numpy is there.
"$work/venv/bin/pip" install --quiet --no-index "$wheel"
checked="$("$work/venv/bin/pip" check)" || fail "$checked"

# From a folder of its own, so that nothing of the source tree is imported.
version="$(bash "$root/tools/manifest.sh" value version)"
cd "$work"
PYTHONDONTWRITEBYTECODE=1 "$work/venv/bin/python" - "$version" <<'EOF'
import importlib.util, os, sys
for name in ("pybind11", "distributed", "pytest", "scipy"):
    if importlib.util.find_spec(name) is not None:
        sys.exit(f"FAIL: the environment sees {name}: not isolated")
import numpy as np
import graphmatch
if not graphmatch.__file__.startswith(sys.prefix + os.sep):
    sys.exit(f"FAIL: graphmatch imported from {graphmatch.__file__}, not from {sys.prefix}")
if graphmatch.__version__ != sys.argv[1]:
    sys.exit(f"FAIL: version {graphmatch.__version__}, the manifest's is {sys.argv[1]}")

# Set 2: set 1 under a similarity, its rows shuffled.
rng = np.random.default_rng(7)
P1 = rng.uniform(0, 100, (25, 2))
angle = 0.6
rotation = np.array([[np.cos(angle), -np.sin(angle)], [np.sin(angle), np.cos(angle)]])
order = rng.permutation(len(P1))
P2 = (1.5 * P1 @ rotation.T + [20.0, -7.0])[order]
result = graphmatch.match_points(P1, P2)
truth = np.argsort(order)
if not np.array_equal(result.match, truth) or result.warnings:
    sys.exit(f"FAIL: match {result.match.tolist()}, expected {truth.tolist()}; warnings {result.warnings}")
if abs(result.scale - 1.5) > 1e-9 or abs(result.rotation - angle) > 1e-9:
    sys.exit(f"FAIL: similarity scale {result.scale}, rotation {result.rotation}")
EOF
echo "python wheel: built with the manifest's flags, installed beside numpy alone, matches"
