#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan and runs each for a bounded time.
# Usage: tools/run-fuzz.sh [seconds per target, default 30] [target ...]
# Targets: decoder dos d64 d71 d81 t64 x00 m2i (default: all). Each starts from the inputs kept in
# tests/fuzz-corpus/<target>; what it finds lands in <build>/fuzz-crashes/<target>/.
# Exits non-zero when any target crashed, hung, leaked or broke an invariant.
# KORVENT_FUZZ_BUILD_DIR overrides the build folder (default build-fuzz), KORVENT_JOBS the
# number of parallel compile jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(decoder dos d64 d71 d81 t64 x00 m2i)

build=${KORVENT_FUZZ_BUILD_DIR:-build-fuzz}
case $build in /*) ;; *) build=$root/$build ;; esac
cxx=$(command -v clang++-14 || command -v clang++)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$cxx" \
    -DKORVENT_SANITIZE=ON -DKORVENT_FUZZ=ON >/dev/null
cmake --build "$build" -j "${KORVENT_JOBS:-4}" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
skipped=()
for target in "${targets[@]}"; do
    work=$build/fuzz-work/$target
    crashes=$build/fuzz-crashes/$target
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/tmp" "$crashes"
    cp "$root/tests/fuzz-corpus/$target"/* "$work/corpus/"
    dictionary=()
    [ -f "fuzz/$target.dict" ] && dictionary=(-dict="fuzz/$target.dict")
    echo "== fuzz_$target for ${seconds}s"
    # The harness confines the process's writes to these folders (Landlock).
    if TMPDIR=$work/tmp KORVENT_FUZZ_WRITABLE=$work:$crashes \
        "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="$crashes/" -print_final_stats=1 \
        "${dictionary[@]}" "$work/corpus" </dev/null >"$work/log" 2>&1; then
        grep -E "^(#[0-9]+ *DONE|stat::number_of_executed_units)" "$work/log" || true
    elif grep -q "no Landlock sandbox" "$work/log"; then
        # Unconfined, fuzzed names could remove or overwrite any host file: better not run.
        skipped+=("$target")
    else
        failed+=("$target")
        tail -n 60 "$work/log"
    fi
done

if [ ${#skipped[@]} -ne 0 ]; then
    echo "This kernel offers no Landlock sandbox: not fuzzed: ${skipped[*]}" >&2
fi

if [ ${#failed[@]} -ne 0 ]; then
    echo "Fuzzing found faults in: ${failed[*]}; inputs kept in $build/fuzz-crashes/" >&2
    exit 1
fi
echo "All fuzz targets ran clean."
