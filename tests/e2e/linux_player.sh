#!/bin/sh
# The Linux player on a private Xvfb of its own, driven from outside like a user:
#   linux_player.sh SHOWSAVER TOOLS WORKDIR CASE
# CASE is one of
#   screen     the screen after the first frame equals showrender's shot, pixel for pixel at 24 bits,
#              and through --depth 8 and 16 equals showrender's at that depth
#   display16  on a 16-bit X display (whose window surfaces keep 5-6-5 pixels, which the player
#              converts to), the screen equals showrender's shot in the bits such a display keeps
#   close      a key, a click and a movement beyond the threshold end the saver, one below does not
#   effect     a picture that a wipe brings in, presented strip by strip, ends equal to
#              showrender's shot of it
#   window     --window WxH: the window, centred on the screen, equals showrender's shot at that
#              size, pixel for pixel at 24 bits, and a key ends it; a size beyond the screen's
#              gives a window of the screen's size
#   window-id  -window-id draws into a window the test made, ignores input there, and ends on
#              SIGTERM, SIGINT and SIGHUP with its MIDI sound's temporary file deleted; a tune's
#              file left by a run that is gone is deleted at the start, one of a live run stays;
#              the hack ends with 0 when the test destroys its window
#   monitors   on one wide X screen of two RandR monitors, the show fills the primary one at its
#              size and the other is black
#   monitors-wm  the same under a window manager (Openbox), the pointer over the black monitor:
#              the saver's window has the focus, the black one keeps the desktop covered, and a
#              key ends the saver
#   screens    on a display of two X screens, the show plays on the first and the second is black;
#              a key or a click with the pointer over the second, and a move from it to the
#              first, end the saver
#   demo       a hack started without a show whose program holds none plays the installed demo
#              show, which --help names; without it, and outside a hack, one line and status 2
#   idle       xautolock with the player as its locker, as the README shows it, plays the show when
#              told the session is idle, and a key ends it
#   signals    SIGTERM, SIGINT or SIGHUP sent while the player starts up end it with 0, and no
#              temporary file is left
#   resize     a -window-id window that is resized, as a settings program resizes its preview: the
#              show starts again at the new size and equals showrender's shot at that size
#   xscreensaver  under Debian's XScreenSaver daemon, activated with xscreensaver-command, the
#              hack's output is on the screen (the show named by -show, as the settings program's
#              show chooser writes it) (run as nobody when the test runs as root, since
#              XScreenSaver refuses root)
#   settings   XScreenSaver's settings program, driven by its keys and two clicks: showsaver chosen
#              in its list, a show file typed into the show chooser and the delay changed, saved:
#              ~/.xscreensaver keeps the show and the options it had; the preview plays the show in
#              the settings program's window and the daemon, activated, on the screen; then the
#              same with a folder of pictures (its hack settings read from a private copy of the
#              settings program's config folder, in a mount namespace of the test's own)
#   configure  --configure: Escape (Cancel) writes nothing, Return (OK) writes every setting, and
#              says over the dialog when the settings folder cannot be written; --about shows the
#              about box until its OK
#   folder     a folder of pictures plays: the screen equals showrender's shot of the show showpack
#              makes of the folder; the next run plays the cached show without packing (the
#              packing program is out of its reach); a picture added is in the next run's show;
#              a folder of more than ten pictures starts with its first ten and is packed whole
#              for the next run; a hack without a show plays the Pictures folder
#   sound      a WAV the player cannot play, kept as it was in an older show, is named once by its
#              picture on stderr, and the show goes on
#   bad-input  a missing file, a folder, a file without a show, no show at all and a wrong option
#              each give one line on stderr and status 2
# TOOLS is a Linux build's tools/ folder (showpack, showrender, screencheck, demo).
set -eu
SHOWSAVER=$1 TOOLS=$2 WORK=$3 CASE=$4
showpack=$TOOLS/showpack/showpack
showrender=$TOOLS/showrender/showrender
screencheck=$TOOLS/screencheck/screencheck
if [ ! -x "$screencheck" ]; then
    echo "skipped: no screencheck (the build needs libx11-dev and libxtst-dev)"
    exit 77
fi
rm -rf "$WORK"
mkdir -p "$WORK"
"$TOOLS/demo/make_demo_files" "$WORK/files" >/dev/null
# Nothing of the user's is touched: settings and temporary files stay in the work folder.
export XDG_CONFIG_HOME="$WORK/config" TMPDIR="$WORK" SDL_AUDIODRIVER=dummy
# Nor the user's Pictures folder and cache: a hack without a show would play the one, the
# folders played fill the other.
export HOME="$WORK/home" XDG_CACHE_HOME="$WORK/cache"
mkdir -p "$HOME"
width=640 height=480 xdepth=24
[ "$CASE" = display16 ] && xdepth=16
# Two monitors side by side on one wide X screen.
case $CASE in monitors | monitors-wm) width=1280 ;; esac
# Room for the settings program's window.
[ "$CASE" = settings ] && width=1024 height=768

. "$(dirname "$0")/e2e_lib.sh"

if [ "$CASE" = screens ]; then
    start_xvfb ${width}x${height}x$xdepth "$WORK/xvfb.log" -screen 1 ${width}x${height}x$xdepth
