# Sourced by the checks of an installed tree (tests/scripts/install_tree.sh, the package
# stage): runs the installed velmora the way a user would, from a folder of its own.

# installed_homing_run BIN WORK OUT.wav ARM_STATE: in WORK, a headless run that turns the
# base away from its switch (F6, Left), homes the arm (F9) and ends with F10, its sound
# into OUT.wav. Prints the run's output (a state line before and after the homing run).
installed_homing_run() {
    local bin=$1 work=$2 wav=$3 arm=$4 script
    script=$(mktemp)
    cat >"$script" <<'S'
until "F10 Beenden" 5
key F6
until "Roboter steht" 5
key Left
wait 3
key Esc
wait 0.5
state
key F9
wait 10
state
key F10
S
    (cd "$work" && "$bin" --headless --script "$script" --audio "wav:$wav" --arm-state "$arm" 2>&1)
    local rc=$?
    rm -f "$script"
    return $rc
}

# homed OUTPUT: the run's first state line shows the base turned away, its last one the
# arm at home with every switch closed.
homed() {
    local states
    states=$(grep '^S1=' <<<"$1")
    ! head -n 1 <<<"$states" | grep -q '^S1=1000 ' &&
        tail -n 1 <<<"$states" | grep -q '^S1=1000 S2=1000 S3=1000 S4=1000 E1=1 E2=1 E3=1 E4=1'
}

# wav_has_sound FILE: the file has audio that is not all silence (the 16-bit samples of
# the homing sound; the sound system leaves only a header when it could not load it).
wav_has_sound() {
    [ -f "$1" ] && [ "$(stat -c %s "$1")" -gt 100000 ] && [ -n "$(tail -c +45 "$1" | tr -d '\000' | head -c 1000)" ]
}

# tree_unchanged_since STAMP DIR: nothing below DIR was created or changed after STAMP.
tree_unchanged_since() {
    [ -z "$(find "$2" -newer "$1" -print -quit)" ]
}
