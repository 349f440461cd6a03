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

# place_pointer X Y: the pointer at X, Y for the X server and for Wine alike, before a saver
# starts: the saver measures movements from where the pointer is at its start, and input sent
# through Wine alone may leave the X server's pointer where it was (on a busy machine, often),
# which the saver's new window then reports as a movement far beyond the threshold: the saver
# closed at once.
place_pointer() {
    [ ! -x "$screencheck" ] || "$screencheck" input move "$1" "$2"
    driver move-to "$1" "$2"
    tries=50
    until [ "$(driver cursor)" = "$1,$2" ]; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "the pointer does not stay at $1,$2: Wine has it at $(driver cursor)"
        sleep 0.1
    done
}

# on_private_screen: true when the session runs its own Xvfb, so that a shot of the X screen
# holds nothing but what the saver draws.
on_private_screen() {
    [ -n "${SHOWSAVER_XVFB_SCREEN:-}" ] && [ -x "$screencheck" ]
}

# shoot_saver SHOW OUT.png REFERENCE.png [diff options...]: runs SHOW /s with the cursor at 0,0,
# waits for its window and for the whole X screen, shot into OUT.png, to equal REFERENCE.png (the
# first frame; nothing changes for a minute after it), runs $while_shown (if set) while it shows,
# and ends the saver with a key; fails unless it then ends with 0.
shoot_saver() {
    show=$1 shot=$2 reference=$3
    shift 3
    place_pointer 0 0
    "$WINE_RUN" "$show" /s &
    saver=$!
    pids="$pids $saver"
    driver wait-window ScrClass SaverWindow 20 >/dev/null || fail "no saver window for $show"
    grab_until_equal "$shot" "$reference" "$@"
    [ -z "${while_shown:-}" ] || $while_shown
    driver key
    status=0
    wait_exit "$saver" 8 || status=$?
    [ "$status" -eq 0 ] || fail "$show did not end with 0 after a key (status $status)"
}

# render_first_frame SHOW WIDTHxHEIGHT BITS OUT_DIR: showrender's shot of the settled first
# frame, OUT_DIR/shot-2000.png.
render_first_frame() {
    "$showrender" "$1" -o "$4" --size "$2" --depth "$3" --seconds 3 --shot-at 2000 >/dev/null
}
