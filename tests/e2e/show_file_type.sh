#!/bin/sh
# The file type the package installs for shows, as the desktop's own lookup (GIO, over
# shared-mime-info) sees it in a private data folder: a show file (.scr) is a show, a Windows
# program (.exe) stays a Windows program, and the desktop entry opens only shows.
#   show_file_type.sh SOURCE_DIR WORKDIR
set -eu
SOURCE=$1 WORK=$2
for tool in update-mime-database gio; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: no $tool"; exit 77; }
done
rm -rf "$WORK"
mkdir -p "$WORK/share/mime/packages" "$WORK/share/applications"
fail() { echo "FAIL: $*"; exit 1; }
cp "$SOURCE/tools/showsaver/showsaver-mime.xml" "$WORK/share/mime/packages/showsaver.xml"
cp "$SOURCE/tools/showsaver/showsaver.desktop" "$WORK/share/applications/"
update-mime-database "$WORK/share/mime"
export XDG_DATA_HOME="$WORK/share" XDG_DATA_DIRS=/usr/share
# Both start as Windows programs do; only the name tells them apart.
printf 'MZ\220\0\3\0\0\0\4\0\0\0\377\377\0\0' >"$WORK/holiday.scr"
cp "$WORK/holiday.scr" "$WORK/setup.exe"
type_of() { gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
[ "$(type_of "$WORK/holiday.scr")" = application/x-showsaver-show ] ||
    fail "a show is $(type_of "$WORK/holiday.scr")"
[ "$(type_of "$WORK/setup.exe")" = application/x-ms-dos-executable ] ||
    fail "a Windows program is $(type_of "$WORK/setup.exe")"
mime=$(sed -n 's/^MimeType=//p' "$WORK/share/applications/showsaver.desktop")
[ "$mime" = "application/x-showsaver-show;" ] || fail "the desktop entry claims $mime"
echo "ok"
