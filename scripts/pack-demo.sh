#!/usr/bin/env bash
# Makes the demo show's pictures and sounds and packs them as OUT_DIR/demo.scr:
#   scripts/pack-demo.sh TOOLS_DIR OUT_DIR [showpack create options, e.g. --player FILE]
# TOOLS_DIR is a build's tools/ folder (with showpack/ and demo/). The main job, the release and
# the Debian package all pack the demo show here, so it is the same show everywhere.
set -euo pipefail
tools=${1:?usage: pack-demo.sh TOOLS_DIR OUT_DIR [OPTION...]}
out=${2:?usage: pack-demo.sh TOOLS_DIR OUT_DIR [OPTION...]}
shift 2
mkdir -p "$out"
"$tools/demo/make_demo_files" "$out" >/dev/null
"$tools/showpack/showpack" create -o "$out/demo.scr" "$@" \
    --name "showsaver demo" --title "showsaver demo show" \
    --about1 "A demo show made by showsaver's own tools." \
    --about2 "Pictures and sounds computed at build time." --about3 "" \
    "$out/landscape.png:$out/tone.wav" "$out/stripes.png" \
    "$out/checker.png:$out/scale.mid" "$out/ramp.png"
