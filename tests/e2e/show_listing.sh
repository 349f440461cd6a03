#!/bin/sh
# Packs a show onto the Windows listing probe with the host's showpack, runs it under Wine, and
# compares what it sees in its own file with what showpack lists on the host.
#   show_listing.sh HOST_SHOWPACK PROBE.exe WINE_RUN WORKDIR
set -eu
showpack=$1 probe=$2 wine_run=$3 work=$4
mkdir -p "$work"
demo=$(dirname "$showpack")/../demo/make_demo_files
"$demo" "$work/files"
"$showpack" create -o "$work/probe-show.exe" --player "$probe" --name "Probe show" \
    --title "What the player sees" --about1 "line one" --set delay=3 --wait-for-sound \
    "$work/files/landscape.png:$work/files/tone.wav" "$work/files/stripes.png" \
    "$work/files/checker.png:$work/files/scale.mid" "$work/files/ramp.png:$work/files/tone.wav"
"$showpack" list --json "$work/probe-show.exe" >"$work/host.json"
"$wine_run" "$work/probe-show.exe" | tr -d '\r' >"$work/windows.json"
if ! cmp -s "$work/host.json" "$work/windows.json"; then
    echo "host and Windows readers differ:"
    diff "$work/host.json" "$work/windows.json" || true
    exit 1
fi
echo "Windows reader sees the same show: $(wc -c <"$work/host.json") bytes of listing"
