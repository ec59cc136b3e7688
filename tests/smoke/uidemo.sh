#!/usr/bin/env bash
# Smoke test of uidemo in a real terminal (tmux, 80x25): the menu bar shows, Alt-D opens
# the "Datei" menu, Alt-X quits, and the shell prompt comes back on a clean screen. A second
# run: shrinking the window shows the size notice and enlarging it brings the screen back
# without a key; SIGTERM leaves the terminal as clean as Alt-X does.
#   bash uidemo.sh BUILD_DIR SOURCE_DIR
set -u
BUILD_DIR=${1:?build directory}
DEMO="$BUILD_DIR/tools/uidemo/uidemo"

if ! command -v tmux >/dev/null 2>&1; then
    echo "tmux fehlt: Test übersprungen"
    exit 0
fi
if [ ! -x "$DEMO" ]; then
    echo "uidemo nicht gebaut: $DEMO"
    exit 1
fi

SESSION="uidemo-smoke-$$"
SOCKET="uidemo-smoke-$$"
T() { tmux -L "$SOCKET" "$@"; }
cleanup() { T kill-server >/dev/null 2>&1 || true; }
trap cleanup EXIT

fail() {
    echo "FEHLER: $1"
    echo "---- Bildschirm ----"
    T capture-pane -t "$SESSION" -p || true
    exit 1
}

# Waits up to 10 s for a text on the screen.
wait_for() {
    for _ in $(seq 1 100); do
        if T capture-pane -t "$SESSION" -p | grep -qF -- "$1"; then return 0; fi
        sleep 0.1
    done
    return 1
}

T new-session -d -s "$SESSION" -x 80 -y 25 "env -i TERM=xterm-256color HOME=/tmp PATH=/usr/bin:/bin LANG=C.UTF-8 bash --norc --noprofile" ||
    fail "tmux-Sitzung nicht gestartet"
T send-keys -t "$SESSION" "PS1='SMOKE-PROMPT\$ '; clear" Enter
wait_for "SMOKE-PROMPT" || fail "keine Eingabeaufforderung"

T send-keys -t "$SESSION" "$DEMO; echo EXIT=\$?" Enter
wait_for "Datei  Hilfe" || fail "Menüleiste erscheint nicht"
wait_for "Alt-X Exit" || fail "Statuszeile erscheint nicht"

T send-keys -t "$SESSION" M-d
wait_for "Dialog...        F2" || fail "Alt-D öffnet das Menü nicht"
T send-keys -t "$SESSION" Escape
sleep 0.3
T send-keys -t "$SESSION" M-x
wait_for "EXIT=0" || fail "Alt-X beendet das Programm nicht"

SCREEN=$(T capture-pane -t "$SESSION" -p)
echo "$SCREEN" | grep -q "^SMOKE-PROMPT\$ *$" || fail "Eingabeaufforderung fehlt nach dem Ende"
if echo "$SCREEN" | grep -q "Datei  Hilfe\|░"; then fail "Programmbild bleibt nach dem Ende stehen"; fi
RAW=$(T capture-pane -t "$SESSION" -p -e | sed 's/\x1b\[[0-9;]*m//g')
if printf '%s' "$RAW" | grep -q $'\x1b'; then fail "Steuerzeichen im Terminal nach dem Ende"; fi
if echo "$SCREEN" | grep -q '\^\[\|\[?1049\|\[?1000'; then fail "sichtbare Escape-Folgen nach dem Ende"; fi
# Terminal modes after an end: alternate screen, mouse reporting and keypad mode are off,
# the cursor is visible.
modes_clean() {
    local modes
    modes=$(T display-message -p -t "$SESSION" '#{alternate_on}#{mouse_any_flag}#{mouse_sgr_flag}#{keypad_flag}#{cursor_flag}')
    [ "$modes" = "00001" ] || fail "Terminalmodi nach dem Ende nicht zurückgesetzt ($modes)"
}
modes_clean

T send-keys -t "$SESSION" "clear; $DEMO; echo EXIT=\$?" Enter
wait_for "Datei  Hilfe" || fail "zweiter Start: Menüleiste erscheint nicht"
T resize-window -t "$SESSION" -x 60 -y 20
wait_for "zu klein" || fail "kleines Fenster: kein Hinweis"
T resize-window -t "$SESSION" -x 80 -y 25
wait_for "Datei  Hilfe" || fail "nach dem Vergrößern erscheint das Bild nicht von selbst"
wait_for "Alt-X Exit" || fail "nach dem Vergrößern fehlt die Statuszeile"

SHELL_PID=$(T display-message -p -t "$SESSION" '#{pane_pid}')
DEMO_PID=$(ps -o pid= --ppid "$SHELL_PID" | tr -d ' ' | head -n 1)
[ -n "$DEMO_PID" ] || fail "Prozess von uidemo nicht gefunden"
kill -TERM "$DEMO_PID"
wait_for "EXIT=143" || fail "SIGTERM beendet uidemo nicht"
SCREEN=$(T capture-pane -t "$SESSION" -p)
if echo "$SCREEN" | grep -q "Datei  Hilfe\|░"; then fail "Programmbild bleibt nach SIGTERM stehen"; fi
modes_clean
echo "uidemo: Menü, Tastatur, Größenänderung und sauberes Ende (auch bei SIGTERM) in Ordnung"
exit 0
