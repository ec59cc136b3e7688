#!/usr/bin/env bash
# The manual pages of the installed programs (installed-programs.txt of the build: one per
# page in docs/man/): groff reads each without a warning, its NAME line names the program,
# it is of the project's version, and every option the program's --help lists (its usage
# line and the lines that start with an option) is described in its OPTIONEN; --version
# prints "NAME VERSION".
# Usage: man_pages.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1 src=$2
fail() { echo "FAIL: $*"; exit 1; }
list="$build/installed-programs.txt"
[ -s "$list" ] || fail "no installed program listed in $list"
version=$(sed -n 's/^project(Velmora VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
while IFS=$'\t' read -r name bin page; do
    warnings=$(groff -ww -z -man "$page" 2>&1) || fail "groff failed on $page: $warnings"
    [ -z "$warnings" ] || fail "groff warns about $page:"$'\n'"$warnings"
    grep -q "^\.TH [^ ]* 1 \"[^\"]*\" \"Velmora $version\"" "$page" || fail "$page: no .TH line of version $version"
    text=$(groff -man -Tascii -P-c -P-b -P-o -P-u "$page" 2>/dev/null)
    grep -qE "^ *$name +- " <<<"$text" || fail "$page: the NAME line does not name $name"
    for section in BESCHREIBUNG OPTIONEN BEISPIELE; do
        grep -q "^$section" <<<"$text" || fail "$page has no section $section"
    done

    shown=$(cd "$work" && "$bin" --version 2>&1) || fail "$name --version exited $?"
    [ "$shown" = "$name $version" ] || fail "$name --version says '$shown'"
    help=$(cd "$work" && "$bin" --help 2>&1) || fail "$name --help exited $?"
    # The options' own section (headings start in the first column).
    described=$(awk '/^OPTIONEN/ { on = 1; next } /^[A-Z]/ { on = 0 } on' <<<"$text")
    options=$(grep -E '^ *-|^Aufruf:' <<<"$help" | grep -oE -- '(^|[ ,[])--?[A-Za-z][A-Za-z0-9-]*' |
        sed 's/^[ ,[]//' | sort -u)
    [ -n "$options" ] || fail "$name --help shows no option"
    for o in $options; do
        grep -qE -- "(^|[^A-Za-z0-9-])$o([^A-Za-z0-9-]|\$)" <<<"$described" || fail "$name: $o of --help is missing from OPTIONEN in $page"
    done
done <"$list"
echo "manual pages passed"
