# Shared by the end-to-end tests of showsaver.scr under Wine: sourced with
#   HOST_TOOLS (tools/ of a Linux build), SAVER (showsaver.scr), DRIVER (saver_driver.exe),
#   WINE_RUN (scripts/wine-run) and WORK (a scratch folder) set.
set -eu
showpack=$HOST_TOOLS/showpack/showpack
showrender=$HOST_TOOLS/showrender/showrender
screencheck=$HOST_TOOLS/screencheck/screencheck
rm -rf "$WORK"
mkdir -p "$WORK"
"$HOST_TOOLS/demo/make_demo_files" "$WORK/files" >/dev/null

# Programs still running when a test ends are ended with it.
pids=""
cleanup() {
    for p in $pids; do
        kill "$p" 2>/dev/null || true
    done
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

driver() { "$WINE_RUN" "$DRIVER" "$@" | tr -d '\r'; }

# make_show OUT NAME [showpack options and pictures...]
make_show() {
    out=$1 name=$2
    shift 2
    "$showpack" create -o "$out" --player "$SAVER" --name "$name" "$@" >/dev/null
}

# wait_exit PID SECONDS: the process's exit status, or 124 if it is still running after SECONDS.
wait_exit() {
    pid=$1 tenths=$(($2 * 10))
    while [ "$tenths" -gt 0 ] && kill -0 "$pid" 2>/dev/null; do
        sleep 0.1
        tenths=$((tenths - 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        return 124
    fi
    status=0
    wait "$pid" || status=$?
    return "$status"
}

# The registry values under the show's key, "name type value" a line, or nothing.
registry_values() {
    "$WINE_RUN" reg query "HKCU\\Software\\Screen Savers\\$1" 2>/dev/null | tr -d '\r' |
        awk 'NF == 3 && $2 ~ /^REG_/ { print $1, $2, $3 }' | sort
}
