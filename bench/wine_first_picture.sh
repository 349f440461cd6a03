#!/bin/sh
# Time from starting showsaver.scr /s under Wine to the first complete picture on the X screen, for
# a show of one large JPEG and for the same show with a 64 x 64 JPEG; prints each run, the medians
# and their ratio. The screen is grabbed over and over until it equals showrender's shot of the
# same show, so a time is exact to within one grab.
#   SHOWSAVER_XVFB=1 SHOWSAVER_XVFB_SIZE=1920x1080 scripts/wine-session.sh \
#       bench/wine_first_picture.sh HOST_TOOLS SAVER.scr DRIVER.exe WINE_RUN WORK PHOTO.jpg [RUNS]
# HOST_TOOLS is the tools/ folder of a Linux build with screencheck, an optimized one (build/default):
# a time is exact to within one grab and comparison, which at 1920 x 1080 take about 110 ms with
# it and about 500 ms with the sanitizer build's, enough to turn the large picture's real extra
# (~80 ms under Wine: reading and decoding the file) into several hundred.
set -eu
HOST_TOOLS=$1 SAVER=$2 DRIVER=$3 WINE_RUN=$4 WORK=$5 PHOTO=$6 RUNS=${7:-5}
[ -n "${SHOWSAVER_XVFB_SCREEN:-}" ] || { echo "needs a private Xvfb (scripts/wine-session.sh)"; exit 2; }
size=${SHOWSAVER_XVFB_SCREEN%x*} bits=${SHOWSAVER_XVFB_SCREEN##*x}
rm -rf "$WORK"
mkdir -p "$WORK"
ffmpeg -v error -f lavfi -i testsrc=size=64x64 -frames:v 1 "$WORK/small.jpg"
driver() { "$WINE_RUN" "$DRIVER" "$@" | tr -d '\r'; }
now() { date +%s%N; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# measure NAME PICTURE: one line per run, milliseconds, into WORK/NAME.times
measure() {
    name=$1
    "$HOST_TOOLS/showpack/showpack" create -o "$WORK/$name.scr" --player "$SAVER" --name "$name" \
        --preset --set mode=2 --set position=0 --set background=0 --set size=0 --set delay=60 \
        --set mute=1 "$2" >/dev/null
    "$HOST_TOOLS/showrender/showrender" "$WORK/$name.scr" -o "$WORK/$name-render" --size "$size" \
        --depth "$bits" --seconds 3 --shot-at 2000 >/dev/null
    : >"$WORK/$name.times"
    i=0
    while [ "$i" -lt "$RUNS" ]; do
        # The pointer at 0,0 for the X server as well as for Wine: where they differ, the saver's
        # window reports a movement and the saver closes at once.
        "$HOST_TOOLS/screencheck/screencheck" input move 0 0
        driver move-to 0 0 >/dev/null
        until [ "$(driver cursor)" = "0,0" ]; do sleep 0.1; done
        start=$(now)
        "$WINE_RUN" "$WORK/$name.scr" /s &
        saver=$!
        while :; do
            "$HOST_TOOLS/screencheck/screencheck" grab "$WORK/grab.png"
            if "$HOST_TOOLS/screencheck/screencheck" diff "$WORK/grab.png" \
                "$WORK/$name-render/shot-2000.png" --bits 8,8,8 >/dev/null 2>&1; then
                break
            fi
            [ $(($(now) - start)) -lt 60000000000 ] || { echo "$name: no picture in 60 s"; exit 1; }
        done
        echo $((($(now) - start) / 1000000)) >>"$WORK/$name.times"
        driver key >/dev/null
        wait "$saver" || true
        i=$((i + 1))
    done
    echo "$name: $(tr '\n' ' ' <"$WORK/$name.times")ms"
}

measure large "$PHOTO"
measure small "$WORK/small.jpg"
large=$(median <"$WORK/large.times") small=$(median <"$WORK/small.times")
echo "median start to first picture: large $large ms, 64 x 64 $small ms"
echo "ratio large / 64 x 64 = $(awk -v a="$large" -v b="$small" 'BEGIN { printf "%.3f", a / b }')"
