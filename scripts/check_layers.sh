#!/usr/bin/env bash
# Fails when a source file includes a folder its layer must not see:
#   src/ui                              -> no machine/, no host/
#   program (app shared robot control
#            program sound)             -> no machine/, no host/
#   src/machine                         -> none of platform/, ui/, host/ or the program
# text/ is a leaf every layer may use. Prints every violation as file:line: include.
set -uo pipefail
cd "$(dirname "$0")/.."

# Exceptions, as exact "file:include" entries (none today).
allowed=()

program="app shared robot control program sound"
declare -A forbidden=(
    [ui]="machine host"
    [machine]="platform ui host $program"
)
for dir in $program; do forbidden[$dir]="machine host"; done

status=0
for dir in "${!forbidden[@]}"; do
    [ -d "src/$dir" ] || continue
    pattern=$(printf '%s|' ${forbidden[$dir]})
    pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<](${pattern%|})/"
    while IFS=: read -r file line text; do
        target=$(sed -E 's/.*[<"]([^>"]+)[>"].*/\1/' <<<"$text")
        skip=0
        for entry in ${allowed[@]+"${allowed[@]}"}; do
            [ "$entry" = "$file:$target" ] && skip=1
        done
        [ "$skip" = 1 ] && continue
        echo "$file:$line: includes $target (src/$dir may not see ${target%%/*}/)"
        status=1
    done < <(grep -rnE "$pattern" "src/$dir" --include='*.h' --include='*.cpp')
done
[ "$status" = 0 ] && echo "layers: no forbidden include"
exit "$status"
