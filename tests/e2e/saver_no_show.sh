#!/bin/sh
# Files that hold no show, and settings outside their choices, as a user meets them:
# - the bare player and half a show: /s shows one line saying so, centred on black, and ends on
#   a key; /c opens the setup dialog with an empty caption and the settings of a zero preset,
#   which OK stores;
# - a show whose registry holds a size of 5 or -1: /s shows the picture full screen, as
#   showrender draws size 0.
#   saver_no_show.sh HOST_TOOLS SAVER.scr DRIVER.exe WINE_RUN WORKDIR
# The screen is looked at on a private Xvfb only (SHOWSAVER_XVFB_SCREEN); elsewhere only the
# windows and the exits are checked.
HOST_TOOLS=$1 SAVER=$2 DRIVER=$3 WINE_RUN=$4 WORK=$5
. "$(dirname "$0")/saver_lib.sh"

screen=$(driver screen)
size=${screen%x*} bits=${screen##*x}
width=${size%x*} height=${size#*x}

# The saver on a file without a show: the notice, then a key ends it.
expect_notice() {
    start_saver_at 0 0 "$1"
    if on_private_screen; then
        # Wait for the line: some pixels not black, in one line's height, centred.
        tries=20
        until "$screencheck" grab "$WORK/notice.png" &&
            box=$("$screencheck" bounds "$WORK/notice.png"); do
            tries=$((tries - 1))
            [ "$tries" -gt 0 ] || fail "$1: the screen stays black"
            sleep 0.5
        done
        set -- "$1" $box
        echo "$1: the notice covers $4x$5 at $2,$3"
        [ "$5" -le 30 ] || fail "$1: the notice is $5 pixels high, more than one line"
        centre_x=$(($2 * 2 + $4)) centre_y=$(($3 * 2 + $5))
        [ "$centre_x" -ge $((width - 4)) ] && [ "$centre_x" -le $((width + 4)) ] ||
            fail "$1: the notice is not centred across (left $2, width $4)"
        [ "$centre_y" -ge $((height - 4)) ] && [ "$centre_y" -le $((height + 4)) ] ||
            fail "$1: the notice is not centred down (top $3, height $5)"
    fi
    driver key
    expect_exit "$saver" "$end_wait" "$1 did not end with 0 after a key"
}

cp "$SAVER" "$WORK/bare.scr"
expect_notice "$WORK/bare.scr"
make_screen_show "$WORK/whole.scr" "E2E half"
whole=$(wc -c <"$WORK/whole.scr")
# Cut in the show's last bytes before its tables, as a download that stopped late leaves it.
head -c $((whole - 2000)) "$WORK/whole.scr" >"$WORK/half.scr"
expect_notice "$WORK/half.scr"

# The dialog of the bare player: no caption, and OK stores the zero preset (with mute on, as the
# empty trailer's flags say the show has sound).
key="HKCU\\Software\\Screen Savers\\"
# The values of the key that every show without a name shares; the shows' own keys below it stay.
"$WINE_RUN" reg delete "$key" /va /f >/dev/null 2>&1 || true
"$WINE_RUN" "$WORK/bare.scr" /c &
setup=$!
pids="$pids $setup"
driver wait-window "#32770" "" 20 >/dev/null || fail "no setup dialog without a caption"
driver press "" 1 5 || fail "cannot press OK"
expect_exit "$setup" "$end_wait" "/c on the bare player did not end with 0 after OK"
stored=$("$WINE_RUN" reg query "$key" 2>/dev/null | tr -d '\r' |
    awk 'NF == 3 && $2 == "REG_DWORD" && $3 != "0x0" { print $1, $3 }')
[ -z "$stored" ] || fail "the bare player's dialog stored other values than zeros: $stored"
count=$("$WINE_RUN" reg query "$key" 2>/dev/null | tr -d '\r' | awk '$2 == "REG_DWORD"' | wc -l)
[ "$count" -eq 18 ] || fail "the bare player's dialog stored $count values, not 18"
"$WINE_RUN" reg delete "$key" /va /f >/dev/null 2>&1 || true
echo "the bare player's dialog opened without a caption and stored the zero preset"

# Sizes outside the choices: the picture full screen.
make_show "$WORK/size.scr" "E2E size $$" --set mode=2 --set position=0 --set background=0 \
    --set size=0 --set delay=60 --set mute=1 "$WORK/files/landscape.png"
if on_private_screen; then
    render_first_frame "$WORK/size.scr" "$size" "$bits" "$WORK/render"
    case $bits in
    8) set -- --shape ;;
    15 | 16) set -- --bits 5,5,5 ;;
    *) set -- --bits 8,8,8 ;;
    esac
fi
for bad in 0x5 0xffffffff; do
    "$WINE_RUN" reg add "HKCU\\Software\\Screen Savers\\E2E size $$" /v size /t REG_DWORD \
        /d "$bad" /f >/dev/null || fail "cannot store size $bad"
    if on_private_screen; then
        shoot_saver "$WORK/size.scr" "$WORK/size-$bad.png" "$WORK/render/shot-2000.png" "$@"
    else
        start_saver_at 0 0 "$WORK/size.scr"
        driver key
        wait_exit "$saver" "$end_wait" || fail "the saver with size $bad did not end after a key"
    fi
    echo "size $bad showed the picture as size 0 does"
done
"$WINE_RUN" reg delete "HKCU\\Software\\Screen Savers\\E2E size $$" /f >/dev/null 2>&1 || true
