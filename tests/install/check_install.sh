#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets:
# the installed binary runs on the examples, the manual page renders without
# warnings, the example consumer in examples/library builds against the
# installed library, static and shared, with find_package and with
# pkg-config and runs, the shared library has its SONAME and exports the
# API alone, and (when cpack can be run) the three Debian packages hold the
# same files and their binary and libraries work as well; and the install
# target of a fresh build directory builds the program before installing
# it. (tests/install/check_packages.sh runs lintian over the packages.)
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

# check_manual PAGE: renders with neither groff nor mandoc complaining. A
# compressed page (PAGE.gz) is read uncompressed.
check_manual() {
  local page=$1 warnings
  if [ "${page%.gz}" != "$page" ]; then
    gzip -dc "$page" >"$tmp/$(basename "${page%.gz}")" || fail "$page is no gzip file"
    page=$tmp/$(basename "${page%.gz}")
  fi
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

# check_library DESCRIPTION PREFIX: the example consumer built against the
# library installed under PREFIX, static and shared, through its CMake
# package and through pkg-config, each run on a valid and a failing example.
check_library() {
  local what=$1 root=$2 work shared libdir
  work=$(mktemp -d "$tmp/consumer.XXXX")
  libdir=$(dirname "$(find "$root" -name libtarnwick.a | head -n 1)")
  for shared in OFF ON; do
    if ! "$cmake" -S "$source/examples/library" -B "$work/build-$shared" \
        -DCMAKE_PREFIX_PATH="$root" -DCMAKE_BUILD_TYPE=Release \
        -DCLASS_NAMES_SHARED=$shared >"$work/log" 2>&1 ||
      ! "$cmake" --build "$work/build-$shared" >>"$work/log" 2>&1; then
      cat "$work/log"
      fail "$what: the example consumer does not build with find_package (shared $shared)"
      continue
    fi
    check_linked "$what, find_package, shared $shared" "$work/build-$shared/class_names" $shared
    # The imported target's path to the library is in the program's run path.
    check_consumer "$what, find_package, shared $shared" "$work/build-$shared/class_names"
  done
  if command -v pkg-config >/dev/null; then
    local flags name linked
    for name in tarnwick tarnwick-static; do
      linked=ON
      [ "$name" = tarnwick-static ] && linked=OFF
      if flags=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs "$name") &&
        c++ -std=c++17 -Wall -Wextra -Werror -o "$work/class_names_$name" \
          "$source/examples/library/class_names.cpp" $flags >>"$work/log" 2>&1; then
        check_linked "$what, pkg-config $name" "$work/class_names_$name" $linked
        LD_LIBRARY_PATH=$libdir check_consumer "$what, pkg-config $name" "$work/class_names_$name"
      else
        cat "$work/log"
        fail "$what: the example consumer does not build with pkg-config $name"
      fi
    done
  fi
}

# check_python DESCRIPTION PREFIX: the Python package installed under
# PREFIX loads the shared library (the one it was told of at install,
# unless TARNWICK_LIBRARY says another) and reports the examples' errors.
check_python() {
  local what=$1 root=$2 python=/usr/bin/python3 package
  [ -x "$python" ] || return 0
  # A sanitizer build's library needs the sanitizer's runtime loaded
  # before it, which Python is not: its package is checked in the others.
  if grep -Eq '^TARNWICK_(SANITIZE|TSAN|FUZZ):BOOL=ON$' "$build/CMakeCache.txt"; then
    return 0
  fi
  package=$(dirname "$(find "$root" -path '*/tarnwick/_native.py' | head -n 1)")
  [ -n "$package" ] && [ "$package" != . ] || {
    fail "$what: no Python package tarnwick installed"
    return
  }
  ( cd "$source/examples" &&
    check_run "$what, errors of the examples" 0 \
      $'errors/fail_lexical.mo 8:33: lexical: "|" unexpected\nerrors/fail_syntax.mo 8:14: syntax: expected `=` but received `:=`' \
      env PYTHONPATH="$(dirname "$package")" PYTHONDONTWRITEBYTECODE=1 "$python" -c '
import tarnwick
for checked in tarnwick.check_library("errors"):
    for d in checked.diagnostics:
        print(checked.path, d)
'
    exit "$failures" ) || failures=$((failures + $?))
}

# check_linked DESCRIPTION PROGRAM SHARED: the program needs libtarnwick.so.1
# (SHARED ON) or no libtarnwick at all (OFF).
check_linked() {
  command -v readelf >/dev/null || return 0
  local needed
  needed=$(readelf -d "$2" | grep -c 'NEEDED.*\[libtarnwick\.so\.1\]')
  if [ "$3" = ON ] && [ "$needed" != 1 ]; then
    fail "$1: the program does not load libtarnwick.so.1"
  elif [ "$3" = OFF ] && [ "$needed" != 0 ]; then
    fail "$1: the program loads libtarnwick.so.1"
  fi
}

