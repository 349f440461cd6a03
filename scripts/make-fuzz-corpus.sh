#!/usr/bin/env bash
# Makes the committed seed corpus of the fuzz targets, fuzz/corpus/TARGET/, from small files made
# here: make_fuzz_seeds computes pictures of every kind and colour type, sounds of every WAVE format
# and chunk, MIDI tunes of every event kind and timing division, and shows with every trailer flag
# and odd table; libjpeg-turbo's own tools add the JPEG codings it does not write (arithmetic,
# restart markers, other samplings); the text parsers get a line for every switch, field and
# setting they know. Each file is named after its content, so a rerun gives the same tree.
#
# usage: scripts/make-fuzz-corpus.sh [BUILD_DIR]
#   BUILD_DIR: a Linux build with showpack and make_fuzz_seeds (default: build/default, built here
#   when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
out=$root/fuzz/corpus
cd "$root"

if [ ! -x "$build/tools/showpack/showpack" ] || [ ! -x "$build/tools/fuzz_seeds/make_fuzz_seeds" ]; then
    cmake --preset default >/dev/null
    cmake --build --preset default -j 4 --target showpack make_fuzz_seeds >/dev/null
    build=$root/build/default
fi
showpack=$build/tools/showpack/showpack

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/fuzz_seeds/make_fuzz_seeds" "$work/seeds"
pictures=$work/seeds/pictures
sounds=$work/seeds/sounds
shows=$work/seeds/shows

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
    printf -- "$@" >"$work/text"
    seed "$target" "$work/text"
}
# Writes one byte (0-255) and then FILE as a seed of TARGET.
seed_prefixed() {
    local target=$1 byte=$2 file=$3
    { printf "\\$(printf %03o "$byte")"; cat "$file"; } >"$work/prefixed"
    seed "$target" "$work/prefixed"
}

rm -rf "$out"
mkdir -p "$out"

# Pictures: everything made, and the codings only libjpeg-turbo's tools write.
jpegs=$work/jpegs
mkdir -p "$jpegs"
base=$pictures/jpeg-ycbcr.jpg
jpegtran -arithmetic -outfile "$jpegs/arithmetic.jpg" "$base"
jpegtran -arithmetic -progressive -outfile "$jpegs/arithmetic-progressive.jpg" "$base"
jpegtran -restart 1 -outfile "$jpegs/restart.jpg" "$base"
jpegtran -restart 1 -progressive -outfile "$jpegs/restart-progressive.jpg" "$base"
jpegtran -optimize -outfile "$jpegs/optimized.jpg" "$base"
jpegtran -arithmetic -outfile "$jpegs/grey-arithmetic.jpg" "$pictures/jpeg-grey.jpg"
for sampling in 1x1 2x1 1x2 4x1 2x2; do
    cjpeg -quality 40 -sample "$sampling" -outfile "$jpegs/sample-$sampling.jpg" "$work/seeds/source.ppm"
