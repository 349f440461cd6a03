#!/bin/sh
# Time from starting the Linux player to the first complete picture on the X screen, for a show of
# one 64 x 64 picture, for a player and a baseline player in turn (A B A B ...); prints each run,
# the medians and their ratio. The screen is grabbed over and over until it equals showrender's
# shot of the same show, so a time is exact to within one grab.
#   DISPLAY=:N bench/linux_first_picture.sh HOST_TOOLS PLAYER BASELINE_PLAYER SCREEN WORK [RUNS]
# HOST_TOOLS is the tools/ folder of a Linux build with showpack, showrender and screencheck;
# SCREEN is the X screen's WIDTHxHEIGHT (24 bits a pixel); nothing else may draw on it.
# PLAYER_ARGS, when set, is given to both players after the show (say --window SCREEN: without a
# window manager, as on Xvfb, SDL waits about 100 ms for one to answer a full-screen request).
set -eu
HOST_TOOLS=$1 PLAYER=$2 BASELINE=$3 SCREEN=$4 WORK=$5 RUNS=${6:-9}
rm -rf "$WORK"
mkdir -p "$WORK"
ffmpeg -v error -f lavfi -i testsrc=size=64x64 -frames:v 1 "$WORK/small.png"
: >"$WORK/no-player"
"$HOST_TOOLS/showpack/showpack" create -o "$WORK/small.scr" --player "$WORK/no-player" \
    --name small --preset --set mode=2 --set position=0 --set background=0 --set size=0 \
    --set delay=60 --set mute=1 "$WORK/small.png" >/dev/null
"$HOST_TOOLS/showrender/showrender" "$WORK/small.scr" -o "$WORK/render" --size "$SCREEN" \
    --depth 24 --seconds 3 --shot-at 2000 >/dev/null
now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# run NAME PLAYER: one run, its milliseconds appended to WORK/NAME.times
run() {
    # A black screen first, so that the picture of the run before is not taken for this one's.
    "$HOST_TOOLS/screencheck/screencheck" grab "$WORK/grab.png"
    start=$(now)
    # shellcheck disable=SC2086
    "$2" "$WORK/small.scr" ${PLAYER_ARGS:-} &
    player=$!
    while :; do
        "$HOST_TOOLS/screencheck/screencheck" grab "$WORK/grab.png"
        if "$HOST_TOOLS/screencheck/screencheck" diff "$WORK/grab.png" "$WORK/render/shot-2000.png" \
            --bits 8,8,8 >/dev/null 2>&1; then
            break
        fi
        kill -0 "$player" 2>/dev/null || { echo "$1: the player ended before its picture"; exit 1; }
        [ $(($(now) - start)) -lt 30000000000 ] || { echo "$1: no picture in 30 s"; kill "$player"; exit 1; }
    done
    echo $((($(now) - start) / 1000000)) >>"$WORK/$1.times"
    kill "$player"
    wait "$player" || true
}
: >"$WORK/player.times"
: >"$WORK/baseline.times"
i=0
while [ "$i" -lt "$RUNS" ]; do
    run player "$PLAYER"
    run baseline "$BASELINE"
    i=$((i + 1))
done
for name in player baseline; do echo "$name: $(tr '\n' ' ' <"$WORK/$name.times")ms"; done
a=$(median <"$WORK/player.times") b=$(median <"$WORK/baseline.times")
echo "median start to first picture: player $a ms, baseline $b ms"
echo "ratio player / baseline = $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')"
