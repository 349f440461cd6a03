#!/bin/sh
# Every step of a transition reaches the X screen. The show's first picture comes in by a wipe
# from left to right and its second, a second later, by one from top to bottom: 51 paced steps
# each, each step uncovering one strip of the screen's full height or width. The X server must
# see nearly every strip drawn on its own (the X DAMAGE extension reports each drawing request's
# rectangle), not several at once as when drawing is held back and sent in batches. The first
# transition of a show looks for no mouse movement between its steps, the second does.
HOST_TOOLS=$1 SAVER=$2 DRIVER=$3 WINE_RUN=$4 WORK=$5
. "$(dirname "$0")/need_private_screen.sh"
. "$(dirname "$0")/saver_lib.sh"

# Transition mode, the wipes alone, in sequence: WipeLeftToRight, then WipeTopToBottom.
make_show "$WORK/steps.scr" "E2E steps" --set mode=0 --set position=0 --set background=0 \
    --set size=0 --set delay=1 --set mute=1 --set randomize=0 --set slide=0 --set fingers=0 \
    --set tfingers=0 --set weave=0 --set zoom=0 --set wiper=1 --set speckle=0 --set blocks=0 \
    --set grid=0 --set shutter=0 "$WORK/files/landscape.png" "$WORK/files/checker.png"
screen=$(driver screen)
size=${screen%x*}
width=${size%x*} height=${size#*x}
# The strips of a wipe are ceil(W / 50) wide or ceil(H / 50) high; step 50's lies before the
# screen and step 0's beyond it, and for a side that 50 divides, step 49's too.
columns=$(((width + 49) / 50)) rows=$(((height + 49) / 50))
across=$(((width + columns - 1) / columns)) down=$(((height + rows - 1) / rows))
echo "screen $screen: $across strips of $columns columns, then $down of $rows rows"

"$screencheck" updates >"$WORK/updates.txt" &
pids="$pids $!"
tries=50
until grep -q '^ready$' "$WORK/updates.txt" 2>/dev/null; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "screencheck updates did not start"
    sleep 0.1
done

start_saver_at 0 0 "$WORK/steps.scr"

# The strip rectangles of one wipe: the screen's full height (full width), less than half its
# width (height), so that a paint of the whole window is none.
columns_drawn() {
    awk -v w="$width" -v h="$height" '$1 != "ready" && $4 == h && $3 < w / 2' "$WORK/updates.txt"
}
rows_drawn() {
    awk -v w="$width" -v h="$height" '$1 != "ready" && $3 == w && $4 < h / 2' "$WORK/updates.txt"
}
# A wipe has ended once its last strip, which ends at the far edge, has been drawn.
wait_for_edge() {
    tries=150
    until $1 | awk -v edge="$2" -v at="$3" '$at + $(at + 2) == edge { found = 1 } END { exit !found }'
    do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "the wipe never reached the far edge: $($1 | wc -l) strips seen"
        sleep 0.2
    done
}
wait_for_edge columns_drawn "$width" 1
wait_for_edge rows_drawn "$height" 2
driver key
wait_exit "$saver" "$end_wait" || fail "the saver did not end after a key"
first=$(columns_drawn | wc -l) second=$(rows_drawn | wc -l)
echo "the first wipe reached the X server in $first updates of its $across strips, the second in"
echo "$second of $down"
# Nearly every strip on its own: a busy machine may hold a step back now and then.
[ "$first" -ge $((across - 4)) ] || fail "only $first of $across steps of the first wipe were seen"
[ "$second" -ge $((down - 4)) ] || fail "only $second of $down steps of the second wipe were seen"
