#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs all tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
. "$root/scripts/lib.sh"
cd "$root"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$(jobs)"
ctest --preset sanitize -j "$(jobs)"
