#!/bin/sh
# The Linux player on Wayland: SDL's wayland driver on a private weston, driven from outside like
# a user:
#   wayland_player.sh SHOWSAVER TOOLS WORKDIR CASE SCALE
# SCALE is the output's scale (1, or 2 for a high-DPI display whose points are two pixels). CASE is
#   screen   full screen: weston's shot of its output after the first frame equals showrender's
#            shot at the output's real pixels, pixel for pixel, at 24 bits and through --depth 8
#            and 16; SIGTERM ends the player with 0
#   close    a key, a click, a movement beyond the threshold and another program's window taking
#            the keyboard end the saver, a movement below the threshold does not; the threshold
#            counts real pixels, as on X11
#   effect   a picture that a wipe brings in, presented strip by strip, ends equal to
#            showrender's shot of it
#   window   --window WxH, even and odd: a client of W x H real pixels (an odd one a pixel more
#            at scale 2), showrender's shot at that size found in weston's shot pixel for pixel,
#            wherever weston placed it; a key ends it
#   outputs  on a weston of two outputs side by side, the show fills the first (the primary) and
#            the other is black
#   seatless on weston's headless backend, which has no input seat and on which SDL 2.26's
#            Wayland driver crashes, the player ends with 1 and one line, with no X display
# Otherwise weston runs on its X11 backend, in a window on a private Xvfb, where the test's input
# (XTest) reaches weston as a user's would and weston hands it on to the player over Wayland. The
# player itself sees no X display. Skipped (77) where weston, its screenshooter or screencheck is missing.
set -eu
SHOWSAVER=$1 TOOLS=$2 WORK=$3 CASE=$4 SCALE=$5
showpack=$TOOLS/showpack/showpack
showrender=$TOOLS/showrender/showrender
screencheck=$TOOLS/screencheck/screencheck
for program in weston weston-screenshooter Xvfb; do
    command -v $program >/dev/null 2>&1 || { echo "skipped: no $program"; exit 77; }
done
if [ ! -x "$screencheck" ]; then
    echo "skipped: no screencheck (the build needs libx11-dev and libxtst-dev)"
    exit 77
fi
rm -rf "$WORK"
mkdir -p "$WORK/shots"
"$TOOLS/demo/make_demo_files" "$WORK/files" >/dev/null
export XDG_CONFIG_HOME="$WORK/config" TMPDIR="$WORK" SDL_AUDIODRIVER=dummy
# The output in points; the screen the player must fill is that many times SCALE real pixels.
points_w=640 points_h=480
width=$((points_w * SCALE)) height=$((points_h * SCALE))

. "$(dirname "$0")/e2e_lib.sh"

# The seatless case needs no X display: its weston is a headless one.
xdisplay=""
x() { DISPLAY=$xdisplay "$@"; }
# Only the X11 backend takes an output count; the headless one refuses the option and never
# starts.
backend=x11-backend.so count=--output-count=1
[ "$CASE" = seatless ] && backend=headless-backend.so count=""
[ "$CASE" = outputs ] && count=--output-count=2
if [ $backend = x11-backend.so ]; then
    start_xvfb ${width}x${height}x24 "$WORK/xvfb.log"
    # The test's own input and nothing else goes through X.
    xdisplay=$xvfb_display
fi

# A private runtime folder (a short path: it holds weston's socket); --debug lets the
# screenshooter take shots of the output.
runtime=$(mktemp -d)
scratch="$scratch $runtime"
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=showsaver-e2e
DISPLAY=$xdisplay weston --backend=$backend --use-pixman --socket=$WAYLAND_DISPLAY --width=$points_w \
    --height=$points_h --scale="$SCALE" $count --no-config --idle-time=0 --debug \
    >"$WORK/weston.log" 2>&1 &
weston=$!
pids="$pids $weston"
tries=50
until [ -S "$runtime/$WAYLAND_DISPLAY" ] || [ "$tries" -eq 0 ]; do
    kill -0 "$weston" 2>/dev/null || break
    sleep 0.1
    tries=$((tries - 1))
