#!/usr/bin/env bash
# Tests the Debian package that `cmake --workflow --preset package` leaves in
# build/package, without installing it: the package is extracted with
# `dpkg-deb -x` into a temporary folder (no root needed) and each program runs
# from there. Checks the file name and version against project() in
# CMakeLists.txt, the control fields, the exact list of files, the bundled
# example's count, the front ends' versions and a pipe through them, and that
# `man -l` renders every page without a warning. Prints each failed check and a
# closing tally; exits 1 when a check failed.
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(sed -nE 's/^project\(lexcount VERSION ([0-9.]+) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "!! no project(lexcount VERSION ...) in CMakeLists.txt" >&2; exit 1; }
deb=build/package/lexcount_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "!! $deb not found: run cmake --workflow --preset package" >&2; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin
doc=$root/usr/share/doc/lexcount

passed=0
failed=0
# check NAME ACTUAL EXPECTED
check() {
  if [ "$2" = "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED: %s\n  expected: %s\n  actual:   %s\n' "$1" "$3" "$2"
  fi
}

field() { dpkg-deb -f "$deb" "$1"; }
check "Package" "$(field Package)" lexcount
check "Version" "$(field Version)" "$version"
check "Section" "$(field Section)" math
check "Maintainer is a name and an address" \
  "$(field Maintainer | grep -cE '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$')" 1
check "Description has a synopsis and a long part" \
  "$(field Description | awk 'NR == 1 && length($0) > 0 { s = 1 } NR > 1 && /^ [a-z]/ { l++ }
                              END { print (s && l > 2) ? "yes" : "no" }')" yes
check "Installed-Size is a size in KiB" "$(field Installed-Size | grep -cE '^[1-9][0-9]*$')" 1
# Depends, from dpkg-shlibdeps, names the C library exactly when the programs
# load shared libraries (none when they are linked statically).
check "Depends names the C library when lexcount loads it" \
  "$(field Depends | grep -c 'libc6 (>= ' || true)" \
  "$(readelf -d "$bin/lexcount" | grep -c 'NEEDED.*libc\.so' || true)"

expected_files=$(
  {
    printf '/usr/bin/%s\n' lexcount lexcount-regex lexcount-check
    printf '/usr/share/man/man1/%s.1.gz\n' lexcount lexcount-regex lexcount-check
    printf '/usr/share/doc/lexcount/%s\n' README.md copyright changelog.gz
    git ls-files examples | sed 's|^|/usr/share/doc/lexcount/|'
  } | sort
)
check "the files in the package" "$(cd "$root" && find . ! -type d | sed 's|^\.||' | sort)" \
  "$expected_files"
check "the changelog's newest entry" "$(zcat "$doc/changelog.gz" | head -n 1 | cut -d ';' -f 1)" \
  "lexcount ($version) unstable"

check "lexcount counts the bundled example" "$("$bin/lexcount" < "$doc/examples/contains-ab.txt")" 4
for front_end in lexcount-regex lexcount-check; do
  check "$front_end --version" "$("$bin/$front_end" --version)" "$front_end $version"
done
check "lexcount-regex piped into lexcount" \
  "$("$bin/lexcount-regex" -a ab -n 3 '.*ab.*' | "$bin/lexcount")" 4
check "lexcount-check on the bundled example (exit status)" \
  "$("$bin/lexcount-check" < "$doc/examples/contains-ab.txt" > /dev/null; echo $?)" 0

for page in lexcount lexcount-regex lexcount-check; do
  rendered=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" \
    2> "$root/man-warnings")
  check "man -l $page: the name under NAME" \
    "$(printf '%s\n' "$rendered" | sed -n '/^NAME$/{n;p;q}' | awk '{ print $1 }')" "$page"
  check "man -l $page: the version in the footer" \
    "$(printf '%s\n' "$rendered" | tail -n 1 | awk '{ print $1, $2 }')" "lexcount $version"
  check "man -l $page: no warnings" "$(cat "$root/man-warnings")" ""
done

echo "checked $deb"
echo "package: $passed passed, $failed failed"
[ "$failed" = 0 ]
