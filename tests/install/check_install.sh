#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets:
# the installed binary runs on the examples, the manual page renders without
# warnings, and (when cpack can be run) the Debian package holds the same
# files and its binary works as well.
#
#   check_install.sh CMAKE CPACK BUILD_DIR SOURCE_DIR CONFIG
set -u
cmake=$1
cpack=$2
build=$3
source=$4
config=$5

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# check_run DESCRIPTION EXPECTED_STATUS EXPECTED_OUTPUT COMMAND...
# Runs the command with both streams captured together.
check_run() {
  local what=$1 status=$2 expected=$3
  shift 3
  local output actual
  output=$("$@" 2>&1)
  actual=$?
  [ "$actual" = "$status" ] || fail "$what: exit status $actual, expected $status"
  [ "$output" = "$expected" ] ||
    fail "$what: output differs"$'\n'"--- got:"$'\n'"$output"$'\n'"--- expected:"$'\n'"$expected"
}

# check_binary DESCRIPTION BINARY: the examples as a newcomer runs them.
check_binary() {
  local what=$1 binary=$2
  (
    failures=0
    cd "$source/examples" || exit 2
    check_run "$what, valid examples" 0 "" "$binary" -qq valid/*.mo
    check_run "$what, flat example" 0 "" "$binary" -qq -f flat/Tank.mof
    check_run "$what, lexical error" 1 \
      'lexical error on line 8 of errors/fail_lexical.mo: "|" unexpected' \
      "$binary" -qq errors/fail_lexical.mo
    check_run "$what, syntax error" 1 \
      'syntax error on line 8 of errors/fail_syntax.mo: expected `=` but received `:=`' \
      "$binary" -qq errors/fail_syntax.mo
    check_run "$what, quiet run" 1 "" "$binary" -q valid/Tank.mo errors/fail_syntax.mo
    exit "$failures"
  ) || failures=$((failures + $?))
}

# check_manual PAGE: renders with neither groff nor mandoc complaining.
check_manual() {
  local page=$1 warnings
  if command -v groff >/dev/null; then
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "groff warns about $page:"$'\n'"$warnings"
  else
    echo "groff not found: manual page not rendered with groff"
  fi
  if command -v mandoc >/dev/null; then
    warnings=$(mandoc -Tlint -W warning "$page" 2>&1)
    [ -z "$warnings" ] || fail "mandoc warns about $page:"$'\n'"$warnings"
  fi
}

# cmake --install
prefix=$tmp/prefix
if ! "$cmake" --install "$build" --config "$config" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log"
  fail "cmake --install failed"
  exit 1
fi
for file in bin/tarnwick share/man/man1/tarnwick.1; do
  [ -f "$prefix/$file" ] || fail "cmake --install did not install $file"
done
[ -x "$prefix/bin/tarnwick" ] || fail "installed binary is not executable"
check_binary "installed binary" "$prefix/bin/tarnwick"
check_manual "$prefix/share/man/man1/tarnwick.1"

# cpack -G DEB, written outside the build directory
if [ -n "$cpack" ] && command -v "$cpack" >/dev/null && command -v dpkg-deb >/dev/null; then
  if "$cpack" -G DEB -C "$config" --config "$build/CPackConfig.cmake" -B "$tmp/package" \
      >"$tmp/cpack.log" 2>&1; then
    debs=("$tmp"/package/*.deb)
    if [ "${#debs[@]}" = 1 ] && [ -f "${debs[0]}" ]; then
      listing=$(dpkg-deb -c "${debs[0]}" | awk '$1 !~ /^d/ {print $NF}' | sort)
      expected=$'./usr/bin/tarnwick\n./usr/share/man/man1/tarnwick.1'
      [ "$listing" = "$expected" ] ||
        fail "package holds other files:"$'\n'"$listing"
      package=$(dpkg-deb -f "${debs[0]}" Package)
      [ "$package" = tarnwick ] || fail "package is named '$package'"
      dpkg-deb -x "${debs[0]}" "$tmp/unpacked"
      check_binary "packaged binary" "$tmp/unpacked/usr/bin/tarnwick"
      check_manual "$tmp/unpacked/usr/share/man/man1/tarnwick.1"
    else
      fail "cpack produced no single .deb: ${debs[*]}"
    fi
  else
    cat "$tmp/cpack.log"
    fail "cpack -G DEB failed"
  fi
else
  echo "cpack or dpkg-deb not found: Debian package not checked"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "install checks passed"
