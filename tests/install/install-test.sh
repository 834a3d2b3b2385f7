#!/usr/bin/env bash
# cmake --install into a scratch prefix; the installed tree holds the
# program, its desktop files and the framework; examples/ builds against it
# with find_package(Tarvo) and, a second time, with the pkg-config files,
# and reads and edits a SQLite file.
#   install-test.sh SOURCE_DIR BUILD_DIR VERSION [COMPILER_LAUNCHER]
set -euo pipefail
src=$1 build=$2 version=$3 launcher=${4:-}
scratch=$(mktemp -d /tmp/tarvo-install.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log"; fail "install"; }

# The program and its desktop files.
for f in bin/tarvo share/applications/tarvo.desktop share/man/man1/tarvo.1.gz; do
    [ -f "$prefix/$f" ] || fail "$f not installed"
done
for size in 16 22 24 32 48 64 128 256; do
    [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/tarvo.png" ] || fail "icon ${size}x${size} not installed"
done
[ "$("$prefix/bin/tarvo" --version)" = "tarvo $version" ] || fail "installed program's --version"

# The framework: libraries, headers under one prefix, CMake package, pkg-config.
libdir=$(cd "$prefix" && ls -d lib*/cmake/Tarvo | head -n 1)
libdir=${libdir%/cmake/Tarvo}
for layer in core data ado gui ui db util; do
    [ -f "$prefix/$libdir/libtarvo_$layer.a" ] || fail "libtarvo_$layer.a not installed"
    [ -f "$prefix/$libdir/pkgconfig/tarvo-$layer.pc" ] || fail "tarvo-$layer.pc not installed"
done
for h in platform/core/Classes.h platform/ado/Recordset.h platform/gui/Form.h db/MSDataSets.h ui/SkinForm.h; do
    [ -f "$prefix/include/tarvo/$h" ] || fail "include/tarvo/$h not installed"
done
if grep -rq "$src" "$prefix/$libdir/cmake" "$prefix/$libdir/pkgconfig"; then
    fail "the installed package files name the source tree"
fi

# The example, through find_package only (no path into the source or build tree).
launch=()
[ -n "$launcher" ] && launch=(-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
cmake -S "$src/examples" -B "$scratch/example" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" "${launch[@]}" >"$scratch/example.log" 2>&1 \
    || { cat "$scratch/example.log"; fail "configuring the example"; }
cmake --build "$scratch/example" >>"$scratch/example.log" 2>&1 || { cat "$scratch/example.log"; fail "building the example"; }

# NOTE: the SQLite ODBC driver reads a braced Database= value literally, so a
# file name the connection string must quote (';', '}', a quote) does not
# reach it; a blank needs no quoting.
db="$scratch/people one.db"
sqlite3 "$db" "create table people (id integer primary key, name varchar(20), city varchar(20));
insert into people values (1, 'Smith', 'Oslo'); insert into people values (2, '张三', 'Rome');
insert into people values (3, 'Brown', NULL);"
expected=$'1|Smith|Oslo\n2|张三|Rome\n3|Brown|'
actual=$("$scratch/example/tarvo-rows" "$db") || fail "the example failed: $actual"
[ "$actual" = "$expected" ] || fail "the example printed:"$'\n'"$actual"

# The edit: a city with a quote goes in as a parameter.
expected=$'1|Smith|Oslo\n2|张三|O\'Hare\n3|Brown|'
actual=$("$scratch/example/tarvo-rows" "$db" 2 "O'Hare") || fail "the example's edit failed: $actual"
[ "$actual" = "$expected" ] || fail "after the edit the example printed:"$'\n'"$actual"
[ "$(sqlite3 "$db" "select city from people where id = 2")" = "O'Hare" ] || fail "the edit did not reach the file"
if "$scratch/example/tarvo-rows" "$db" 9 Nowhere 2>"$scratch/err.txt"; then fail "an edit of a missing row succeeded"; fi
grep -q "no person with id 9" "$scratch/err.txt" || fail "missing row: $(cat "$scratch/err.txt")"

# A program with the skinned form's resources: tarvo_embed_skins of the
# installed package compiles the skin bitmaps in, found by name at run time.
mkdir -p "$scratch/skins"
cat >"$scratch/skins/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(skins LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(Tarvo CONFIG REQUIRED)
add_executable(skins main.cpp)
target_link_libraries(skins PRIVATE Tarvo::ui)
tarvo_embed_skins(skins)
CMAKE
cat >"$scratch/skins/main.cpp" <<'CPP'
#include <cstdio>
#include "platform/gui/Resources.h"
int main() {
    int found = 0;
    for (const char* name : {"caption_close", "XP_BLUE", "WIN10BUTTON"})
        found += gui::FindResource(name, gui::RT_BITMAP) != nullptr;
    std::printf("%d\n", found);
}
CPP
cmake -S "$scratch/skins" -B "$scratch/skins/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" "${launch[@]}" \
    >"$scratch/skins.log" 2>&1 && cmake --build "$scratch/skins/build" >>"$scratch/skins.log" 2>&1 \
    || { cat "$scratch/skins.log"; fail "building a program with the installed skins"; }
[ "$("$scratch/skins/build/skins")" = 3 ] || fail "the embedded skin bitmaps are not found by name"

# The same program linked through the pkg-config files alone.
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
# shellcheck disable=SC2046
${launcher:+$launcher} c++ -o "$scratch/rows-pc" "$src/examples/rows.cpp" \
    $(pkg-config --cflags --libs tarvo-db) 2>"$scratch/pc.log" || { cat "$scratch/pc.log"; fail "building with pkg-config"; }
[ "$("$scratch/rows-pc" "$db")" = "$expected" ] || fail "the pkg-config build printed other rows"
echo "install, example and pkg-config build: ok"
