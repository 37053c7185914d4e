#!/usr/bin/env bash
# Checks the tables of every Windows MEX file in a folder (objdump -p): the
# export table holds mexFunction alone, undecorated; the imports from
# libmx.dll and libmex.dll are names listed in our .def files; every other
# import comes from a Windows system DLL, so that no compiler runtime DLL is
# needed beside the file.
#   check-windows-tables.sh OBJDUMP MEX_FOLDER DEF_FOLDER
set -euo pipefail
objdump=${1:?usage: check-windows-tables.sh OBJDUMP MEX_FOLDER DEF_FOLDER}
dir=${2:?} defs=${3:?}
system_dlls='^(kernel32|msvcrt|ucrtbase|user32|advapi32|ntdll|api-ms-win-[a-z0-9-]*)\.dll$'
listed() { sed -n 's/^ \{1,\}\([A-Za-z_][A-Za-z0-9_]*\)$/\1/p' "$defs/$1.def" | sort; }
status=0
shopt -s nullglob
files=("$dir"/*.mexw64 "$dir"/*.mexw32)
[ ${#files[@]} -gt 0 ] || { echo "no Windows MEX files in $dir"; exit 1; }
for file in "${files[@]}"; do
    table=$("$objdump" -p "$file")
    # Export names: the lines after "[Ordinal/Name Pointer] Table".
    exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && /^\t\[/ {print $NF; next} on {on = 0}' \
              <<< "$table" | sort | tr '\n' ' ')
    if [ "$exports" != "mexFunction " ]; then
        echo "$file exports: $exports"
        status=1
    fi
    # Imports, as "DLL name" pairs.
    imports=$(awk '/DLL Name:/ {dll = $3; next} dll && /^\t[0-9a-f]+[ \t]+[0-9]+[ \t]+[A-Za-z_]/ {print dll, $3}
                   /^$/ {dll = ""}' <<< "$table")
    [ -n "$imports" ] || { echo "$file: no import table found"; status=1; continue; }
    while read -r dll name; do
        case $dll in
        libmx.dll|libmex.dll)
            if ! listed "${dll%.dll}" | grep -qx "$name"; then
                echo "$file imports $name from $dll, which ${dll%.dll}.def does not list"
                status=1
            fi ;;
        *)
            if ! grep -qiE "$system_dlls" <<< "$dll"; then
                echo "$file imports $name from $dll, not a Windows system DLL"
                status=1
            fi ;;
        esac
    done <<< "$imports"
    for dll in libmx.dll libmex.dll; do
        grep -q "^$dll " <<< "$imports" || { echo "$file imports nothing from $dll"; status=1; }
    done
done
[ $status -eq 0 ] && echo "${#files[@]} MEX files: tables as expected"
exit $status
