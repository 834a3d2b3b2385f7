#!/usr/bin/env bash
# Longer fuzzing than the test command's: every libFuzzer target for SECONDS
# (default 600) each, with address and undefined-behaviour checks, then a
# table. Not run by the test command.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 60 bitmap tds_packets
#
# Each target starts from its seeds in tests/fuzz/corpus/<target>. An input
# that finds a fault is kept there (crash-*, leak-*, timeout-*), so it is a
# seed of every later run and of the test command's short one; the run then
# fails after the table.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
build=${TARVO_FUZZ_BUILD:-$root/build-fuzz}
jobs=${JOBS:-2}

"$root/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVO_FUZZ=ON -DTARVO_TESTS=OFF -DTARVO_WERROR=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzzers >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for fuzzer in "$build"/bin/fuzz_*; do targets+=("$(basename "$fuzzer" | sed 's/^fuzz_//')"); done
fi

failed=0
rows=()
for target in "${targets[@]}"; do
    fuzzer="$build/bin/fuzz_$target"
    [ -x "$fuzzer" ] || { echo "fuzz.sh: no target '$target'" >&2; exit 2; }
    seeds="$root/tests/fuzz/corpus/$target"
    mkdir -p "$seeds"
    work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-fuzz-$target.XXXXXX")
    cp -r "$seeds"/. "$work"/
    log="$work.log"
    echo "fuzzing $target for ${seconds}s ..." >&2
    result=ok
    "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=25 -print_final_stats=1 \
        -artifact_prefix="$seeds/" "$work" >"$log" 2>&1 || { result=FAULT; failed=1; }
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rows+=("$(printf '%-20s %8ss %14s %10s  %s' "$target" "$seconds" "${runs:-?}" "$(ls "$work" | wc -l)" "$result")")
    if [ "$result" != ok ]; then
        echo "--- $target: the input is kept in $seeds; the end of its log:" >&2
        tail -n 40 "$log" >&2
    fi
    rm -rf "$work" "$log"
done

printf '%-20s %9s %14s %10s  %s\n' target time executions corpus result
printf '%s\n' "${rows[@]}"
exit $failed
