#!/usr/bin/env bash
# Smoke test of the file dialog in uidemo (tmux, 80x25): F3 opens it on a working directory
# with files and a sub-directory, Tab and Down move in the list while the name input
# follows, Enter on the directory changes into it, Esc closes the dialog, Alt-X quits, and
# the terminal is clean afterwards. Awkward host names (blanks, bytes that are not UTF-8,
# a broken link) are in the directory too and must not upset the list.
#   bash uidemo_filedialog.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
bin="$build/tools/uidemo/uidemo"
[ -x "$bin" ] || { echo "uidemo nicht gebaut: $bin"; exit 1; }
command -v tmux >/dev/null || { echo "tmux fehlt: Test übersprungen"; exit 0; }

source "$(dirname "$0")/lib/shell_session.bash"
shell_session fd 80 25

mkdir -p "$work/sub"
: >"$work/alpha.prg"
: >"$work/beta.prg"
: >"$work/sub/inner.prg"
: >"$work/with space.prg"
: >"$work/$(printf 'bad\xff.prg')"
ln -s nowhere "$work/broken.prg"

fail() {
    echo "FEHLER: $1"
    screen
    exit 1
}

wait_for 'smoke$' 10
keys "env TERM=xterm-256color LANG=C.UTF-8 '$bin'; echo EXIT=\$?" Enter
wait_for 'F3 Datei' 10
keys F3
wait_for 'Datei öffnen' 10
wait_for 'ALPHA.PRG' 5
wait_for 'C:\*.*' 5
screen | grep -q 'BROKEN\|WITH\|BAD' && fail "Einträge ohne DOS-Namen erscheinen in der Liste"

keys Tab
keys Down
wait_re 'BETA\.PRG.*Öffnen' 5 # the name input follows the list
keys Down
wait_for 'SUB\*.*' 5
keys Enter
wait_for 'C:\SUB\*.*' 5
wait_for 'INNER.PRG' 5
screen | grep -q 'ALPHA.PRG' && fail "nach Enter auf SUB steht noch der alte Inhalt da"
keys Escape
sleep 0.5
screen | grep -q 'Datei öffnen' && fail "Esc schließt den Dateidialog nicht"
keys M-x
wait_for 'EXIT=0' 10

out=$(screen)
echo "$out" | grep -q 'Alt-X Exit\|░' && fail "Programmbild bleibt nach dem Ende stehen"
modes=$(tmux -L "$sock" display-message -p -t "$session" '#{alternate_on}#{mouse_any_flag}#{mouse_sgr_flag}#{keypad_flag}#{cursor_flag}')
[ "$modes" = "00001" ] || fail "Terminalmodi nach dem Ende nicht zurückgesetzt ($modes)"
echo "Dateidialog: Öffnen, Liste, Verzeichniswechsel, Esc und sauberes Ende in Ordnung"
