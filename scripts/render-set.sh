#!/usr/bin/env bash
# Packs a fixed set of shows with a build's tools and plays each with showrender, so that two
# builds can be compared byte for byte after a change that must not alter what viewers see:
#
#   scripts/render-set.sh build/default /tmp/before     # on the old tree
#   scripts/render-set.sh build/default /tmp/after      # on the new tree
#   diff -r -x files /tmp/before /tmp/after && echo identical
#
# OUT_DIR/files holds the inputs and the packed shows (which carry the build's own player, so
# they differ between builds); everything else is showrender's output.
# The set: the demo show; every effect in sequence at an odd size in each depth class; each
# display mode with scattered placement, every size and background; the preview.
set -euo pipefail
build=${1:?usage: render-set.sh BUILD_DIR OUT_DIR}
out=${2:?usage: render-set.sh BUILD_DIR OUT_DIR}
tools=$build/tools
mkdir -p "$out/files"
"$tools/demo/make_demo_files" "$out/files" >/dev/null
f=$out/files
# Shows go onto an empty player, so that their offsets do not depend on which players are built.
: >"$f/no-player"
pack() { "$tools/showpack/showpack" create --player "$f/no-player" -o "$@" >/dev/null; }
# Runs in the background; the script waits for every run at the end and fails if one failed.
# The shots are written as the first recorded sets were (libpng's defaults), so that sets from
# builds before and after the faster default stay comparable byte for byte.
pids=()
render() { "$tools/showrender/showrender" "$@" --png-effort small >/dev/null & pids+=($!); }
pictures=("$f/landscape.png:$f/tone.wav" "$f/stripes.png" "$f/checker.png:$f/scale.mid" "$f/ramp.png")

pack "$f/demo.scr" --name "render set demo" "${pictures[@]}"
render "$f/demo.scr" -o "$out/demo" --size 1024x768 --depth 32 --seconds 45 --shot-every 1500 \
    --time-of-day-ms 123

all_effects=(--set randomize=0 --set delay=1)
for g in slide fingers tfingers weave zoom wiper speckle blocks grid shutter; do
    all_effects+=(--set "$g=1")
done
pack "$f/effects.scr" --name "render set effects" --preset "${all_effects[@]}" "${pictures[@]}"
for depth in 8 16 32; do
    render "$f/effects.scr" -o "$out/effects-$depth" --size 643x487 --depth "$depth" --seconds 70 \
        --shot-every 250 --time-of-day-ms 7
done

for mode in 1 2 3; do
    for size in 0 1 2 3; do
        bg=$(( (mode + size) % 4 ))
        name="mode$mode-size$size"
        pack "$f/$name.scr" --name "render set $name" --preset --set mode=$mode --set size=$size \
            --set position=1 --set background=$bg --set order=$(( size % 3 )) --set delay=2 \
            "${pictures[@]}"
        depth=$(( size % 2 == 0 ? 16 : 8 ))
        render "$f/$name.scr" -o "$out/$name" --size 801x601 --depth "$depth" --seconds 12 \
            --shot-every 400 --time-of-day-ms $(( 31 * size + mode ))
    done
done
render "$f/demo.scr" -o "$out/preview" --preview --size 152x112 --depth 24 --seconds 20 \
    --shot-every 500 --time-of-day-ms 5
for pid in "${pids[@]}"; do wait "$pid"; done
echo "rendered into $out"
