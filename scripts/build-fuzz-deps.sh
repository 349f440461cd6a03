#!/usr/bin/env bash
# Builds libpng and libjpeg-turbo from Debian's source packages (Debian patches applied) with the
# fuzz preset's instrumentation (clang, AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer's
# coverage), as static libraries in PREFIX, so that the fuzz targets see into the decoders too.
# The fuzz preset finds them there before the system's copies.
#
# usage: scripts/build-fuzz-deps.sh PREFIX
# Source packages come from $SHOWSAVER_DEPS_CACHE/sources (shared with build-win-deps.sh) when
# they are there, else from apt-get source. Builds once: a stamp in PREFIX names what was built.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PREFIX" >&2; exit 2; }
prefix=$(realpath -m -- "$1")
here=$(cd "$(dirname "$0")" && pwd)
self_sum=$(sha1sum "$here/$(basename "$0")" | cut -c1-12)
stamp=$prefix/.showsaver-fuzz-deps
jobs=${SHOWSAVER_JOBS:-$(nproc)}
# Their edges are counted, so the fuzzer sees which of the decoders' paths an input takes; their
# comparisons are not traced: those run for every coefficient and pixel of the entropy decoders,
# transforms and colour conversions, and took two thirds of the picture target's time, while the
# values an input must hit there (markers, chunk names) are in the dictionaries.
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-coverage=trace-cmp -fno-sanitize-recover=undefined"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The .dsc of a source package: the installed version from the cache or the archive, else the
# newest the archive or the cache has (the decoders' code moves little between Debian revisions).
dsc_of() {
    local package=$1 binary=$2 version name cache=${SHOWSAVER_DEPS_CACHE:-/nonexistent}/sources
    version=$(dpkg-query -W -f='${source:Version}' "$binary")
    name="${package}_${version#*:}.dsc"
    if [ -f "$cache/$name" ]; then
        echo "$cache/$name"
        return
    fi
    mkdir -p "$work/dl"
    # The installed version first, then every version the archive lists, newest first: a mirror
    # may not serve the newest (often the security suite's) one.
    local v
    for v in "$version" $(apt-cache showsrc "$package" 2>/dev/null |
        awk -v p="$package" '/^Package:/ { ok = ($2 == p) } ok && /^Version:/ { print $2 }' |
        sort -u -r -V); do
        if (cd "$work/dl" && apt-get source --download-only "$package=$v") >/dev/null 2>&1; then
            ls "$work/dl/${package}"_*.dsc | sort -V | tail -1
            return
        fi
        rm -rf "${work:?}/dl" && mkdir -p "$work/dl"
    done
    ls "$cache/${package}"_*.dsc 2>/dev/null | sort -V | tail -1
}

png_dsc=$(dsc_of libpng1.6 libpng-dev)
jpeg_dsc=$(dsc_of libjpeg-turbo libjpeg62-turbo-dev)
[ -f "$png_dsc" ] && [ -f "$jpeg_dsc" ] || {
    echo "build-fuzz-deps: no source package of libpng1.6 or libjpeg-turbo to be had" >&2
    exit 1
}
want="$(basename "$png_dsc") $(basename "$jpeg_dsc") $(clang --version | head -1) $self_sum"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    exit 0
fi
rm -rf "$prefix"
mkdir -p "$prefix"

dpkg-source --no-check -x "$png_dsc" "$work/libpng" >/dev/null
dpkg-source --no-check -x "$jpeg_dsc" "$work/libjpeg" >/dev/null

(
    cd "$work/libpng"
    CC=clang CFLAGS="$flags" ./configure --prefix="$prefix" --disable-shared --enable-static \
        --disable-hardware-optimizations >/dev/null
    make -j"$jobs" install-libLTLIBRARIES install-pkgincludeHEADERS install-nodist_pkgincludeHEADERS \
        >/dev/null
    # FindPNG looks for the headers at the top of the include folder too.
    ln -sf libpng16/png.h libpng16/pngconf.h libpng16/pnglibconf.h "$prefix/include/" 2>/dev/null ||
        (cd "$prefix/include" && ln -sf libpng16/png.h libpng16/pngconf.h libpng16/pnglibconf.h .)
)
(
    mkdir -p "$work/libjpeg/build"
    cd "$work/libjpeg/build"
    cmake .. -G Ninja -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
        -DCMAKE_BUILD_TYPE=None -DCMAKE_C_COMPILER=clang -DCMAKE_C_FLAGS="$flags" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
        -DWITH_JPEG8=OFF >/dev/null
    ninja -j"$jobs" jpeg-static >/dev/null
    install -D -m644 libjpeg.a "$prefix/lib/libjpeg.a"
    install -m644 jconfig.h ../jerror.h ../jmorecfg.h ../jpeglib.h "$prefix/include/"
)
echo "$want" >"$stamp"
echo "build-fuzz-deps: instrumented libpng and libjpeg-turbo in $prefix"
