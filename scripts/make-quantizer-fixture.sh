#!/usr/bin/env bash
# Remakes tests/data/quantizer.jpg and the reference 8-bit mapping that libjpeg's own one-pass
# quantizer with Floyd-Steinberg dithering gives for it (tests/data/quantizer-fs236.bmp).
# Needs Debian's libjpeg-turbo-progs (cjpeg, djpeg) and python3. The tests only read the files.
set -euo pipefail
cd "$(dirname "$0")/../tests/data"
python3 - <<'PY' >quantizer.ppm
import math, random
w, h = 61, 37
random.seed(7)
print("P6\n%d %d\n255" % (w, h))
import sys
out = bytearray()
for y in range(h):
    for x in range(w):
        r = int(127 + 127 * math.sin(x / 6.0))
        g = int(255 * y / (h - 1))
        b = (x * 7 + y * 13) % 256
        n = random.randint(-20, 20)
        out += bytes(max(0, min(255, v + n)) for v in (r, g, b))
sys.stdout.flush()
sys.stdout.buffer.write(out)
PY
cjpeg -quality 90 -outfile quantizer.jpg quantizer.ppm
djpeg -colors 236 -onepass -dither fs -bmp -outfile quantizer-fs236.bmp quantizer.jpg
rm quantizer.ppm
