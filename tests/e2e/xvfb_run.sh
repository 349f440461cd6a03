#!/bin/sh
# Runs a command on a private Xvfb of its own (on whatever display number is free):
#   xvfb_run.sh COMMAND [ARG...]
# The command's status is the script's; 77 (skipped) when Xvfb is missing. The screen is
# 1024x768x24 unless SHOWSAVER_XVFB_SCREEN says otherwise (WIDTHxHEIGHTxDEPTH).
command -v Xvfb >/dev/null 2>&1 || { echo "skipped: no Xvfb"; exit 77; }
work=$(mktemp -d)
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 "${SHOWSAVER_XVFB_SCREEN:-1024x768x24}" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb=$!
tries=50
while [ ! -s "$work/display" ] && [ "$tries" -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
done
if [ ! -s "$work/display" ]; then
    echo "Xvfb did not start: $(cat "$work/xvfb.log")"
    kill "$xvfb" 2>/dev/null
    rm -rf "$work"
    exit 1
fi
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY
status=0
"$@" || status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
rm -rf "$work"
exit "$status"
