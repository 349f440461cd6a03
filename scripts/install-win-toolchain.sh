#!/usr/bin/env bash
# Installs the Debian packages needed to cross-build showsaver for 32-bit
# Windows with MinGW-w64 and to run the result under Wine (with Xvfb).
# Idempotent: only packages that are missing are installed.
# Usage: scripts/install-win-toolchain.sh      (as root, or via sudo)
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || { echo "need root or sudo" >&2; exit 1; }
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive

# wine32 is an i386 package: the i386 architecture must be enabled.
added_arch=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
    added_arch=1
fi

# Build tools used by scripts/build-win-deps.sh (cmake builds libjpeg-turbo
# and googletest; nasm assembles libjpeg-turbo's x86 SIMD code; make and
# autotools-free configure scripts build zlib/libpng), the MinGW i686
# cross compiler, Wine (64-bit + 32-bit halves) and a virtual X server; Xlib's headers for the
# host's screencheck, which takes shots of that X server for the end-to-end tests. 32-bit Wine
# learns the monitors of an X display made of several screens only through Xinerama's i386
# library, which wine32 does not pull in.
PKGS=(
    g++-mingw-w64-i686 gcc-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-tools
    cmake make ninja-build pkg-config nasm dpkg-dev xz-utils
    googletest
    wine wine32:i386 wine64 libxinerama1:i386
    xvfb xauth x11-utils
    libx11-dev
)

missing=()
for p in "${PKGS[@]}"; do
    # "install ok installed" is the only state that counts as present
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$p")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    echo "install-win-toolchain: all packages present"
    exit 0
fi

echo "install-win-toolchain: installing ${missing[*]}"
# A fresh i386 architecture needs fresh package lists; otherwise refresh only
# if the lists are absent or older than a day.
lists_age_ok=0
if [ "$added_arch" -eq 0 ] && [ -n "$(find /var/lib/apt/lists -maxdepth 1 -name '*_Packages' -mtime -1 2>/dev/null | head -1)" ]; then
    # the lists must also contain i386 entries
    if ls /var/lib/apt/lists/*binary-i386_Packages* >/dev/null 2>&1; then
        lists_age_ok=1
    fi
fi
if [ "$lists_age_ok" -eq 0 ]; then
    $SUDO apt-get update -qq
fi
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/tmp/showsaver-apt-install.log 2>&1 || {
    tail -n 30 /tmp/showsaver-apt-install.log >&2
    exit 1
}
echo "install-win-toolchain: done"
