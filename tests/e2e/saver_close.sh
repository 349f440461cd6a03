#!/bin/sh
# The full-screen saver's closing rules from outside: a key, a click and a mouse movement beyond
# the threshold each end the program with 0 within a few seconds; a movement within the threshold
# does not.
#   saver_close.sh HOST_TOOLS SAVER.scr DRIVER.exe WINE_RUN WORKDIR
HOST_TOOLS=$1 SAVER=$2 DRIVER=$3 WINE_RUN=$4 WORK=$5
. "$(dirname "$0")/saver_lib.sh"

make_show "$WORK/close.scr" "E2E close" --set mode=2 --set delay=60 "$WORK/files/landscape.png"
# Without the system's option the threshold is 50 pixels.

# start_saver: runs the saver with the cursor in the middle of the screen and waits for its window
# and its first drawing.
start_saver() {
    start_saver_at 512 384 "$WORK/close.scr"
    wait_for_drawing "the close show"
}

for input in "key" "click" "move-to 600 384" "move-to 512 300"; do
    start_saver
    # shellcheck disable=SC2086  # the input's words are the driver's arguments
    driver $input
    expect_exit "$saver" "$end_wait" "'$input' did not end the saver with 0"
    echo "'$input' ended the saver"
done

# 40 pixels in x and in y: within the threshold on both axes.
start_saver
driver move-to 552 424
status=0
wait_exit "$saver" 3 || status=$?
[ "$status" -eq 124 ] || fail "a movement within the threshold ended the saver (status $status)"
echo "'move-to 552 424' left the saver running"
driver key
expect_exit "$saver" "$end_wait" "a key after the small movement did not end the saver"
