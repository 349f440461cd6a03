#!/usr/bin/env bash
# Builds the Windows (i686-w64-mingw32) static dependencies of showsaver
# into PREFIX: zlib, libpng, libjpeg-turbo (from Debian's source packages,
# Debian patches applied) and GoogleTest (from /usr/src/googletest).
#
# Usage: scripts/build-win-deps.sh PREFIX
#   PREFIX gets include/, lib/ (static .a only), lib/cmake/, lib/pkgconfig/.
#   Consume with -DSHOWSAVER_WIN_DEPS=PREFIX and cmake/mingw-i686.cmake.
#
# Environment (all optional):
#   SHOWSAVER_JOBS        parallel jobs (default: nproc)
#   SHOWSAVER_DEPS_CACHE  directory outside the repo: keeps downloaded source
#                         packages and a tarball of the finished PREFIX, keyed
#                         by source versions, compiler and this script.
#
# Builds once: when PREFIX holds the stamp file, nothing is done.
set -euo pipefail
shopt -s inherit_errexit

usage() { echo "usage: $0 PREFIX" >&2; exit 2; }
[ $# -eq 1 ] || usage
PREFIX=$(realpath -m -- "$1")
STAMP="$PREFIX/.showsaver-deps-stamp"
PARTIAL="$PREFIX/.showsaver-deps-partial"
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SELF="$HERE/$(basename "${BASH_SOURCE[0]}")"
TOOLCHAIN=$(realpath "$HERE/../cmake/mingw-i686.cmake")
JOBS=${SHOWSAVER_JOBS:-$(nproc)}
CACHE=${SHOWSAVER_DEPS_CACHE:-}
TRIPLE=i686-w64-mingw32

if [ -f "$STAMP" ]; then
    echo "build-win-deps: $PREFIX is up to date ($(cat "$STAMP"))"
    exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

for tool in "$TRIPLE-gcc-posix" "$TRIPLE-g++-posix" cmake nasm dpkg-source apt-get make; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "build-win-deps: '$tool' missing: run scripts/install-win-toolchain.sh" >&2
        exit 1
    }
done
[ -f /usr/src/googletest/CMakeLists.txt ] || {
    echo "build-win-deps: /usr/src/googletest missing: run scripts/install-win-toolchain.sh" >&2
    exit 1
}

. "$HERE/deb-src.sh"

# --- working dirs, logs -----------------------------------------------------
mkdir -p "$PREFIX"
if [ -n "$(ls -A "$PREFIX")" ] && [ ! -f "$PARTIAL" ]; then
    echo "build-win-deps: $PREFIX is not empty and was not made by this script; refusing" >&2
    exit 1
fi
# left over from an interrupted run: start again from nothing
find "$PREFIX" -mindepth 1 -delete
touch "$PARTIAL"
LOGS="$PREFIX/.logs"
mkdir -p "$LOGS"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/showsaver-deps.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"   # nothing may land in the caller's directory

run_logged() {  # name cmd...   (appends to $LOGS/name.log; tail on failure)
    local name=$1; shift
    if ! "$@" >>"$LOGS/$name.log" 2>&1; then
        echo "build-win-deps: $name FAILED (command: $*); last lines of $LOGS/$name.log:" >&2
        tail -n 40 "$LOGS/$name.log" >&2
        exit 1
    fi
}

ensure_deb_src

