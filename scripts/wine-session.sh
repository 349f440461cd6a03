#!/usr/bin/env bash
# Runs a command (typically ctest) in a session where Windows test programs
# can run: a private 32-bit Wine prefix, made once, a persistent wineserver,
# and an X display (Xvfb started on a free display if none is usable).
#
#   scripts/wine-session.sh ctest --test-dir build-win --output-on-failure
#   scripts/wine-session.sh --init-prefix      # only make the prefix
#
# Environment:
#   SHOWSAVER_WINEPREFIX  prefix dir (default ${TMPDIR:-/tmp}/showsaver-wine-$UID)
#   SHOWSAVER_XVFB=1      always start a private Xvfb, even if DISPLAY works
#   SHOWSAVER_XVFB_DEPTH  bits per pixel of the private Xvfb (default 24; 8, 15, 16, 24 or 32);
#                         setting it implies SHOWSAVER_XVFB=1
#   SHOWSAVER_XVFB_SIZE   its size (default 1024x768)
#   SHOWSAVER_XVFB_SCREENS  "WxHxD WxHxD ...": a private Xvfb of these screens joined by
#                         Xinerama (screen 0 first), for tests of several monitors; implies
#                         SHOWSAVER_XVFB=1 and is exported to the command
#   SHOWSAVER_XVFB_MONITORS  "WxH+X+Y WxH+X+Y ...": monitors side by side on one X screen of
#                         SHOWSAVER_XVFB_SIZE (RandR monitors, `xrandr --setmonitor`), the first
#                         the primary; implies SHOWSAVER_XVFB=1 and is exported to the command
# Exports to the command: SHOWSAVER_WINEPREFIX, SHOWSAVER_DISPLAY, DISPLAY, and, when the
# session runs its own Xvfb, SHOWSAVER_XVFB_SCREEN (WIDTHxHEIGHTxDEPTH): tests that compare
# screenshots need a display that nothing else draws on.
set -euo pipefail

export SHOWSAVER_WINEPREFIX=${SHOWSAVER_WINEPREFIX:-${TMPDIR:-/tmp}/showsaver-wine-$(id -u)}
export WINEPREFIX=$SHOWSAVER_WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Windows programs under test get a sound device that plays nothing: ALSA's null device, through
# a configuration of our own that includes the system's and overrides the default device.
SHOWSAVER_ALSA_CONF=${SHOWSAVER_WINEPREFIX}.asound.conf
mkdir -p "$(dirname "$SHOWSAVER_ALSA_CONF")"
if [ -f /usr/share/alsa/alsa.conf ] && [ ! -f "$SHOWSAVER_ALSA_CONF" ]; then
    printf '%s\n' '</usr/share/alsa/alsa.conf>' 'pcm.!default { type null }' \
        'ctl.!default { type hw card 0 }' >"$SHOWSAVER_ALSA_CONF"
fi
[ -f "$SHOWSAVER_ALSA_CONF" ] && export ALSA_CONFIG_PATH=$SHOWSAVER_ALSA_CONF
READY="$WINEPREFIX/.showsaver-ready"

die() { echo "wine-session: $*" >&2; exit 1; }

command -v wine >/dev/null 2>&1 || die "wine missing: run scripts/install-win-toolchain.sh"
# /usr/bin/wine silently falls back to wine64 (and, with WINEDEBUG=-all,
# prints no hint) when the i386 loader is missing.
[ -x /usr/lib/wine/wine ] || [ ! -d /usr/lib/wine ] ||
    die "wine32:i386 missing (32-bit programs cannot run): run scripts/install-win-toolchain.sh"

init_prefix() {
    [ -f "$READY" ] && return 0
    mkdir -p "$(dirname "$WINEPREFIX")"
    # concurrent callers (ctest -j) wait for the first one
    exec 9>"$WINEPREFIX.lock"
    flock 9
    if [ ! -f "$READY" ]; then
        local t0=$SECONDS arch
        rm -rf "$WINEPREFIX"
        # a pure 32-bit prefix where this Wine supports it (wine32 present),
        # else the default (wow64) prefix, which also runs 32-bit programs
        for arch in win32 win64; do
            if WINEARCH=$arch DISPLAY="" wineboot -i >"$WINEPREFIX.log" 2>&1 && wineserver -w; then
                # Sound goes through ALSA (to the null device below), never to a real card.
                wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f >>"$WINEPREFIX.log" 2>&1
                wineserver -w
                echo "$arch" >"$READY"
                echo "wine-session: made $arch prefix $WINEPREFIX in $((SECONDS - t0)) s"
                break
            fi
            wineserver -k 2>/dev/null || true
            rm -rf "$WINEPREFIX"
        done
        [ -f "$READY" ] || { tail -n 20 "$WINEPREFIX.log" >&2; die "could not make a Wine prefix"; }
    fi
    flock -u 9
    exec 9>&-
}

