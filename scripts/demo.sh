#!/usr/bin/env bash
# The main job: builds the tools, packs the built-in demo show and lists what the player sees.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default --target showpack make_demo_files >/dev/null
out=build/default/demo
build/default/tools/demo/make_demo_files "$out"
build/default/tools/showpack/showpack create -o "$out/demo.scr" \
    --name "showsaver demo" --title "showsaver demo show" \
    --about1 "A demo show made by showsaver's own tools." \
    --about2 "Pictures and sounds computed at build time." --about3 "" \
    "$out/landscape.png:$out/tone.wav" "$out/stripes.png" \
    "$out/checker.png:$out/scale.mid" "$out/ramp.png"
echo "Packed $out/demo.scr:"
build/default/tools/showpack/showpack list "$out/demo.scr"
