#!/usr/bin/env bash
# The screens of the user guide: each docs/screens/NAME.vscript runs headless in an empty
# working folder; the first screen it prints (trailing blanks cut) must equal
# docs/screens/NAME.txt and the text block after "<!-- Bildschirm: NAME -->" in
# docs/Bedienung.md. With --write the files and the guide's blocks are made anew instead.
# Usage: guide_screens.sh BUILD_DIR SOURCE_DIR [--write]
set -uo pipefail
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd) write=${3:-}
guide=$src/docs/Bedienung.md
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# NAME: the screen the script prints first, as the guide shows it.
shot() {
    local dir=$work/$1 state=$work/$1.state
    mkdir -p "$dir" "$state"
    (cd "$dir" && XDG_STATE_HOME=$state HOME=$state "$build/src/velmora" --headless --sound none \
        --joystick none --arm-state "$state/arm-state" --script "$src/docs/screens/$1.vscript" \
        >"$state/out" 2>"$state/err") || { cat "$state/err"; fail "$1.vscript did not run through"; }
    head -n 25 "$state/out" | sed 's/ *$//'
}

# NAME: the block of the guide that follows the marker line, without its fences.
block() {
    awk -v mark="<!-- Bildschirm: $1 -->" '
        $0 == mark { found = 1; next }
        found == 1 && /^```/ { found = 2; next }
        found == 2 && /^```/ { exit }
        found == 2 { print }' "$guide"
}

# NAME FILE: puts FILE's lines into the guide's block for NAME.
put_block() {
    awk -v mark="<!-- Bildschirm: $1 -->" -v file="$2" '
        $0 == mark { print; found = 1; next }
        found == 1 && /^```/ { print; while ((getline line < file) > 0) print line; found = 2; next }
        found == 2 && /^```/ { print; found = 0; next }
        found == 2 { next }
        { print }' "$guide" >"$work/guide.md" && cat "$work/guide.md" >"$guide"
}

names=()
for script in "$src"/docs/screens/*.vscript; do names+=("$(basename "$script" .vscript)"); done
[ "${#names[@]}" -gt 0 ] || fail "no screen scripts in docs/screens"
status=0
for name in "${names[@]}"; do
    shot "$name" >"$work/$name.txt" || { cat "$work/$name.txt"; exit 1; }
    [ "$(wc -l <"$work/$name.txt")" -eq 25 ] || fail "$name: the script printed no whole screen"
    grep -qxF "<!-- Bildschirm: $name -->" "$guide" || fail "docs/Bedienung.md has no block for $name"
    if [ "$write" = --write ]; then
        cp "$work/$name.txt" "$src/docs/screens/$name.txt"
        put_block "$name" "$work/$name.txt"
        continue
    fi
    if ! diff -u "$src/docs/screens/$name.txt" "$work/$name.txt"; then
        echo "FAIL: docs/screens/$name.txt is not the program's screen"
        status=1
    fi
    if ! diff -u <(block "$name") "$work/$name.txt"; then
        echo "FAIL: the guide's block $name is not the program's screen"
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "guide screens: ${#names[@]} match the program"
exit "$status"
