# Sourced by the smoke tests: the velmora binary of a build directory, or a failure.
#   bin=$(velmora_binary BUILD_DIR) || exit 1
velmora_binary() {
    local c
    for c in "$1/velmora" "$1/src/velmora"; do
        [ -x "$c" ] && { realpath "$c"; return 0; }
    done
    echo "no velmora binary under $1" >&2
    return 1
}