# check_shared_library DESCRIPTION FILE: the SONAME is libtarnwick.so.1,
# and every symbol it exports is of the API, tarnwick::v1, or a call of the
# C interface (all of those of tarnwick.h), in the version node TARNWICK_1.
check_shared_library() {
  local what=$1 file=$2 others declared exported
  command -v readelf >/dev/null && command -v nm >/dev/null || return 0
  readelf -d "$file" | grep -q 'SONAME.*\[libtarnwick\.so\.1\]' ||
    fail "$what: no SONAME libtarnwick.so.1"
  declared=$(grep -oE '\btarnwick_[a-z0-9_]+\(' "$source/include/tarnwick/tarnwick.h" |
    tr -d '(' | sort -u)
  exported=$(nm -D --defined-only "$file" | awk '{print $NF}' | sed 's/@.*//' |
    grep '^tarnwick_' | sort -u)
  [ "$declared" = "$exported" ] ||
    fail "$what: the C calls exported are not those of tarnwick.h:"$'\n'"$(diff <(echo "$declared") <(echo "$exported"))"
  others=$(nm -D --defined-only "$file" | awk '{print $NF}' | grep -v '^TARNWICK_1$' |
    grep -v '^tarnwick_' | c++filt | grep -v '^tarnwick::v1::')
  [ -z "$others" ] || fail "$what exports symbols outside tarnwick::v1 and the C interface:"$'\n'"$others"
  nm -D --defined-only --with-symbol-versions "$file" | grep -q '@@TARNWICK_1' ||
    fail "$what: no symbols of version TARNWICK_1"
}

check_consumer() {
  local what=$1 binary=$2
  (
    failures=0
    cd "$source/examples" || exit 2
    check_run "$what, class names" 0 "LimitedPI" "$binary" valid/LimitedPI.mo
    check_run "$what, first error" 1 \
      'errors/fail_syntax.mo:8:14: expected `=` but received `:=`' \
      "$binary" errors/fail_syntax.mo
    exit "$failures"
  ) || failures=$((failures + $?))
}

# cmake --install
prefix=$tmp/prefix
if ! "$cmake" --install "$build" --config "$config" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log"
  fail "cmake --install failed"
  exit 1
fi
for file in bin/tarnwick share/man/man1/tarnwick.1 include/tarnwick/syntax.h \
    include/tarnwick/token_kinds.def include/tarnwick/node_kinds.def \
    include/tarnwick/diagnostic_kinds.def; do
  [ -f "$prefix/$file" ] || fail "cmake --install did not install $file"
done
for pattern in libtarnwick.a libtarnwick.so libtarnwick.so.1 libtarnwick.so.1.0.0 \
    tarnwickConfig.cmake tarnwickConfigVersion.cmake tarnwickTargets.cmake tarnwick.pc \
    tarnwick-static.pc; do
  [ -n "$(find "$prefix" -name "$pattern")" ] || fail "cmake --install did not install $pattern"
done
[ -x "$prefix/bin/tarnwick" ] || fail "installed binary is not executable"
# The language server, when it was built, is installed beside the program.
lsp=
if [ -f "$build/tarnwick-lsp" ]; then
  lsp=1
  for file in bin/tarnwick-lsp share/man/man1/tarnwick-lsp.1; do
    [ -f "$prefix/$file" ] || fail "cmake --install did not install $file"
  done
  check_run "installed language server" 0 "tarnwick-lsp 1.0.0" "$prefix/bin/tarnwick-lsp" --version
  check_manual "$prefix/share/man/man1/tarnwick-lsp.1"
fi
check_binary "installed binary" "$prefix/bin/tarnwick"
check_manual "$prefix/share/man/man1/tarnwick.1"
check_library "installed library" "$prefix"
check_python "installed Python package" "$prefix"
check_shared_library "installed shared library" "$(find "$prefix" -name libtarnwick.so.1.0.0)"

