#!/usr/bin/env bash
# The 256 Hz tick's jitter over many runs: runs one RtcJitter benchmark RUNS times (each a
# fresh process, 10 s) and prints per run the tick's 99th percentile, worst case and lost
# ticks beside the bare floor thread's worst case and the time the hypervisor stole from
# the virtual CPUs meanwhile, then a verdict against the goal (p99 under 200 us, worst
# under 2000 us, no tick lost, in every run). A measurement, not a test.
#
#   tools/bench/rtc_jitter_runs.sh [BUILD_DIR] [RUNS]   (default build/bench-release, 20)
#   BENCH=RtcJitter256HzArmMovingFullLoad (default) picks the variant;
#   DETAIL=<us> passes VELMORA_JITTER_DETAIL on: the breakdown of every tick later than
#   that is printed under its run.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/bench-release}
runs=${2:-20}
bench=${BENCH:-RtcJitter256HzArmMovingFullLoad}
if [ ! -x "$build/tools/bench/velmora_bench" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF >/dev/null
    cmake --build "$build" --target velmora_bench >/dev/null
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT

counter() { # name line -> value
    sed -n "s/.* $1=\([0-9.]*\)\([km]\?\).*/\1 \2/p" <<<"$2" |
        awk '{ v = $1; if ($2 == "k") v *= 1000; if ($2 == "m") v /= 1000; print v }'
}

met=0
printf '%4s %10s %10s %5s %12s %9s  %s\n' run p99_us worst_us lost floor_max_us steal_ms verdict
for i in $(seq 1 "$runs"); do
    VELMORA_JITTER_DETAIL=${DETAIL:-} "$build/tools/bench/velmora_bench" \
        --benchmark_filter="^BM_${bench}/" >"$out" 2>&1 || { cat "$out"; exit 1; }
    line=$(grep "^BM_${bench}/" "$out")
    p99=$(counter p99_late_us "$line")
    worst=$(counter max_late_us "$line")
    lost=$(counter lost "$line")
    floor=$(counter floor_max_us "$line")
    steal=$(counter steal_ms "$line")
    verdict=$(awk -v p="$p99" -v w="$worst" -v l="$lost" \
        'BEGIN { print (p < 200 && w < 2000 && l == 0) ? "ok" : "MISSED" }')
    [ "$verdict" = ok ] && met=$((met + 1))
    printf '%4d %10.1f %10.1f %5d %12.1f %9.0f  %s\n' "$i" "$p99" "$worst" "$lost" "$floor" "$steal" "$verdict"
    grep "^late" "$out" | sed 's/^/       /' || true
done
echo "$bench: $met of $runs runs met p99 < 200 us, worst < 2000 us, no tick lost"
[ "$met" -eq "$runs" ]
