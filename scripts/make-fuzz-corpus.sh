#!/usr/bin/env bash
# Makes the committed seed corpus of the fuzz targets, fuzz/corpus/TARGET/, from the libraries'
# own test images (libpng's PngSuite and libjpeg-turbo's test images, from their Debian source
# packages), shows packed with showpack from them and from the demo's sounds, and short texts for
# the text parsers. Each file is named after its content, so a rerun gives the same tree.
#
# usage: scripts/make-fuzz-corpus.sh [BUILD_DIR]
#   BUILD_DIR: a Linux build with showpack and make_demo_files (default: build/default, built
#   here when missing). Source packages come from $SHOWSAVER_DEPS_CACHE/sources when they are
#   there, else from apt-get source.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
out=$root/fuzz/corpus
cd "$root"

if [ ! -x "$build/tools/showpack/showpack" ] || [ ! -x "$build/tools/demo/make_demo_files" ]; then
    cmake --preset default >/dev/null
    cmake --build --preset default --target showpack make_demo_files >/dev/null
    build=$root/build/default
fi
showpack=$build/tools/showpack/showpack

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The orig tarball of a Debian source package: from the dependency cache, else downloaded.
orig() {
    local package=$1 found=""
    if [ -n "${SHOWSAVER_DEPS_CACHE:-}" ]; then
        found=$(ls "$SHOWSAVER_DEPS_CACHE"/sources/"${package}"_*.orig.tar.* 2>/dev/null | sort -V | tail -1 || true)
    fi
    if [ -z "$found" ]; then
        mkdir -p "$work/dl"
        (cd "$work/dl" && apt-get source --download-only "$package" >/dev/null)
        found=$(ls "$work/dl/${package}"_*.orig.tar.* | sort -V | tail -1)
    fi
    echo "$found"
}

mkdir -p "$work/png" "$work/jpeg"
tar -xf "$(orig libpng1.6)" -C "$work/png" --wildcards '*/contrib/pngsuite/*.png'
tar -xf "$(orig libjpeg-turbo)" -C "$work/jpeg" --wildcards '*/testimages/*.jpg'
"$build/tools/demo/make_demo_files" "$work/demo" >/dev/null

# Copies FILE into the corpus of TARGET under a name made from its content.
seed() {
    local target=$1 file=$2
    mkdir -p "$out/$target"
    cp "$file" "$out/$target/$(sha1sum "$file" | cut -c1-16)"
}
# Writes the text given (printf format, so \0 and \n work) as a seed of TARGET.
seed_text() {
    local target=$1
    shift
    printf "$@" >"$work/text"
    seed "$target" "$work/text"
}

rm -rf "$out"
mkdir -p "$out"

# Pictures: every PngSuite image and every test JPEG, and a progressive JPEG made from one.
for f in "$work"/png/*/contrib/pngsuite/*.png "$work"/png/*/contrib/pngsuite/*/*.png "$work"/jpeg/*/testimages/*.jpg; do
    seed picture_fuzz "$f"
done
testorig=$(ls "$work"/jpeg/*/testimages/testorig.jpg)
vips copy "$testorig" "$work/progressive.jpg[Q=40,interlace]" >/dev/null 2>&1 &&
    seed picture_fuzz "$work/progressive.jpg"

# Sounds: the demo's tone cut to a second, its tune, and a stereo 16-bit tone.
head -c 8044 "$work/demo/tone.wav" >"$work/tone-short.wav"
# The data size in the header is not changed: a chunk that claims more than the file holds.
seed sound_fuzz "$work/tone-short.wav"
seed sound_fuzz "$work/demo/scale.mid"
python3 - "$work/stereo.wav" <<'EOF'
import struct, sys
rate, frames = 11025, 2000
data = b"".join(struct.pack("<hh", (i * 97) % 4000 - 2000, (i * 31) % 3000 - 1500) for i in range(frames))
fmt = struct.pack("<HHIIHH", 1, 2, rate, rate * 4, 4, 16)
body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
EOF
seed sound_fuzz "$work/stereo.wav"

