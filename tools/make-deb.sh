#!/usr/bin/env bash
# Builds KORVENT's Debian package with CPack and prints the package's path.
# Usage: tools/make-deb.sh [BUILD_FOLDER]   (default build-deb/, a Release build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-deb}
tools/install-deps.sh package
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build"
rm -rf "$build/packages"
# CPack's progress is shown only when it fails.
if ! output=$(cd "$build" && cpack -G DEB 2>&1); then
    echo "$output" >&2
    exit 1
fi
ls "$build"/packages/korvent_*.deb
