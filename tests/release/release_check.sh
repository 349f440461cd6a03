#!/usr/bin/env bash
# Checks a release in DIST (scripts/release.sh): the players are small and stripped, each debug
# file belongs to its program, the checksums hold, the player's Debian package needs none of
# FFmpeg's libraries, and both packages install, run from their installed paths and remove
# cleanly. Needs root (dpkg) and binutils for both platforms.
#   release_check.sh DIST
set -euo pipefail
dist=$(cd "${1:?usage: release_check.sh DIST}" && pwd)
fail() { echo "release_check: $*" >&2; exit 1; }
pass() { echo "release_check: $*"; }

(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match dist/"
pass "checksums match"

# The player that every show carries: under 1.2 MB, and the demo show is that player plus its show.
player=$dist/showsaver.scr
size=$(stat -c %s "$player")
[ "$size" -lt 1258291 ] || fail "showsaver.scr is $size bytes, over 1.2 MB"
cmp -s -n "$size" "$player" "$dist/demo.scr" || fail "demo.scr does not start with the release player"
pass "showsaver.scr is $size bytes; demo.scr adds $(($(stat -c %s "$dist/demo.scr") - size)) bytes of show"

# A debug file matches its program when the program's debug link names it and both carry the same
# build id (a CodeView record on Windows, a GNU build-id note on Linux).
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
debuglink() { # OBJCOPY PROGRAM: the file name the debug link holds
    "$1" --dump-section .gnu_debuglink="$scratch/link" "$2" "$scratch/copy" 2>/dev/null &&
        tr '\0' '\n' <"$scratch/link" | head -n 1
}
pe_id() { i686-w64-mingw32-objdump -p "$1" | grep -o 'RSDS signature [0-9a-f]*' || true; }
elf_id() { readelf -n "$1" 2>/dev/null | sed -n 's/^ *Build ID: //p'; }
check_pair() { # BINUTILS_PREFIX PROGRAM ID_FUNCTION
    local tools=$1 program=$2 id_of=$3 name a b
    name=$(basename "$program")
    [ "$(debuglink "${tools}objcopy" "$program")" = "$name.debug" ] ||
        fail "$name: no debug link to $name.debug"
    a=$($id_of "$program") b=$($id_of "$program.debug")
    [ -n "$a" ] && [ "$a" = "$b" ] || fail "$name: build id '$a' differs from its debug file's '$b'"
    # Section lists read whole: grep -q would stop objdump early and pipefail would count that.
    local sections
    sections=$("${tools}objdump" -h "$program")
    if grep -q '\.debug_info' <<<"$sections"; then fail "$name: not stripped"; fi
    sections=$("${tools}objdump" -h "$program.debug")
    grep -q '\.debug_info' <<<"$sections" || fail "$name.debug: no debug information"
    pass "$name: stripped; its debug link and build id ($a) match $name.debug"
}
check_pair i686-w64-mingw32- "$player" pe_id
for program in showpack showrender showsaver; do
    [ -f "$dist/$program" ] || continue
    check_pair "" "$dist/$program" elf_id
done

# The Debian packages: the player's (showsaver) and the makers' (showsaver-tools), which alone
# needs FFmpeg's libraries (showrender's videos).
deb=$(ls "$dist"/showsaver_*.deb)
tools_deb=$(ls "$dist"/showsaver-tools_*.deb)
depends() { dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//'; }
ffmpeg='^lib(avcodec|avformat|avutil|avfilter|avdevice|swscale|swresample|postproc)[0-9]'
if depends "$deb" | grep -Eq "$ffmpeg"; then
    fail "showsaver depends on FFmpeg's libraries: $(dpkg-deb -f "$deb" Depends)"
fi
# Nor through the libraries it depends on (where apt knows them).
if apt-cache show libc6 >/dev/null 2>&1; then
    # shellcheck disable=SC2046 # the package names are words
    pulled=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
        --no-breaks --no-replaces --no-enhances $(depends "$deb") 2>/dev/null |
        grep -E "$ffmpeg" | sort -u | tr '\n' ' ' || true)
    [ -z "$pulled" ] || fail "showsaver's dependencies pull in FFmpeg's $pulled"
fi
depends "$deb" | grep -qx libfluidsynth3 || fail "showsaver does not depend on libfluidsynth3"
depends "$tools_deb" | grep -Eq "$ffmpeg" ||
    fail "showsaver-tools does not depend on FFmpeg's libraries, which showrender-video needs"
tools_version=$(dpkg-deb -f "$tools_deb" Version)
dpkg-deb -f "$tools_deb" Depends | grep -q "showsaver (= $tools_version)" ||
    fail "showsaver-tools does not depend on its own version of showsaver"
for program in showpack showrender; do
    dpkg-deb -c "$deb" | grep -q "/usr/bin/$program\$" && fail "showsaver holds $program"
done
pass "showsaver depends on none of FFmpeg's libraries; showsaver-tools holds showpack and showrender"

# Install, run from the installed paths, remove.
# dpkg waits for no one: another package run on the machine holds its lock for a while.
dpkg_run() {
    local tries=0
    until dpkg "$@" >/dev/null 2>"$scratch/dpkg.err"; do
        grep -q 'lock' "$scratch/dpkg.err" && [ $((tries += 1)) -lt 90 ] || {
            cat "$scratch/dpkg.err" >&2; return 1; }
        sleep 2
    done
}
dpkg_run -i "$deb"
trap 'dpkg_run -r showsaver-tools showsaver || true; rm -rf "$scratch"' EXIT
version=$(dpkg-query -W -f='${Version}' showsaver)
# The player's package alone: the player, its helpers, the demo show; no makers' programs.
[ "$(/usr/bin/showsaver --version)" = "showsaver $version" ] ||
    fail "installed showsaver --version says '$(/usr/bin/showsaver --version)'"
for f in /usr/libexec/showsaver/showsaver-dialogs /usr/libexec/showsaver/showsaver-pack-folder \
    /usr/share/showsaver/demo.scr /usr/share/xscreensaver/config/showsaver.xml; do
    [ -e "$f" ] || fail "the showsaver package has no $f"
done
[ ! -e /usr/bin/showpack ] || fail "/usr/bin/showpack without showsaver-tools"
dpkg_run -i "$tools_deb"
[ "$(/usr/bin/showpack --version)" = "showpack $version" ] ||
    fail "installed showpack --version says '$(/usr/bin/showpack --version)'"
/usr/bin/showrender /usr/share/showsaver/demo.scr -o "$scratch/render" --size 320x240 --seconds 3 \
    --shot-at 2000 >/dev/null
[ -s "$scratch/render/shot-2000.png" ] ||
    fail "the installed showrender made no shot of the installed demo show"
# Without --player, the installed showpack packs onto the installed release player.
/usr/bin/showpack extract /usr/share/showsaver/demo.scr "$scratch/demo" >/dev/null
/usr/bin/showpack create -o "$scratch/own.scr" "$scratch/demo/picture-000.png"
cmp -s -n "$size" /usr/share/showsaver/showsaver.scr "$scratch/own.scr" ||
    fail "the installed showpack did not pack onto /usr/share/showsaver/showsaver.scr"
for program in showpack showrender showsaver; do
    [ -f "/usr/share/man/man1/$program.1.gz" ] || fail "no man page for $program"
    [ "$("/usr/bin/$program" --version)" = "$program $version" ] ||
        fail "installed $program --version says '$("/usr/bin/$program" --version)'"
done
dpkg_run -r showsaver-tools showsaver
trap 'rm -rf "$scratch"' EXIT
for package in showsaver showsaver-tools; do
    [ -z "$(dpkg-query -W -f='${Status}' $package 2>/dev/null | grep ' installed$')" ] ||
        fail "$package is still installed"
done
for f in /usr/bin/showpack /usr/bin/showrender /usr/bin/showsaver /usr/share/showsaver \
    /usr/libexec/showsaver /usr/share/man/man1/showpack.1.gz; do
    [ ! -e "$f" ] || fail "$f is still there after removal"
done
pass "the packages ($version) install, run from /usr/bin and remove cleanly"
