#!/usr/bin/env bash
# Reads mex_functions.txt for the shell scripts and make: one reader, so
# that every one of them takes the same names, values and files.
#   manifest.sh functions [MANIFEST]   the MEX functions' names, one a line
#   manifest.sh value KEY [MANIFEST]   the value of the line KEY (version, flags, ...)
#   manifest.sh sources [MANIFEST]     every listed source and header, one a line
# MANIFEST defaults to the mex_functions.txt of this checkout.
set -euo pipefail
usage() { echo "usage: manifest.sh functions|value KEY|sources [MANIFEST]" >&2; exit 2; }
command=${1:-}
[ $# -ge 1 ] && shift
key=""
if [ "$command" = value ]; then
    [ $# -ge 1 ] || usage
    key=$1
    shift
    [[ "$key" =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || { echo "manifest.sh: not a key: $key" >&2; exit 2; }
fi
[ $# -le 1 ] || usage
manifest=${1:-"$(dirname "$0")/../mex_functions.txt"}
[ -f "$manifest" ] || { echo "manifest.sh: no manifest at $manifest" >&2; exit 1; }
case "$command" in
    # Every line names a MEX function but these four.
    functions) sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\) *=.*/\1/p' "$manifest" | grep -vxE 'shared|headers|version|flags' ;;
    value) sed -n "s/^$key *= *//p" "$manifest" | sed 's/ *$//' ;;
    sources) sed -n '/^\(version\|flags\) *=/d; s/^[A-Za-z_][A-Za-z0-9_]* *= *//p' "$manifest" | tr ' ' '\n' | sed '/^$/d' ;;
    *) usage ;;
esac
