#!/usr/bin/env bash
# Builds KORVENT's two Debian packages (korvent-serve and korvent) with CPack and prints their
# paths. Only the programs are built (no tests, no soak), with Debian's hardening flags as
# dpkg-buildflags gives them.
# Usage: tools/make-deb.sh [BUILD_FOLDER]   (default build-deb/, a Release build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-deb}
tools/install-deps.sh package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# CMake reads no CPPFLAGS: the preprocessor's flags (_FORTIFY_SOURCE) go with the compiler's.
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DKORVENT_BUILD_TESTS=OFF -DKORVENT_DEB_LAYOUT=ON \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build"
rm -rf "$build/packages"
# CPack's progress is shown only when it fails.
if ! output=$(cd "$build" && cpack -G DEB 2>&1); then
    echo "$output" >&2
    exit 1
fi
ls "$build"/packages/korvent-serve_*.deb "$build"/packages/korvent_*.deb
