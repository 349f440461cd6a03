#!/usr/bin/env bash
# The core's decoders and Fit as WebAssembly (in node) against the native build, in one run:
# the same Google Benchmark programs of bench/, built by the default and the wasm presets with
# -DSHOWSAVER_BUILD_BENCH=ON. Prints each benchmark's median time in both and their ratio.
#
#   web/bench/decode_ratio.sh [NATIVE_BUILD] [WASM_BUILD]   (default build/default build/wasm)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
native=${1:-$root/build/default}
wasm=${2:-$root/build/wasm}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for b in jpeg_bench picture_bench fit_bench; do
    "$native/bench/$b" --benchmark_out="$out/$b.native.json" --benchmark_out_format=json >/dev/null
    node --no-experimental-fetch "$wasm/bench/$b.js" --benchmark_out="$out/$b.wasm.json" \
        --benchmark_out_format=json >/dev/null
done
node -e '
const fs = require("fs");
const [dir, ...names] = process.argv.slice(1);
const medians = (f) => Object.fromEntries(JSON.parse(fs.readFileSync(f, "utf8")).benchmarks
  .filter((b) => b.aggregate_name === "median" || !b.aggregate_name)
  .map((b) => [b.run_name, b.real_time * ({ ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[b.time_unit])]));
for (const n of names) {
  const a = medians(`${dir}/${n}.native.json`);
  const w = medians(`${dir}/${n}.wasm.json`);
  for (const k of Object.keys(a)) if (w[k] !== undefined)
    console.log(`${k}: native ${a[k].toFixed(2)} ms, wasm ${w[k].toFixed(2)} ms, ratio wasm/native = ${(w[k] / a[k]).toFixed(2)}`);
}' "$out" jpeg_bench picture_bench fit_bench
