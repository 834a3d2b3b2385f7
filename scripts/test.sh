#!/usr/bin/env bash
# Sets up, builds and runs every test: the plain build, then the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer. Starts and stops its
# own throwaway PostgreSQL cluster. Prints the time each stage took.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

started=$(date +%s)
stage_start=$started
# Runs a build quietly, showing its output only when it fails.
quiet_build() {
    local log; log=$(mktemp /tmp/tarvo-build.XXXXXX)
    if ! "$@" >"$log" 2>&1; then tail -n 60 "$log"; rm -f "$log"; return 1; fi
    rm -f "$log"
}
stage() {
    local now; now=$(date +%s)
    printf '== %-40s %4ds\n' "$1" $(( now - stage_start ))
    stage_start=$now
}

scripts/install-deps.sh
stage "install dependencies"

pgdir=$(mktemp -d /tmp/tarvo-pg.XXXXXX)
cleanup() { scripts/pg-cluster.sh stop "$pgdir" || true; }
trap cleanup EXIT
TARVO_TEST_PG_DSN=$(scripts/pg-cluster.sh start "$pgdir")
export TARVO_TEST_PG_DSN
stage "start PostgreSQL cluster"

# Tests never look at the developer's own registry hive or display.
export TARVO_REGISTRY=/nonexistent/tarvo-test-registry.reg
export QT_QPA_PLATFORM=offscreen
export TARVO_TEST_REQUIRE_ALL=1
jobs=$(nproc 2>/dev/null || echo 2)

quiet_build scripts/build.sh build
stage "build"
ctest --test-dir build --output-on-failure -j "$jobs"
stage "tests"

quiet_build scripts/build.sh build-asan -DTARVO_SANITIZE=ON
stage "build (sanitizers)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j "$jobs"
stage "tests (sanitizers)"

# Parsers of outside text, fuzzed for a bounded time each (clang's libFuzzer,
# with address and undefined-behaviour checks).
fuzz_seconds=${TARVO_FUZZ_SECONDS:-20}
CC=clang CXX=clang++ quiet_build cmake -S "$root" -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVO_FUZZ=ON -DTARVO_TESTS=OFF -DTARVO_WERROR=OFF
quiet_build cmake --build build-fuzz -j "$jobs" --target fuzzers
stage "build (fuzzers)"
for fuzzer in build-fuzz/bin/fuzz_*; do
    name=$(basename "$fuzzer")
    corpus=$(mktemp -d /tmp/tarvo-corpus.XXXXXX)
    seeds="tests/fuzz/corpus/${name#fuzz_}"
    [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
    "$fuzzer" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -print_final_stats=0 "$corpus" \
        >"/tmp/$name.log" 2>&1 || { tail -n 40 "/tmp/$name.log"; rm -rf "$corpus"; exit 1; }
    echo "$name: $(ls "$corpus" | wc -l) inputs in corpus, no failure in ${fuzz_seconds}s"
    rm -rf "$corpus"
done
stage "fuzzing"

printf '== %-40s %4ds\n' "total" $(( $(date +%s) - started ))
