#!/usr/bin/env bash
# Makes a release in dist/: what users download.
#
#   scripts/release.sh            (the version comes from the newest tag vX.Y.Z; tag first)
#
# dist/ then holds
#   showsaver.scr            the Windows player (stripped), to pack shows onto
#   showpack, showrender     the Linux tools (stripped), and the Linux player where it is built
#   *.debug                  the debug information of each program, tied to it by a debug link
#   showsaver_VERSION_ARCH.deb  the Debian package of the Linux player, with the Windows player
#                            and the demo show in /usr/share/showsaver/
#   showsaver-tools_VERSION_ARCH.deb  that of showpack and showrender (cmake/Packaging.cmake)
#   demo.scr                 the demo show packed onto the release player
#   SHA256SUMS               a checksum of every file above
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib.sh"
"$root/scripts/install-deps.sh"
"$root/scripts/install-win-toolchain.sh"
cd "$root"

echo "== Windows release player"
# Its dialog resources are written by a host tool of the Linux release build.
cmake --preset release >/dev/null
cmake --build --preset release -j "$(jobs)" --target make_dialog_rc
"$root/scripts/build-win-deps.sh" "$root/build/windows-deps"
cmake --preset windows-release >/dev/null
cmake --build --preset windows-release -j "$(jobs)" --target showsaver
player=$root/build/windows-release/src/showsaver.scr

echo "== Linux release and its Debian package"
cmake --preset release -DSHOWSAVER_WINDOWS_PLAYER="$player" >/dev/null
cmake --build --preset release -j "$(jobs)"
rm -rf build/release/package
(cd build/release && cpack -G DEB >/dev/null)

rm -rf dist.part && mkdir dist.part
cp "$player" "$player.debug" dist.part/
for program in build/release/tools/showpack/showpack build/release/tools/showrender/showrender \
    build/release/tools/showsaver/showsaver; do
    [ -f "$program" ] || continue
    cp "$program" "$program.debug" dist.part/
done
cp build/release/package/*.deb build/release/demo-release/demo.scr dist.part/
(cd dist.part && sha256sum -- * >SHA256SUMS)
rm -rf dist && mv dist.part dist
echo "Release $(build/release/tools/showpack/showpack --version | cut -d' ' -f2) in dist/:"
ls -l dist
