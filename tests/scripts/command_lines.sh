#!/usr/bin/env bash
# The programs' command lines: velmora's whole help is German, and a command-line error of
# any program is reported in German and exits 2.
# Usage: command_lines.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d) # the programs run here, so nothing they might write lands elsewhere
trap 'rm -rf "$work"' EXIT

help=$("$build/src/velmora" --help) || fail "velmora --help exited $?"
for english in Usage Options OPTIONS REQUIRED "Print this" TEXT UINT " in [" "not in"; do
    if grep -qF -- "$english" <<<"$help"; then fail "velmora --help shows '$english':"$'\n'"$help"; fi
done
grep -q '^Aufruf: velmora \[OPTIONEN\]' <<<"$help" || fail "no German usage line:"$'\n'"$help"

# PROGRAM ARGS... | a part of the message it must print
cases=(
    "src/velmora --bogus|velmora: unerwartetes Argument: --bogus"
    "src/velmora --robot=arm|velmora: --robot: \"arm\" ist nicht erlaubt"
    "src/velmora --sb-port 0x215|velmora: --sb-port: erlaubt sind"
    "src/velmora --headless|velmora: --headless und --script gehören zusammen"
    "tools/s3mrender/s3mrender|s3mrender: MODUL fehlt"
    "tools/s3mrender/s3mrender a.s3m b.wav --bits 12|s3mrender: --bits: \"12\" ist nicht erlaubt"
    "tools/robotconsole/robotconsole --bogus|robotconsole: unbekannte Option --bogus"
    "tools/uidemo/uidemo --bogus|Aufruf:"
    "tools/sndgen/velmora-sndgen|Aufruf:"
    "tools/s3mcompose/velmora-s3mcompose|Aufruf:"
    "tools/velmoraplot/velmora-plot|Aufruf:"
)
for c in "${cases[@]}"; do
    cmd=${c%%|*}
    want=${c#*|}
    prog=${cmd%% *}
    [ -x "$build/$prog" ] || continue # a build without the tools
    out=$(cd "$work" && eval "\"$build/\"$cmd" </dev/null 2>&1)
    rc=$?
    [ "$rc" -eq 2 ] || fail "$cmd exited $rc: $out"
    grep -qF -- "$want" <<<"$out" || fail "$cmd says: $out"
done
echo "command lines passed"
