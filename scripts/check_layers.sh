#!/usr/bin/env bash
# Checks the include directions of every .h and .cpp below src/ against the layer table in
# docs/ARCHITECTURE.md (between its "layers" markers; the table is the one copy of the
# rules), and that src/CMakeLists.txt links each folder's library with exactly the folders
# its includes use (host/main.cpp: the velmora executable). Every folder of src/ needs a
# row. Prints every violation as file:line: text; exit status 1 when there is one.
# Usage: scripts/check_layers.sh [ROOT]   (default: the repository this script is in)
set -uo pipefail
cd "${1:-$(dirname "$0")/..}" || exit 2
table=docs/ARCHITECTURE.md
cmake=src/CMakeLists.txt
status=0
report() {
    echo "$*"
    status=1
}

mapfile -t folders < <(find src -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
is_folder() {
    local f
    for f in "${folders[@]}"; do [ "$f" = "$1" ] && return 0; done
    return 1
}

# may[FOLDER] = " a b c " (the folders it may include besides itself).
declare -A may=()
row_re='^\|[[:space:]]*`([a-z]+)`[[:space:]]*\|(.*)\|[[:space:]]*$'
while IFS=: read -r line text; do
    [[ $text =~ $row_re ]] || continue
    folder=${BASH_REMATCH[1]}
    seen=${BASH_REMATCH[2]}
    if ! is_folder "$folder"; then
        report "$table:$line: a row for src/$folder, which does not exist"
        continue
    fi
    case $(tr -d ' ' <<<"$seen") in
    everything) may[$folder]=" ${folders[*]} " ;;
    nothing) may[$folder]=" " ;;
    *) may[$folder]=" $(grep -oE '`[a-z]+`' <<<"$seen" | tr -d '`' | tr '\n' ' ')" ;;
    esac
done < <(grep -n '' "$table" 2>/dev/null | sed -n '/<!-- layers/,/<!-- \/layers -->/p')
[ ${#may[@]} -gt 0 ] || report "$table: no layer table between the <!-- layers --> markers"
for folder in "${folders[@]}"; do
    [ -n "${may[$folder]+x}" ] || report "$table: src/$folder has no row in the layer table"
done

# uses[UNIT] = " a b " (the other folders its includes name); a unit is a folder, or
# "velmora" for host/main.cpp, which the executable builds.
declare -A uses=()
include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"]'
while IFS=: read -r file line text; do
    [[ $text =~ $include_re ]] || continue
    target=${BASH_REMATCH[1]}
    rest=${file#src/}
    folder=${rest%%/*}
    [ "$rest" = "$folder" ] && continue # a file directly in src/
    case $target in
    ../* | */../* | ./*)
        report "$file:$line: includes $target (a relative path; name the folder: folder/File.h)"
        continue ;;
    */*) ;;
    *) continue ;; # beside the file
    esac
    top=${target%%/*}
    is_folder "$top" || continue # a system or package header
    [ "$top" = "$folder" ] && continue
    unit=$folder
    [ "$file" = src/host/main.cpp ] && unit=velmora
    [[ ${uses[$unit]:- } == *" $top "* ]] || uses[$unit]="${uses[$unit]:- }$top "
    [ -n "${may[$folder]+x}" ] || continue
    [[ ${may[$folder]} == *" $top "* ]] ||
        report "$file:$line: includes $target (src/$folder may not see $top/)"
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' src --include='*.h' --include='*.cpp')

# links[UNIT] = " a b " from velmora_library(velmora_X src/X DEPS...) and the velmora
# executable's target_link_libraries (without its own host library).
declare -A links=() link_line=()
while IFS=: read -r line text; do
    if [[ $text =~ velmora_library\(velmora_([a-z]+)[[:space:]]+src/([a-z]+)(.*)\) ]]; then
        unit=${BASH_REMATCH[2]}
        deps=${BASH_REMATCH[3]}
    elif [[ $text =~ target_link_libraries\(velmora[[:space:]]+PRIVATE(.*)\) ]]; then
        unit=velmora
        deps=${BASH_REMATCH[1]}
    else
        continue
    fi
    link_line[$unit]=$line
    # velmora_machine_sdl is the machine folder's SDL devices, linked as objects.
    links[$unit]=" $(grep -oE 'velmora_[a-z_]+' <<<"$deps" | sed -E 's/^velmora_//; s/_sdl$//' |
        grep -vxE "warnings|host|$unit" | tr '\n' ' ')"
done < <(awk '# one line per call: "START:TEXT", continuation lines joined
    { if (open == "") start = NR; open = open " " $0
      if (gsub(/\(/, "(", open) <= gsub(/\)/, ")", open)) { print start ":" open; open = "" } }' "$cmake")
for unit in "${folders[@]}" velmora; do
    if [ -z "${link_line[$unit]+x}" ]; then
        [ "$unit" = velmora ] || report "$cmake: no velmora_library for src/$unit"
        continue
    fi
    what="velmora_$unit"
    [ "$unit" = velmora ] && what="the velmora executable (host/main.cpp)"
    for dep in ${links[$unit]}; do
        [[ ${uses[$unit]:- } == *" $dep "* ]] ||
            report "$cmake:${link_line[$unit]}: $what links velmora_$dep, which none of its includes uses"
    done
    for top in ${uses[$unit]:-}; do
        [ "$unit" = velmora ] && [ "$top" = host ] && continue
        [[ ${links[$unit]} == *" $top "* ]] ||
            report "$cmake:${link_line[$unit]}: $what includes $top/ but does not link velmora_$top"
    done
done

[ "$status" = 0 ] && echo "layers: no forbidden include, links as the includes"
exit "$status"
