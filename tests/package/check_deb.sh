#!/usr/bin/env bash
# Checks the package scripts/package.sh built: lintian finds no error and no warning; the
# package unpacked into a folder whose name has blanks and umlauts runs from there: every
# program says its version, every manual page shows without a warning, and velmora
# started in an empty folder homes the arm with the installed homing sound, writes
# POSITION.DAT into that folder and nothing below its prefix.
# Usage: tests/package/check_deb.sh DEB_DIR
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
source "$src/tests/support/installed.bash"
fail() { echo "FAIL: $*"; exit 1; }
shopt -s nullglob
debs=("$1"/velmora_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one velmora_*.deb in $1, found ${#debs[@]}"
deb=${debs[0]}
version=$(sed -n 's/^project(Velmora VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")

# lintian refuses nothing as root, but says so; that line is no finding.
report=$(lintian --fail-on error,warning "$1"/*.deb 2>&1) || fail "lintian:"$'\n'"$report"
grep -E '^[EW]: ' <<<"$report" && fail "lintian reports errors or warnings"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/velmora paket ü.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
root="$tmp/wurzel mit ä"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
prefix="$root/usr"

programs=("$prefix"/bin/*)
[ ${#programs[@]} -ge 4 ] || fail "only ${#programs[@]} programs in the package"
for bin in "${programs[@]}"; do
    name=$(basename "$bin")
    shown=$("$bin" --version 2>&1) || fail "$name --version exited $?"
    [ "$shown" = "$name $version" ] || fail "$name --version says '$shown'"
    page="$prefix/share/man/man1/$name.1.gz"
    [ -f "$page" ] || fail "no manual page for $name"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>"$tmp/man.err") || fail "man -l $page"
    [ -s "$tmp/man.err" ] && fail "man -l $page warns:"$'\n'"$(cat "$tmp/man.err")"
    grep -qE "^ *$name +- " <<<"$text" || fail "man -l $page shows no NAME line"
done

mkdir "$tmp/leer"
touch "$tmp/stamp"
sleep 1 # file times in whole seconds on some file systems
out=$(installed_homing_run "$prefix/bin/velmora" "$tmp/leer" "$tmp/home.wav" "$tmp/arm") || fail "homing run: $out"
homed "$out" || fail "not homed: $out"
grep -iE 'snd|sound|fehler' <<<"$out" && fail "the run reports a problem"
wav_has_sound "$tmp/home.wav" || fail "the homing sound did not play from the installed sound files"
[ -f "$tmp/leer/POSITION.DAT" ] || fail "POSITION.DAT not written into the empty folder"
tree_unchanged_since "$tmp/stamp" "$root" || fail "written below the prefix: $(find "$root" -newer "$tmp/stamp")"
echo "package $(basename "$deb") passed"