else
    start_xvfb ${width}x${height}x$xdepth "$WORK/xvfb.log"
fi
DISPLAY=$xvfb_display
export DISPLAY

# The first frame involves no random choice: Slide show mode, centred, on black, one picture.
"$showpack" create -o "$WORK/show.scr" --player "$SHOWSAVER" --name "E2E linux" --set mode=2 \
    --set position=0 --set background=0 --set size=1 --set delay=60 --set mute=1 \
    "$WORK/files/landscape.png" >/dev/null
chmod +x "$WORK/show.scr"

# expect_screen SHOT [DEPTH [WIDTH HEIGHT X Y]]: the screen, grabbed into SHOT, equals showrender's
# shot at that depth (24 unless told); with a size and a place, the screen's area of that size at
# that place equals showrender's shot at that size. The first frame comes with the player's first
# idle moment, which a loaded machine may delay: the screen gets ten seconds to show it.
# The show is $WORK/show.scr, the shot showrender's at 2000 ms and the bits compared 8,8,8 unless
# $show, $shot_at and $bits say otherwise.
expect_screen() {
    depth=${2:-24} w=${3:-$width} h=${4:-$height} from=${show:-$WORK/show.scr} at=${shot_at:-2000}
    area=""
    [ $# -ge 6 ] && area="$5 $6 $w $h"
    render=$WORK/render-$(basename "$from" .scr)-$depth-${w}x$h
    "$showrender" "$from" -o "$render" --size "${w}x$h" --depth "$depth" \
        --seconds $((at / 1000 + 1)) --shot-at "$at" >/dev/null
    grab_area=$area grab_until_equal "$1" "$render/shot-$at.png" --bits "${bits:-8,8,8}"
}

start_saver() {
    start_player "$@"
}

# test_window FILE: a plain window over the whole screen, made and mapped by screencheck (as a
# settings program makes its preview), for -window-id; its id is $id and its owner
# $window_owner, and FILE holds the id.
test_window() {
    "$screencheck" window >"$1" &
    window_owner=$!
    pids="$pids $window_owner"
    tries=50
    until [ -s "$1" ]; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "no test window"
        sleep 0.1
    done
    id=$(cat "$1")
}

# XScreenSaver's daemon refuses root: when the test runs as root, the daemon and its settings
# program run as nobody. xscreensaver_home LINE...: a home for them whose ~/.xscreensaver plays
# the first of those programs' lines; xs COMMAND: the command as that user, in that home.
as_user=""
[ "$(id -u)" -eq 0 ] && as_user="runuser -u nobody --"
home="$WORK/xshome"
xs() { $as_user env HOME="$home" DISPLAY="$DISPLAY" SDL_AUDIODRIVER=dummy \
    XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" "$@"; }
xscreensaver_home() {
    command -v xscreensaver >/dev/null 2>&1 || { echo "skipped: no xscreensaver"; exit 77; }
    mkdir -p "$home"
    chmod 755 "$WORK"
    printf '%s\n' "mode: one" "selected: 0" "lock: False" "fade: False" "unfade: False" \
        "splash: False" "timeout: 0:30:00" "programs: \\" "$@" "" >"$home/.xscreensaver"
    [ -z "$as_user" ] || chown -R nobody "$home"
}
start_xscreensaver() {
    xs xscreensaver --no-splash >"$WORK/xscreensaver.log" 2>&1 &
    pids="$pids $!"
    tries=50
    until xs xscreensaver-command -time >/dev/null 2>&1 || [ "$tries" -eq 0 ]; do
        sleep 0.1
        tries=$((tries - 1))
    done
}

case $CASE in
screen)
    # The show file plays itself: it is the player with the show appended.
    start_saver "$WORK/show.scr"
    expect_screen "$WORK/saver.png"
    "$screencheck" input key
    wait_exit "$saver" "$end_wait" || fail "the saver did not end with 0 after a key"
    # Through the 8-bit and 16-bit depth classes the screen shows what such a display would.
    for depth in 8 16; do
        start_saver "$SHOWSAVER" "$WORK/show.scr" --depth $depth
        expect_screen "$WORK/saver-$depth.png" $depth
        "$screencheck" input key
        wait_exit "$saver" "$end_wait" || fail "the saver at $depth bits did not end with 0 after a key"
    done
    ;;
display16)
    start_saver "$SHOWSAVER" "$WORK/show.scr"
    bits=5,6,5 expect_screen "$WORK/display16.png"
    "$screencheck" input key
    wait_exit "$saver" "$end_wait" || fail "the saver on a 16-bit display did not end with 0 after a key"
    ;;
close)
    for input in key click far; do
        "$screencheck" input move 100 100
        start_saver "$SHOWSAVER" "$WORK/show.scr"
        expect_screen "$WORK/close-$input.png" >/dev/null # on the screen, so input reaches it
        case $input in
        key | click) "$screencheck" input $input ;;
        far)
            # 40 pixels is within the threshold of 50: the saver stays.
            "$screencheck" input move 140 140
            sleep 1
            kill -0 "$saver" 2>/dev/null || fail "a movement below the threshold closed the saver"
            "$screencheck" input move 151 100
            ;;
        esac
        expect_exit "$saver" "$end_wait" "$input: the saver did not end with 0"
        echo "$input closes the saver"
    done
    ;;
