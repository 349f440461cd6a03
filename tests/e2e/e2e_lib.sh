# Shared by every end-to-end script (sourced after `set -eu`): what a test starts ends with it,
# failing with a reason, waiting for a program's end, waiting for the screen to show what it
# must, a private X display, the wipe show.

# Programs still running when a test ends are ended with it, and its scratch folders outside
# its work folder removed.
pids=""
scratch=""
cleanup() {
    for p in $pids; do
        kill "$p" 2>/dev/null || true
    done
    for d in $scratch; do
        rm -rf "$d"
    done
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

# How long a program told to end is given for it: the end is the state waited for, and this only
# bounds a failure. A sanitizer build's leak check at exit alone took 2 s on a machine at load 13.
end_wait=30

# wait_exit PID SECONDS: the process's exit status, or 124 if it is still running after SECONDS.
wait_exit() {
    pid=$1 tenths=$(($2 * 10))
    while [ "$tenths" -gt 0 ] && kill -0 "$pid" 2>/dev/null; do
        sleep 0.1
        tenths=$((tenths - 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        return 124
    fi
    status=0
    wait "$pid" || status=$?
    return "$status"
}

# start_player COMMAND...: runs a player in the background, its output in $WORK/saver.log, as
# $saver; fails if it has ended a second later (nothing changes for a minute after the first
# frame, so a player still running then is showing the show).
start_player() {
    "$@" >"$WORK/saver.log" 2>&1 &
    saver=$!
    pids="$pids $saver"
    sleep 1
    kill -0 "$saver" 2>/dev/null || fail "the saver ended at once: $(cat "$WORK/saver.log")"
}

# expect_exit PID SECONDS FAILURE: fails with FAILURE and the status unless PID ends with 0
# within SECONDS.
expect_exit() {
    status=0
    wait_exit "$1" "$2" || status=$?
    [ "$status" -eq 0 ] || fail "$3 (status $status)"
}

# grab_until_equal SHOT REFERENCE [diff options...]: grabs the X screen (or $grab_area, "X Y W H",
# of it) into SHOT until it equals REFERENCE as `screencheck diff` with those options tells, twenty
# tries half a second apart: the first frame comes with the player's first idle moment, which a
# loaded machine may delay. Prints screencheck's account of the match; fails with that of the last
# difference.
grab_until_equal() {
    shot=$1 reference=$2
    shift 2
    tries=20
    while :; do
        # shellcheck disable=SC2086 # the area is four numbers or nothing
        "$screencheck" grab "$shot" ${grab_area:-}
        "$screencheck" diff "$shot" "$reference" "$@" >"$shot.diff" && break
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] ||
            fail "the screen differs from showrender's shot ($shot, $reference): $(cat "$shot.diff")"
        sleep 0.5
    done
    cat "$shot.diff"
}

# start_xvfb WIDTHxHEIGHTxDEPTH LOG [XVFB_OPTION...]: an Xvfb of our own on whatever number is
# free; sets xvfb_display to its name (":N"). -noreset keeps the pointer where the test put it when
# the last program leaves. The options come after the first screen's (`-screen 1 640x480x24`).
start_xvfb() {
    exec 3>"$WORK/display"
    xvfb_screen=$1 xvfb_log=$2
    shift 2
    Xvfb -displayfd 3 -screen 0 "$xvfb_screen" "$@" -nolisten tcp -noreset >"$xvfb_log" 2>&1 &
    pids="$pids $!"
    tries=50
    while [ ! -s "$WORK/display" ] && [ "$tries" -gt 0 ]; do
        sleep 0.1
        tries=$((tries - 1))
    done
    [ -s "$WORK/display" ] || fail "Xvfb did not start"
    xvfb_display=:$(head -n 1 "$WORK/display")
}

# make_wipe_show OUT NAME PLAYER FIRST SECOND: two pictures three seconds apart, the second
# brought in by a wipe, the only effect chosen; the first comes back every six seconds.
make_wipe_show() {
    "$showpack" create -o "$1" --player "$3" --name "$2" \
        --set mode=2 --set position=0 --set background=0 --set size=1 --set delay=3 \
        --set mute=1 --set randomize=0 --set slide=0 --set fingers=0 --set tfingers=0 \
        --set weave=0 --set zoom=0 --set wiper=1 --set speckle=0 --set blocks=0 --set grid=0 \
        --set shutter=0 "$4" "$5" >/dev/null
}
