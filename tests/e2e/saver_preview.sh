#!/bin/sh
# showsaver.scr /p HWND inside a host window that stands in for the system's preview pane: the
# saver's child covers the host's client area and the saver ends when the host closes. /p 0 and
# /a start nothing and return 0.
#   saver_preview.sh HOST_TOOLS SAVER.scr DRIVER.exe WINE_RUN WORKDIR
HOST_TOOLS=$1 SAVER=$2 DRIVER=$3 WINE_RUN=$4 WORK=$5
. "$(dirname "$0")/saver_lib.sh"

make_show "$WORK/preview.scr" "E2E preview" --set mode=2 --set delay=60 --set mute=1 \
    "$WORK/files/landscape.png"
driver preview "Z:$WORK/preview.scr" 10 ||
    fail "the preview did not behave"

for switch in "/p 0" "/a"; do
    # shellcheck disable=SC2086  # the switch's words are the saver's arguments
    "$WINE_RUN" "$WORK/preview.scr" $switch &
    run=$!
    pids="$pids $run"
    expect_exit "$run" "$end_wait" "$switch did not return 0 at once"
    echo "$switch returned 0"
done