effect)
    # The shot is taken when the wipe is long over and before the first picture comes back, so
    # ten seconds of tries see that moment at least once.
    make_wipe_show "$WORK/wipe.scr" "E2E linux wipe" "$SHOWSAVER" "$WORK/files/landscape.png" \
        "$WORK/files/checker.png"
    start_saver "$SHOWSAVER" "$WORK/wipe.scr"
    show=$WORK/wipe.scr shot_at=5000 expect_screen "$WORK/wiped.png"
    grep -q '"index":1,"failed":false,"transition":1[45]' "$WORK/render-wipe-24-${width}x$height/events.jsonl" ||
        fail "showrender's second picture came without the wipe"
    "$screencheck" input key
    wait_exit "$saver" "$end_wait" || fail "the saver did not end with 0 after a key"
    ;;
window)
    # The window manager's place for it is the screen's centre; Xvfb has none, SDL centres it.
    start_saver "$SHOWSAVER" "$WORK/show.scr" --window 400x300
    expect_screen "$WORK/window.png" 24 400 300 $(((width - 400) / 2)) $(((height - 300) / 2))
    "$screencheck" input key
    wait_exit "$saver" "$end_wait" || fail "the saver in a window did not end with 0 after a key"
    # A window larger than the screen would show only a part of the show: it gets the screen.
    start_saver "$SHOWSAVER" "$WORK/show.scr" --window 4000x3000
    expect_screen "$WORK/window-capped.png"
    "$screencheck" input key
    wait_exit "$saver" "$end_wait" || fail "the capped window did not end with 0 after a key"
    ;;
resize)
    test_window "$WORK/window"
    start_saver "$SHOWSAVER" "$WORK/show.scr" -window-id "$id"
    expect_screen "$WORK/before.png" >/dev/null
    for size in "400 300" "520 390"; do
        # shellcheck disable=SC2086 # two numbers
        "$screencheck" resize "$id" $size
        # shellcheck disable=SC2086
        expect_screen "$WORK/resized-${size% *}.png" 24 $size 0 0
        kill -0 "$saver" 2>/dev/null || fail "the hack ended when its window was resized"
    done
    kill -TERM "$saver"
    wait_exit "$saver" "$end_wait" || fail "the resized hack did not end with 0 on SIGTERM"
    ;;
window-id)
    test_window "$WORK/window"
    start_saver "$SHOWSAVER" "$WORK/show.scr" -window-id "$id"
    "$screencheck" input key
    "$screencheck" input move 300 300
    sleep 0.5
    kill -0 "$saver" 2>/dev/null || fail "the hack closed on input"
    expect_screen "$WORK/hack.png"
    kill -TERM "$saver"
    wait_exit "$saver" "$end_wait" || fail "the hack did not end with 0 on SIGTERM"

    # A picture with a MIDI sound: the tune's temporary file exists while it plays and goes with
    # the hack.
    "$showpack" create -o "$WORK/sound.scr" --player "$SHOWSAVER" --name "E2E linux sound" \
        --set mode=2 --set delay=60 --set mute=0 "$WORK/files/checker.png:$WORK/files/scale.mid" \
        >/dev/null
    # Tunes' files as a run killed outright leaves them: one of a process that is gone, one of
    # a live one (this script).
    sh -c 'echo $$' >"$WORK/gone.pid"
    stale=$WORK/qtx$(cat "$WORK/gone.pid")-Ab1cD2.tmp live=$WORK/qtx$$-Ab1cD2.tmp
    : >"$stale"
    : >"$live"
    for signal in TERM INT HUP; do
        start_saver "$SHOWSAVER" "$WORK/sound.scr" -window-id "$id"
        tries=100
        until [ "$(ls "$WORK"/qtx*.tmp | wc -l)" -eq 2 ] && ! [ -e "$stale" ]; do
            tries=$((tries - 1))
            [ "$tries" -gt 0 ] ||
                fail "not the live run's file and one of the tune's: $(ls "$WORK"/qtx*.tmp)"
            sleep 0.1
        done
        [ -e "$live" ] || fail "a live run's temporary file was deleted"
        kill -"$signal" "$saver"
        wait_exit "$saver" "$end_wait" || fail "the hack with a tune did not end with 0 on SIG$signal"
        [ "$(ls "$WORK"/qtx*.tmp)" = "$live" ] ||
            fail "SIG$signal: temporary files left behind: $(ls "$WORK"/qtx*.tmp)"
    done

    # The window's owner destroys it, as a settings program closes its preview.
    test_window "$WORK/window2"
    start_saver "$SHOWSAVER" "$WORK/show.scr" -window-id "$id"
    kill "$window_owner"
    wait_exit "$saver" "$end_wait" || fail "the hack did not end with 0 when its window was destroyed"
    ;;
