#!/usr/bin/env bash
# Installs what is missing, builds KORVENT and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh test
tools/check-format.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVENT_WERROR=ON
cmake --build build
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure)

# Both Debian packages, built without the tests and checked as an admin meets them (see the
# script: really installed with KORVENT_PACKAGE_INSTALL=1, otherwise unpacked).
tests/packaging/check-packages.sh build

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzz target
# for a short while, so that regressions show.
tools/run-sanitized-tests.sh
tools/run-fuzz.sh "${KORVENT_FUZZ_SECONDS:-30}"
