#!/usr/bin/env bash
# scripts/package.sh makes the Debian package; unpacked, it holds the
# program, a valid desktop entry, the icons and the manual page, its
# dependencies come from the binary plus the run-time pieces, the unpacked
# program runs, and lintian reports no error.
#   package-test.sh SOURCE_DIR BUILD_DIR VERSION
set -euo pipefail
src=$1 build=$2 version=$3
scratch=$(mktemp -d /tmp/tarvo-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

deb=$("$src/scripts/package.sh" "$build" "$scratch/out") || fail "scripts/package.sh"
echo "lintian:"; sed 's/^/  /' "$scratch/out/lintian.txt"
[ "$(dpkg-deb -f "$deb" Package)" = tarvo ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# From the binary (dpkg-shlibdeps), then the run-time pieces.
names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
for dep in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libodbc2 tdsodbc fonts-arphic-uming fonts-wqy-zenhei; do
    grep -qxF "$dep" <<<"$names" || fail "Depends lacks $dep"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"
(cd "$root" && find . -type f | sort) >"$scratch/files.txt"
expected="./usr/bin/tarvo
./usr/share/applications/tarvo.desktop
./usr/share/doc/tarvo/changelog.gz
./usr/share/doc/tarvo/copyright"
for size in 16 22 24 32 48 64 128 256; do expected+=$'\n'"./usr/share/icons/hicolor/${size}x${size}/apps/tarvo.png"; done
expected+=$'\n'"./usr/share/man/man1/tarvo.1.gz"
[ "$(cat "$scratch/files.txt")" = "$(sort <<<"$expected")" ] || fail "files in the package:"$'\n'"$(cat "$scratch/files.txt")"

desktop-file-validate "$root/usr/share/applications/tarvo.desktop" || fail "desktop entry"
for size in 16 22 24 32 48 64 128 256; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/tarvo.png
    file "$png" | grep -q "PNG image data, $size x $size," || fail "icon ${size}: $(file "$png")"
done
man=$(gzip -dc "$root/usr/share/man/man1/tarvo.1.gz")
for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES '"EXIT STATUS"'; do
    grep -q "^\.SH $section\$" <<<"$man" || fail "manual page lacks $section"
done
# Every variable of the README's settings table.
variables=$(sed -n 's/^| `\([A-Z_]*\)` |.*/\1/p' "$src/README.md")
[ -n "$variables" ] || fail "no settings table in the README"
for variable in $variables; do
    grep -q "^\.B $variable\$" <<<"$man" || fail "manual page lacks $variable"
done
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/tarvo" --version)" = "tarvo $version" ] \
    || fail "unpacked program's --version"
echo "package $(basename "$deb"): ok"
