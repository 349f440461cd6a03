#!/usr/bin/env bash
# Installs what the Linux build and its tests need, from Debian's packages.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
ensure_packages cmake ninja-build g++ pkg-config libpng-dev zlib1g-dev libjpeg62-turbo-dev \
    libgtest-dev googletest libbenchmark-dev
