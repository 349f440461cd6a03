#!/bin/sh
# A file its author cannot read, in a folder and named: the folder packs without it and says so,
# --strict refuses, and naming it is an error that leaves no show. The tests usually run as root,
# who reads everything, so the runs are made as an unprivileged user; where that cannot be done
# the test is skipped (77).
# usage: showpack_unreadable.sh SHOWPACK MAKE_DEMO_FILES
set -eu
showpack=$1 make_files=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"

as_author() { "$@"; }
if [ "$(id -u)" = 0 ]; then
    as_author() { setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; }
    as_author true 2>/dev/null || { echo "SKIP: cannot run as an unprivileged user"; exit 77; }
fi

mkdir "$scratch/demo" "$scratch/folder" "$scratch/out"
"$make_files" "$scratch/demo" >/dev/null
cp "$showpack" "$scratch/showpack"
cp "$scratch/demo/ramp.png" "$scratch/folder/a.png"
cp "$scratch/demo/ramp.png" "$scratch/folder/secret.png"
chmod 755 "$scratch/folder" "$scratch/showpack"
chmod 644 "$scratch/folder/a.png"
chmod 000 "$scratch/folder/secret.png"
chmod 777 "$scratch/out"
as_author test ! -r "$scratch/folder/secret.png" || { echo "SKIP: the user reads everything"; exit 77; }

as_author "$scratch/showpack" create --verbose -o "$scratch/out/show.scr" "$scratch/folder" \
    >"$scratch/log" 2>&1 || fail "the folder was refused: $(cat "$scratch/log")"
grep -q "secret.png: skipped: cannot read: permission denied" "$scratch/log" ||
    fail "the unreadable file is not named: $(cat "$scratch/log")"
grep -q "1 skipped" "$scratch/log" || fail "the summary does not count it: $(cat "$scratch/log")"
[ -s "$scratch/out/show.scr" ] || fail "no show was made"

for run in "--strict $scratch/folder" "$scratch/folder/secret.png"; do
    rm -f "$scratch/out/show.scr"
    # shellcheck disable=SC2086 # the options are words
    if as_author "$scratch/showpack" create -o "$scratch/out/show.scr" $run >"$scratch/log" 2>&1
    then
        fail "create $run succeeded"
    fi
    grep -q "secret.png.*cannot read: permission denied" "$scratch/log" ||
        fail "create $run: unclear failure: $(cat "$scratch/log")"
    [ ! -e "$scratch/out/show.scr" ] || fail "create $run left a show"
done
echo "PASS"