done
cjpeg -quality 40 -smooth 50 -outfile "$jpegs/smoothed.jpg" "$work/seeds/source.ppm"
for f in "$pictures"/* "$jpegs"/*; do
    seed picture_fuzz "$f"
done

# Sounds: every WAV and MIDI file; the MIDI files for the length reader too.
for f in "$sounds"/*; do
    seed sound_fuzz "$f"
done
for f in "$sounds"/*.mid; do
    seed midi_length_fuzz "$f"
done

# Shows: every flag and odd table made, and shows showpack packs itself.
"$showpack" create -o "$work/packed.scr" --max-size 16x12 --name "Packed" --title "Packed show" --about1 "one" \
    --about2 "two" --about3 "three" --set mode=1 --set order=1 --set background=3 \
    "$pictures/png-rgba8.png:$sounds/smpte-25.mid" "$pictures/jpeg-cmyk.jpg:$sounds/format2.mid" >/dev/null
cp "$work/packed.scr" "$shows/packed.scr"
for f in "$shows"/*.scr; do
    seed show_fuzz "$f"
done
# The show builder page reads the tables only: the shows whose tables differ.
for f in "$shows"/{plain,no-pictures,packed,count-over-cap,count-negative,count-more-than-stored,picture-in-the-tables,sound-at-file-end,sound-reaches-file-end,sound-length-0}.scr; do
    seed web_show_fuzz "$f"
done

# showpack_read_fuzz: the first byte picks the command (0 list, 1 list --json, 2 decode, 3 decode
# with a fit) and, from bit 2 on, the entry to decode.
choice=0
for f in "$shows"/*.scr; do
    seed_prefixed showpack_read_fuzz $((choice % 2)) "$f"
    choice=$((choice + 1))
done
for f in "$shows"/plain.scr "$shows"/pictures-of-every-kind.scr; do
    for choice in 2 3 6 7 10 15 30; do
        seed_prefixed showpack_read_fuzz "$choice" "$f"
    done
done

# showpack_extract_fuzz: the first byte picks what is in the way (0 nothing, 1 a manifest, 2 a
# symbolic link, 3 a folder) and, with 4, --force.
for f in "$shows"/{every-flag,name-without-end,no-pictures,packed,picture-in-the-tables,sound-kind-swapped}.scr; do
    seed_prefixed showpack_extract_fuzz 0 "$f"
done
for choice in 1 2 3 4 5 6 7; do
    seed_prefixed showpack_extract_fuzz "$choice" "$shows/plain.scr"
done

# show_run_fuzz reads its input front to back in the order of its code; this writes seeds in
# that order: each setting's values through the preset block and through registry values of every
# type, every trailer flag, display depth, run mode, kind of input and dialog control.
python3 - "$out/show_run_fuzz" <<'EOF'
import hashlib, os, struct, sys

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
names = ["delay", "position", "mode", "size", "order", "background", "mute", "slide", "fingers",
         "tfingers", "weave", "zoom", "wiper", "speckle", "blocks", "grid", "shutter", "randomize"]
types = {"none": 0, "sz": 1, "expand_sz": 2, "binary": 3, "dword": 4, "multi_sz": 5}
depths = [8, 15, 16, 24, 32]
switches = ["/s", "/p HOST", "/c", "", "/a"]
dialog_controls = 35  # the dialog's controls, in the target's order; the last two are OK, Cancel

def in_range(lo, hi, value):
    span = hi - lo
    size = 1 if span <= 0xFF else 2 if span <= 0xFFFF else 4
    return (value - lo).to_bytes(size, "little")

def value(name_or_index, kind, data):
    if isinstance(name_or_index, int):
        head = b"\x01" + bytes([name_or_index])
    else:
        raw = name_or_index.encode()
        head = b"\x00" + bytes([len(raw)]) + raw
    return head + bytes([types[kind]]) + in_range(0, 9, len(data)) + data

def run(settings=None, flags=(0, 0, 0, 0), picture_flags=0, screen=(160, 120), depth=32,
        sequence=1000, values=(), password_delay=None, mouse_threshold=None, inputs=(), clicks=(),
        typed=b"", switch="/s", host=(80, 60), end=3000):
    preset = dict(delay=1, slide=1)
    preset.update(settings or {})
    b = b"".join(struct.pack("<i", preset.get(n, 0)) for n in names)
    b += bytes([picture_flags]) + bytes(flags)
    b += in_range(16, 160, screen[0]) + in_range(16, 120, screen[1]) + bytes([depths.index(depth)])
    b += in_range(0, 5000, sequence)
    b += in_range(0, 20, len(values)) + b"".join(values)
    for option in (password_delay, mouse_threshold):
        if option is None:
            b += b"\x00"
        else:
            kind, data = option
            b += b"\x01" + bytes([types[kind]]) + in_range(0, 9, len(data)) + data
    b += in_range(0, 6, len(inputs))
    for time, kind, dx, dy in inputs:
        b += in_range(0, 4000, time) + in_range(0, 3, kind) + in_range(-40, 40, dx) + in_range(-40, 40, dy)
    b += in_range(0, 12, len(clicks)) + bytes(clicks)
    b += bytes([len(typed)]) + typed
    b += bytes([switches.index(switch)])
    if switch == "/p HOST":
        b += in_range(1, 200, host[0]) + in_range(1, 150, host[1])
    b += in_range(0, 4000, end)
    return b

dword = lambda v: struct.pack("<i", v)
runs = []
# Each setting's values through the preset block, with the preset flag set so that they hold.
preset_on = (1, 0, 0, 0)
for mode in range(4):
    runs.append(run({"mode": mode}, flags=preset_on))
for size in range(4):
    runs.append(run({"size": size, "position": size % 2}, flags=preset_on))
for order in range(3):
    runs.append(run({"order": order}, flags=preset_on))
for background in range(4):
    runs.append(run({"background": background, "delay": 0}, flags=preset_on))
for switch_name in names[7:17]:
    for randomize in (0, 1):
        runs.append(run({switch_name: 1, "slide": 0, "randomize": randomize}, flags=preset_on))
runs.append(run({"mute": 1, "delay": -1}, flags=preset_on))
runs.append(run({"delay": 0x7FFFFFFF, "mode": 99, "size": -1}, flags=preset_on))
# Through the registry: every setting as a DWORD, and values of the other types and lengths.
runs.append(run(values=[value(i, "dword", dword(i % 4)) for i in range(18)][:20]))
runs.append(run(values=[value(i, kind, b"\x01\x00") for i, kind in enumerate(types)]))
runs.append(run(values=[value(2, "dword", b"\x03\x00"), value(0, "dword", b"\x05\x00\x00\x00\x09"),
                        value("Delay", "dword", dword(2)), value("other", "sz", b"x\x00")]))
# Trailer flags and the no-enlarge bit.
for i in range(4):
    flags = [0, 0, 0, 0]
    flags[i] = 1
    runs.append(run(flags=tuple(flags), picture_flags=1, end=4000))
runs.append(run(flags=(0, 1, 1, 1), sequence=5000))
# Displays of every depth and size.
for depth in depths:
    runs.append(run({"mode": 3}, flags=preset_on, depth=depth, screen=(33, 17)))
runs.append(run(screen=(160, 120), depth=8))
runs.append(run(screen=(120, 16), depth=24))
runs.append(run(screen=(16, 16), depth=16))
# System saver options, and input that ends the run: key, click, movement, deactivation.
runs.append(run(password_delay=("dword", dword(0)), mouse_threshold=("dword", dword(3)),
                inputs=[(500, 2, 2, 1), (2500, 2, 30, -30)]))
for kind in range(4):
    runs.append(run(inputs=[(1200, kind, 5, -5)], password_delay=("dword", dword(1000))))
# Run modes: preview in hosts of several sizes, the dialog with every control, the password.
runs.append(run(switch="/p HOST", host=(152, 112)))
runs.append(run(switch="/p HOST", host=(1, 1)))
runs.append(run(switch="/a"))
for first in range(0, dialog_controls - 2, 11):
    runs.append(run(switch="/c", clicks=list(range(first, min(first + 11, dialog_controls - 2))) + [33]))
runs.append(run(switch="", clicks=[0, 30, 34], typed=b"12"))
runs.append(run(switch="/c", clicks=[0, 33], typed=b"-7"))
runs.append(run(switch="/c", clicks=[31, 32, 34], flags=(1, 1, 0, 0)))
runs.append(b"")
for r in runs:
    with open(os.path.join(folder, hashlib.sha1(r).hexdigest()[:16]), "wb") as f:
        f.write(r)
EOF

# Command lines: every switch, prefix, separator and number form, and lines that choose nothing.
for line in '' '/s' '/S' '-s' 's' '/save' '/p 123' '/P:123' '-l 123' 'p123' '/p' '/p:-5' \
    '/p 99999999999' '/c' '/c:567' '/C 12' '/config' '/a' '/a 1' '/A::7' '/x' '/' '-' \
    '  /s  ' '/s /p 1' '/p  : 12'; do
    seed_text command_line_fuzz '%s' "$line"
done

# showpack's arguments, split at NUL bytes, inside a folder that holds a.png, b.jpg, s.wav, m.mid,
# show.scr, a player and a folder of pictures "pics": every command and option.
seed_text showpack_args_fuzz 'list\0show.scr'
seed_text showpack_args_fuzz 'list\0show.scr\0--json'
seed_text showpack_args_fuzz 'create\0-o\0new.scr\0--name\0N\0a.png:s.wav\0b.jpg:m.mid'
seed_text showpack_args_fuzz 'create\0-o\0new.scr\0--player\0showsaver\0--preset\0--set\0delay=5\0a.png'
seed_text showpack_args_fuzz 'create\0-o\0new.scr\0--title\0T\0--about1\0x\0--about2\0y\0--about3\0z\0--no-sound\0--single-sound\0--wait-for-sound\0--no-enlarge\0a.png'
seed_text showpack_args_fuzz 'create\0-o\0new.scr\0--max-size\00032x24\0--quality\00050\0--sound-rate\08000\0--quiet\0b.jpg:s.wav'
seed_text showpack_args_fuzz 'create\0-o\0new.scr\0--verbose\0--set\0mode=3\0--set\0order=2\0a.png\0a.png:m.mid'
seed_text showpack_args_fuzz 'extract\0show.scr\0out'
seed_text showpack_args_fuzz 'extract\0show.scr\0out\0--force'
seed_text showpack_args_fuzz 'decode\0show.scr\0002\0-o\0p.png\0--fit\00064x48'
seed_text showpack_args_fuzz 'decode\0show.scr\0000\0-o\0p.png'
seed_text showpack_args_fuzz '--version'
seed_text showpack_args_fuzz 'create\0-o\0new.scr\0pics'
seed_text showpack_args_fuzz 'create\0-o\0new.scr\0--set\0mode=slideshow\0--set\0size=large\0--set\0position=scattered\0--set\0order=reverse\0--set\0background=match\0--set\0mute=yes\0--set\0randomize=sequence\0--set\0zoom=off\0a.png'
seed_text showpack_args_fuzz 'create\0-o\0new.scr\0--set\0delay=86401\0--set\0mode=4\0a.png'
seed_text showpack_args_fuzz 'create\0-o\0new.scr\0--name\0F\0pics\0a.png:m.mid\0pics'

# showrender's inputs: the first byte picks the parser (even: registry JSON, odd: input script).
seed_text showrender_inputs_fuzz '\0{"Software\\\\Screen Savers\\\\Demo": {"delay": 3, "mode": "x"}}'
seed_text showrender_inputs_fuzz '\0{"Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Screen Savers": {"Password Delay": 0, "Mouse Threshold": 5}, "Software\\\\Screen Savers\\\\": {"size": -1}}'
seed_text showrender_inputs_fuzz '\0{}'
seed_text showrender_inputs_fuzz '\1# script\n0 key\n1500 click\n2000 mousemove 5 -3\n\n3000 deactivate\n'
seed_text showrender_inputs_fuzz '\1 10 mousemove -40 40\n4294967295 key\n'

# showpack's manifests: the listings of a few shows, and one that gives every field.
for f in "$shows"/plain.scr "$shows"/every-flag.scr "$shows"/packed.scr; do
    "$showpack" list "$f" --json >"$work/manifest.json"
    seed manifest_fuzz "$work/manifest.json"
done
seed_text manifest_fuzz '{"name": "M", "title": "T", "about": ["a", "b", "c"], "flags": {"noEnlarge": true, "preset": true, "noSound": false, "singleSound": true, "waitForSound": true}, "settings": {"delay": 4, "position": 1, "mode": 3, "size": 2, "order": 2, "background": 1, "mute": 1, "slide": 0, "fingers": 1, "tfingers": 1, "weave": 1, "zoom": 1, "wiper": 1, "speckle": 1, "blocks": 1, "grid": 1, "shutter": 1, "randomize": 1}, "player": null, "pictures": [{"file": "a.png", "sound": {"file": "s.wav"}}, {"file": "b.jpg", "sound": null}, {"file": "c.png"}]}'
seed_text manifest_fuzz '{"player": "showsaver", "pictures": []}'
seed_text manifest_fuzz '{"settings": {"delay": 10, "position": "centred", "mode": "floating", "size": "fullscreen", "order": "random", "background": "bright", "mute": "off", "slide": "on", "fingers": "true", "tfingers": "false", "weave": "no", "zoom": "yes", "wiper": 1, "speckle": 0, "blocks": "on", "grid": "off", "shutter": "on", "randomize": "random"}}'
seed_text manifest_fuzz '{"settings": {"delay": 4294967296, "mode": "sideways"}}'
seed_text manifest_fuzz '{"name": "a\\u0000b", "title": "t"}'
seed_text manifest_fuzz '{"name": "one", "name": "two"}'
seed_text manifest_fuzz '{"player": "show.json", "pictures": [{"file": "a.png"}]}'

# The Linux player's settings files: every setting, values of each type and length, escapes,
# comments and broken lines.
{
    echo '# every setting'
    i=0
    for name in delay position mode size order background mute slide fingers tfingers weave zoom \
        wiper speckle blocks grid shutter randomize; do
        echo "$name = dword:$((i * 7 - 20))"
        i=$((i + 1))
    done
} >"$work/settings"
seed settings_file_fuzz "$work/settings"
seed_text settings_file_fuzz '# settings\ndelay = dword:10\nmode = dword:3\ntitle = hex(1):48690000\nw%%3Dx = dword:-5\n'
seed_text settings_file_fuzz 'size = hex(3):01020304\nmute = hex(4):0100\norder = hex(0):\nzoom = hex(7):610062000000\n\n=\nbroken line\n'
seed_text settings_file_fuzz 'delay = dword:2147483647\nDELAY = dword:-2147483648\n%%41%%42 = dword:1\n#\n  grid=dword:1  \n'

# Inputs of past findings, reduced, kept in fuzz/findings/TARGET/ by what they found; and inputs
# of long runs that reach lines none of the files made here reach, the smallest of them, kept in
# fuzz/deep/TARGET/.
for f in "$root"/fuzz/findings/*/* "$root"/fuzz/deep/*/*; do
    seed "$(basename "$(dirname "$f")")" "$f"
done

find "$out" -type f | wc -l | xargs echo "seed files:"
du -sb "$out" | cut -f1 | xargs echo "corpus bytes:"
