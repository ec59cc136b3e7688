#!/usr/bin/env bash
# s3mrender against the bare mixing loop s3mbare, side by side in one run: for each module
# (the program's three songs and wide16.s3m, 32 channels of 16-bit samples only, written by
# velmora-s3mwide16; with S3M_DIR also its data_jack.s3m) a voice trace is recorded once,
# then s3mrender and s3mbare render it alternately, REPS times each, pinned to one core;
# prints the median whole-process wall times and their ratio. A measurement, not a test.
#
#   tools/bench/s3m_bare_ratio.sh [BUILD_DIR] [REPS]   (default build/bench-release, 9)
#   CORE=N picks the core (default: the last one); MODULES="a.s3m b.s3m" other modules,
#   MODULES=all every module of S3M_DIR (a folder of .s3m files, e.g. the optional test
#   modules) and wide16.s3m;
#   RENDER=path/to/s3mrender times another s3mrender (an older build) against the same
#   traces, which this build's s3mrender records.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/bench-release}
reps=${2:-9}
core=${CORE:-$(($(nproc) - 1))}
if [ ! -x "$build/tools/s3mrender/s3mrender" ] || [ ! -x "$build/tools/s3mbare/s3mbare" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF >/dev/null
    cmake --build "$build" --target s3mrender s3mbare velmora-s3mcompose velmora-s3mwide16 >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/s3mcompose/velmora-s3mcompose" "$work/snd"
"$build/tools/s3mcompose/velmora-s3mwide16" "$work/snd/wide16.s3m"
render=${RENDER:-$build/tools/s3mrender/s3mrender}
s3m_dir=${S3M_DIR:-}
default="$work/snd/tales06.s3m $work/snd/cronolog.s3m $work/snd/space.s3m $work/snd/wide16.s3m"
[ -n "$s3m_dir" ] && [ -f "$s3m_dir/data_jack.s3m" ] && default="$s3m_dir/data_jack.s3m $default"
modules=${MODULES:-$default}
if [ "$modules" = all ]; then
    [ -d "$s3m_dir" ] || { echo "MODULES=all needs S3M_DIR, a folder of .s3m files" >&2; exit 2; }
    modules="$(ls "$s3m_dir"/*.s3m) $work/snd/wide16.s3m"
fi

wall() { # command... -> wall milliseconds of the whole process on the chosen core
    local t0 t1
    t0=$(date +%s%N)
    taskset -c "$core" "$@" >/dev/null
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000))
}
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

printf '%-16s %10s %10s %8s   (core %s, %s runs each, median wall ms)\n' module ours bare ratio "$core" "$reps"
for m in $modules; do
    "$build/tools/s3mrender/s3mrender" "$m" "$work/ours.wav" --voices "$work/trace" >/dev/null 2>&1 || continue
    : >"$work/ours.t"
    : >"$work/bare.t"
    for ((i = 0; i < reps; i++)); do
        if ((i % 2 == 0)); then
            wall "$render" "$m" "$work/ours.wav" >>"$work/ours.t"
            wall "$build/tools/s3mbare/s3mbare" "$work/trace" "$work/bare.wav" >>"$work/bare.t"
        else
            wall "$build/tools/s3mbare/s3mbare" "$work/trace" "$work/bare.wav" >>"$work/bare.t"
            wall "$render" "$m" "$work/ours.wav" >>"$work/ours.t"
        fi
    done
    if ! cmp -s <(stat -c %s "$work/ours.wav") <(stat -c %s "$work/bare.wav"); then
        echo "$(basename "$m"): the two files differ in length" >&2
    fi
    o=$(median <"$work/ours.t")
    b=$(median <"$work/bare.t")
    printf '%-16s %10.1f %10.1f %8.2f\n' "$(basename "$m")" "$(echo "$o / 1000" | bc -l)" "$(echo "$b / 1000" | bc -l)" \
        "$(echo "$o / $b" | bc -l)"
done

# The fixed cost: CPU time of `--help` (start, command line, end), 20 runs each with perf.
if command -v perf >/dev/null; then
    # (s3mbare --help ends with exit code 1: perf's status is not the measurement's)
    cpu() { { perf stat -r 20 -x, -e task-clock taskset -c "$core" "$@" 2>&1 >/dev/null || true; } | awk -F, '/task-clock/ {print $1}'; }
    o=$(cpu "$render" --help)
    b=$(cpu "$build/tools/s3mbare/s3mbare" --help)
    printf '%-16s %10.2f %10.2f %8.2f   (CPU ms)\n' "--help" "$o" "$b" "$(echo "$o / $b" | bc -l)"
fi
