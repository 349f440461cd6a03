#!/bin/sh
# The Linux player leaves GTK out and hands --configure and --about to showsaver-dialogs (the
# e2e configure test runs the dialogs through it): the player needs none of GTK's libraries, and
# without the helper a dialog run ends with one line that says what is missing.
# usage: showsaver_dialogs_handoff.sh SHOWSAVER SCRATCH
set -eu
showsaver=$1 scratch=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$scratch" && mkdir -p "$scratch"

needed=$(readelf -d "$showsaver" | grep NEEDED || true)
case $needed in *gtk* | *gdk* | *pango* | *cairo*) fail "showsaver loads $needed" ;; esac

cp "$showsaver" "$scratch/alone"
for action in --configure --about; do
    if "$scratch/alone" "$action" >"$scratch/out" 2>&1; then
        fail "$action without the helper succeeded"
    fi
    grep -q "the dialogs need showsaver-dialogs" "$scratch/out" ||
        fail "$action: unclear failure: $(cat "$scratch/out")"
done
echo "PASS"
