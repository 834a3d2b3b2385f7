#!/usr/bin/env bash
# Sets up, builds and runs every test: the plain build, then the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer. Starts and stops its
# own throwaway PostgreSQL cluster. Prints the time each stage took.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

started=$(date +%s)
stage_start=$started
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

scripts/build.sh build >/dev/null
stage "build"
ctest --test-dir build --output-on-failure -j "$jobs"
stage "tests"

scripts/build.sh build-asan -DTARVO_SANITIZE=ON >/dev/null
stage "build (sanitizers)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j "$jobs"
stage "tests (sanitizers)"

printf '== %-40s %4ds\n' "total" $(( $(date +%s) - started ))
