#!/usr/bin/env bash
# The layer check on a copy of the tree: the tree as it is passes; then one include per
# forbidden direction of every folder (in headers and sources, quoted and angled, in a
# subfolder), a relative include, a link no include uses, a missing link and a folder
# without a row are planted at once, and each must be reported on its own line.
# Usage: check_layers.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
src=$2
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/docs"
cp -r "$src/src" "$work/"
cp "$src/scripts/check_layers.sh" "$work/scripts/"
cp "$src/docs/ARCHITECTURE.md" "$work/docs/"
check() { bash "$work/scripts/check_layers.sh" "$work" 2>&1; }

out=$(check) || fail "the tree as it is fails the check:"$'\n'"$out"

folders=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
# The folders a row allows, as the table in the copied document says.
allowed() {
    sed -n '/<!-- layers/,/<!-- \/layers -->/p' "$work/docs/ARCHITECTURE.md" |
        grep -E "^\| \`$1\` \|" | cut -d'|' -f3 | tr -d '`'
}
expected=()
n=0
for from in $folders; do
    may=" $(allowed "$from") "
    [[ $may == *everything* ]] && continue
    for to in $folders; do
        [ "$to" = "$from" ] && continue
        [[ $may == *" $to "* ]] && continue
        n=$((n + 1))
        case $((n % 3)) in
        0) file="src/$from/Planted$n.h"; line="#include \"$to/Planted.h\"" ;;
        1) file="src/$from/Planted$n.cpp"; line="  #  include <$to/Planted.h>" ;;
        2) mkdir -p "$work/src/$from/deep"; file="src/$from/deep/Planted$n.cpp"
           line="#include \"$to/Planted.h\" // planted" ;;
        esac
        printf '// planted\n\n%s\n' "$line" >"$work/$file"
        expected+=("$file:3: includes $to/Planted.h (src/$from may not see $to/)")
    done
done
[ "$n" -ge 40 ] || fail "only $n forbidden directions found in the table"
# Beside them: the framework may not see the program even in an existing file.
echo '#include "shared/Globals.h"' >>"$work/src/ui/Views.h"
line=$(wc -l <"$work/src/ui/Views.h")
expected+=("src/ui/Views.h:$line: includes shared/Globals.h (src/ui may not see shared/)")
printf '#include "../machine/Machine.h"\n' >"$work/src/robot/Relative.cpp"
expected+=("src/robot/Relative.cpp:1: includes ../machine/Machine.h (a relative path; name the folder: folder/File.h)")

out=$(check) && fail "the check passed with planted includes:"$'\n'"$out"
for want in "${expected[@]}"; do
    grep -qxF -- "$want" <<<"$out" || fail "not reported: $want"$'\n'"output:"$'\n'"$out"
done

# Links: a link no include uses, a missing one, and a folder the table does not know.
rm -rf "$work/src" && cp -r "$src/src" "$work/"
sed -i -E 's/(velmora_library\(velmora_shared src\/shared) velmora_ui/\1 velmora_sound velmora_ui/' "$work/src/CMakeLists.txt"
sed -i -E 's/^(velmora_library\(velmora_robot src\/robot) velmora_platform/\1/' "$work/src/CMakeLists.txt"
mkdir -p "$work/src/extra" && echo 'int x;' >"$work/src/extra/Extra.cpp"
out=$(check) && fail "the check passed with wrong links:"$'\n'"$out"
for want in "velmora_shared links velmora_sound, which none of its includes uses" \
    "velmora_robot includes platform/ but does not link velmora_platform" \
    "docs/ARCHITECTURE.md: src/extra has no row in the layer table" \
    "src/CMakeLists.txt: no velmora_library for src/extra"; do
    grep -qF -- "$want" <<<"$out" || fail "not reported: $want"$'\n'"output:"$'\n'"$out"
done
echo "layer check passed ($n planted directions)"
