#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent: prints nothing and changes nothing when all are present.
set -euo pipefail

packages=(
    # toolchain and test framework
    g++ cmake ninja-build pkg-config googletest libgtest-dev libgmock-dev
    clang libclang-rt-14-dev libfuzzer-14-dev
    # window platform
    qt6-base-dev libgl-dev
    # data access: unixODBC and the real drivers the tests talk to
    unixodbc unixodbc-dev odbcinst tdsodbc odbc-postgresql libsqliteodbc odbc-mdbtools
    postgresql
    # the Qt SQL ODBC driver, which the cursor benchmark compares against
    libqt6sql6-odbc
    # fonts covering the Chinese user interface (a Song/Ming face for "SimSun", a sans face)
    fonts-arphic-uming fonts-wqy-zenhei fontconfig
    # running the real program without a display, and looking at it
    xvfb xauth x11-utils imagemagick
    # the X client library and test extension the end-to-end window tests use
    libxtst6 libx11-dev
    # following the real program's file system calls in the no-file test
    strace
    # packaging the program and checking the package; the example's test data
    dpkg-dev lintian desktop-file-utils file sqlite3
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" != 0 ]; then
    echo "install-deps: missing packages: ${missing[*]} (run as root to install)" >&2
    exit 1
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