# cpack -G DEB, written outside the build directory: one package for the
# programs, one for the shared library, one for the development files. Before
# installing, cpack runs the build tool's preinstall step, which would
# rebuild what the other tests beside this one are running. The Ninja
# generator has no such step: named here, it makes cpack package what the
# build made, as cmake --install does.
if [ -n "$cpack" ] && command -v "$cpack" >/dev/null && command -v dpkg-deb >/dev/null; then
  if "$cpack" -G DEB -C "$config" --config "$build/CPackConfig.cmake" -B "$tmp/package" \
      -D CPACK_CMAKE_GENERATOR=Ninja >"$tmp/cpack.log" 2>&1; then
    debs=("$tmp"/package/*.deb)
    if [ "${#debs[@]}" = 4 ] && [ -f "${debs[0]}" ]; then
      for deb in "${debs[@]}"; do
        package=$(dpkg-deb -f "$deb" Package)
        # Every file but those of Debian's own (copyright, changelog), with
        # the multiarch folder taken as lib/.
        listing=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' |
          grep -v '^\./usr/share/doc/' | sed 's|/lib/[^/]*-linux-gnu/|/lib/|' | sort)
        case $package in
          tarnwick)
            expected=$'./usr/bin/tarnwick\n./usr/share/man/man1/tarnwick.1.gz'
            [ -n "$lsp" ] && expected=$(printf '%s\n' ./usr/bin/tarnwick ./usr/bin/tarnwick-lsp \
              ./usr/share/man/man1/tarnwick-lsp.1.gz ./usr/share/man/man1/tarnwick.1.gz | sort)
            ;;
          libtarnwick1)
            expected=$(printf '%s\n' ./usr/lib/libtarnwick.so.1 ./usr/lib/libtarnwick.so.1.0.0 \
              ./usr/share/lintian/overrides/libtarnwick1 | sort)
            ;;
          tarnwick-dev)
            expected=$(printf '%s\n' ./usr/include/tarnwick/diagnostic_kinds.def \
              ./usr/include/tarnwick/node_kinds.def \
              ./usr/include/tarnwick/syntax.h ./usr/include/tarnwick/tarnwick.h \
              ./usr/include/tarnwick/token_kinds.def \
              ./usr/lib/cmake/tarnwick/tarnwickConfig.cmake \
              ./usr/lib/cmake/tarnwick/tarnwickConfigVersion.cmake \
              ./usr/lib/cmake/tarnwick/tarnwickTargets-"$(echo "$config" | tr 'A-Z' 'a-z')".cmake \
              ./usr/lib/cmake/tarnwick/tarnwickTargets.cmake \
              ./usr/lib/libtarnwick.a ./usr/lib/libtarnwick.so \
              ./usr/lib/pkgconfig/tarnwick-static.pc ./usr/lib/pkgconfig/tarnwick.pc | sort)
            ;;
          python3-tarnwick)
            expected=$(printf '%s\n' ./usr/lib/python3/dist-packages/tarnwick/__init__.py \
              ./usr/lib/python3/dist-packages/tarnwick/_installed.py \
              ./usr/lib/python3/dist-packages/tarnwick/_native.py | sort)
            ;;
          *)
            fail "unexpected package '$package'"
            continue
            ;;
        esac
        [ "$listing" = "$expected" ] ||
          fail "package $package holds other files:"$'\n'"$listing"
        dpkg-deb -x "$deb" "$tmp/unpacked"
      done
      check_binary "packaged binary" "$tmp/unpacked/usr/bin/tarnwick"
      check_manual "$tmp/unpacked/usr/share/man/man1/tarnwick.1.gz"
      [ -z "$lsp" ] || check_run "packaged language server" 0 "tarnwick-lsp 1.0.0" \
        "$tmp/unpacked/usr/bin/tarnwick-lsp" --version
      check_library "packaged library" "$tmp/unpacked/usr"
      TARNWICK_LIBRARY=$(find "$tmp/unpacked" -name libtarnwick.so.1) \
        check_python "packaged Python package" "$tmp/unpacked/usr"
      check_shared_library "packaged shared library" \
        "$(find "$tmp/unpacked" -name libtarnwick.so.1.0.0)"
    else
      fail "cpack produced no four .deb files: ${debs[*]}"
    fi
  else
    cat "$tmp/cpack.log"
    fail "cpack -G DEB failed"
  fi
else
  echo "cpack or dpkg-deb not found: Debian package not checked"
fi

# The install target of a build directory that was only configured builds
# what it installs.
fresh=$tmp/fresh
if "$cmake" -S "$source" -B "$fresh" -DTARNWICK_TESTS=OFF -DCMAKE_BUILD_TYPE="$config" \
    >"$tmp/fresh.log" 2>&1 &&
  DESTDIR=$tmp/staged "$cmake" --build "$fresh" --target install --config "$config" -j 4 \
    >>"$tmp/fresh.log" 2>&1; then
  staged=$(find "$tmp/staged" -type f -name tarnwick)
  if [ -n "$staged" ]; then
    check_binary "binary installed from a fresh build directory" "$staged"
  else
    fail "the install target of a fresh build directory installed no binary"
  fi
else
  tail -20 "$tmp/fresh.log"
  fail "the install target of a fresh build directory failed"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "install checks passed"
