# Shared by the end-to-end tests of showsaver.scr under Wine: sourced with
#   HOST_TOOLS (tools/ of a Linux build), SAVER (showsaver.scr), DRIVER (saver_driver.exe),
#   WINE_RUN (scripts/wine-run) and WORK (a scratch folder) set.
set -eu
showpack=$HOST_TOOLS/showpack/showpack
showrender=$HOST_TOOLS/showrender/showrender
screencheck=$HOST_TOOLS/screencheck/screencheck
rm -rf "$WORK"
mkdir -p "$WORK"
"$HOST_TOOLS/demo/make_demo_files" "$WORK/files" >/dev/null

. "$(dirname "$0")/e2e_lib.sh"

driver() { "$WINE_RUN" "$DRIVER" "$@" | tr -d '\r'; }

# make_show OUT NAME [showpack options and pictures...]
make_show() {
    out=$1 name=$2
    shift 2
    "$showpack" create -o "$out" --player "$SAVER" --name "$name" "$@" >/dev/null
}

# The registry values under the show's key, "name type value" a line, or nothing.
registry_values() {
    "$WINE_RUN" reg query "HKCU\\Software\\Screen Savers\\$1" 2>/dev/null | tr -d '\r' |
        awk 'NF == 3 && $2 ~ /^REG_/ { print $1, $2, $3 }' | sort
}

# make_screen_show OUT NAME [more showpack options]: a show whose first frame involves no random
# choice and stays for a minute: Slide show mode, centred, on black, one picture, no sound.
make_screen_show() {
    out=$1 name=$2
    shift 2
    make_show "$out" "$name" --set mode=2 --set position=0 --set background=0 --set size=1 \
        --set delay=60 --set mute=1 "$@" "$WORK/files/landscape.png"
}

# on_private_screen: true when the session runs its own Xvfb, so that a shot of the X screen
# holds nothing but what the saver draws.
on_private_screen() {
    [ -n "${SHOWSAVER_XVFB_SCREEN:-}" ] && [ -x "$screencheck" ]
}

# place_pointer X Y: the pointer at X,Y both as Wine reads it and as the X server holds it. Wine
# takes its own move at once but may hand it to the X server only later, or not at all once the
# moving program has ended; a saver started meanwhile would take its start from one place and
# then see the pointer jump to the other, and close, as it should for a pointer that moved.
place_pointer() {
    driver move-to "$1" "$2"
    on_private_screen || return 0
    "$screencheck" input move "$1" "$2"
    tries=50
    until [ "$("$screencheck" input where)" = "$1 $2" ]; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "the X server's pointer is not at $1,$2: $("$screencheck" input where)"
        sleep 0.1
    done
}

# start_saver_at X Y SHOW: runs SHOW /s with the cursor at X,Y and waits for its window; the
# saver's process is $saver.
start_saver_at() {
    place_pointer "$1" "$2"
    "$WINE_RUN" "$3" /s &
    saver=$!
    pids="$pids $saver"
    driver wait-window ScrClass SaverWindow 20 >/dev/null || fail "no saver window for $3"
}

# wait_for_drawing WHAT: on a private screen, waits until something on it is not black (the
# saver has begun its first frame); elsewhere nothing can be seen, so it gives the saver a moment.
wait_for_drawing() {
    if ! on_private_screen; then
        sleep 0.5
        return 0
    fi
    tries=40
    until "$screencheck" grab "$WORK/drawing.png" && "$screencheck" bounds "$WORK/drawing.png" >/dev/null; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "$1: the screen stays black"
        sleep 0.25
    done
}

# press_ok CAPTION PID WHAT: waits for the dialog captioned CAPTION, the only one open, presses its
# OK and expects PID (the /c run, WHAT) to end with 0.
press_ok() {
    driver wait-window "#32770" "$1" 20 >/dev/null || fail "no dialog captioned \"$1\""
    dialogs=$(driver dialogs)
    [ "$dialogs" = "$1" ] || fail "open dialogs: '$dialogs', expected only '$1'"
    driver press "$1" 1 5 || fail "cannot press OK in \"$1\""
    expect_exit "$2" "$end_wait" "$3 did not end with 0 after OK"
}

# shoot_saver SHOW OUT.png REFERENCE.png [diff options...]: runs SHOW /s with the cursor at 0,0,
# waits for its window and for the whole X screen, shot into OUT.png, to equal REFERENCE.png (the
# first frame; nothing changes for a minute after it), runs $while_shown (if set) while it shows,
# and ends the saver with a key; fails unless it then ends with 0.
shoot_saver() {
    show=$1 shot=$2 reference=$3
    shift 3
    start_saver_at 0 0 "$show"
    grab_until_equal "$shot" "$reference" "$@"
    [ -z "${while_shown:-}" ] || $while_shown
    driver key
    expect_exit "$saver" "$end_wait" "$show did not end with 0 after a key"
}

# expect_first_frame SHOW [PLAYED]: PLAYED (SHOW unless given) /s puts on the screen showrender's
# shot of SHOW's settled first frame at the screen's size and depth; at depths other than 24 and
# 32 bits only its shape is compared.
expect_first_frame() {
    played=${2:-$1}
    screen=$(driver screen)
    size=${screen%x*} bits=${screen##*x}
    render_first_frame "$1" "$size" "$bits" "$WORK/render"
    set --
    case $bits in
    24 | 32) ;;
    *) echo "only the shape is compared at $bits bits"; set -- --shape ;;
    esac
    shoot_saver "$played" "$WORK/saver.png" "$WORK/render/shot-2000.png" "$@"
}

# expect_same_show LISTING PROGRAM: the Windows reader inside PROGRAM (a probe with a show
# appended) finds in its own file the show that LISTING (showpack list --json) describes.
expect_same_show() {
    "$WINE_RUN" "$2" | tr -d '\r' >"$WORK/windows.json" || fail "$2 found no show in its own file"
    cmp -s "$1" "$WORK/windows.json" ||
        fail "the Windows reader in $2 sees another show: $(diff "$1" "$WORK/windows.json")"
}

# render_first_frame SHOW WIDTHxHEIGHT BITS OUT_DIR: showrender's shot of the settled first
# frame, OUT_DIR/shot-2000.png.
render_first_frame() {
    "$showrender" "$1" -o "$4" --size "$2" --depth "$3" --seconds 3 --shot-at 2000 >/dev/null
}
