#!/usr/bin/env bash
# `cmake --install` with --prefix and with DESTDIR: the programs with a manual page, their
# pages, the default sound files, the README and the user guide, nothing else; the installed velmora,
# moved to a folder whose name has blanks and umlauts, reads the sounds it does not find in
# its working folder from the installed ones and writes nothing below its prefix; without
# them it runs silent, as without an SND folder.
# Usage: install_tree.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1 src=$2
source "$src/tests/support/installed.bash"
fail() { echo "FAIL: $*"; exit 1; }
[ -d "$build/share/velmora/snd" ] || { echo "no default sound files in this build: nothing to install"; exit 0; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/velmora install ÄÖÜ.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null || fail "cmake --install --prefix"
DESTDIR="$tmp/dest" cmake --install "$build" --prefix /usr >/dev/null || fail "cmake --install with DESTDIR"

expected=$({
    cut -f1 "$build/installed-programs.txt" | sed 's|^|bin/|'
    cut -f1 "$build/installed-programs.txt" | sed 's|^\(.*\)$|share/man/man1/\1.1|'
    (cd "$build/share/velmora/snd" && ls) | sed 's|^|share/velmora/snd/|'
    echo share/doc/velmora/README.md
    echo share/doc/velmora/Bedienung.md
    echo share/doc/velmora/bilder/programmlauf.png
} | sort)
for f in aint.wav jump.wav tales06.s3m; do grep -qx "share/velmora/snd/$f" <<<"$expected" || fail "no $f made"; done
for root in "$tmp/prefix" "$tmp/dest/usr"; do
    got=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
    [ "$got" = "$expected" ] || fail "installed into $root:"$'\n'"$(diff <(echo "$expected") <(echo "$got"))"
done
cmp -s "$build/share/velmora/snd/aint.wav" "$tmp/dest/usr/share/velmora/snd/aint.wav" || fail "aint.wav differs"

# A moved prefix, started from an empty folder.
mv "$tmp/prefix" "$tmp/moved prefix ü"
prefix="$tmp/moved prefix ü"
mkdir "$tmp/leer"
touch "$tmp/stamp"
sleep 1 # file times in whole seconds on some file systems
out=$(installed_homing_run "$prefix/bin/velmora" "$tmp/leer" "$tmp/home.wav" "$tmp/arm") || fail "homing run: $out"
homed "$out" || fail "not homed: $out"
wav_has_sound "$tmp/home.wav" || fail "the homing sound did not play from $prefix/share/velmora/snd"
[ -f "$tmp/leer/POSITION.DAT" ] || fail "POSITION.DAT not written into the working folder"
[ ! -e "$tmp/leer/snd" ] && [ ! -e "$tmp/leer/SND" ] || fail "an SND folder appeared in the working folder"
tree_unchanged_since "$tmp/stamp" "$prefix" || fail "written below the prefix: $(find "$prefix" -newer "$tmp/stamp")"

# Without the installed sounds: silent, and otherwise the same run.
mv "$prefix/share/velmora/snd" "$tmp/snd-away"
rm -rf "$tmp/leer" && mkdir "$tmp/leer"
out=$(installed_homing_run "$prefix/bin/velmora" "$tmp/leer" "$tmp/silent.wav" "$tmp/arm") || fail "run without sounds: $out"
wav_has_sound "$tmp/silent.wav" && fail "sound without sound files"
[ -f "$tmp/leer/POSITION.DAT" ] || fail "POSITION.DAT not written without the sounds"
echo "install tree passed"
