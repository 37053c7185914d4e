#!/usr/bin/env bash
# Checks that every MEX file in a folder exports mexFunction and nothing else.
set -euo pipefail
dir=${1:?usage: check-mex-exports.sh MEX_FOLDER}
status=0
shopt -s nullglob
files=("$dir"/*.mex*)
[ ${#files[@]} -gt 0 ] || { echo "no MEX files in $dir"; exit 1; }
for file in "${files[@]}"; do
    exported=$(nm -D --defined-only "$file" | awk '{print $3}' | sort | tr '\n' ' ')
    if [ "$exported" != "mexFunction " ]; then
        echo "$file exports: $exported"
        status=1
    fi
done
exit $status
