#!/usr/bin/env bash
# Builds a Release tree of velmo-desktop installed under /usr and packs it as
# a Debian package; the package's path is the last line of the output.
# Extra arguments go to cmake, e.g.
#   scripts/package.sh -DVELMO_APP_HOST=app.example.com -DVELMO_PRODUCT_DOMAIN=example.com \
#                      -DVELMO_PANEL_URL='https://app.example.com/app/raviv-utilities?standalone=1'
# Like any CMake tree, the package tree ($VELMO_PACKAGE_BUILD_DIR, default
# build-package/) keeps its settings in its cache until they are changed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMO_PACKAGE_BUILD_DIR:-$root/build-package}"

# Debian's hardening flags, all of them; CMake reads them from the
# environment when it first configures a tree, and has no CPPFLAGS of its own.
# Not dpkg's own -ffile-prefix-map, which names the current directory inside
# a flag string that a space in the path would split: VELMO_REPRODUCIBLE
# maps the source and build trees instead, so that two checkouts of one
# commit give the same bytes.
eval "$(DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath" dpkg-buildflags --export=sh)"
export CFLAGS="$CPPFLAGS $CFLAGS" CXXFLAGS="$CPPFLAGS $CXXFLAGS"
# A package is always a reproducible Release build for /usr without tests;
# the settings after them are the caller's.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_INSTALL_PREFIX=/usr \
      -DVELMO_BUILD_TESTS=OFF -DVELMO_BUILD_BENCH=OFF "$@" -DCMAKE_BUILD_TYPE=Release -DVELMO_REPRODUCIBLE=ON >&2
# Every time in the package is the release's date (the newest changelog
# entry's) unless the caller gives another.
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
    SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l "$build/desktop/changelog" -S Timestamp)"
fi
export SOURCE_DATE_EPOCH
cmake --build "$build" -j "${VELMO_JOBS:-$(nproc)}" >&2
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >&2)
package=("$build"/*.deb)
[[ ${#package[@]} -eq 1 && -f "${package[0]}" ]] || { echo "package.sh: cpack made no single .deb" >&2; exit 1; }
echo "${package[0]}"
