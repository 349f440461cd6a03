#!/usr/bin/env bash
# Builds and runs every test: the Linux build with AddressSanitizer and UndefinedBehaviorSanitizer,
# then the 32-bit Windows build, whose tests run under Wine with a private prefix made for this
# run and a virtual X display, then the release (scripts/release.sh) and the checks of what it ships.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib.sh"
# The run's builds, Wine prefix and release take about 4 GB under build/ and dist/: on a fuller
# disk it would stop part way with "No space left on device" from whichever step ran out. What an
# earlier run left there is used again.
free_kb=$(df -Pk "$root" | awk 'NR == 2 { print $4 }')
kept_kb=$({ du -sk "$root/build" "$root/dist" 2>/dev/null || true; } | awk '{ s += $1 } END { print s + 0 }')
need_kb=$((5 * 1024 * 1024 - kept_kb))
[ "$need_kb" -gt $((1024 * 1024)) ] || need_kb=$((1024 * 1024))
if [ "${free_kb:-0}" -lt "$need_kb" ]; then
    echo "scripts/test.sh: $((free_kb / 1024)) MB free where $root is; the run needs about $((need_kb / 1024)) MB" >&2
    exit 1
fi
"$root/scripts/install-deps.sh"
"$root/scripts/install-win-toolchain.sh"
"$root/scripts/install-web-deps.sh"
cd "$root"

echo "== Linux (sanitize)"
cmake --preset sanitize -DSHOWSAVER_WERROR=ON >/dev/null
cmake --build --preset sanitize -j "$(jobs)"
ctest --preset sanitize -j "$(jobs)"

echo "== Windows (MinGW i686, under Wine)"
"$root/scripts/build-win-deps.sh" "$root/build/windows-deps"
cmake --preset windows -DSHOWSAVER_WERROR=ON >/dev/null
cmake --build --preset windows -j "$(jobs)"
export SHOWSAVER_WINEPREFIX="$root/build/windows/wineprefix"
rm -rf "$SHOWSAVER_WINEPREFIX" "$SHOWSAVER_WINEPREFIX".*
start=$SECONDS
"$root/scripts/wine-session.sh" ctest --preset windows -j "$(jobs)" -LE e2e
# The end-to-end tests one at a time: they share the session's X screen (each is RUN_SERIAL too).
# Their savers once closed at once on busy machines, which looked like black, undrawn windows:
# input sent through Wine had put the pointer at the test's place for Wine but not always for the
# X server, and the saver's new window reported the difference as a movement. The tests now place
# the pointer through both (place_pointer in tests/e2e/saver_lib.sh).
"$root/scripts/wine-session.sh" ctest --preset windows -L e2e
# The screen comparisons again on 16- and 8-bit displays.
for depth in 16 8; do
    SHOWSAVER_XVFB_DEPTH=$depth "$root/scripts/wine-session.sh" ctest --preset windows -L screen
done
# Every monitor covered, on an X display of two screens: Xvfb puts both at the origin, and the
# second is wider, so the virtual screen is larger than the primary monitor.
SHOWSAVER_XVFB_SCREENS="640x480x24 800x300x24" "$root/scripts/wine-session.sh" \
    ctest --preset windows -L monitors
# And side by side on one wide X screen, the primary at the right and lower than the other, so
# that a show put anywhere but on the primary is seen.
SHOWSAVER_XVFB_SIZE=1280x600 SHOWSAVER_XVFB_MONITORS="640x480+640+120 640x600+0+0" \
    "$root/scripts/wine-session.sh" ctest --preset windows -L monitors
echo "Windows tests under Wine took $((SECONDS - start)) s"

echo "== Release"
"$root/scripts/release.sh"
bash "$root/tests/release/release_check.sh" "$root/dist"
# The release player draws the same screen as the test build's.
mkdir -p "$root/build/windows/e2e_release_screen"
SHOWSAVER_XVFB=1 "$root/scripts/wine-session.sh" sh "$root/tests/e2e/saver_screen.sh" \
    "$root/build/sanitize/tools" "$root/dist/showsaver.scr" "$root/build/windows/tests/saver_driver.exe" \
    "$root/scripts/wine-run" "$root/build/windows/e2e_release_screen"

echo "== Web (the core as WebAssembly: its test programs in node, the show builder in chromium)"
"$root/scripts/web.sh" --build-only
cmake --build --preset wasm -j "$(($(jobs) < 4 ? $(jobs) : 4))"
ctest --preset wasm -j "$(jobs)"
SHOWSAVER_TOOLS="$root/build/sanitize/tools" SHOWSAVER_WEB_SITE="$root/build/wasm/site" \
    SHOWSAVER_WEB_ARTEFACTS="$root/build/wasm/web-test" node --test "$root/web/test/page.test.mjs"
echo "Screenshots of the page at each step: build/wasm/web-test/"
# The show the page saved (wine.scr, whose preview the page's test held equal to showrender's
# shot) plays under Wine as the preview drew it.
SHOWSAVER_XVFB=1 "$root/scripts/wine-session.sh" sh "$root/tests/e2e/saver_screen.sh" \
    "$root/build/sanitize/tools" "$root/dist/showsaver.scr" "$root/build/windows/tests/saver_driver.exe" \
    "$root/scripts/wine-run" "$root/build/wasm/web-wine" "$root/build/wasm/web-test/wine.scr"

# After the Windows build, whose dependency step sets up the source packages the instrumented
# decoders are built from.
echo "== Fuzz targets (a short run each on its seed corpus, with the memory limits)"
"$root/scripts/fuzz.sh" smoke 30
