#!/usr/bin/env bash
# The real binary with --headless --script: the final screen on standard output, exit
# status 0 for a script that ran, 1 with the line number for a failed or malformed one.
# Usage: velmora_script.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/lib/velmora_binary.bash"
bin=$(velmora_binary "$1") || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
run() { "$bin" --headless --script "$1" --sound=none --arm-state "$work/arm"; }

cat >ok.vscript <<'S'
# open and close the position dialog, then quit
until "F10 Beenden" 5
key F8
until "Roboterposition" 2
state
key Esc
key F10
S
out=$(run ok.vscript) || { echo "ok.vscript failed"; exit 1; }
grep -q '^S1=1000 S2=1000 S3=1000 S4=1000 ' <<<"$out" || { echo "no state line"; echo "$out"; exit 1; }
[ "$(grep -c '' <<<"$out")" -ge 26 ] || { echo "no final screen"; exit 1; }
[ -f POSITION.DAT ] || { echo "POSITION.DAT missing"; exit 1; }

printf 'wait 0.1\nuntil "nie da" 0.2\n' >timeout.vscript
set +e
run timeout.vscript >/dev/null 2>err.txt
rc=$?
set -e
[ $rc -eq 1 ] || { echo "timeout gave $rc"; exit 1; }
grep -q 'Zeile 2' err.txt || { echo "no line number"; cat err.txt; exit 1; }

printf 'key F7\nfrobnicate\n' >bad.vscript
set +e
run bad.vscript >/dev/null 2>err.txt
rc=$?
set -e
[ $rc -eq 1 ] && grep -q 'Zeile 2' err.txt || { echo "malformed line not reported"; cat err.txt; exit 1; }

printf 'key F10\nwait 0.1\nkey F7\n' >early.vscript
set +e
run early.vscript >/dev/null 2>err.txt
rc=$?
set -e
[ $rc -eq 1 ] && grep -q 'Zeile' err.txt || { echo "early end not reported"; cat err.txt; exit 1; }
set +e
"$bin" --robot=xyz >/dev/null 2>err.txt
rc=$?
set -e
[ $rc -eq 2 ] && grep -q -- '--robot: "xyz" ist nicht erlaubt' err.txt || { echo "bad option not reported"; cat err.txt; exit 1; }
# Without --arm-state a scripted run neither reads nor writes the user's arm state: the
# arm starts fresh in its basic position (the file has it far from there) and the file
# stays as it was, though the script moves the arm. A script that cannot be read
# is named with its full path.
state="$work/xdg/velmora/arm-state"
mkdir -p "$(dirname "$state")"
printf 'velmora-arm-state 1\n300 300 300 50\n' >"$state"
touch -d '2020-01-01 00:00' "$state"
before=$(stat -c '%Y %s' "$state")
cat >move.vscript <<'S'
until "F10 Beenden" 5
state
key F9
wait 3
key F10
S
out=$(XDG_STATE_HOME="$work/xdg" HOME="$work/home" "$bin" --headless --script move.vscript --sound=none \
    --trace "$work/move.csv") || { echo "move.vscript failed"; echo "$out"; exit 1; }
# The first row of the trace: the base where the homing run found it.
base=$(sed -n 2p "$work/move.csv" | cut -d, -f2)
awk -v b="$base" 'BEGIN { exit !(b != "" && b < 10) }' || { echo "the arm did not start fresh (base at $base)"; exit 1; }
[ "$(stat -c '%Y %s' "$state")" = "$before" ] || { echo "the default arm state was rewritten"; cat "$state"; exit 1; }
[ -e "$work/home/.local" ] && { echo "an arm state was written under HOME"; exit 1; }
mkdir sub
set +e
(cd sub && "$bin" --headless --script ../nowhere.vscript >/dev/null 2>"$work/err.txt")
rc=$?
set -e
[ $rc -eq 1 ] && grep -qF "Skript $work/nowhere.vscript lässt sich nicht lesen" "$work/err.txt" ||
    { echo "unreadable script not named with its path ($rc)"; cat "$work/err.txt"; exit 1; }
echo "script runs passed"
