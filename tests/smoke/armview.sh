#!/usr/bin/env bash
# Smoke test of the arm view in a real terminal: at 130 x 30 the panel stands to the right
# of the program, changes while F9 homes a displaced arm, lights its lamps and stands still
# once the arm does; the program's 80 columns are the same as with --arm-view=off; at
# 80 x 25 and after shrinking to it there is no panel. The trace of the homing run plots.
# Usage: armview.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/lib/velmora_binary.bash"
bin=$(velmora_binary "$build") || exit 1
plot="$build/tools/velmoraplot/velmora-plot"
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }
export LC_ALL=C.UTF-8

work=$(mktemp -d)
sock="velmora-armview-smoke-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
T() { tmux -L "$sock" "$@"; }
fail() { echo "FAIL: $*"; exit 1; }

# start NAME COLS ROWS ARGS...: the program in a window of its own, in a directory of its own
start() {
    local name=$1 cols=$2 rows=$3
    shift 3
    mkdir -p "$work/$name"
    printf 'velmora-arm-state 1\n600 400 300 50\n' >"$work/$name/arm"
    T -f /dev/null new-session -d -s "$name" -x "$cols" -y "$rows" \
        "cd '$work/$name' && exec '$bin' --audio=none --sound=none --joystick=none --arm-state '$work/$name/arm' $* 2>'$work/$name/err'"
    T set-option -t "$name" status off >/dev/null
}
screen() { T capture-pane -p -t "$1"; }
# The first 80 columns, trailing blanks dropped as capture-pane drops them.
left() { screen "$1" | while IFS= read -r l; do printf '%s\n' "${l:0:80}"; done | sed 's/ *$//'; }
right() { screen "$1" | while IFS= read -r l; do printf '%s\n' "${l:80}"; done; }
wait_for() { # SESSION TEXT SECONDS
    local i
    for ((i = 0; i < $3 * 10; i++)); do
        screen "$1" | grep -qF -- "$2" && return 0
        sleep 0.1
    done
    screen "$1"
    fail "timeout waiting for '$2' in $1"
}

start wide 130 30 --trace run.csv
start off 130 30 --arm-view=off
start small 80 25
for s in wide off small; do wait_for "$s" 'F10 Beenden' 10; done
wait_for wide 'Arm (simuliert)' 10
sleep 0.5

# The program's 80 columns: the same with and without the panel; nothing beside them when off.
[ "$(left wide)" = "$(left off)" ] || { diff <(left wide) <(left off); fail "program columns differ with the panel"; }
[ -z "$(right off | tr -d ' \n')" ] || fail "--arm-view=off shows something beside the program"
screen small | grep -qF 'Arm (simuliert)' && fail "panel at 80 x 25"
# (grep on a variable: grep -q in a pipe can end the writer early, which pipefail reports)
panel=$(right wide)
grep -qF 'E1○  E2○  E3○  E4○' <<<"$panel" || { echo "$panel"; fail "lamps of the displaced arm"; }

# F9 homes the arm: the panel changes while it moves, its lamps light, then it stands still.
T send-keys -t wide F9
sleep 0.5
a=$(right wide)
sleep 0.5
b=$(right wide)
[ "$a" != "$b" ] || { echo "$a"; fail "panel did not change while the arm moved"; }
grep -q '◀' <<<"$b" || { echo "$b"; fail "no motor shown driving Links during homing"; }
wait_for wide 'E1●  E2●  E3●  E4●' 40
sleep 1
a=$(right wide)
sleep 0.7
b=$(right wide)
[ "$a" = "$b" ] || { diff <(echo "$a") <(echo "$b"); fail "panel moved after the arm stood still"; }

# Shrinking the terminal hides the panel; the program's screen stays.
T resize-window -t wide -x 80 -y 25
sleep 0.5
T send-keys -t wide Enter # the homing message
sleep 0.5
screen wide | grep -qF 'Arm (simuliert)' && fail "panel still shown at 80 x 25"
screen wide | grep -qF 'F10 Beenden' || fail "program screen gone after the resize"

for s in wide off small; do T send-keys -t "$s" F10; done
sleep 1.5
[ -s "$work/wide/run.csv" ] || fail "no trace written"
tail -c 1 "$work/wide/run.csv" | od -An -c | grep -q '\\n' || fail "trace does not end on a whole row"
if [ -x "$plot" ] && command -v gnuplot >/dev/null; then
    "$plot" "$work/wide/run.csv" "$work/wide/run.svg" || fail "velmora-plot on the homing trace"
    grep -q '>Sockel<' "$work/wide/run.svg" || fail "plot does not name the joints"
fi
echo "arm view smoke test passed"
