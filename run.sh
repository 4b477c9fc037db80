#!/usr/bin/env bash
# Installs what is missing, builds KORVENT and starts it.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target korvent
exec build/korvent "$@"
