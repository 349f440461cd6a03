#!/bin/sh
# showrender leaves FFmpeg's libraries out and hands a run with --video to showrender-video:
# the plain program needs none of them, a video made through it is the helper's, and without the
# helper the run ends with one line that says what is missing.
# usage: showrender_video_handoff.sh SHOWRENDER MAKE_DEMO_FILES SHOWPACK SCRATCH
set -eu
showrender=$1 make_files=$2 showpack=$3 scratch=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$scratch" && mkdir -p "$scratch"

needed=$(readelf -d "$showrender" | grep NEEDED || true)
case $needed in *libav* | *libsw* | *fluidsynth*) fail "showrender loads $needed" ;; esac

"$make_files" "$scratch" >/dev/null
: >"$scratch/no-player"
"$showpack" create --player "$scratch/no-player" -o "$scratch/show.scr" "$scratch/ramp.png" \
    >/dev/null
"$showrender" "$scratch/show.scr" --video "$scratch/run.mkv" --size 64x48 --seconds 1 \
    >"$scratch/out" 2>&1 || fail "the video run failed: $(cat "$scratch/out")"
[ -s "$scratch/run.mkv" ] || fail "no video was made"

cp "$showrender" "$scratch/alone"
if "$scratch/alone" "$scratch/show.scr" --video "$scratch/alone.mkv" >"$scratch/out" 2>&1; then
    fail "a video run without the helper succeeded"
fi
grep -q "needs showrender-video" "$scratch/out" || fail "unclear failure: $(cat "$scratch/out")"
[ ! -e "$scratch/alone.mkv" ] || fail "a video was left without the helper"
# Everything else runs without it.
"$scratch/alone" "$scratch/show.scr" -o "$scratch/render" --size 64x48 --seconds 1 --shot-at 0 \
    >/dev/null || fail "a run without --video needed the helper"
[ -s "$scratch/render/shot-0.png" ] || fail "no shot without the helper"
echo "PASS"
