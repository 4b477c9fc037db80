#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer in its own
# build folder and runs the test suite; any sanitizer report fails the run.
# Usage: tools/run-sanitized-tests.sh [clang|gcc]  (default: clang when installed)
# KORVENT_SANITIZE_BUILD_DIR overrides the build folder (default build-sanitize),
# KORVENT_JOBS the number of parallel compile jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

compiler=${1:-}
if [ -z "$compiler" ]; then
    compiler=gcc
    command -v clang++-14 >/dev/null 2>&1 || command -v clang++ >/dev/null 2>&1 && compiler=clang
fi
case $compiler in
clang)
    cxx=$(command -v clang++-14 || command -v clang++)
    ;;
gcc)
    cxx=$(command -v g++)
    ;;
*)
    echo "unknown compiler: $compiler (clang or gcc)" >&2
    exit 2
    ;;
esac

build=${KORVENT_SANITIZE_BUILD_DIR:-build-sanitize}
case $build in /*) ;; *) build=$root/$build ;; esac

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$cxx" -DKORVENT_SANITIZE=ON -DKORVENT_WERROR=ON >/dev/null
cmake --build "$build" -j "${KORVENT_JOBS:-4}"

# Full stacks on allocation, so that the suppressions can name the plug-in that leaks.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:fast_unwind_on_malloc=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tools/lsan-qt.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "${KORVENT_JOBS:-4}"
