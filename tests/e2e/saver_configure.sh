#!/bin/sh
# showsaver.scr /c: the setup dialog opens with the show's title as its caption, and OK stores all
# eighteen settings as DWORDs under the show's key; on a preset show only the about box opens and
# nothing is stored.
#   saver_configure.sh HOST_TOOLS SAVER.scr DRIVER.exe WINE_RUN WORKDIR
HOST_TOOLS=$1 SAVER=$2 DRIVER=$3 WINE_RUN=$4 WORK=$5
. "$(dirname "$0")/saver_lib.sh"

name="E2E setup $$"
title="E2E Setup Title"
"$WINE_RUN" reg delete "HKCU\\Software\\Screen Savers\\$name" /f >/dev/null 2>&1 || true
make_show "$WORK/setup.scr" "$name" --title "$title" --set delay=7 --set mode=2 --set size=1 \
    --set order=1 --set background=3 --set position=1 --set mute=1 --set slide=0 --set grid=0 \
    "$WORK/files/landscape.png:$WORK/files/tone.wav" "$WORK/files/stripes.png"

"$WINE_RUN" "$WORK/setup.scr" /c &
setup=$!
pids="$pids $setup"
press_ok "$title" "$setup" "/c"

# What the dialog opened with (the show's own settings, as nothing was stored yet) is stored back.
# Settings in stored form, as REG_DWORD values in hex.
expected="background REG_DWORD 0x3
blocks REG_DWORD 0x1
delay REG_DWORD 0x7
fingers REG_DWORD 0x1
grid REG_DWORD 0x0
mode REG_DWORD 0x2
mute REG_DWORD 0x1
order REG_DWORD 0x1
position REG_DWORD 0x1
randomize REG_DWORD 0x1
shutter REG_DWORD 0x1
size REG_DWORD 0x1
slide REG_DWORD 0x0
speckle REG_DWORD 0x1
tfingers REG_DWORD 0x1
weave REG_DWORD 0x1
wiper REG_DWORD 0x1
zoom REG_DWORD 0x1"
stored=$(registry_values "$name")
if [ "$stored" != "$expected" ]; then
    echo "stored:"
    echo "$stored"
    fail "OK stored other values than the eighteen settings"
fi
echo "OK stored the eighteen settings as REG_DWORD"
"$WINE_RUN" reg delete "HKCU\\Software\\Screen Savers\\$name" /f >/dev/null 2>&1 || true

# A preset show: the about box alone, and nothing stored.
preset="E2E preset $$"
make_show "$WORK/preset.scr" "$preset" --title "Preset Title" --preset --about1 "first line" \
    "$WORK/files/landscape.png"
"$WINE_RUN" "$WORK/preset.scr" /c &
about=$!
pids="$pids $about"
# The about box names the version's major and minor numbers (the host tools share the build's).
version=$("$showpack" --version | cut -d' ' -f2)
about_caption="About showsaver $(echo "$version" | cut -d. -f1-2)"
press_ok "$about_caption" "$about" "/c on a preset show"
# Reading the settings makes the show's key, empty; no value may be in it.
[ -z "$(registry_values "$preset")" ] || fail "/c on a preset show stored settings"
"$WINE_RUN" reg delete "HKCU\\Software\\Screen Savers\\$preset" /f >/dev/null 2>&1 || true
echo "a preset show opened the about box alone and stored nothing"
