#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan and runs each for a bounded time.
# Usage: tools/run-fuzz.sh [seconds per target, default 30] [target ...]
# Targets: those the fuzz harness lists (default: all; KORVENT_FUZZ_TARGET=list build-fuzz/fuzz/fuzz_korvent
# prints them). Each starts from the inputs kept in tests/fuzz-corpus/<target>; what it finds
# lands in <build>/fuzz-crashes/<target>/.
# Exits non-zero when any target crashed, hung, ran out of memory, leaked or broke an invariant.
# Prints each target's executions and executions per second, and the executions of all.
# KORVENT_FUZZ_BUILD_DIR overrides the build folder (default build-fuzz), KORVENT_JOBS the
# number of parallel compile jobs, KORVENT_FUZZ_WORKERS the number of fuzzing processes per
# target (default: a third of the processors, at most 4; 1 runs a single process).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-30}
shift || true
targets=("$@")

build=${KORVENT_FUZZ_BUILD_DIR:-build-fuzz}
case $build in /*) ;; *) build=$root/$build ;; esac
cxx=$(command -v clang++-14 || command -v clang++)

workers=${KORVENT_FUZZ_WORKERS:-$(($(nproc) / 3))}
[ "$workers" -gt 4 ] && [ -z "${KORVENT_FUZZ_WORKERS:-}" ] && workers=4
[ "$workers" -lt 1 ] && workers=1

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$cxx" \
    -DKORVENT_SANITIZE=ON -DKORVENT_FUZZ=ON -DKORVENT_WERROR=ON >/dev/null
cmake --build "$build" -j "${KORVENT_JOBS:-4}" --target fuzz_korvent
fuzzer=$build/fuzz/fuzz_korvent
[ ${#targets[@]} -eq 0 ] && mapfile -t targets < <(KORVENT_FUZZ_TARGET=list "$fuzzer")

# The harness's scratch files live in memory where the system offers it. A crashed process
# cannot tidy up after itself, so each target's folder goes away here.
memory=""
[ -d /dev/shm ] && [ -w /dev/shm ] && memory=/dev/shm
scratch=""
trap '[ -z "$scratch" ] || rm -rf "$scratch"' EXIT

# Several processes per target fuzz one shared corpus; libFuzzer's fork mode would otherwise
# pass over hangs and memory exhaustion.
parallel=()
[ "$workers" -gt 1 ] && parallel=(-fork="$workers" -ignore_timeouts=0 -ignore_ooms=0)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
skipped=()
total=0
for target in "${targets[@]}"; do
    work=$build/fuzz-work/$target
    crashes=$build/fuzz-crashes/$target
    rm -rf "$work"
    mkdir -p "$work/corpus" "$crashes"
    cp "$root/tests/fuzz-corpus/$target"/* "$work/corpus/"
    if [ -n "$memory" ]; then
        scratch=$(mktemp -d "$memory/korvent-fuzz-$target.XXXXXX")
    else
        scratch=$work/tmp
        mkdir -p "$scratch"
    fi
    dictionary=()
    [ -f "fuzz/$target.dict" ] && dictionary=(-dict="fuzz/$target.dict")
    echo "== $target for ${seconds}s, $workers process(es)"
    # The harness confines the process's writes to these folders (Landlock).
    if TMPDIR=$scratch KORVENT_FUZZ_WRITABLE=$work:$crashes:$scratch KORVENT_FUZZ_TARGET=$target \
        "$fuzzer" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="$crashes/" -print_final_stats=1 \
        "${parallel[@]}" "${dictionary[@]}" "$work/corpus" </dev/null >"$work/log" 2>&1; then
        # A single process reports its total; fork mode, a running count.
        runs=$(sed -n -e 's/^stat::number_of_executed_units: *//p' \
            -e 's/^#\([0-9]*\): cov:.*/\1/p' "$work/log" | tail -n 1)
        echo "${runs:-0} executions, $((${runs:-0} / seconds)) per second"
        total=$((total + ${runs:-0}))
    elif grep -q "no Landlock sandbox" "$work/log"; then
        # Unconfined, fuzzed names could remove or overwrite any host file: better not run.
        skipped+=("$target")
    else
        failed+=("$target")
        tail -n 60 "$work/log"
    fi
    rm -rf "$scratch"
    scratch=""
done
echo "$total executions in all."

if [ ${#skipped[@]} -ne 0 ]; then
    echo "This kernel offers no Landlock sandbox: not fuzzed: ${skipped[*]}" >&2
fi

if [ ${#failed[@]} -ne 0 ]; then
    echo "Fuzzing found faults in: ${failed[*]}; inputs kept in $build/fuzz-crashes/" >&2
    exit 1
fi
echo "All fuzz targets ran clean."
