#!/usr/bin/env bash
# Installs what the WebAssembly build and the web page's tests need: Debian's emscripten (with
# node-acorn for its JavaScript optimiser) and chromium; playwright-core from npm into web/test/,
# which drives that chromium (never a browser of its own).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
ensure_packages emscripten node-acorn chromium
# A machine with its own Node.js (and npm with it) keeps it; others take Debian's.
command -v npm >/dev/null 2>&1 || ensure_packages nodejs npm
if [ ! -d "$here/../web/test/node_modules/playwright-core" ]; then
    (cd "$here/../web/test" && npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
fi
