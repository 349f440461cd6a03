#!/usr/bin/env bash
# Builds the show builder page (the core as WebAssembly, in build/wasm) and serves it on
# localhost with the cross-origin isolation its threads need; prints the address to open.
#
#   scripts/web.sh [--build-only] [PORT]     (default port 8327)
#
# The page packs shows onto the release player from dist/ (scripts/release.sh, run here first
# when there is none), whose checksum it checks against dist/SHA256SUMS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib.sh"
build_only=0
if [ "${1:-}" = --build-only ]; then build_only=1; shift; fi
port=${1:-8327}
"$root/scripts/install-web-deps.sh"
cd "$root"
j=$(($(jobs) < 4 ? $(jobs) : 4))
"$root/scripts/build-wasm-deps.sh" "$root/build/wasm-deps"
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$j" --target showsaver_web
dist=${SHOWSAVER_WEB_RELEASE:-$root/dist}
[ -f "$dist/showsaver.scr" ] && [ -f "$dist/SHA256SUMS" ] || "$root/scripts/release.sh"

site=$root/build/wasm/site
rm -rf "$site" && mkdir -p "$site"
cp web/index.html web/style.css web/app.js web/midi_level.js web/worker.js "$site/"
cp build/wasm/web/showsaver.js build/wasm/web/showsaver.wasm build/wasm/web/showsaver.worker.js "$site/"
cp "$dist/showsaver.scr" "$dist/SHA256SUMS" "$site/"
# MIDI in the preview: FluidSynth as WebAssembly and the General MIDI SoundFont.
cp web/node_modules/js-synthesizer/dist/js-synthesizer.min.js \
    web/node_modules/js-synthesizer/externals/libfluidsynth-2.4.6.js "$site/"
cp -L /usr/share/sounds/sf2/default-GM.sf2 "$site/"
# HEIC/HEIF and TIFF, which Chromium does not read: libheif (with libde265) as WebAssembly, and
# UTIF.js with pako's inflate; the page fetches them when such a file comes.
cp web/node_modules/libheif-js/libheif-wasm/libheif.js web/node_modules/libheif-js/libheif-wasm/libheif.wasm \
    web/node_modules/utif/UTIF.js web/node_modules/pako/dist/pako_inflate.min.js "$site/"
echo "web: the page is in $site"
[ "$build_only" = 1 ] && exit 0
exec node "$root/web/serve.mjs" "$site" "$port"
