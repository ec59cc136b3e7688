#!/usr/bin/env bash
# plot_check.sh VELMORA_PLOT: a small trace gives an SVG that names the four joints and
# carries the legends of the switch and motor rows; a one-minute trace with all four
# motors moving all the time stays small (SVG under 300 KB, PNG under 150 KB); a missing,
# empty or malformed trace ends with status 2 and one line naming the bad line.
set -uo pipefail
plot=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

header='time_s,base,lower_arm,upper_arm,gripper,switch1,switch2,switch3,switch4,port_a,drive1,drive2,drive3,drive4'
{
    echo "$header"
    echo "0.003906250,-1,-1,-1,-1,1,1,1,1,0,0.000,0.000,0.000,0.000"
    echo "0.007812500,0,-1,-1,-1,1,1,1,1,2,0.101,0.000,0.000,0.000"
    echo "0.011718750,3,-2,-1,-1,0,1,1,1,6,0.120,0.101,0.000,0.000"
    echo "0.015625000,5,-3,-1,0,0,1,1,0,4,0.000,0.140,0.000,0.221"
    echo "0.019531250,5,-3,-1,0,0,1,1,0,0,0.000,0.000,0.000,0.000"
} >"$dir/run.csv"

command -v gnuplot >/dev/null || fail "gnuplot is not installed"
"$plot" "$dir/run.csv" "$dir/run.svg" || fail "plot of a good trace exited $?"
[ -s "$dir/run.svg" ] || fail "no SVG written"
grep -q '<svg' "$dir/run.svg" || fail "output is not SVG"
for joint in Sockel Unterarm Oberarm Zange; do
    grep -q ">$joint<" "$dir/run.svg" || fail "SVG does not name $joint"
done
for entry in 'Impulse ab Schaltpunkt' 'E1 Sockel' 'E4 Zange' 'hoch: betätigt' 'tief: frei' \
    'M1 Sockel' 'M2 Unterarm' 'M3 Oberarm' 'M4 Zange' 'oben: Rechts' 'Mitte: aus' 'unten: Links'; do
    grep -qF ">$entry<" "$dir/run.svg" || fail "SVG legend lacks '$entry'"
done
"$plot" "$dir/run.csv" "$dir/run.png" || fail "PNG plot exited $?"
[ "$(head -c 4 "$dir/run.png" | od -An -c | tr -d ' ')" = "211PNG" ] || fail "output is not PNG"

# One minute at 256 rows a second, every joint sweeping its whole travel, every motor's
# direction changing with it: the most a program run can put into a minute.
awk -v header="$header" 'BEGIN {
    print header
    for (i = 1; i <= 15360; i++) {
        t = i / 256
        b = int(1800 + 1790 * sin(t * 0.5)); l = int(600 + 595 * sin(t * 0.7))
        u = int(580 + 575 * sin(t * 0.9)); g = int(50 + 49 * sin(t * 1.3))
        a = (cos(t * 0.5) > 0 ? 2 : 1) + (cos(t * 0.7) > 0 ? 2 : 1) * 4 + (cos(t * 0.9) > 0 ? 2 : 1) * 16 + (cos(t * 1.3) > 0 ? 2 : 1) * 64
        printf "%.9f,%d,%d,%d,%d,%d,%d,%d,%d,%d,0.500,0.600,0.700,0.800\n", t, b, l, u, g, b < 30, l < 20, u < 20, g < 5, a
    }
}' >"$dir/minute.csv"
"$plot" "$dir/minute.csv" "$dir/minute.svg" || fail "plot of the one-minute trace exited $?"
"$plot" "$dir/minute.csv" "$dir/minute.png" || fail "PNG of the one-minute trace exited $?"
svg=$(stat -c %s "$dir/minute.svg") png=$(stat -c %s "$dir/minute.png")
echo "one-minute trace: SVG $svg bytes, PNG $png bytes"
[ "$svg" -lt 300000 ] || fail "SVG of one minute is $svg bytes (limit 300000)"
[ "$png" -lt 150000 ] || fail "PNG of one minute is $png bytes (limit 150000)"
grep -qF '>M4 Zange<' "$dir/minute.svg" || fail "one-minute SVG lacks its motor legend"

# bad input: file, expected status, expected message (grep -F)
: >"$dir/empty.csv"
printf '%s\n' "$header" "0.1,1,2,3,4,0,0,0,0,0,0,0,0,0" "0.2,1,2,x,4,0,0,0,0,0,0,0,0,0" >"$dir/letter.csv"
printf '%s\n' "$header" "0.1,1,2,3,4,0,0,0,0,0,0,0,0" >"$dir/short.csv"
printf '%s\n' "$header" "0.1,1,2,3,4,0,2,0,0,0,0,0,0,0" >"$dir/switch.csv"
printf '%s\n' "time,a,b" "0.1,1,2" >"$dir/header.csv"
printf '%s\n' "$header" >"$dir/onlyheader.csv"
while IFS='|' read -r file message; do
    out=$("$plot" "$dir/$file" "$dir/bad.svg" 2>&1)
    rc=$?
    [ "$rc" -eq 2 ] || fail "$file: status $rc, wanted 2"
    [ "$(wc -l <<<"$out")" -eq 1 ] || fail "$file: more than one line: $out"
    grep -qF "$message" <<<"$out" || fail "$file: '$out' lacks '$message'"
done <<'CASES'
missing.csv|missing.csv lässt sich nicht lesen
empty.csv|empty.csv Zeile 1: die Datei ist leer
header.csv|header.csv Zeile 1: keine Kopfzeile
onlyheader.csv|onlyheader.csv Zeile 2: keine Datenzeile
letter.csv|letter.csv Zeile 3: Spalte 4 ist keine Zahl
short.csv|short.csv Zeile 2: 14 Spalten erwartet, 13 gefunden
switch.csv|switch.csv Zeile 2: Spalte 7 hat einen unmöglichen Wert
CASES
[ ! -e "$dir/bad.svg" ] || fail "a bad trace left a picture"
"$plot" "$dir/run.csv" >/dev/null 2>&1; [ $? -eq 2 ] || fail "missing argument not status 2"
echo "velmora-plot: all checks passed"