done
if [ ! -S "$runtime/$WAYLAND_DISPLAY" ]; then
    echo "skipped: weston cannot run here: $(tail -n 3 "$WORK/weston.log")"
    exit 77
fi

"$showpack" create -o "$WORK/show.scr" --player "$SHOWSAVER" --name "E2E wayland" --set mode=2 \
    --set position=0 --set background=0 --set size=1 --set delay=60 --set mute=1 \
    "$WORK/files/landscape.png" >/dev/null
chmod +x "$WORK/show.scr"

# shoot OUT: weston's shot of its whole output, in real pixels.
shoot() {
    rm -f "$WORK/shots"/*.png
    (cd "$WORK/shots" && weston-screenshooter) || return 1
    mv "$WORK/shots"/*.png "$1"
}

# expect_screen SHOT [WIDTH HEIGHT]: weston's shot, kept in SHOT, equals showrender's shot of the
# show at the screen's size; with a size, showrender's shot at that size lies somewhere in it,
# whose place is printed. The screen gets ten seconds to show the first frame. The show is
# $WORK/show.scr and the shot showrender's at 2000 ms and 24 bits unless $show, $shot_at and
# $depth say otherwise.
expect_screen() {
    w=${2:-$width} h=${3:-$height} from=${show:-$WORK/show.scr} at=${shot_at:-2000}
    render=$WORK/render-$(basename "$from" .scr)-${depth:-24}-${w}x$h
    "$showrender" "$from" -o "$render" --size "${w}x$h" --depth "${depth:-24}" \
        --seconds $((at / 1000 + 1)) --shot-at "$at" >/dev/null
    tries=20
    while :; do
        if shoot "$1"; then
            if [ $# -ge 3 ]; then
                "$screencheck" find "$1" "$render/shot-$at.png" >"$1.diff" && break
            else
                "$screencheck" diff "$1" "$render/shot-$at.png" >"$1.diff" && break
            fi
        fi
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] ||
            fail "the screen differs from showrender's shot ($1, $render/shot-$at.png): $(cat "$1.diff")"
        sleep 0.5
    done
    cat "$1.diff"
}

start_saver() {
    start_player env -u DISPLAY SDL_VIDEODRIVER=wayland "$@"
}

case $CASE in
screen)
    start_saver "$WORK/show.scr"
    expect_screen "$WORK/saver.png"
    kill -TERM "$saver"
    wait_exit "$saver" "$end_wait" || fail "the saver did not end with 0 on SIGTERM"
    # Through the 8-bit and 16-bit depth classes the screen shows what such a display would.
    for d in 8 16; do
        start_saver "$SHOWSAVER" "$WORK/show.scr" --depth $d
        depth=$d expect_screen "$WORK/saver-$d.png"
        kill -TERM "$saver"
        wait_exit "$saver" "$end_wait" || fail "the saver at $d bits did not end with 0 on SIGTERM"
    done
    ;;
close)
    # Places are the X screen's, which are the output's real pixels. Weston's X11 backend moves
    # its pointer by the difference between X's places, from wherever it took the first one, and
    # stops it at the output's edges; a weston that saw the pointer first before it was its own
    # keeps it points away from X's, held at an edge. Two opposite corners bring it home, as each
    # one stops whatever offset points that way.
    x "$screencheck" input move 0 0
    x "$screencheck" input move $((width - 1)) $((height - 1))
    for input in key click far focus; do
        x "$screencheck" input move 100 100
        start_saver "$WORK/show.scr"
        expect_screen "$WORK/close-$input.png" >/dev/null # on the screen, so input reaches it
        case $input in
        key | click) x "$screencheck" input $input ;;
        far)
            # 40 pixels is within the threshold of 50: the saver stays.
            x "$screencheck" input move 140 140
            sleep 1
            kill -0 "$saver" 2>/dev/null || fail "a movement below the threshold closed the saver"
            # Beyond the threshold from both places the pointer has been, as a compositor may
            # tell the saver of the pointer only once it moves, and then the saver counts from
            # the second: 92 and 52 pixels across. Counted in points (46 and 26) neither would
            # close the saver at scale 2. The places come in whole points, two pixels here.
            x "$screencheck" input move 192 140
            ;;
        focus)
            # Another program's window takes the keyboard: the saver is deactivated.
            weston-flower >"$WORK/flower.log" 2>&1 &
            pids="$pids $!"
            ;;
        esac
        expect_exit "$saver" "$end_wait" "$input: the saver did not end with 0"
        echo "$input closes the saver"
    done
    ;;
effect)
    # Two pictures three seconds apart, the second brought in by a wipe, the only effect chosen,
    # which presents it strip by strip: only what each step changed goes to the screen. The shot
    # is taken when the wipe is long over and before the first picture comes back, which it does
    # every six seconds, so ten seconds of tries see that moment at least once.
    make_wipe_show "$WORK/wipe.scr" "E2E wayland wipe" "$SHOWSAVER" "$WORK/files/landscape.png" \
        "$WORK/files/checker.png"
    start_saver "$SHOWSAVER" "$WORK/wipe.scr"
    show=$WORK/wipe.scr shot_at=5000 expect_screen "$WORK/wiped.png"
    grep -q '"index":1,"failed":false,"transition":1[45]' "$WORK/render-wipe-24-${width}x$height/events.jsonl" ||
        fail "showrender's second picture came without the wipe"
    kill -TERM "$saver"
    wait_exit "$saver" "$end_wait" || fail "the saver did not end with 0 on SIGTERM"
    ;;
window)
    # The pointer in a corner, where weston draws it over no window of ours. An odd size on a
    # scaled output takes whole points, one pixel more than asked for, never one less: the show
    # is found whole in it.
    x "$screencheck" input move $((width - 1)) $((height - 1))
    for size in 400x300 401x301; do
        start_saver "$SHOWSAVER" "$WORK/show.scr" --window $size
        expect_screen "$WORK/window-$size.png" ${size%x*} ${size#*x} >/dev/null
        echo "the window of $size at $(cat "$WORK/window-$size.png.diff")"
        x "$screencheck" input key
        wait_exit "$saver" "$end_wait" || fail "the saver in a $size window did not end with 0 after a key"
    done
    ;;
outputs)
    command -v vips >/dev/null 2>&1 || { echo "skipped: no vips"; exit 77; }
    # The shot holds both outputs; the reference is showrender's shot beside a black one.
    render=$WORK/render-outputs
    "$showrender" "$WORK/show.scr" -o "$render" --size "${width}x$height" --seconds 3 \
        --shot-at 2000 >/dev/null
    vips black "$WORK/black.png" "$width" "$height" --bands 3
    vips arrayjoin "$render/shot-2000.png $WORK/black.png" "$WORK/both.png" --across 2
    start_saver "$SHOWSAVER" "$WORK/show.scr"
    tries=20
    until shoot "$WORK/outputs.png" && "$screencheck" diff "$WORK/outputs.png" "$WORK/both.png" \
        >"$WORK/outputs.diff"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "the outputs differ from the show beside black: $(cat "$WORK/outputs.diff")"
        sleep 0.5
    done
    cat "$WORK/outputs.diff"
    kill -TERM "$saver"
    wait_exit "$saver" "$end_wait" || fail "the saver over two outputs did not end with 0 on SIGTERM"
    ;;
seatless)
    # A compositor without an input seat, where SDL's Wayland driver would crash: the player
    # leaves it alone, and with no X display either it says so in one line and ends with 1.
    status=0
    env -u DISPLAY SDL_VIDEODRIVER=wayland "$SHOWSAVER" "$WORK/show.scr" >"$WORK/saver.out" \
        2>"$WORK/saver.err" || status=$?
    [ "$status" -eq 1 ] || fail "on a seatless compositor the player ended with $status, not 1"
    grep -qx 'showsaver: no display: .*' "$WORK/saver.err" ||
        fail "no line saying there is no display: $(cat "$WORK/saver.err")"
    cat "$WORK/saver.err"
    ;;
*)
    fail "unknown case $CASE"
    ;;
esac
echo "ok"
