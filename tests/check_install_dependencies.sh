#!/usr/bin/env bash
# The front-door commands' dependency step: with --missing, the script asks
# dpkg which packages are absent and installs exactly those, saying so, and
# does nothing when all are present. dpkg-query and apt-get are stand-ins
# here that record their calls, so nothing is installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat > "$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
package=${!#}
if grep -qx "$package" "$MISSING_LIST" 2>/dev/null; then exit 1; fi
printf 'install ok installed'
STUB
cat > "$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get $*" >> "$APT_LOG"
STUB
cat > "$work/bin/sudo" <<'STUB'
#!/usr/bin/env bash
exec "$@"
STUB
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH" APT_LOG="$work/apt.log" MISSING_LIST="$work/missing"

fail() { echo "FAIL: $*"; exit 1; }

# Everything present: no apt-get call, no output.
: > "$MISSING_LIST"
out=$(bash "$root/tools/install-dependencies.sh" --missing test 2>&1)
[ -z "$out" ] || fail "output with nothing missing: $out"
[ ! -e "$APT_LOG" ] || fail "apt-get ran with nothing missing"

# Two absent: both named, and installed alone.
printf 'libcli11-dev\noctave\n' > "$MISSING_LIST"
out=$(bash "$root/tools/install-dependencies.sh" --missing test 2>&1)
case "$out" in *"installing the missing Debian packages: libcli11-dev octave"*) ;; *) fail "unclear: $out" ;; esac
grep -q -- "install -y -qq --no-install-recommends libcli11-dev octave$" "$APT_LOG" || fail "$(cat "$APT_LOG")"

# The demo does not need Octave.
rm -f "$APT_LOG"
printf 'octave\n' > "$MISSING_LIST"
bash "$root/tools/install-dependencies.sh" --missing demo > /dev/null 2>&1
[ ! -e "$APT_LOG" ] || fail "make demo would install Octave"

# The build needs Octave and Debian's pybind11, not Wine.
rm -f "$APT_LOG"
printf 'wine\noctave\npython3-pybind11\n' > "$MISSING_LIST"
out=$(bash "$root/tools/install-dependencies.sh" --missing build 2>&1)
grep -q -- "--no-install-recommends octave python3-pybind11$" "$APT_LOG" || fail "make build: $(cat "$APT_LOG")"

echo "dependency step: installs exactly what is missing"
