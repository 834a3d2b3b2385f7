#!/usr/bin/env bash
# Configures and builds the project.
#   scripts/build.sh                 -> build/ (RelWithDebInfo)
#   scripts/build.sh DIR [CMAKE ARGS] -> DIR with extra CMake arguments
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build}
shift || true
case "$dir" in /*) ;; *) dir="$root/$dir" ;; esac
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
