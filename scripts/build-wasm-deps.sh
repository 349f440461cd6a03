#!/usr/bin/env bash
# Builds the WebAssembly (emscripten, with threads) static dependencies of showsaver into PREFIX:
# zlib, libpng and libjpeg-turbo (with its TurboJPEG library) from Debian's source packages
# (Debian's patches applied; libjpeg-turbo without its SIMD code, which has no WebAssembly
# version), Google Benchmark from its source package, and GoogleTest from /usr/src/googletest. No
# emscripten ports: nothing is fetched but Debian's sources.
#
# Usage: scripts/build-wasm-deps.sh PREFIX
#   Consume with the wasm preset (cmake/wasm.cmake reads SHOWSAVER_WASM_DEPS).
# Environment: SHOWSAVER_JOBS parallel jobs (default: nproc, at most 4).
#
# Builds once: when PREFIX holds the stamp file, nothing is done.
set -euo pipefail
shopt -s inherit_errexit

[ $# -eq 1 ] || { echo "usage: $0 PREFIX" >&2; exit 2; }
PREFIX=$(realpath -m -- "$1")
STAMP="$PREFIX/.showsaver-deps-stamp"
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
JOBS=${SHOWSAVER_JOBS:-$(($(nproc) < 4 ? $(nproc) : 4))}
# Objects linked into a threaded module must all be built for shared memory.
FLAGS="-O2 -pthread -fexceptions"
# emscripten's JavaScript optimiser needs Debian's acorn.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# The stamp names this script's own checksum: a changed script builds again.
SELF_SUM=$(sha256sum "$HERE/$(basename "${BASH_SOURCE[0]}")" | cut -c1-16)
if [ -f "$STAMP" ] && grep -q "script-$SELF_SUM" "$STAMP"; then
    echo "build-wasm-deps: $PREFIX is up to date ($(cat "$STAMP"))"
    exit 0
fi
for tool in emcc emcmake emconfigure emmake emar dpkg-source apt-get cmake; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "build-wasm-deps: '$tool' missing: run scripts/install-web-deps.sh" >&2
        exit 1
    }
done
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
. "$HERE/deb-src.sh"
ensure_deb_src

rm -rf "$PREFIX"
mkdir -p "$PREFIX/.logs"
LOGS="$PREFIX/.logs"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/showsaver-wasm-deps.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

run_logged() { # name cmd...
    local name=$1; shift
    if ! "$@" >>"$LOGS/$name.log" 2>&1; then
        echo "build-wasm-deps: $name FAILED (command: $*); last lines of $LOGS/$name.log:" >&2
        tail -n 40 "$LOGS/$name.log" >&2
        exit 1
    fi
}

unpack() { # source package -> prints the folder it was unpacked into
    local p=$1 dsc
    mkdir -p "$WORK/dl" && (cd "$WORK/dl" && run_logged "$p" apt-get source --download-only "$p")
    dsc=$(ls "$WORK/dl/${p}"_*.dsc | head -n 1)
    mkdir -p "$WORK/src"
    run_logged "$p" dpkg-source -x "$dsc" "$WORK/src/$p"
    echo "$(basename "${dsc%.dsc}")" >>"$WORK/versions"
    echo "$WORK/src/$p"
}

cmake_build() { # name srcdir cmake-args...
    local name=$1 src=$2; shift 2
    run_logged "$name" emcmake cmake -S "$src" -B "$WORK/build-$name" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR=lib \
        -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" -DCMAKE_PREFIX_PATH="$PREFIX" \
        -DCMAKE_FIND_ROOT_PATH="$PREFIX" "$@"
    run_logged "$name" cmake --build "$WORK/build-$name" --parallel "$JOBS"
    run_logged "$name" cmake --install "$WORK/build-$name"
}

T0=$SECONDS
src=$(unpack zlib)
(cd "$src" && CFLAGS="$FLAGS" run_logged zlib emconfigure ./configure --static --prefix="$PREFIX" \
    --libdir="$PREFIX/lib" --includedir="$PREFIX/include" &&
    run_logged zlib emmake make -j"$JOBS" libz.a && run_logged zlib emmake make install)
echo "build-wasm-deps: zlib ok"

src=$(unpack libpng1.6)
cmake_build libpng1.6 "$src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_EXECUTABLES=ON \
    -DZLIB_LIBRARY="$PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$PREFIX/include" -DM_LIBRARY=
echo "build-wasm-deps: libpng ok"

src=$(unpack libjpeg-turbo)
# CMake's type-size probe cannot read emscripten's output: wasm32's sizes are given. Its own
# GNUInstallDirs takes a relative library folder relative to the current one. The TurboJPEG
# library too: the page turns a JPEG losslessly with its transform, as showpack does.
cmake_build libjpeg-turbo "$src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=ON \
    -DWITH_SIMD=OFF -DWITH_JAVA=OFF -DSIZE_T=4 -DHAVE_SIZE_T=TRUE -DUNSIGNED_LONG=4 \
    -DHAVE_UNSIGNED_LONG=TRUE -DCMAKE_INSTALL_LIBDIR="$PREFIX/lib"
echo "build-wasm-deps: libjpeg-turbo ok"

cmake_build googletest /usr/src/googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
    -DBUILD_SHARED_LIBS=OFF
echo "build-wasm-deps: googletest ok"

# Google Benchmark, for the decoding benchmarks run in node beside the native ones. Its version
# comes from git where there is one; a source package has none, so the release's own is taken.
src=$(unpack benchmark)
cmake_build benchmark "$src" -DGIT_VERSION=0.0.0 -DBENCHMARK_ENABLE_TESTING=OFF \
    -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBUILD_SHARED_LIBS=OFF
echo "build-wasm-deps: benchmark ok"

rm -rf "$PREFIX/share" "$PREFIX/bin"
{ tr '\n' ' ' <"$WORK/versions"; echo "googletest_$(dpkg-query -W -f='${Version}' googletest) $(emcc --version | head -n 1) script-$SELF_SUM"; } >"$STAMP"
echo "build-wasm-deps: done in $((SECONDS - T0)) s with $JOBS jobs -> $PREFIX"