monitors | monitors-wm)
    # One X screen over two monitors, as RandR describes them: the show fills the first (the
    # primary, none being marked) at its size, the other is black, and a key ends it all.
    for tool in xrandr xsetroot vips; do
        command -v $tool >/dev/null 2>&1 || { echo "skipped: no $tool"; exit 77; }
    done
    # A white desktop: only a window of the saver's makes the other monitor black.
    xsetroot -solid white
    xrandr --setmonitor left 640/169x480/127+0+0 screen >/dev/null
    xrandr --setmonitor right 640/169x480/127+640+0 none >/dev/null
    [ "$(xrandr --listmonitors | head -n 1)" = "Monitors: 2" ] || fail "no two monitors"
    vips black "$WORK/black.png" 640 480 --bands 3
    if [ "$CASE" = monitors-wm ]; then
        for tool in openbox xprop xdotool; do
            command -v $tool >/dev/null 2>&1 || { echo "skipped: no $tool"; exit 77; }
        done
        openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
        pids="$pids $!"
        # wait_for WHAT COMMAND...: until the command succeeds, for ten seconds.
        wait_for() {
            what=$1 tries=100
            shift
            until "$@" >/dev/null 2>&1; do
                tries=$((tries - 1))
                [ "$tries" -gt 0 ] || fail "$what"
                sleep 0.1
            done
        }
        wait_for "Openbox did not start (its messages in $WORK/openbox.log)" \
            sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
        # Where the keys go is the window manager's to say, not the pointer's.
        "$screencheck" input move 900 240
    fi
    start_saver "$SHOWSAVER" "$WORK/show.scr"
    expect_screen "$WORK/primary.png" 24 640 480 0 0
    grab_area="640 0 640 480" grab_until_equal "$WORK/other.png" "$WORK/black.png"
    if [ "$CASE" = monitors-wm ]; then
        focused_on_primary() {
            xdotool getwindowfocus getwindowgeometry | grep -q 'Geometry: 640x480' &&
                xdotool getwindowfocus getwindowgeometry | grep -q 'Position: 0,0'
        }
        wait_for "the saver's window on the primary monitor does not have the focus" \
            focused_on_primary
    fi
    "$screencheck" input key
    wait_exit "$saver" "$end_wait" || fail "the saver over two monitors did not end with 0 after a key"
    ;;
screens)
    # Two X screens, as an X server started with two -screen options makes them: SDL plays on
    # the screen DISPLAY names, and the backend covers the other one itself.
    for tool in xsetroot vips xdotool; do
        command -v $tool >/dev/null 2>&1 || { echo "skipped: no $tool"; exit 77; }
    done
    # A white desktop on the second screen: only a window of the saver's makes it black.
    xsetroot -display "$DISPLAY.1" -solid white
    vips black "$WORK/black.png" $width $height --bands 3
    for input in key click move; do
        # The pointer starts over the second screen, where the keys then go without a window
        # manager to give the saver's window the focus.
        xdotool mousemove --screen 1 100 100
        start_saver "$SHOWSAVER" "$WORK/show.scr"
        expect_screen "$WORK/screen0-$input.png"
        DISPLAY=$xvfb_display.1
        grab_until_equal "$WORK/screen1-$input.png" "$WORK/black.png"
        DISPLAY=$xvfb_display
        case $input in
        key | click) "$screencheck" input $input ;;
        move) xdotool mousemove --screen 0 100 100 ;;
        esac
        status=0
        wait_exit "$saver" "$end_wait" || status=$?
        [ "$status" -eq 0 ] || fail "$input over the second screen: the saver did not end with 0"
        echo "$input over the second screen ends the saver"
    done
    ;;
demo)
    # An installed player (PREFIX/bin) that holds no show, started as a hack without one, as a
    # settings program's preview starts it: it plays PREFIX/share/showsaver/demo.scr.
    mkdir -p "$WORK/prefix/bin" "$WORK/prefix/share/showsaver"
    cp "$SHOWSAVER" "$WORK/prefix/bin/showsaver"
    test_window "$WORK/window"
    status=0
    "$WORK/prefix/bin/showsaver" -window-id "$id" 2>"$WORK/refusal.err" || status=$?
    [ "$status" -eq 2 ] && grep -q "^showsaver: no show given, and $WORK/prefix/bin/showsaver: holds no show" \
        "$WORK/refusal.err" || fail "without a demo show: status $status, $(cat "$WORK/refusal.err")"
    cp "$WORK/show.scr" "$WORK/prefix/share/showsaver/demo.scr"
    "$WORK/prefix/bin/showsaver" --help | grep -qxF "The demo show: $WORK/prefix/share/showsaver/demo.scr" ||
        fail "--help does not name the demo show's place"
    start_saver "$WORK/prefix/bin/showsaver" -window-id "$id"
    expect_screen "$WORK/demo.png"
    kill -TERM "$saver"
    wait_exit "$saver" "$end_wait" || fail "the hack with the demo show did not end with 0 on SIGTERM"
    # A run that is not a hack still needs a show.
    status=0
    "$WORK/prefix/bin/showsaver" --window 200x100 2>/dev/null || status=$?
    [ "$status" -eq 2 ] || fail "a window run without a show gave status $status, not 2"
    ;;
