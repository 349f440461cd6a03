#!/bin/sh
# What showsaver.scr /s puts on the X screen equals what showrender draws for the same show at the
# same size and depth, once the first frame has settled. The show's first frame involves no random
# choice: Slide show mode, centred, on black, one picture.
#   saver_screen.sh HOST_TOOLS SAVER.scr DRIVER.exe WINE_RUN WORKDIR [SHOW.scr]
# With SHOW.scr, that show (made with such settings elsewhere, as by the web page) is played
# instead of one made here.
# Needs the session's own Xvfb (SHOWSAVER_XVFB_SCREEN, from scripts/wine-session.sh): on a shared
# display other windows would be in the shot. Skipped (77) otherwise.
HOST_TOOLS=$1 SAVER=$2 DRIVER=$3 WINE_RUN=$4 WORK=$5
. "$(dirname "$0")/need_private_screen.sh"
. "$(dirname "$0")/saver_lib.sh"

if [ -n "${6:-}" ]; then
    cp "$6" "$WORK/screen.scr"
else
    make_show "$WORK/screen.scr" "E2E screen" --set mode=2 --set position=0 --set background=0 \
        --set size=1 --set delay=60 --set mute=1 "$WORK/files/landscape.png"
fi
screen=$(driver screen)                  # WIDTHxHEIGHTxBITS as the saver sees the screen
size=${screen%x*} bits=${screen##*x}
echo "screen $size, $bits bits per pixel (X: $SHOWSAVER_XVFB_SCREEN)"

render_first_frame "$WORK/screen.scr" "$size" "$bits" "$WORK/render"
case $bits in
8)
    # An 8-bit X screen shows 256 colours at a time, each with 8 significant bits a channel: the
    # show's 236 palette colours and the 20 static ones all fit, so every pixel must be exact.
    # (scripts/wine-session.sh gives Wine's X11 driver the settings it needs to show a palette.)
    set -- --bits 8,8,8 ;;
15 | 16)
    # Wine keeps a 16-bit screen's bitmaps as 5-5-5 and widens green to 6 bits for a 5-6-5 X
    # screen by repeating its top bit: green's lowest bit is Wine's, the other 15 bits are ours.
    set -- --bits 5,5,5 ;;
*)
    set -- --bits 8,8,8 ;;
esac
shoot_saver "$WORK/screen.scr" "$WORK/saver.png" "$WORK/render/shot-2000.png" "$@"
