#!/bin/sh
# The full-screen saver covers every monitor: its window is the virtual screen, the show's first
# frame is on the primary monitor as showrender draws it, and the rest of the screen is black.
# With one monitor the window is the screen, as it always was.
#   saver_monitors.sh HOST_TOOLS SAVER.scr DRIVER.exe WINE_RUN WORKDIR
# The screen is compared on a private Xvfb only. scripts/test.sh runs this test once more on an
# Xvfb of two Xinerama screens (SHOWSAVER_XVFB_SCREENS), which Xvfb stacks at the origin; it is
# skipped (77) when Wine does not report several monitors there. And once on one wide X screen
# holding monitors side by side (SHOWSAVER_XVFB_MONITORS), the primary neither at the left nor at
# the top, where Wine must report every monitor the session made.
HOST_TOOLS=$1 SAVER=$2 DRIVER=$3 WINE_RUN=$4 WORK=$5
. "$(dirname "$0")/saver_lib.sh"

driver monitors >"$WORK/monitors.txt" || fail "the driver cannot list the monitors"
echo "Wine reports:"
sed 's/^/  /' "$WORK/monitors.txt"
count=$(awk '$1 == "count" { print $2 }' "$WORK/monitors.txt")
virtual=$(awk '$1 == "virtual" { print $2, $3 }' "$WORK/monitors.txt")
primary=$(awk '$1 == "primary" { print $2 }' "$WORK/monitors.txt")
if [ -n "${SHOWSAVER_XVFB_SCREENS:-}" ] && [ "$count" -lt 2 ]; then
    echo "skipped: the X display has the Xinerama screens $SHOWSAVER_XVFB_SCREENS, but Wine"
    echo "reports $count monitor (32-bit Wine sees Xinerama screens only through libXinerama's"
    echo "i386 library, which scripts/install-win-toolchain.sh installs)"
    exit 77
fi

if [ -n "${SHOWSAVER_XVFB_MONITORS:-}" ]; then
    # shellcheck disable=SC2086 # one word a monitor
    set -- $SHOWSAVER_XVFB_MONITORS
    [ "$count" -eq $# ] || fail "the session made the monitors $*, but Wine reports $count"
fi

make_screen_show "$WORK/monitors.scr" "E2E monitors"
expect_window() {
    rect=$(driver window-rect ScrClass SaverWindow) || fail "no saver window to measure"
    echo "saver window: $rect"
    [ "$rect" = "$virtual" ] || fail "the saver window is $rect, the virtual screen $virtual"
}
if ! on_private_screen; then
    start_saver_at 0 0 "$WORK/monitors.scr"
    expect_window
    driver key
    wait_exit "$saver" "$end_wait" || fail "the saver did not end after a key"
    echo "the screen is not compared: not on a private Xvfb with screencheck"
    exit 0
fi

bits=$(driver screen)
bits=${bits##*x}
render_first_frame "$WORK/monitors.scr" "$primary" "$bits" "$WORK/render"
# The virtual screen's corner is where the X screen starts; the primary monitor's (0, 0) lies
# that far inside it.
origin=${virtual%% *}
x=$((0 - ${origin%,*})) y=$((0 - ${origin#*,}))
set -- --at "$x,$y"
case $bits in
24 | 32) ;;
*) echo "only the shape is compared at $bits bits"; set -- "$@" --shape ;;
esac
echo "showrender's shot is expected at $x,$y on black"
while_shown=expect_window shoot_saver "$WORK/monitors.scr" "$WORK/saver.png" \
    "$WORK/render/shot-2000.png" "$@"