idle)
    # The README's way to play a show when the session is idle, without XScreenSaver: xautolock
    # runs the player as its locker. -locknow stands for ten idle minutes.
    command -v xautolock >/dev/null 2>&1 || { echo "skipped: no xautolock"; exit 77; }
    xautolock -time 10 -locker "$SHOWSAVER $WORK/show.scr" >"$WORK/xautolock.log" 2>&1 &
    locker=$!
    pids="$pids $locker"
    # -locknow leaves its message on the root window for xautolock's next look round, and an
    # xautolock still starting clears it unread: the message is given again whenever the
    # place is empty and no player has been started yet.
    tries=300
    until [ -n "$(ps -o pid= --ppid "$locker")" ]; do
        xprop -root XAUTOLOCK_MESSAGE 2>/dev/null | grep -q = || xautolock -locknow >/dev/null 2>&1 || true
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "xautolock did not start the player: $(cat "$WORK/xautolock.log")"
        sleep 0.1
    done
    expect_screen "$WORK/idle.png"
    # xautolock closes the locker's standard output and error; the saver keeps those numbers on
    # /dev/null, so that no file it opens later takes them.
    saver=$(pgrep -f -n "^$SHOWSAVER $WORK/show.scr") || fail "no saver run by xautolock"
    for fd in 1 2; do
        to=$(readlink "/proc/$saver/fd/$fd") || fail "the saver's fd $fd is closed"
        [ "$to" = /dev/null ] || fail "the saver's fd $fd is $to, not /dev/null"
    done
    "$screencheck" input key
    tries=50
    while kill -0 "$saver" 2>/dev/null; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "the show run by xautolock did not end on a key"
        sleep 0.1
    done
    ;;
signals)
    # Sent as soon as the player has its handlers (its first step), each signal comes while it
    # reads its show, its settings and its SoundFont, before it waits for anything.
    "$showpack" create -o "$WORK/sound.scr" --player "$SHOWSAVER" --name "E2E linux sound" \
        --set mode=2 --set delay=60 --set mute=0 "$WORK/files/checker.png:$WORK/files/scale.mid" \
        >/dev/null
    for signal in TERM INT HUP; do
        "$SHOWSAVER" "$WORK/sound.scr" >"$WORK/saver.log" 2>&1 &
        saver=$!
        pids="$pids $saver"
        tries=100
        # SigCgt's last four hex digits: SIGHUP, SIGINT and SIGTERM are 0x4003.
        until caught=$(sed -n 's/^SigCgt:\t*.*\(....\)$/\1/p' "/proc/$saver/status") &&
            [ $((0x${caught:-0} & 0x4003)) -eq $((0x4003)) ]; do
            tries=$((tries - 1))
            [ "$tries" -gt 0 ] || fail "the player never took its signals"
            sleep 0.01
        done
        kill -"$signal" "$saver"
        wait_exit "$saver" "$end_wait" || fail "SIG$signal at the start did not end the player with 0"
        if ls "$WORK"/qtx*.tmp >/dev/null 2>&1; then
            fail "SIG$signal: temporary files left behind: $(ls "$WORK"/qtx*.tmp)"
        fi
    done
    ;;
xscreensaver)
    xscreensaver_home "  $SHOWSAVER -root -show $WORK/show.scr \\n\\"
    start_xscreensaver
    xs xscreensaver-command -activate >/dev/null || fail "xscreensaver did not activate"
    expect_screen "$WORK/xscreensaver.png"
    xs xscreensaver-command -exit >/dev/null 2>&1 || true
    ;;
