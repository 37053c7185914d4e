#!/usr/bin/env bash
# Cross-builds the MEX files for one Windows word size, checks their export
# and import tables, and replays the recorded table of calls on them under
# Wine, in a fresh Wine prefix of its own. Exit 77 (reported as skipped) when
# the cross compiler or Wine is missing, except under CI, where that is a
# failure.
#   run_windows_tests.sh x86_64|i686 BUILD_DIR HOST_CASES.json
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
arch=$1 build=$2 cases=$3
case $arch in x86_64) loader=/usr/lib/wine/wine64 ;; *) loader=/usr/lib/wine/wine ;; esac
skip() {
    echo "$1: the $arch Windows tests are skipped"
    [ "${CI:-}" = "true" ] && exit 1
    exit 77
}
command -v "$arch-w64-mingw32-g++-posix" >/dev/null 2>&1 || skip "$arch-w64-mingw32-g++-posix not found"
command -v "$arch-w64-mingw32-dlltool" >/dev/null 2>&1 || skip "$arch-w64-mingw32-dlltool not found"
[ -x "$loader" ] || skip "Wine ($loader) not found"

bash "$root/tools/build-windows.sh" "$arch" "$build" "$cases" > "$build.build.log" 2>&1 \
    || { cat "$build.build.log"; echo "the $arch cross build failed"; exit 1; }

# A prefix of our own, made by this run: never the user's ~/.wine. No
# display and no offer to install Mono or Gecko.
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$WINEPREFIX"
finish() {
    "${loader%/*}/wineserver" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
trap finish EXIT
ctest --test-dir "$build" --output-on-failure