# --- source packages: newest version that can be fetched ------------------
# apt-get source would take the newest version (usually the -security one).
# Where a mirror does not serve that one, the next older version is used,
# with a warning line, rather than failing.
SRC_PKGS=(zlib libpng1.6 libjpeg-turbo benchmark)
DL="$WORK/dl"
[ -z "$CACHE" ] || DL="$CACHE/sources"
mkdir -p "$DL"
declare -A DSC
versions_desc() {  # pkg -> its source versions, newest first
    local v sorted=() i j
    while read -r v; do
        sorted+=("$v")
        for ((i = ${#sorted[@]} - 1; i > 0; i--)); do
            j=$((i - 1))
            dpkg --compare-versions "${sorted[i]}" gt "${sorted[j]}" || break
            v=${sorted[i]}; sorted[i]=${sorted[j]}; sorted[j]=$v
        done
    done < <(apt-cache showsrc "$1" 2>/dev/null | awk -v p="$1" '
        /^Package:/ { ok = ($2 == p) } ok && /^Version:/ { print $2 }' | sort -u)
    printf '%s\n' "${sorted[@]}"
}
dsc_complete() {  # dsc -> true when it and every file it lists are in $DL, checksums ok
    [ -f "$DL/$1" ] || return 1
    (cd "$DL" && awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 }
                      on && NF == 3 { print $1 "  " $3 }' "$1" | sha256sum --quiet -c - >/dev/null 2>&1)
}
resolve_src() {  # pkg -> sets DSC[pkg], source files in $DL
    local p=$1 v dsc newest=""
    while read -r v; do
        [ -n "$v" ] || continue
        [ -n "$newest" ] || newest=$v
        dsc="${p}_${v#*:}.dsc"   # epoch is not part of file names
        if dsc_complete "$dsc" ||
           { (cd "$DL" && apt-get source --download-only "$p=$v" >>"$LOGS/$p.log" 2>&1) &&
             dsc_complete "$dsc"; }; then
            DSC[$p]=$dsc
            [ "$v" = "$newest" ] ||
                echo "build-win-deps: WARNING: $p $newest could not be fetched, using $v"
            return 0
        fi
    done < <(versions_desc "$p")
    echo "build-win-deps: no fetchable source package for $p; see $LOGS/$p.log" >&2
    tail -n 20 "$LOGS/$p.log" >&2 2>/dev/null || true
    exit 1
}
for p in "${SRC_PKGS[@]}"; do
    resolve_src "$p"
done
GTEST_VER=$(dpkg-query -W -f='${Version}' googletest)
GCC_VER=$("$TRIPLE-g++-posix" -dumpfullversion)
KEY=$( { for p in "${SRC_PKGS[@]}"; do echo "${DSC[$p]}"; done
         echo "googletest $GTEST_VER gcc $GCC_VER prefix $PREFIX"
         cat "$SELF" "$TOOLCHAIN"; } | sha256sum | cut -c1-16)
STAMP_TEXT="${DSC[zlib]%.dsc} ${DSC[libpng1.6]%.dsc} ${DSC[libjpeg-turbo]%.dsc} ${DSC[benchmark]%.dsc} googletest_$GTEST_VER gcc-$GCC_VER"

finish() {
    rm -f "$PARTIAL"
    echo "$STAMP_TEXT" >"$STAMP"
}

if [ -n "$CACHE" ] && [ -f "$CACHE/prefix-$KEY.tar.gz" ]; then
    tar -xzf "$CACHE/prefix-$KEY.tar.gz" -C "$PREFIX"
    finish
    echo "build-win-deps: restored $PREFIX from $CACHE/prefix-$KEY.tar.gz"
    exit 0
fi

# --- fetch and unpack a source package (Debian patches applied) -------------
unpack() {  # pkg -> prints the unpacked dir (Debian patches applied)
    local p=$1
    rm -rf "${WORK:?}/src/$p"
    mkdir -p "$WORK/src"
    run_logged "$p" dpkg-source -x "$DL/${DSC[$p]}" "$WORK/src/$p"
    echo "$WORK/src/$p"
}

GEN=()
command -v ninja >/dev/null 2>&1 && GEN=(-G Ninja)
cmake_build() {  # name srcdir cmake-args...
    local name=$1 src=$2; shift 2
    local b="$WORK/build-$name"
    run_logged "$name" cmake -S "$src" -B "$b" "${GEN[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DSHOWSAVER_WIN_DEPS="$PREFIX" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" "$@"
    run_logged "$name" cmake --build "$b" --parallel "$JOBS"
    run_logged "$name" cmake --install "$b"
}

step() {  # name function
    local t0=$SECONDS
    "$2"
    echo "build-win-deps: $1 ok ($((SECONDS - t0)) s)"
}

build_zlib() {
    local src
    src=$(unpack zlib)
    # Debian's repacked zlib has no win32/ folder (no Makefile.gcc, no .rc
    # for the DLL): its configure script builds the static libz.a only.
    (cd "$src" &&
     CHOST=$TRIPLE CC="$TRIPLE-gcc-posix" CFLAGS="-O2" \
         run_logged zlib ./configure --static --prefix="$PREFIX" \
             --libdir="$PREFIX/lib" --includedir="$PREFIX/include" &&
     run_logged zlib make -j"$JOBS" libz.a &&
     run_logged zlib make install)
}

build_libpng() {
    local src
    src=$(unpack libpng1.6)
    cmake_build libpng1.6 "$src" -DCMAKE_INSTALL_LIBDIR=lib -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_EXECUTABLES=ON
}

build_libjpeg() {
    local src
    src=$(unpack libjpeg-turbo)
    # SIMD on: nasm assembles the x86 code for win32 objects.
    cmake_build libjpeg-turbo "$src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
        -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DWITH_JAVA=OFF \
        -DCMAKE_ASM_NASM_COMPILER=nasm
    # the command-line tools (cjpeg, djpeg, ...) are not needed
    rm -f "$PREFIX"/bin/*.exe
    # (its own GNUInstallDirs copy; a relative CMAKE_INSTALL_LIBDIR given on
    # the command line would be taken relative to the current directory)
}

# Google Benchmark, for the benchmarks that need the Win32 canvas. Its version comes from git
# where there is one; a source package has none, so the release's own version is taken.
build_benchmark() {
    local src
    src=$(unpack benchmark)
    cmake_build benchmark "$src" -DCMAKE_INSTALL_LIBDIR=lib -DGIT_VERSION=0.0.0 \
        -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
        -DBENCHMARK_ENABLE_WERROR=OFF -DBUILD_SHARED_LIBS=OFF
}

build_gtest() {
    cmake_build googletest /usr/src/googletest -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
        -DBUILD_SHARED_LIBS=OFF
}

T0=$SECONDS
step zlib build_zlib
step libpng build_libpng
step libjpeg-turbo build_libjpeg
step googletest build_gtest
step benchmark build_benchmark
rm -rf "$PREFIX/share/man" "$PREFIX/share/doc" "$PREFIX"/bin/libpng*-config
rmdir "$PREFIX/bin" "$PREFIX/share" 2>/dev/null || true
# import libraries or DLLs must not be there: everything is static
if find "$PREFIX" \( -name '*.dll' -o -name '*.dll.a' \) | grep -q .; then
    echo "build-win-deps: unexpected DLLs / import libraries in $PREFIX" >&2
    exit 1
fi
finish
if [ -n "$CACHE" ]; then
    mkdir -p "$CACHE"
    tar -czf "$CACHE/prefix-$KEY.tar.gz.tmp" -C "$PREFIX" --exclude=./.showsaver-deps-stamp .
    mv "$CACHE/prefix-$KEY.tar.gz.tmp" "$CACHE/prefix-$KEY.tar.gz"
fi
echo "build-win-deps: done in $((SECONDS - T0)) s with $JOBS jobs -> $PREFIX"