settings)
    for tool in xscreensaver-settings xdotool xwininfo unshare; do
        command -v $tool >/dev/null 2>&1 || { echo "skipped: no $tool"; exit 77; }
    done
    # The settings program reads its hacks' settings from one folder of the system's only: a
    # private copy with the showsaver hack's is mounted over it, in a mount namespace of the
    # settings program's own, as the user (in a user namespace of its own) or, where the system
    # allows no user namespaces, as root.
    config=$WORK/xsconfig
    mkdir -p "$config"
    cp "$(dirname "$0")/../../tools/showsaver/showsaver.xml" "$config/"
    settings_dir=/usr/share/xscreensaver/config
    xscreensaver_home "  maze -root \\n\\" \
        "  $SHOWSAVER -root -mode slideshow -position centered -background black -size large -mute \\n\\"
    uid=$(xs id -u) gid=$(xs id -g)
    # shellcheck disable=SC2016 # expanded by the namespace's shell
    in_user_ns='mount --bind "$1" "$2" && shift 2 && exec unshare --user --map-user="$1" --map-group="$2" "$3"'
    # shellcheck disable=SC2016
    in_root_ns='mount --bind "$1" "$2" && shift 2 && exec "$@"'
    if xs unshare --user --map-root-user --mount sh -c "$in_user_ns" sh "$config" "$settings_dir" \
        "$uid" "$gid" true 2>/dev/null; then
        settings() { xs unshare --user --map-root-user --mount sh -c "$in_user_ns" sh "$config" \
            "$settings_dir" "$uid" "$gid" xscreensaver-settings; }
    elif [ -n "$as_user" ] && unshare --mount --propagation private sh -c "$in_root_ns" sh \
        "$config" "$settings_dir" true 2>/dev/null; then
        # shellcheck disable=SC2086 # the user's words
        settings() { unshare --mount --propagation private sh -c "$in_root_ns" sh "$config" \
            "$settings_dir" $as_user env HOME="$home" DISPLAY="$DISPLAY" SDL_AUDIODRIVER=dummy \
            XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" xscreensaver-settings; }
    else
        echo "skipped: no private mount namespace for the settings program's config folder"
        exit 77
    fi
    start_xscreensaver
    settings >"$WORK/settings.log" 2>&1 &
    pids="$pids $!"
    # wait_window NAME [COUNT]: sets $found to the ids of the shown windows of that name, once there
    # are COUNT (1 unless told).
    wait_window() {
        tries=100
        until [ "$(xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l)" -ge "${2:-1}" ]; do
            tries=$((tries - 1))
            if [ "$tries" -eq 0 ]; then
                "$screencheck" grab "$WORK/no-window.png"
                fail "no window '$1' (the screen in $WORK/no-window.png; shown: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr "\n" ,))"
            fi
            sleep 0.2
        done
        found=$(xdotool search --onlyvisible --name "$1")
    }
    # wait_line TEXT: sets $line to the showsaver line of ~/.xscreensaver, once it holds TEXT.
    wait_line() {
        tries=100
        while :; do
            # The programs are one setting over lines ending in backslashes, "\n" between them.
            line=$(sed -e :a -e '/\\$/{N;s/\\\n//;ba' -e '}' "$home/.xscreensaver" |
                sed 's/\\n/\n/g' | tr -s ' \t' '  ' | grep -F "$SHOWSAVER " | head -n 1)
            case $line in *"$1"*) break ;; esac
            tries=$((tries - 1))
            [ "$tries" -gt 0 ] || fail "the line in $home/.xscreensaver is '$line', without '$1'"
            sleep 0.2
        done
    }
    # The preview plays what the line says in the settings program's window.
    expect_preview() {
        wait_window '^XScreenSaver Settings Preview$'
        # shellcheck disable=SC2046 # four numbers
        set -- "$1" $(xwininfo -id "$found" | sed -n 's/^ *\(Absolute upper-left [XY]\|Width\|Height\): *//p')
        expect_screen "$1" 24 "$4" "$5" "$2" "$3"
    }
    # open_hack_settings: the showsaver hack's settings dialog, shown by the main window's
    # "Settings..." button (a click at its place: the window has no key for it), clicked again
    # while no dialog comes (a click that the window took for something else).
    open_hack_settings() {
        clicks=10
        while :; do
            xdotool mousemove --window "$main" 809 540 click 1
            tries=10
            while [ "$(xdotool search --onlyvisible --name '^XScreenSaver: Showsaver Settings$' |
                wc -l)" -lt 2 ] && [ "$tries" -gt 0 ]; do
                sleep 0.2
                tries=$((tries - 1))
            done
            if [ "$tries" -gt 0 ] || [ "$clicks" -eq 0 ]; then
                break
            fi
            clicks=$((clicks - 1))
        done
        wait_window '^XScreenSaver: Showsaver Settings$' 2
        dialog=$(echo "$found" | grep -v "^$main\$")
        xdotool windowfocus --sync "$dialog"
    }
    # In the list, a click gives it the keys and the name typed chooses the hack.
    wait_window '^XScreenSaver: Maze Settings$'
    main=$(echo "$found" | head -n 1)
    xdotool mousemove --window "$main" 188 288 click 1
    xdotool type --delay 20 Showsaver
    wait_window '^XScreenSaver: Showsaver Settings$'
    # Escape closes the list's name search, which would take the next click.
    xdotool key Escape
    # The show chooser has the keys first; two tabs on, the delay's slider, three steps to the
    # right; eleven tabs on, Save.
    open_hack_settings
    xdotool key ctrl+a type "$WORK/show.scr"
    xdotool key Tab Tab Right Right Right Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab space
    wait_line "-show $WORK/show.scr "
    for option in "-delay 8" "-mode slideshow" "-size large" "-mute"; do
        case $line in *" $option"*) ;; *) fail "the saved line '$line' lost '$option'" ;; esac
    done
    expect_preview "$WORK/preview.png"
    xs xscreensaver-command -activate >/dev/null || fail "xscreensaver did not activate"
    expect_screen "$WORK/activated.png"
    xs xscreensaver-command -deactivate >/dev/null

    # A folder typed into the chooser instead, saved with the settings as they are.
    mkdir -p "$WORK/album"
    cp "$WORK/files/stripes.png" "$WORK/album/a.png"
    "$showpack" create -o "$WORK/album.scr" --max-size ${width}x$height --set mode=2 \
        --set position=0 --set background=0 --set size=1 --set delay=60 --set mute=1 \
        "$WORK/album" >/dev/null
    open_hack_settings
    xdotool key ctrl+a type "$WORK/album"
    xdotool key Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab space
    wait_line "-show $WORK/album "
    case $line in *" -delay 8"*) ;; *) fail "the saved line '$line' lost '-delay 8'" ;; esac
    show=$WORK/album.scr expect_preview "$WORK/preview-album.png"
    xs xscreensaver-command -activate >/dev/null || fail "xscreensaver did not activate"
    show=$WORK/album.scr expect_screen "$WORK/activated-album.png"
    xs xscreensaver-command -exit >/dev/null 2>&1 || true
    ;;
