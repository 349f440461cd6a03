#!/usr/bin/env bash
# A day of virtual time on the headless backend: showrender (sanitize build) plays a 40-picture
# show of PNG and JPEG pictures of many sizes with WAV and MIDI sounds, every display mode in
# turn, each in a process of its own. Each run must end with status 0 (no leak, no sanitizer
# report) and leave its private temporary folder empty; the peak memory of each is printed.
#
# usage: scripts/soak-run.sh OUT_DIR [SCALE]
#   SCALE divides every run's length (default 1: 24 hours in all), for a quick look.
# The floating mode moves its picture once per idle turn, a thousand times a virtual second, so it
# runs on a small screen for a shorter part of the day.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m -- "${1:?usage: $0 OUT_DIR [SCALE]}")
scale=${2:-1}
cd "$root"
# SHOWSAVER_SOAK_TOOLS: the tools/ folder of another sanitizer build to run instead.
tools=${SHOWSAVER_SOAK_TOOLS:-}
if [ -z "$tools" ]; then
    tools=$root/build/sanitize/tools
    cmake --preset sanitize >/dev/null
    cmake --build --preset sanitize --target showpack showrender make_demo_files >/dev/null
fi
rm -rf "$out"
mkdir -p "$out/files"

"$tools/demo/make_demo_files" "$out/files" >/dev/null
python3 - "$out/files" <<'EOF'
import struct, sys, zlib
folder = sys.argv[1]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
for i in range(40):
    w, h = 80 + (i * 37) % 900, 60 + (i * 53) % 700
    rows = b"".join(b"\0" + bytes(((x * (i + 1) + y * 3) % 256, (y * (i + 2)) % 256, (x + y + i * 7) % 256)
                                 [c] for x in range(w) for c in range(3)) for y in range(h))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b"")
    open(f"{folder}/p{i:02d}.png", "wb").write(png)
EOF
pictures=()
for i in $(seq 0 39); do
    f=$(printf '%s/files/p%02d' "$out" "$i")
    # Every third picture a JPEG, every fourth with a WAV, every fourth but one with a MIDI tune.
    if [ $((i % 3)) = 0 ]; then vips copy "$f.png" "$f.jpg[Q=85]" && rm "$f.png" && f=$f.jpg; else f=$f.png; fi
    case $((i % 4)) in
    0) pictures+=("$f:$out/files/tone.wav") ;;
    1) pictures+=("$f:$out/files/scale.mid") ;;
    *) pictures+=("$f") ;;
    esac
done
"$tools/showpack/showpack" create -o "$out/show.scr" --name "Soak" "${pictures[@]}" >/dev/null

# mode seconds size
runs=("0 39600 640x480" "1 21600 640x480" "2 21600 640x480" "3 3600 160x120")
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
total=0
for run in "${runs[@]}"; do
    read -r mode seconds size <<<"$run"
    seconds=$((seconds / scale))
    total=$((total + seconds))
    dir=$out/mode-$mode
    mkdir -p "$dir/tmp"
    printf '{"Software\\\\Screen Savers\\\\Soak": {"mode": %d, "delay": 3}}\n' "$mode" >"$dir/registry.json"
    set +e
    TMPDIR=$dir/tmp /usr/bin/time -f '%e %M' -o "$dir/time" "$tools/showrender/showrender" \
        "$out/show.scr" -o "$dir/render" --size "$size" --seconds "$seconds" \
        --registry "$dir/registry.json" >"$dir/log" 2>&1
    code=$?
    set -e
    read -r wall peak <"$dir/time"
    left=$(find "$dir/tmp" -mindepth 1 | wc -l)
    frames=$(grep -c '"event":"frame"' "$dir/render/events.jsonl" || true)
    failed=$(grep -c '"failed":true' "$dir/render/events.jsonl" || true)
    printf 'mode %d: %6d virtual s at %-7s status %d, wall %6.1f s, peak %5d MB, %d pictures shown (%d failed), %d files left in its temporary folder\n' \
        "$mode" "$seconds" "$size" "$code" "$wall" "$((peak / 1024))" "$frames" "$failed" "$left"
    if [ "$code" != 0 ] || [ "$left" != 0 ]; then
        status=1
        tail -20 "$dir/log"
    fi
done
echo "virtual time in all: $((total / 3600)) h $((total % 3600 / 60)) min"
exit "$status"
