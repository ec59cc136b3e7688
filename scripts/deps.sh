# Sourced by ./run and ./test: installs the Debian packages the build and its tests need
# (tmux for the smoke tests; sox and sndfile-programs make the WAV loader's real files).
VELMORA_PACKAGES=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev libsdl2-dev libasound2-dev libcli11-dev tmux
    gnuplot-nox groff-base sox sndfile-programs)
# What scripts/package.sh and the package stage of ./test need besides the package's own
# build dependencies (installed only when a package is built).
VELMORA_PACKAGE_TOOLS=(dpkg-dev debhelper lintian man-db)

# How long to wait for apt while another process (an update, another install) holds its
# lock, and how often to look again.
VELMORA_APT_WAIT_SECONDS=${VELMORA_APT_WAIT_SECONDS:-300}
VELMORA_APT_RETRY_SECONDS=${VELMORA_APT_RETRY_SECONDS:-5}

# velmora_apt ARGS...: apt-get ARGS, waiting for the lock instead of failing at once.
velmora_apt() {
    local log told=0 rc deadline=$((SECONDS + VELMORA_APT_WAIT_SECONDS))
    log=$(mktemp)
    while :; do
        rc=0
        apt-get "$@" >"$log" 2>&1 || rc=$?
        if [ "$rc" -eq 0 ]; then
            rm -f "$log"
            return 0
        fi
        if ! grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' "$log"; then
            cat "$log" >&2
            rm -f "$log"
            return "$rc"
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "apt is still locked by another process after ${VELMORA_APT_WAIT_SECONDS} s; giving up." >&2
            grep -E 'lock' "$log" >&2 || true
            rm -f "$log"
            return "$rc"
        fi
        if [ "$told" -eq 0 ]; then
            echo "apt is locked by another process (an update or install); waiting up to ${VELMORA_APT_WAIT_SECONDS} s ..."
            told=1
        fi
        sleep "$VELMORA_APT_RETRY_SECONDS"
    done
}

velmora_install_deps() { velmora_install_packages "${VELMORA_PACKAGES[@]}"; }

# velmora_install_packages PACKAGE...: installs those not installed yet (as root), or
# prints the apt-get line and exits.
velmora_install_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        velmora_apt update -qq && velmora_apt install -y -qq "${missing[@]}"
    else
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

# Parallel build and test jobs: VELMORA_JOBS, else one per core.
velmora_jobs() { echo "${VELMORA_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }
