#!/usr/bin/env bash
# The helpers behind ./test and ./run: the ctest filter keeps failures in full and ctest's
# closing line and counts, drops passing tests; off a terminal the ticker names the latest
# step at its interval; the apt wrapper waits for a lock held by
# another process (with a limit) and passes every other failure through at once.
# Usage: progress_and_deps.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
src=$2
source "$src/scripts/progress.sh"
source "$src/scripts/deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# ---- ctest filter -------------------------------------------------------------------
cat >"$work/ctest.out" <<'OUT'
Test project /somewhere/build/test
      Start  1: Suite.First
      Start  2: Suite.Second
 1/3 Test  #1: Suite.First ......................   Passed    0.01 sec
      Start  3: Suite.Third
 2/3 Test  #2: Suite.Second .....................***Failed    0.02 sec
[ RUN      ] Suite.Second
second_test.cpp:12: Failure
Expected equality of these values:
[  FAILED  ] Suite.Second (0 ms)
 3/3 Test  #3: Suite.Third ......................   Passed    0.01 sec

67% tests passed, 1 tests failed out of 3

Label Time Summary:
sound    =   0.03 sec*proc (3 tests)

Total Test time (real) =   0.05 sec

The following tests FAILED:
	  2 - Suite.Second (Failed)
Errors while running CTest
OUT
velmora_ctest_filter "$work/counts" <"$work/ctest.out" >"$work/shown"
cat >"$work/expected" <<'OUT'
 2/3 Test  #2: Suite.Second .....................***Failed    0.02 sec
[ RUN      ] Suite.Second
second_test.cpp:12: Failure
Expected equality of these values:
[  FAILED  ] Suite.Second (0 ms)
67% tests passed, 1 tests failed out of 3
The following tests FAILED:
	  2 - Suite.Second (Failed)
OUT
diff -u "$work/expected" "$work/shown" || fail "ctest filter output"
[ "$(cat "$work/counts")" = "2 1 3" ] || fail "counts $(cat "$work/counts")"

# A run without a closing line (no tests found) counts nothing.
printf 'Test project /x\nNo tests were found!!!\n' | velmora_ctest_filter "$work/counts" >"$work/shown"
grep -q 'No tests were found' "$work/shown" || fail "no-tests message dropped"
[ "$(cat "$work/counts")" = "0 0 0" ] || fail "counts without tests $(cat "$work/counts")"

# ---- the ticker off a terminal --------------------------------------------------------
# Each tick names the latest step; none comes after the stop, and the stop is at once.
(
    VELMORA_TICK_SECONDS=0.2
    velmora_ticker_start
    velmora_progress "building build/test [3/10] a.cpp"
    sleep 0.5
    velmora_progress "testing [7/9] Suite.Long"
    sleep 0.5
    t0=$(date +%s%N)
    velmora_ticker_stop
    echo "stopped after $((($(date +%s%N) - t0) / 1000000)) ms"
    sleep 0.4
) >"$work/ticks" </dev/null
grep -q '^  \.\.\. building build/test \[3/10\] a\.cpp ([0-9]* s)$' "$work/ticks" || fail "no tick for the build: $(cat "$work/ticks")"
grep -q '^  \.\.\. testing \[7/9\] Suite\.Long' "$work/ticks" || fail "no tick for the test: $(cat "$work/ticks")"
tail -n 1 "$work/ticks" | grep -q '^stopped after' || fail "ticks after the stop: $(cat "$work/ticks")"
ms=$(sed -n 's/^stopped after \([0-9]*\) ms/\1/p' "$work/ticks")
[ "$ms" -lt 150 ] || fail "the stop took $ms ms"

# ---- apt lock wait ------------------------------------------------------------------
mkdir "$work/bin"
# A stub apt-get: reports the lock for the first $LOCKED calls, then succeeds; with
# OTHER set it fails with another error.
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
n=$(( $(cat "$CALLS" 2>/dev/null || echo 0) + 1 ))
echo "$n" >"$CALLS"
if [ -n "${OTHER:-}" ]; then echo "E: Unable to locate package nosuch" >&2; exit 100; fi
if [ "$n" -le "$LOCKED" ]; then
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
    exit 100
fi
echo "done"
STUB
chmod +x "$work/bin/apt-get"
export PATH="$work/bin:$PATH" CALLS="$work/calls"
VELMORA_APT_RETRY_SECONDS=0.1

LOCKED=2 VELMORA_APT_WAIT_SECONDS=30 velmora_apt install -y foo >"$work/out" 2>&1 || fail "lock wait: $(cat "$work/out")"
[ "$(cat "$CALLS")" = 3 ] || fail "lock wait tried $(cat "$CALLS") times"
[ "$(grep -c 'waiting up to 30 s' "$work/out")" = 1 ] || fail "lock wait message: $(cat "$work/out")"

rm -f "$CALLS"
rc=0
LOCKED=1000 VELMORA_APT_WAIT_SECONDS=1 velmora_apt install -y foo >"$work/out" 2>&1 || rc=$?
[ "$rc" -eq 100 ] || fail "a lock that stays held ended with $rc"
grep -q 'giving up' "$work/out" || fail "no give-up message: $(cat "$work/out")"

rm -f "$CALLS"
rc=0
OTHER=1 LOCKED=0 velmora_apt install -y nosuch >"$work/out" 2>&1 || rc=$?
[ "$rc" -eq 100 ] && [ "$(cat "$CALLS")" = 1 ] || fail "another error: rc $rc after $(cat "$CALLS") calls"
grep -q 'Unable to locate package nosuch' "$work/out" || fail "apt's message lost"
echo "script helpers passed"
