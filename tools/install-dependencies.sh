#!/usr/bin/env bash
# Installs what building and testing the toolbox needs on Debian (run as root,
# or with sudo available). Safe to run again: apt skips what is installed.
set -euo pipefail

packages=(
    build-essential g++-multilib cmake pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libnanoflann-dev libcli11-dev
    octave liboctave-dev
    clang libclang-rt-14-dev valgrind
)

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${packages[@]}"
