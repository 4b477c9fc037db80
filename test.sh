#!/usr/bin/env bash
# Installs what is missing, builds KORVENT and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure)

# The Debian package: unpacked into a scratch root, its program runs from there and reports
# the package's version.
deb=$(tools/make-deb.sh build | tail -n 1)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
if [ -x "$root/usr/bin/korvent-serve" ]; then
    reported=$("$root/usr/bin/korvent-serve" --version)
else
    reported=$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/korvent" --version 2>/dev/null)
fi
if [ "${reported##* }" != "$(dpkg-deb -f "$deb" Version)" ]; then
    echo "The packaged program reports '$reported', the package is $(basename "$deb")" >&2
    exit 1
fi
echo "$(basename "$deb"): $reported"

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzz target
# for a short while, so that regressions show.
tools/run-sanitized-tests.sh
tools/run-fuzz.sh "${KORVENT_FUZZ_SECONDS:-30}"
