#!/usr/bin/env bash
# Installs what building and testing the toolbox needs on Debian (run as root,
# or with sudo available). Safe to run again: apt skips what is installed.
set -euo pipefail

packages=(
    build-essential g++-multilib cmake pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libnanoflann-dev libcli11-dev
    octave liboctave-dev
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
    wine wine64 wine32:i386 zip
)

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
# The 32-bit Windows files run under Wine's 32-bit loader (wine32:i386).
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo[@]}" dpkg --add-architecture i386
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${packages[@]}"
