# Sourced first by an end-to-end test of showsaver.scr that compares the X screen (with HOST_TOOLS
# set): on a shared display other windows would be in the shot, so without the session's own Xvfb
# (SHOWSAVER_XVFB_SCREEN, from scripts/wine-session.sh) or without screencheck it is skipped (77).
if [ -z "${SHOWSAVER_XVFB_SCREEN:-}" ]; then
    echo "skipped: not on a private Xvfb (run under scripts/wine-session.sh with SHOWSAVER_XVFB=1)"
    exit 77
fi
if [ ! -x "$HOST_TOOLS/screencheck/screencheck" ]; then
    echo "skipped: no screencheck in $HOST_TOOLS (the Linux build needs libx11-dev)"
    exit 77
fi
