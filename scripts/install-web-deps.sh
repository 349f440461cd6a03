#!/usr/bin/env bash
# Installs what the WebAssembly build and the web page need: Debian's emscripten (with node-acorn
# for its JavaScript optimiser), chromium, the General MIDI SoundFont (timgm6mb-soundfont) and
# libtiff-tools (tiffset, for the page test's TIFFs);
# js-synthesizer (FluidSynth compiled to WebAssembly), libheif-js (libheif and libde265 compiled to
# WebAssembly) and utif (UTIF.js, with pako) from npm into web/, which the page serves beside
# itself for MIDI in the preview and for HEIC/HEIF and TIFF pictures; playwright-core from npm
# into web/test/, which drives that chromium (never a browser of its own).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
ensure_packages emscripten node-acorn chromium timgm6mb-soundfont libtiff-tools
# A machine with its own Node.js (and npm with it) keeps it; others take Debian's.
command -v npm >/dev/null 2>&1 || ensure_packages nodejs npm
if [ ! -d "$here/../web/test/node_modules/playwright-core" ]; then
    (cd "$here/../web/test" && npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
fi
if [ ! -d "$here/../web/node_modules/js-synthesizer" ] || [ ! -d "$here/../web/node_modules/libheif-js" ] ||
    [ ! -d "$here/../web/node_modules/utif" ]; then
    (cd "$here/../web" && npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
fi
