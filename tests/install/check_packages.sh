#!/usr/bin/env bash
# Builds the Debian packages of a build directory with cpack and runs
# lintian over each: no error and no warning may be left (informational
# tags are not counted; overrides live in each package's overrides file,
# cmake/debian/PACKAGE.lintian-overrides, each with its reason). Checks
# that each package holds what it should: the shared library and only it
# in libtarnwick1, the library in the multiarch folder, the manual pages
# compressed, the Python package in Debian's folder for it, told where the
# library of libtarnwick1 is.
#
#   check_packages.sh BUILD_DIR [CONFIG]
#
# Exits 77 (skipped) where cpack, dpkg-deb or lintian is missing.
set -u
build=$1
config=${2:-Release}
for tool in cpack dpkg-deb lintian; do
  if ! command -v "$tool" >/dev/null; then
    echo "check_packages.sh: $tool not found: packages not checked"
    exit 77
  fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The Ninja generator has no preinstall step: cpack packages what the
# build made instead of building again (see check_install.sh).
if ! cpack -G DEB -C "$config" --config "$build/CPackConfig.cmake" -B "$tmp/package" \
    -D CPACK_CMAKE_GENERATOR=Ninja >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  echo "FAIL: cpack -G DEB failed"
  exit 1
fi

shopt -s nullglob
debs=("$tmp"/package/*.deb)
names=$(for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Package; done | sort | tr '\n' ' ')
[ "$names" = "libtarnwick1 python3-tarnwick tarnwick tarnwick-dev " ] || fail "packages: $names"

for deb in "${debs[@]}"; do
  package=$(dpkg-deb -f "$deb" Package)
  listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
  [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "$package has no maintainer"
  for file in copyright changelog.gz; do
    grep -qx "./usr/share/doc/$package/$file" <<<"$listing" ||
      fail "$package lacks /usr/share/doc/$package/$file"
  done
  if grep -E '^\./usr/share/man/.*[^z]$' <<<"$listing" | grep -qv '/$'; then
    fail "$package has uncompressed manual pages"
  fi
  case $package in
    libtarnwick1)
      grep -Eq '^\./usr/lib/[^/]+-linux-[^/]+/libtarnwick\.so\.1\.' <<<"$listing" ||
        fail "libtarnwick1 holds no libtarnwick.so.1.* in the multiarch folder"
      ! grep -Eq '\.(a|h)$|libtarnwick\.so$' <<<"$listing" ||
        fail "libtarnwick1 holds development files"
      ;;
    tarnwick-dev)
      grep -Eq '^\./usr/lib/[^/]+-linux-[^/]+/libtarnwick\.a$' <<<"$listing" ||
        fail "tarnwick-dev holds no libtarnwick.a in the multiarch folder"
      [ "$(dpkg-deb -f "$deb" Depends)" = "libtarnwick1 (= $(dpkg-deb -f "$deb" Version))" ] ||
        fail "tarnwick-dev depends on: $(dpkg-deb -f "$deb" Depends)"
      ;;
    python3-tarnwick)
      for file in __init__.py _native.py _installed.py; do
        grep -qx "./usr/lib/python3/dist-packages/tarnwick/$file" <<<"$listing" ||
          fail "python3-tarnwick lacks /usr/lib/python3/dist-packages/tarnwick/$file"
      done
      ! grep -Eq '__pycache__|\.pyc$|\.so' <<<"$listing" ||
        fail "python3-tarnwick holds compiled files"
      dpkg-deb --fsys-tarfile "$deb" |
        tar -xO ./usr/lib/python3/dist-packages/tarnwick/_installed.py |
        grep -Eqx 'LIBRARY = "/usr/lib/[^/]+-linux-[^/]+/libtarnwick\.so\.1"' ||
        fail "python3-tarnwick is not told the path of libtarnwick1's library"
      [ "$(dpkg-deb -f "$deb" Depends)" = "python3, libtarnwick1 (= $(dpkg-deb -f "$deb" Version))" ] ||
        fail "python3-tarnwick depends on: $(dpkg-deb -f "$deb" Depends)"
      ;;
  esac
done

# lintian: its errors (E:) and warnings (W:); the pedantic tags (P:) are
# shown and not counted.
start=$(date +%s)
lintian --pedantic "${debs[@]}" >"$tmp/lintian.log" 2>&1
cat "$tmp/lintian.log"
if grep -E '^[EW]: ' "$tmp/lintian.log" >/dev/null; then
  fail "lintian reports errors or warnings"
fi
echo "lintian took $(($(date +%s) - start)) s"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package checks passed: ${names}"
