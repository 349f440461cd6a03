#!/usr/bin/env bash
# The main job: builds the tools, packs the built-in demo show, lists what the player sees in it
# and plays it on the headless backend, writing screenshots, a contact sheet and a video of the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default --target showpack showrender make_demo_files >/dev/null
out=build/default/demo
"$root/scripts/pack-demo.sh" build/default/tools "$out"
echo "Packed $out/demo.scr:"
build/default/tools/showpack/showpack list "$out/demo.scr"
echo
# Play it for 45 virtual seconds at 1024 x 768 in true colour, a screenshot every 1.5 s, and film
# the same run with its sound.
build/default/tools/showrender/showrender "$out/demo.scr" -o "$out/render" --size 1024x768 \
    --depth 32 --seconds 45 --shot-every 1500 --time-of-day-ms 123 --video "$out/demo.mp4"
echo "Look at the whole show at once: $out/render/sheet.png (events in $out/render/events.jsonl)"
echo "Watch it with its sound: $out/demo.mp4"
