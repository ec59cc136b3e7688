#!/usr/bin/env bash
# Measures the idle CPU of uidemo with its dialog open: CPU time (utime + stime from
# /proc/PID/stat) over 10 s in an 80x25 tmux session. A measurement, not a test.
#   bash tools/uidemo/idle_cpu.sh BUILD_DIR/tools/uidemo/uidemo [seconds]
set -u
DEMO=${1:?path to uidemo}
SECONDS_TO_MEASURE=${2:-10}
command -v tmux >/dev/null || { echo "tmux fehlt"; exit 1; }
SOCKET="uidemo-cpu-$$"
T() { tmux -L "$SOCKET" "$@"; }
trap 'T kill-server >/dev/null 2>&1 || true' EXIT
T new-session -d -s cpu -x 80 -y 25 "exec $DEMO --dialog"
sleep 2
PID=$(T list-panes -t cpu -F '#{pane_pid}')
T capture-pane -t cpu -p | grep -q "Sockelposition" || { echo "Dialog nicht offen"; exit 1; }
T1=$(awk '{print $14 + $15}' "/proc/$PID/stat")
sleep "$SECONDS_TO_MEASURE"
T2=$(awk '{print $14 + $15}' "/proc/$PID/stat")
HZ=$(getconf CLK_TCK)
awk -v t=$((T2 - T1)) -v hz="$HZ" -v s="$SECONDS_TO_MEASURE" \
    'BEGIN { printf "uidemo idle with dialog: %.2f %% of one core (%d ticks of 1/%d s in %d s)\n", 100 * t / (hz * s), t, hz, s }'
T send-keys -t cpu Escape
sleep 0.3
T send-keys -t cpu M-x
sleep 0.5
