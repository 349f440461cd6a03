// The show builder's speed in Debian's chromium (a benchmark, not a test: it prints figures).
//   - the first preview frame after a 24-megapixel JPEG is chosen, at 1920 x 1080;
//   - preview frames per second at 1920 x 1080 while playing, in the transition mode between
//     pictures and in the floating mode (which draws every step), this at 32, 16 and 8 bits;
//   - the page's download size: every file served, and the module and scripts gzipped.
//
//   node web/bench/page.bench.mjs [SITE]        (default build/wasm/site)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { chromium } from '../test/node_modules/playwright-core/index.mjs';
import { serve } from '../serve.mjs';
import { rgbPixels, writeJpeg } from '../test/fixtures.mjs';

const site = resolve(process.argv[2] || 'build/wasm/site');
const work = mkdtempSync(join(tmpdir(), 'showsaver-web-bench-'));
const photo = join(work, 'photo.jpg');
writeJpeg(photo, 6000, 4000, rgbPixels(6000, 4000, 5));

const server = await serve(site);
const isRoot = process.getuid && process.getuid() === 0;
const chromiumPath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const context = await chromium.launchPersistentContext(mkdtempSync(join(work, 'profile-')), {
  executablePath: chromiumPath,
  headless: true,
  chromiumSandbox: !isRoot,
  args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const page = await context.newPage();
await page.goto(`http://localhost:${server.address().port}/`);
await page.waitForSelector('body[data-ready="true"]');
await page.selectOption('#screen', '1920x1080');

// Times in the page: from the choice of the file to the frame on the canvas.
await page.evaluate(() => {
  window.benchFrames = [];
  document.getElementById('choose').addEventListener('change', () => { window.benchChosen = performance.now(); });
  new MutationObserver(() => window.benchFrames.push(performance.now()))
    .observe(document.getElementById('preview'), { attributes: true, attributeFilter: ['data-time'] });
});
await page.setInputFiles('#choose', photo);
await page.waitForSelector('#preview[data-time="0"]');
const firstFrame = await page.evaluate(() => window.benchFrames.at(-1) - window.benchChosen);
console.log(`first preview frame after choosing a 24-MP JPEG (6000 x 4000), 1920 x 1080: ${firstFrame.toFixed(0)} ms`);

async function framesPerSecond(label) {
  await page.evaluate(() => { window.benchFrames = []; });
  await page.click('#play');
  await page.waitForFunction(() => window.benchFrames.length >= 2 && window.benchFrames.at(-1) - window.benchFrames[0] >= 3000);
  await page.click('#play');
  const fps = await page.evaluate(() => {
    const f = window.benchFrames;
    return ((f.length - 1) * 1000) / (f.at(-1) - f[0]);
  });
  console.log(`preview frames per second at 1920 x 1080, ${label}: ${fps.toFixed(1)}`);
}
await framesPerSecond('transition mode, between pictures');
await page.selectOption('select[name="mode"]', '3');
await page.waitForSelector('#preview[data-time="0"]');
await framesPerSecond('floating mode');
for (const [depth, words] of [['16', '16 bits'], ['8', '8 bits']]) {
  await page.selectOption('#depth', depth);
  await page.waitForSelector('#preview[data-time="0"]');
  await framesPerSecond(`floating mode at ${words}`);
}

// What the page fetches only on first use: the synthesizer with the first MIDI tune, the HEIF
// and TIFF decoders with the first such picture.
const ON_DEMAND = {
  'the MIDI synthesizer': ['js-synthesizer.min.js', 'libfluidsynth-2.4.6.js'],
  'the HEIF decoder': ['libheif.js', 'libheif.wasm'],
  'the TIFF decoder': ['UTIF.js', 'pako_inflate.min.js'],
};
const later = Object.values(ON_DEMAND).flat();
const gzippedSize = (f) => gzipSync(readFileSync(join(site, f)), { level: 9 }).length;
let all = 0;
let gzipped = 0;
for (const f of readdirSync(site)) {
  all += readFileSync(join(site, f)).length;
  if (/\.(js|wasm|html|css)$/.test(f) && !later.includes(f)) gzipped += gzippedSize(f);
}
console.log(`download: ${(gzipped / 1024).toFixed(0)} KiB gzipped (module, scripts, page); ${(all / 1024).toFixed(0)} KiB served in all, the release player included`);
for (const [what, files] of Object.entries(ON_DEMAND))
  console.log(`  on first use, ${what}: ${(files.reduce((n, f) => n + gzippedSize(f), 0) / 1024).toFixed(0)} KiB gzipped`);

await context.close();
server.close();
rmSync(work, { recursive: true, force: true });
