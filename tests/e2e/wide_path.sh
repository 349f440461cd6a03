#!/bin/sh
# A saver in a folder whose name has characters outside the system's code page (Chinese, on a
# Western Windows) finds its show: the Windows reader in such a folder sees what showpack lists,
# and the saver puts the show's first frame on the screen (on a private Xvfb only).
#   wide_path.sh HOST_TOOLS SAVER.scr DRIVER.exe WINE_RUN WORKDIR PROBE.exe
HOST_TOOLS=$1 SAVER=$2 DRIVER=$3 WINE_RUN=$4 WORK=$5 PROBE=$6
. "$(dirname "$0")/saver_lib.sh"
# A Western locale for Wine: its ANSI code page is then 1252, which has no Chinese characters.
LC_ALL=C.UTF-8
LANG=C.UTF-8
export LC_ALL LANG
codepage=$(driver codepage)
echo "Wine's ANSI code page: $codepage"
[ "$codepage" = 1252 ] || fail "expected the Western code page 1252 under LC_ALL=$LC_ALL, got $codepage"

folder="$WORK/用户 照片"
mkdir -p "$folder"
"$showpack" create -o "$folder/幻灯片.exe" --player "$PROBE" --name "Wide path" \
    "$WORK/files/landscape.png:$WORK/files/tone.wav" "$WORK/files/stripes.png" >/dev/null
"$showpack" list --json "$folder/幻灯片.exe" >"$WORK/host.json"
expect_same_show "$WORK/host.json" "$folder/幻灯片.exe"
echo "the Windows reader in \"$folder\" sees the show"

if ! on_private_screen; then
    echo "the saver's screen is not compared: not on a private Xvfb with screencheck"
    exit 0
fi
make_screen_show "$folder/屏幕保护.scr" "E2E wide path"
expect_first_frame "$folder/屏幕保护.scr"