configure)
    # The dialog's loading makes the show's settings file; Return is the dialog's OK.
    conf="$XDG_CONFIG_HOME/showsaver/e2e linux.conf"
    "$SHOWSAVER" "$WORK/show.scr" --configure >"$WORK/configure.log" 2>&1 &
    dialog=$!
    pids="$pids $dialog"
    tries=100
    until [ -f "$conf" ] || [ "$tries" -eq 0 ]; do
        sleep 0.1
        tries=$((tries - 1))
    done
    [ -f "$conf" ] || fail "no settings file from the dialog: $(cat "$WORK/configure.log")"
    [ -s "$conf" ] && fail "the dialog wrote before OK: $(cat "$conf")"
    # A key pressed before the dialog is on the screen and has the focus is lost: press it
    # again until the dialog ends.
    press_until_gone() {
        tries=10
        while :; do
            "$screencheck" input key "$1"
            status=0
            wait_exit "$dialog" 1 || status=$?
            [ "$status" -eq 124 ] || break
            tries=$((tries - 1))
            [ "$tries" -gt 0 ] || fail "$1 did not end the dialog"
        done
        [ "$status" -eq 0 ] || fail "the dialog ended with $status after $1"
    }
    press_until_gone Escape
    [ -s "$conf" ] && fail "Cancel wrote the settings: $(cat "$conf")"
    "$SHOWSAVER" "$WORK/show.scr" --configure >"$WORK/configure.log" 2>&1 &
    dialog=$!
    pids="$pids $dialog"
    press_until_gone Return
    # Every setting as a number, the show's preset values since nothing was changed.
    [ "$(grep -c ' = dword:' "$conf")" -eq 18 ] || fail "not eighteen settings: $(cat "$conf")"
    grep -qx 'delay = dword:60' "$conf" || fail "no delay of 60: $(cat "$conf")"
    grep -qx 'mode = dword:2' "$conf" || fail "no mode 2: $(cat "$conf")"
    # A settings folder that cannot be written (none can be made in /proc, root or not): OK says
    # so over the dialog, which waits for the message's own OK.
    XDG_CONFIG_HOME=/proc/self/no-config "$SHOWSAVER" "$WORK/show.scr" --configure \
        >"$WORK/configure.log" 2>&1 &
    dialog=$!
    pids="$pids $dialog"
    said="showsaver: The settings could not be saved: /proc/self/no-config/showsaver cannot be written to."
    tries=10
    until grep -qxF "$said" "$WORK/configure.log"; do
        "$screencheck" input key Return
        wait_exit "$dialog" 1 && fail "the dialog ended without a word: $(cat "$WORK/configure.log")"
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "OK did not say that the settings were not saved"
    done
    kill -0 "$dialog" 2>/dev/null || fail "the message did not wait for its OK"
    press_until_gone Return
    # The about box alone, closed by its OK.
    "$SHOWSAVER" "$WORK/show.scr" --about >"$WORK/about.log" 2>&1 &
    dialog=$!
    pids="$pids $dialog"
    sleep 1
    kill -0 "$dialog" 2>/dev/null || fail "the about box did not wait for its OK: $(cat "$WORK/about.log")"
    press_until_gone Return
    ;;
folder)
    # The player takes the show's own settings from its options, so that the first frame
    # involves no random choice, as in the show file above.
    fixed="-mode slideshow -position centered -background black -size large -delay 60 -mute"
    mkdir -p "$WORK/album/sub"
    cp "$WORK/files/landscape.png" "$WORK/album/a.png"
    "$showpack" create -o "$WORK/expected.scr" --max-size ${width}x$height --set mode=2 \
        --set position=0 --set background=0 --set size=1 --set delay=60 --set mute=1 \
        "$WORK/album" >/dev/null
    cache_count() { # the pictures in the folder's cached show
        "$showpack" list "$WORK"/cache/showsaver/album-*.scr | sed -n 's/^pictures: *\([0-9]*\).*/\1/p'
    }
    # shellcheck disable=SC2086 # the settings are words
    start_saver "$SHOWSAVER" "$WORK/album" $fixed
    show=$WORK/expected.scr expect_screen "$WORK/folder.png"
    "$screencheck" input key
    wait_exit "$saver" "$end_wait" || fail "the folder's saver did not end with 0 after a key"
    packed=$(stat -c %i.%Y "$WORK"/cache/showsaver/album-*.scr)
    [ "$(cache_count)" = 1 ] || fail "the folder's show holds $(cache_count) pictures, not 1"

    # Unchanged, the folder plays from the cache: a player without the packing program plays it.
    mkdir -p "$WORK/bare"
    cp "$SHOWSAVER" "$WORK/bare/showsaver"
    # shellcheck disable=SC2086
    start_saver "$WORK/bare/showsaver" "$WORK/album" $fixed
    show=$WORK/expected.scr expect_screen "$WORK/folder-cached.png"
    "$screencheck" input key
    wait_exit "$saver" "$end_wait" || fail "the cached folder's saver did not end with 0 after a key"
    [ "$(stat -c %i.%Y "$WORK"/cache/showsaver/album-*.scr)" = "$packed" ] ||
        fail "the unchanged folder was packed again"

    # A picture added, in a subfolder, is in the next run's show; the first picture is the same.
    cp "$WORK/files/stripes.png" "$WORK/album/sub/b.png"
    # shellcheck disable=SC2086
    start_saver "$SHOWSAVER" "$WORK/album" $fixed
    show=$WORK/expected.scr expect_screen "$WORK/folder-added.png"
    "$screencheck" input key
    wait_exit "$saver" "$end_wait" || fail "the grown folder's saver did not end with 0 after a key"
    [ "$(cache_count)" = 2 ] || fail "after a picture was added the show holds $(cache_count)"

    # Twelve pictures: the first run plays the first ten, and the whole folder is packed while
    # it plays, for the next run.
    for n in 03 04 05 06 07 08 09 10 11 12; do
        cp "$WORK/files/checker.png" "$WORK/album/sub/c$n.png"
    done
    # shellcheck disable=SC2086
    start_saver "$SHOWSAVER" "$WORK/album" $fixed
    show=$WORK/expected.scr expect_screen "$WORK/folder-first.png"
    tries=100
    until grep -q complete "$WORK"/cache/showsaver/album-*.note; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "the rest of the folder was not packed"
        sleep 0.2
    done
    [ "$(cache_count)" = 12 ] || fail "the whole folder's show holds $(cache_count) pictures"
    "$screencheck" input key
    wait_exit "$saver" "$end_wait" || fail "the large folder's saver did not end with 0 after a key"

    # A hack without a show plays the Pictures folder the user's folders name.
    mkdir -p "$XDG_CONFIG_HOME"
    # shellcheck disable=SC2016 # the file names $HOME itself
    echo 'XDG_PICTURES_DIR="$HOME/Photos"' >"$XDG_CONFIG_HOME/user-dirs.dirs"
    mkdir -p "$HOME/Photos"
    cp "$WORK/files/landscape.png" "$HOME/Photos/a.png"
    # shellcheck disable=SC2086
    start_saver "$SHOWSAVER" -root $fixed
    show=$WORK/expected.scr expect_screen "$WORK/folder-pictures.png"
    kill "$saver"
    ;;
