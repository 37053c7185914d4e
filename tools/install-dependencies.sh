#!/usr/bin/env bash
# Installs what building and testing the toolbox needs on Debian (run as root,
# or with sudo available). Safe to run again: apt skips what is installed.
#   install-dependencies.sh                  install (or update) every package
#   install-dependencies.sh --missing build  only what `make build` needs, and only if absent
#   install-dependencies.sh --missing demo   only what `make demo` needs, and only if absent
#   install-dependencies.sh --missing test   only what `make test` needs, and only if absent
#   install-dependencies.sh --missing bench  only what `make bench` needs, and only if absent
set -euo pipefail

packages=(
    build-essential g++-multilib cmake pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libnanoflann-dev libcli11-dev nlohmann-json3-dev
    octave liboctave-dev
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
    wine wine64 wine32:i386 zip
    librsvg2-bin
    python3-dev python3-venv python3-pip python3-setuptools python3-numpy python3-pybind11 pybind11-dev
    python3-wheel python3-pytest python3-distributed
    python3-scipy python3-skimage python3-astroalign
    clang libclang-rt-14-dev valgrind
)

# What `make demo` configures and builds against: the compiler, CMake and the
# libraries the build finds (tests and benchmarks are part of the same build).
demo_packages=(
    build-essential cmake pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libnanoflann-dev libcli11-dev nlohmann-json3-dev
)

# `make build`: the same, Octave's mkoctfile for the Octave MEX files, and
# Debian's Python with what builds the wheel (pip, setuptools, wheel,
# pybind11) and numpy, which the module needs to run.
build_packages=("${demo_packages[@]}" octave liboctave-dev
    python3-dev python3-pip python3-setuptools python3-wheel python3-pybind11 pybind11-dev python3-numpy)

# `make bench`: the same build, numpy for the point-set generator that the
# pipeline benchmark runs, and scikit-image (its sample pictures and corner
# detector), SciPy and astroalign for the benchmark on real pictures.
bench_packages=("${demo_packages[@]}" python3-numpy python3-scipy python3-skimage python3-astroalign)

if [ "${1:-}" = "--missing" ]; then
    case "${2:-}" in
        build) wanted=("${build_packages[@]}") ;;
        demo) wanted=("${demo_packages[@]}") ;;
        test) wanted=("${packages[@]}") ;;
        bench) wanted=("${bench_packages[@]}") ;;
        *) echo "usage: $0 [--missing build|demo|test|bench]" >&2; exit 2 ;;
    esac
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "install-dependencies: not a Debian system; make sure these are installed: ${wanted[*]}" >&2
        exit 0
    fi
    missing=()
    for package in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ "${#missing[@]}" -eq 0 ] && exit 0
    echo "install-dependencies: installing the missing Debian packages: ${missing[*]}" >&2
    packages=("${missing[@]}")
fi

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
# The 32-bit Windows files run under Wine's 32-bit loader (wine32:i386).
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo[@]}" dpkg --add-architecture i386
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${packages[@]}"
