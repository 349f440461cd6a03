#!/bin/sh
# A show signed the way authors sign their saver (Authenticode, by osslsigncode with a throwaway
# certificate made here) is the same show: showpack lists the signed file as it listed the
# unsigned one, the Windows reader inside a signed program finds the same show in its own file,
# and the signed saver puts the same first frame on the screen (on a private Xvfb only).
#   signed_show.sh HOST_TOOLS SAVER.scr DRIVER.exe WINE_RUN WORKDIR PROBE.exe
HOST_TOOLS=$1 SAVER=$2 DRIVER=$3 WINE_RUN=$4 WORK=$5 PROBE=$6
. "$(dirname "$0")/saver_lib.sh"
for tool in openssl osslsigncode; do
    command -v "$tool" >/dev/null || fail "$tool missing: run scripts/install-deps.sh"
done

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=showsaver test signer" \
    -keyout "$WORK/key.pem" -out "$WORK/cert.pem" >/dev/null 2>&1 || fail "no test certificate"
# sign IN OUT: signs IN into OUT and checks that the signature is there and sound.
sign() {
    osslsigncode sign -certs "$WORK/cert.pem" -key "$WORK/key.pem" -n "Signed show" \
        -in "$1" -out "$2" >"$WORK/sign.log" 2>&1 || fail "osslsigncode could not sign $1"
    osslsigncode verify -CAfile "$WORK/cert.pem" -in "$2" >"$WORK/verify.log" 2>&1 ||
        fail "the signature of $2 does not verify (see $WORK/verify.log)"
    echo "signed $(basename "$1"): $(wc -c <"$1") bytes, signed $(wc -c <"$2") bytes"
}

"$showpack" create -o "$WORK/probe.exe" --player "$PROBE" --name "Signed show" --wait-for-sound \
    "$WORK/files/landscape.png:$WORK/files/tone.wav" "$WORK/files/checker.png:$WORK/files/scale.mid" \
    >/dev/null
sign "$WORK/probe.exe" "$WORK/probe-signed.exe"
"$showpack" list --json "$WORK/probe.exe" >"$WORK/unsigned.json"
"$showpack" list --json "$WORK/probe-signed.exe" >"$WORK/signed.json" ||
    fail "showpack cannot list the signed show"
cmp -s "$WORK/unsigned.json" "$WORK/signed.json" ||
    fail "showpack lists the signed show differently: $(diff "$WORK/unsigned.json" "$WORK/signed.json")"
expect_same_show "$WORK/signed.json" "$WORK/probe-signed.exe"
echo "showpack and the signed Windows reader see the same show"

if ! on_private_screen; then
    echo "the signed saver's screen is not compared: not on a private Xvfb with screencheck"
    exit 0
fi
make_screen_show "$WORK/screen.scr" "E2E signed"
sign "$WORK/screen.scr" "$WORK/screen-signed.scr"
# The signed saver shows showrender's shot of the unsigned show.
expect_first_frame "$WORK/screen.scr" "$WORK/screen-signed.scr"