if [ "${1:-}" = "--init-prefix" ]; then
    init_prefix
    exit 0
fi
[ "${1:-}" != "--" ] || shift
[ $# -gt 0 ] || die "usage: $0 COMMAND [ARGS...] | --init-prefix"

init_prefix

XVFB_PID=""
WINESERVER_STARTED=0
# shellcheck disable=SC2317  # called through the trap
cleanup() {
    if [ "$WINESERVER_STARTED" -eq 1 ]; then
        wineserver -k 2>/dev/null || true
    fi
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
    [ -z "${XVFB_FD_FILE:-}" ] || rm -f "$XVFB_FD_FILE"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

display_usable() {
    [ -n "${DISPLAY:-}" ] || return 1
    if command -v xdpyinfo >/dev/null 2>&1; then
        xdpyinfo >/dev/null 2>&1
    else
        # without xdpyinfo: a local socket is good enough a sign
        local n=${DISPLAY#*:}; n=${n%%.*}
        [ -S "/tmp/.X11-unix/X$n" ]
    fi
}

XVFB_SCREEN=${SHOWSAVER_XVFB_SIZE:-1024x768}x${SHOWSAVER_XVFB_DEPTH:-24}
XVFB_SCREEN_ARGS=(-screen 0 "$XVFB_SCREEN")
if [ -n "${SHOWSAVER_XVFB_SCREENS:-}" ]; then
    XVFB_SCREEN_ARGS=(+xinerama)
    n=0
    for s in $SHOWSAVER_XVFB_SCREENS; do
        XVFB_SCREEN_ARGS+=(-screen "$n" "$s")
        n=$((n + 1))
    done
    XVFB_SCREEN=${SHOWSAVER_XVFB_SCREENS%% *}
    export SHOWSAVER_XVFB_SCREENS
fi
# Monitors made by hand last only while the server does not reset, which it does whenever its
# last client leaves (as xrandr does, before Wine comes).
[ -z "${SHOWSAVER_XVFB_MONITORS:-}" ] || XVFB_SCREEN_ARGS+=(-noreset)
unset SHOWSAVER_XVFB_SCREEN
if [ "${SHOWSAVER_XVFB:-0}" = 1 ] || [ -n "${SHOWSAVER_XVFB_DEPTH:-}" ] ||
    [ -n "${SHOWSAVER_XVFB_SCREENS:-}" ] || [ -n "${SHOWSAVER_XVFB_MONITORS:-}" ] ||
    ! display_usable; then
    command -v Xvfb >/dev/null 2>&1 || die "Xvfb missing: run scripts/install-win-toolchain.sh"
    XVFB_FD_FILE=$(mktemp "${TMPDIR:-/tmp}/showsaver-xvfb.XXXXXX")
    # -displayfd: Xvfb picks a free display number itself and writes it
    # once it accepts connections; -nolisten tcp: local clients only
    Xvfb -displayfd 3 "${XVFB_SCREEN_ARGS[@]}" -nolisten tcp 3>"$XVFB_FD_FILE" \
        >/dev/null 2>"$XVFB_FD_FILE.err" &
    XVFB_PID=$!
    for _ in $(seq 100); do
        [ -s "$XVFB_FD_FILE" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$XVFB_FD_FILE" ] || { cat "$XVFB_FD_FILE.err" >&2; rm -f "$XVFB_FD_FILE.err"; die "Xvfb did not start"; }
    rm -f "$XVFB_FD_FILE.err"
    DISPLAY=":$(head -n1 "$XVFB_FD_FILE" | tr -d '[:space:]')"
    export DISPLAY
    export SHOWSAVER_XVFB_SCREEN=$XVFB_SCREEN
    # Monitors are described before any Wine program starts: Wine reads them once, and its
    # desktop process, ending, sets the screen's mode back, which drops monitors made by hand.
    if [ -n "${SHOWSAVER_XVFB_MONITORS:-}" ]; then
        command -v xrandr >/dev/null 2>&1 || die "xrandr missing: run scripts/install-deps.sh"
        # The primary takes the screen's one output, whose own monitor it then replaces.
        n=0 primary='*' output=screen
        for m in $SHOWSAVER_XVFB_MONITORS; do
            [[ $m =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] ||
                die "SHOWSAVER_XVFB_MONITORS: $m is not WxH+X+Y"
            # sizes in millimetres at 96 dots an inch
            xrandr --setmonitor "${primary}m$n" "${BASH_REMATCH[1]}/$((BASH_REMATCH[1] * 254 / 960))x${BASH_REMATCH[2]}/$((BASH_REMATCH[2] * 254 / 960))+${BASH_REMATCH[3]}+${BASH_REMATCH[4]}" "$output" >/dev/null ||
                die "xrandr could not add the monitor $m"
            n=$((n + 1)) primary='' output=none
        done
        export SHOWSAVER_XVFB_MONITORS
    fi
fi
export SHOWSAVER_DISPLAY=$DISPLAY

# One wineserver for the whole session instead of one per test program.
# Wine's helper processes (services.exe, winedevice.exe, explorer.exe...)
# live as long as that server and inherit the stdout/stderr of the program
# that started them: start them here, detached from any pipe, or ctest
# (and gtest_discover_tests) would wait on a pipe that never closes.
# (if a server already runs for this prefix, it is left alone and not killed)
if wineserver -p; then
    WINESERVER_STARTED=1
fi
# On an 8-bit (palette) X screen, Wine 8's X11 driver shows a program's realized palette only
# with a colormap of its own and drawing done by the X server: its default, client-side window
# surfaces keep 8-bit pixels against a fixed colour table of the 20 static colours, so every
# palette program comes out in those 20 alone, however it draws (rows with colours or palette
# indices, a DIB section, palette-index brushes), and server-side drawing into the shared
# colormap gets only Wine's own colour cube. A real 8-bit Windows display needs no such setting.
# Settings are made before the session's first Wine program reads them, and sessions that do not
# need them get Wine's defaults back.
X11_DRIVER_KEY='HKCU\Software\Wine\X11 Driver'
# The driver's settings as the prefix holds them now, "NAME VALUE" a line (read once).
X11_DRIVER_VALUES=$(wine reg query "$X11_DRIVER_KEY" 2>/dev/null | tr -d '\r' |
    awk 'NF == 3 && $2 == "REG_SZ" { print $1, $3 }' || true)
# set_x11_driver_value NAME [VALUE]: the driver's setting NAME is VALUE for this session, or
# Wine's default without one.
set_x11_driver_value() {
    local now
    now=$(echo "$X11_DRIVER_VALUES" | awk -v n="$1" '$1 == n { print $2 }')
    if [ -n "${2:-}" ]; then
        [ "$now" = "$2" ] && return 0
        wine reg add "$X11_DRIVER_KEY" /v "$1" /d "$2" /f >/dev/null 2>&1 ||
            die "could not set Wine's X11 driver setting $1"
    elif [ -n "$now" ]; then
        wine reg delete "$X11_DRIVER_KEY" /v "$1" /f >/dev/null 2>&1 || true
    fi
}
palette=""
[ "${XVFB_SCREEN##*x}" = 8 ] && [ -n "${SHOWSAVER_XVFB_SCREEN:-}" ] && palette=1
set_x11_driver_value PrivateColorMap "${palette:+Y}"
set_x11_driver_value ClientSideGraphics "${palette:+N}"
# Wine's X11 driver takes monitors from RandR's outputs, one for an Xvfb screen, and from
# Xinerama only when told not to use RandR; the X server's Xinerama lists RandR's monitors,
# the primary first.
set_x11_driver_value UseXRandR "$([ -n "${SHOWSAVER_XVFB_MONITORS:-}" ] && echo N)"
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
export SHOWSAVER_WINE_SESSION=1

set +e
"$@"
status=$?
set -e
exit "$status"
