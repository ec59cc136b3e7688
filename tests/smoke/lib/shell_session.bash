# Sourced by the smoke tests: a plain shell (prompt "smoke$ ") in a tmux window of its own
# server, in a fresh working directory, torn down on exit.
#   shell_session NAME COLS ROWS [HISTORY_LINES]
# defines: $work, $sock, $session, screen, wait_for TEXT SECONDS, wait_re REGEX SECONDS,
# wait_gone TEXT SECONDS, keys KEYS...
shell_session() {
    session=$1
    history_lines=${4:-0}
    work=$(mktemp -d)
    sock="velmora-$session-smoke-$$"
    trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
    tmux -L "$sock" -f /dev/null new-session -d -s "$session" -x "$2" -y "$3" \
        "cd '$work' && PS1='smoke\$ ' bash --norc --noprofile"
    tmux -L "$sock" set-option -t "$session" status off >/dev/null
}

screen() { tmux -L "$sock" capture-pane -p -S "-$history_lines" -t "$session"; }
keys() { tmux -L "$sock" send-keys -t "$session" "$@"; }

_wait_screen() { # GREP_FLAG PATTERN SECONDS
    local i
    for ((i = 0; i < $3 * 10; i++)); do
        screen | grep -q"$1" -- "$2" && return 0
        sleep 0.1
    done
    echo "timeout waiting for: $2"
    screen
    exit 1
}
wait_for() { _wait_screen F "$1" "$2"; }
wait_re() { _wait_screen E "$1" "$2"; }
# Waits until TEXT is no longer on the screen, at most SECONDS; what then shows is the
# caller's to check.
wait_gone() {
    local i
    for ((i = 0; i < $2 * 10; i++)); do
        screen | grep -qF -- "$1" || return 0
        sleep 0.1
    done
}