# Shows: small pictures of each kind with both kinds of sound, and the demo show's layout.
pngs=("$work"/png/*/contrib/pngsuite)
"$showpack" create -o "$work/show1.scr" --name "Seed one" \
    "$pngs/basn2c08.png:$work/tone-short.wav" "$testorig" "$pngs/basn3p02.png:$work/demo/scale.mid" >/dev/null
"$showpack" create -o "$work/show2.scr" --name "Seed two" --preset --single-sound --no-enlarge \
    --set mode=4 "$pngs/ftbrn2c08.png" "$pngs/basn0g16.png:$work/stereo.wav" >/dev/null
"$showpack" create -o "$work/show3.scr" --name "Seed three" --no-sound "$work/demo/checker.png" \
    "$work/demo/stripes.png" >/dev/null
for s in show1 show2 show3; do
    seed show_fuzz "$work/$s.scr"
    # showpack_read_fuzz: the first byte picks the command (0 list, 1 list --json, 2 decode,
    # 3 decode with a fit) and, above that, the entry.
    for choice in 0 1 2 7; do
        { printf "\\$(printf %03o "$choice")"; cat "$work/$s.scr"; } >"$work/read"
        seed showpack_read_fuzz "$work/read"
    done
    # showpack_extract_fuzz: the first byte picks what is in the way (0 nothing, 1 a manifest,
    # 2 a symbolic link, 3 a folder) and, with 4, --force.
    for choice in 0 5 2 7; do
        { printf "\\$(printf %03o "$choice")"; cat "$work/$s.scr"; } >"$work/extract"
        seed showpack_extract_fuzz "$work/extract"
    done
done

# MIDI lengths: the demo's tune and the sound target's MIDI seeds.
seed midi_length_fuzz "$work/demo/scale.mid"

# Settings and runs: the bytes are consumed as the target reads them; a few patterns suffice.
for pattern in '\0' '\1\2\3\4\5\6\7\10' '\377\376\375\374\373\372\371\370\367' ; do
    python3 -c "import sys; sys.stdout.buffer.write((b'$pattern' * 40)[:320])" >"$work/run" 2>/dev/null ||
        printf "$pattern" >"$work/run"
    seed show_run_fuzz "$work/run"
done

# Command lines.
for line in '/s' '/S' '/p 1' '/l 1' '/c' '/c:1' '/C 12' '/a' '/a 1' '' '-s' 'x' '/p' '/p:77' '  /s  '; do
    seed_text command_line_fuzz '%s' "$line"
done

# showpack's arguments, split at NUL bytes, inside a folder that holds a.png, b.jpg, s.wav,
# m.mid, show.scr and a player.
seed_text showpack_args_fuzz 'list\0show.scr'
seed_text showpack_args_fuzz 'list\0show.scr\0--json'
seed_text showpack_args_fuzz 'create\0-o\0new.scr\0--name\0N\0a.png:s.wav\0b.jpg:m.mid'
seed_text showpack_args_fuzz 'create\0-o\0new.scr\0--player\0showsaver\0--preset\0--set\0delay=5\0a.png'
seed_text showpack_args_fuzz 'extract\0show.scr\0out'
seed_text showpack_args_fuzz 'decode\0show.scr\0002\0-o\0p.png\0--fit\00064x48'

# showrender's inputs: the first byte picks the parser (even: registry JSON, odd: input script).
seed_text showrender_inputs_fuzz '\0{"Software\\\\Screen Savers\\\\Demo": {"delay": 3, "mode": "x"}}'
seed_text showrender_inputs_fuzz '\0{}'
seed_text showrender_inputs_fuzz '\1# script\n0 key\n1500 click\n2000 mousemove 5 -3\n\n3000 deactivate\n'

# showpack's manifests: the listing of a seed show, and a small one written by hand.
"$showpack" list "$work/show1.scr" --json >"$work/manifest.json"
seed manifest_fuzz "$work/manifest.json"
seed_text manifest_fuzz '{"name": "M", "pictures": [{"file": "a.png", "sound": "s.wav"}], "settings": {"delay": 4}}'

# The Linux player's settings files: values of each kind, escapes, comments and broken lines.
seed_text settings_file_fuzz '# settings\ndelay = dword:10\nmode = dword:3\ntitle = hex(1):48690000\nw%%3Dx = dword:-5\n'
seed_text settings_file_fuzz 'size = hex(3):01020304\n\n=\nbroken line\n'

find "$out" -type f | wc -l | xargs echo "seed files:"
du -sh "$out" | cut -f1 | xargs echo "corpus size:"
