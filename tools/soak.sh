#!/usr/bin/env bash
# Builds korvent and the soak run, then runs the long soak against the program.
# Arguments go to the soak run, e.g. --requests 100000 --seed 5 --log-off.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target korvent_soak
exec "$build/tests/korvent_soak" "$@"
