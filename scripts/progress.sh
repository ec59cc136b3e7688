# Sourced by ./run and ./test: what the two commands show while they configure, build and
# test. On a terminal the build and the tests show their progress on one line that is
# rewritten in place and cleared when done; elsewhere (CI, a pipe) nothing of a
# successful step is printed but, while the ticker runs, the latest step once a minute
# (the whole suite under the sanitizers takes many quiet minutes on a small machine).
# What failed is always printed in full.

# The progress line goes to the terminal only; elsewhere its text is kept for the ticker.
velmora_progress() {
    if ! [ -t 1 ]; then
        [ -n "${VELMORA_PROGRESS_FILE:-}" ] && printf '%s\n' "$1" >"$VELMORA_PROGRESS_FILE"
        return 0
    fi
    local cols text=$1
    cols=$(tput cols 2>/dev/null || echo 80)
    [ "$cols" -gt 1 ] 2>/dev/null || cols=80
    printf '\r\033[K%s' "${text:0:cols-1}"
}
velmora_progress_clear() {
    [ -t 1 ] || return 0
    printf '\r\033[K'
}

# velmora_ticker_start / velmora_ticker_stop: off a terminal, a line with the latest
# progress text and the time since the start every VELMORA_TICK_SECONDS (default 60).
# Nothing on a terminal, where the progress line moves anyway.
velmora_ticker_start() {
    [ -t 1 ] && return 0
    VELMORA_PROGRESS_FILE=$(mktemp)
    local every=${VELMORA_TICK_SECONDS:-60} file=$VELMORA_PROGRESS_FILE
    (
        start=$(date +%s) last=
        while :; do
            # The sleep holds no output open: a ticker stopped mid-sleep ends at once.
            sleep "$every" </dev/null >/dev/null 2>&1
            [ -f "$file" ] || exit 0
            # Read while being rewritten, the file may be empty: the text before stands.
            text=$(cat "$file" 2>/dev/null || true)
            [ -n "$text" ] && last=$text
            printf '  ... %s (%d s)\n' "${last:-working}" $(($(date +%s) - start))
        done
    ) &
    VELMORA_TICKER_PID=$!
}
velmora_ticker_stop() {
    [ -n "${VELMORA_TICKER_PID:-}" ] || return 0
    kill "$VELMORA_TICKER_PID" 2>/dev/null || true
    wait "$VELMORA_TICKER_PID" 2>/dev/null || true
    rm -f "$VELMORA_PROGRESS_FILE"
    VELMORA_TICKER_PID= VELMORA_PROGRESS_FILE=
}

# velmora_configure BUILD_DIR CMAKE_ARGS...: configures quietly; prints cmake's output
# when it fails.
velmora_configure() {
    local dir=$1
    shift
    mkdir -p "$dir"
    velmora_progress "configuring $dir ..."
    if ! cmake -S . -B "$dir" -G Ninja "$@" >"$dir/configure.log" 2>&1; then
        velmora_progress_clear
        cat "$dir/configure.log"
        echo "configuring $dir failed (log: $dir/configure.log)"
        return 1
    fi
    velmora_progress_clear
}

# velmora_build BUILD_DIR JOBS: builds, showing ninja's "[done/total] step" on the progress
# line. Compiler messages (warnings included) and failed steps are printed as they come;
# the full log stays in BUILD_DIR/build.log.
velmora_build() {
    local dir=$1 jobs=$2 line rc
    : >"$dir/build.log"
    set +e
    NINJA_STATUS='[%f/%t] ' cmake --build "$dir" -j "$jobs" 2>&1 | {
        while IFS= read -r line; do
            printf '%s\n' "$line" >>"$dir/build.log"
            if [[ $line =~ ^\[[0-9]+/[0-9]+\]\  ]]; then
                velmora_progress "building $dir $line"
            elif [[ $line != "ninja: no work to do." ]]; then
                velmora_progress_clear
                printf '%s\n' "$line"
            fi
        done
    }
    rc=${PIPESTATUS[0]}
    set -e
    velmora_progress_clear
    if [ "$rc" -ne 0 ]; then
        echo "building $dir failed (log: $dir/build.log)"
        return 1
    fi
}

# velmora_ctest_filter COUNTS_FILE: reads ctest's output (run with --output-on-failure) on
# standard input and prints what a person needs: every test that did not pass with its
# output, and ctest's closing lines. Passing tests only move the progress line. Writes
# "passed failed total" to COUNTS_FILE (0 0 0 when ctest printed no closing line).
velmora_ctest_filter() {
    local counts=$1 line passed=0 failed=0 total=0 in_failure=0 tail=0 in_labels=0
    local status_re='^ *[0-9]+/[0-9]+ Test +#[0-9]+: '
    local passed_re='^ *([0-9]+)/([0-9]+) Test +#[0-9]+: ([^ ]+) [ .]* Passed +[0-9.]+ sec$'
    local closing_re='^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)'
    while IFS= read -r line; do
        if [ "$tail" -eq 1 ]; then
            # After the closing line: the list of failed tests stays, the time per label goes.
            if [[ $line == "Label Time Summary:" ]]; then in_labels=1; continue; fi
            if [ "$in_labels" -eq 1 ]; then
                [ -z "$line" ] && in_labels=0
                continue
            fi
            [[ $line =~ ^(Total\ Test\ time|Errors\ while\ running\ CTest) ]] && continue
            [ -n "$line" ] && printf '%s\n' "$line"
            continue
        fi
        if [[ $line =~ $closing_re ]]; then
            failed=${BASH_REMATCH[1]}
            total=${BASH_REMATCH[2]}
            passed=$((total - failed))
            velmora_progress_clear
            printf '%s\n' "$line"
            tail=1
            continue
        fi
        if [[ $line =~ $passed_re ]]; then
            in_failure=0
            velmora_progress "testing [${BASH_REMATCH[1]}/${BASH_REMATCH[2]}] ${BASH_REMATCH[3]}"
            continue
        fi
        if [[ $line =~ $status_re ]]; then
            in_failure=1
            velmora_progress_clear
            printf '%s\n' "$line"
            continue
        fi
        if [[ $line =~ ^\ +Start\ +[0-9]+: ]]; then
            in_failure=0
            continue
        fi
        if [ "$in_failure" -eq 1 ]; then
            printf '%s\n' "$line"
        elif [[ $line =~ ^(No\ tests\ were\ found|CMake\ Error|Could\ not) ]]; then
            printf '%s\n' "$line"
        fi
    done
    velmora_progress_clear
    echo "$passed $failed $total" >"$counts"
}
