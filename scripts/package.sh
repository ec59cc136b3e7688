#!/usr/bin/env bash
# Builds the Debian package velmora with the standard tools (debian/, dpkg-buildpackage)
# in a temporary copy of the tree and leaves the .deb, .buildinfo and .changes in OUTDIR.
# Nothing is written inside or beside the checkout. Missing build tools and build
# dependencies are installed as ./run installs its packages. VELMORA_JOBS sets the
# parallel build jobs (default: one per core).
# Usage: scripts/package.sh OUTDIR
set -euo pipefail
usage() { echo "Usage: scripts/package.sh OUTDIR"; }
case ${1:-} in -h | --help) usage; exit 0 ;; esac
[ $# -eq 1 ] || { usage >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
source "$root/scripts/deps.sh"

velmora_install_packages "${VELMORA_PACKAGE_TOOLS[@]}"
# The build dependencies dpkg-checkbuilddeps finds missing, without their versions and
# with the first of each set of alternatives.
unmet=$(cd "$root" && dpkg-checkbuilddeps 2>&1 | sed -n 's/.*Unmet build dependencies: //p') || true
if [ -n "$unmet" ]; then
    # shellcheck disable=SC2046 # one word a package
    velmora_install_packages $(sed -e 's/([^)]*)//g; s/\[[^]]*\]//g; s/|[^|]*//g' <<<"$unmet")
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
version=$(sed -n '1s/^velmora (\([^)]*\)).*/\1/p' "$root/debian/changelog")
tree="$work/velmora-$version"
mkdir "$tree"
# The files of the checkout as they are now (committed or not, never what git ignores:
# build trees, runtime/); a tree without git is copied without those folders.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [ -e "$f" ] || [ -L "$f" ] && printf '%s\0' "$f"; done |
        tar --null -T - -cf -) | tar -C "$tree" -xf -
else
    tar -C "$root" --exclude=./build --exclude=./runtime --exclude=./.git -cf - . | tar -C "$tree" -xf -
fi

jobs=$(velmora_jobs)
echo "Building the package velmora $version in $work ($jobs jobs) ..."
if ! (cd "$tree" && dpkg-buildpackage -us -uc -b -j"$jobs") >"$work/build.log" 2>&1; then
    echo "dpkg-buildpackage failed; the end of its output:" >&2
    tail -n 80 "$work/build.log" >&2
    exit 1
fi
shopt -s nullglob
made=("$work"/*.deb "$work"/*.buildinfo "$work"/*.changes)
[ ${#made[@]} -gt 0 ] || { echo "dpkg-buildpackage left no package" >&2; exit 1; }
cp "${made[@]}" "$out"/
for f in "${made[@]}"; do echo "$out/$(basename "$f")"; done
