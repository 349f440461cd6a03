#!/bin/sh
# The player's folder packer reads sounds through libsndfile alone, so that the player's package
# needs none of FFmpeg's libraries: it loads none of them, a folder's MP3, Ogg and FLAC sounds are
# packed with their pictures, and a sound only FFmpeg reads (AAC in M4A) leaves its picture
# silent rather than failing the folder.
# usage: pack_folder_sounds.sh SHOWSAVER_PACK_FOLDER SHOWPACK MAKE_DEMO_FILES SCRATCH
set -eu
pack=$1 showpack=$2 make_demo_files=$3 scratch=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v ffmpeg >/dev/null 2>&1 || { echo "skipped: no ffmpeg to make the sounds"; exit 77; }
rm -rf "$scratch" && mkdir -p "$scratch/album"

needed=$(readelf -d "$pack" | grep NEEDED || true)
case $needed in *libav* | *libsw*) fail "showsaver-pack-folder loads $needed" ;; esac

"$make_demo_files" "$scratch/files" >/dev/null
for sound in mp3 ogg flac m4a; do
    cp "$scratch/files/landscape.png" "$scratch/album/$sound.png"
    ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=1" "$scratch/album/$sound.$sound"
done
"$pack" "$scratch/album" 320x240 "$scratch/album.scr" "$scratch/album.note" fingerprint ||
    fail "the folder was not packed"
# The pictures in name order: flac, m4a, mp3, ogg.
"$showpack" list "$scratch/album.scr" >"$scratch/list"
for expected in "0: png .*, wav sound" "1: png .*, no sound" "2: png .*, wav sound" \
    "3: png .*, wav sound"; do
    grep -q "^ *$expected" "$scratch/list" || fail "no '$expected' in: $(cat "$scratch/list")"
done
echo "PASS"
