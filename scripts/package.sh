#!/usr/bin/env bash
# Builds the Debian package of the program.
#   scripts/package.sh [BUILD DIR] [OUTPUT DIR]
# BUILD DIR defaults to build/ (configured when it is not yet); the program
# is built there, then CPack's DEB generator makes the package, with the
# dependencies dpkg-shlibdeps computes from the binary plus the run-time
# pieces named in cmake/TarvoPackaging.cmake. The package goes into OUTPUT
# DIR (default BUILD DIR/package); lintian checks it (its report is
# OUTPUT DIR/lintian.txt). Prints the package's path; exits 1 when lintian
# reports an error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
out=${2:-$build/package}
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
jobs=$(nproc 2>/dev/null || echo 2)

if [ ! -f "$build/CMakeCache.txt" ]; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_TESTS=OFF "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j "$jobs" --target tarvo tarvo_install_data >/dev/null

rm -rf "$out"
mkdir -p "$out"
if ! (cd "$out" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1); then
    cat "$out/cpack.log" >&2
    exit 1
fi
deb=$(ls "$out"/*.deb)

# lintian refuses nothing as root, but says so on every run.
lintian --allow-root --tag-display-limit 0 "$deb" >"$out/lintian.txt" 2>&1 || true
if grep -q '^E: ' "$out/lintian.txt"; then
    cat "$out/lintian.txt" >&2
    exit 1
fi
echo "$deb"
