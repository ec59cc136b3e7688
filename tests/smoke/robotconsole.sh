#!/usr/bin/env bash
# Smoke test of robotconsole in a terminal: a counted move shows live status lines and
# ends at its target, Ctrl-C switches the motors off and exits cleanly, and the arm-state
# file holds the pose for the next start, which finds the arm there. Then piped commands:
# "wait" holds the next command until the move has ended, no line is 80 columns or more,
# and a command-line error exits 2.
# Usage: robotconsole.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
bin="$build/tools/robotconsole/robotconsole"
[ -x "$bin" ] || { echo "no binary at $bin"; exit 1; }
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }

source "$(dirname "$0")/lib/shell_session.bash"
shell_session rc 100 40 200

wait_for 'smoke$' 10
keys "'$bin' --arm-state '$work/arm-state'; echo EXIT=\$?" Enter
wait_for 'help zeigt' 10
keys "step 1 60 rechts" Enter
# Live status lines while it moves, then one without the move marker at the target.
wait_re 'S1\.\.S4 10[0-5][0-9] .* A 02 .*\*$' 20
wait_re 'S1\.\.S4 106[0-4] .* A 00 [^*]*$' 20
keys "status" Enter
sleep 1
keys C-c
wait_for 'Motoren aus. Ende.' 10
wait_for 'EXIT=0' 10
[ -f "$work/arm-state" ] || { echo "arm state not written"; exit 1; }
pos=$(sed -n 2p "$work/arm-state" | awk '{print int($1)}')
[ "$pos" -ge 58 ] && [ "$pos" -le 66 ] || { echo "arm state holds base at $pos"; cat "$work/arm-state"; exit 1; }

# The next start finds the base where it stopped: its switch is free.
keys "clear" Enter
keys "'$bin' --arm-state '$work/arm-state'; echo EXIT=\$?" Enter
wait_for 'help zeigt' 10
wait_for 'E1..E4 0111' 5
keys "quit" Enter
wait_for 'EXIT=0' 10

# Piped: the second move starts only after the first one (and its coasting) has ended,
# so the status printed after the last wait holds the sum of both moves.
out=$(printf 'step 1 40 rechts\nwait\nstep 1 30 rechts\nwait\nstatus\n' |
    timeout 60 "$bin" --arm-state "$work/arm-state-piped")
echo "$out" | grep -q 'Alle Bewegungen beendet.' || { echo "no end of wait:"; echo "$out"; exit 1; }
[ "$(echo "$out" | grep -c 'Motor 1 fährt noch')" -eq 0 ] || { echo "a move started too early:"; echo "$out"; exit 1; }
last=$(echo "$out" | grep '^S1\.\.S4' | tail -n 1)
s1=$(echo "$last" | awk '{print $2}')
[ "$s1" -ge 1070 ] && [ "$s1" -le 1080 ] || { echo "base ended at $s1: $last"; exit 1; }
wide=$(echo "$out" | LC_ALL=C.UTF-8 awk 'length($0) >= 80')
[ -z "$wide" ] || { echo "lines of 80 columns or more:"; echo "$wide"; exit 1; }
help_wide=$("$bin" --help | LC_ALL=C.UTF-8 awk 'length($0) >= 80')
[ -z "$help_wide" ] || { echo "help lines of 80 columns or more:"; echo "$help_wide"; exit 1; }
"$bin" --help | grep -q '^  wait ' || { echo "help does not name wait"; exit 1; }
rc=0
"$bin" --no-such-option </dev/null >/dev/null 2>&1 || rc=$?
[ "$rc" -eq 2 ] || { echo "a command-line error exited $rc"; exit 1; }
echo "smoke test passed"