sound)
    # An older show keeps a WAV as it was packed: here the tone's format tag, patched in the show,
    # says ADPCM. The player names the sound by its picture in one line, once however often the
    # show comes back to it, and the pictures go on.
    "$showpack" create -o "$WORK/adpcm.scr" --player "$SHOWSAVER" --name "E2E linux adpcm" \
        --set mode=2 --set delay=1 --set mute=0 "$WORK/files/stripes.png" \
        "$WORK/files/landscape.png:$WORK/files/tone.wav" >/dev/null
    offset=$("$showpack" list --json "$WORK/adpcm.scr" | grep -o '"sound":{"offset":[0-9]*' |
        sed 's/.*://')
    [ "$(dd if="$WORK/adpcm.scr" bs=1 skip="$offset" count=4 2>/dev/null)" = RIFF ] ||
        fail "no WAV at the listed offset $offset"
    # The format tag follows "RIFF", the size, "WAVE", "fmt " and the chunk's size.
    printf '\002' | dd of="$WORK/adpcm.scr" bs=1 seek=$((offset + 20)) conv=notrunc 2>/dev/null
    start_saver "$SHOWSAVER" "$WORK/adpcm.scr"
    line="showsaver: $WORK/adpcm.scr: picture 1: sound not played: ADPCM, a compressed format"
    tries=100
    until grep -qxF "$line" "$WORK/saver.log"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "no line for the sound: $(cat "$WORK/saver.log")"
        sleep 0.1
    done
    # The next picture, then the sound's own picture again: its sound has been tried again.
    show=$WORK/adpcm.scr shot_at=500 expect_screen "$WORK/adpcm-0.png"
    show=$WORK/adpcm.scr shot_at=1500 expect_screen "$WORK/adpcm-1.png"
    [ "$(grep -c "sound not played" "$WORK/saver.log")" -eq 1 ] ||
        fail "the sound was not named exactly once: $(cat "$WORK/saver.log")"
    kill -TERM "$saver"
    wait_exit "$saver" "$end_wait" || fail "SIGTERM did not end the player with 0"
    ;;
bad-input)
    # One line naming the file and the problem, and status 2, as the tools answer.
    check_refusal() { # EXPECTED_FIRST_LINE ARG...
        expected=$1
        shift
        status=0
        "$SHOWSAVER" "$@" >"$WORK/refusal.out" 2>"$WORK/refusal.err" || status=$?
        [ "$status" -eq 2 ] || fail "$*: status $status, not 2"
        [ "$(head -n 1 "$WORK/refusal.err")" = "$expected" ] ||
            fail "$*: said '$(head -n 1 "$WORK/refusal.err")'"
        [ -s "$WORK/refusal.out" ] && fail "$*: wrote to stdout"
        echo "refused: $*"
    }
    check_refusal "showsaver: $WORK/missing.scr: cannot read the file" "$WORK/missing.scr"
    # A folder without pictures: the packing program's line, then the player's.
    mkdir -p "$WORK/empty"
    check_refusal "showsaver-pack-folder: $WORK/empty: no picture found" "$WORK/empty"
    check_refusal \
        "showsaver: $WORK/files/landscape.png: holds no show (no pictures behind the program)" \
        "$WORK/files/landscape.png"
    check_refusal "showsaver: no show given, and $SHOWSAVER: holds no show (no pictures behind the program)"
    check_refusal "showsaver: unknown option --fullscreen" "$WORK/show.scr" --fullscreen
    # A window id that names nothing on the display: no Xlib report, no start.
    check_refusal "showsaver: -window-id 0x7654321: no such X window" "$WORK/show.scr" \
        -window-id 0x7654321
    ;;
*)
    fail "unknown case $CASE"
    ;;
esac
echo "ok"
