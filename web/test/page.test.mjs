// The show builder page in Debian's chromium (playwright-core drives it): files made here are
// given to the page, its preview is compared pixel for pixel with showrender's shots of the same
// show, and what it saves with showpack create's output, byte for byte.
//
//   SHOWSAVER_TOOLS=build/sanitize/tools SHOWSAVER_WEB_SITE=build/wasm/site \
//   SHOWSAVER_WEB_ARTEFACTS=build/wasm/web-test node --test web/test/
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { serve } from '../serve.mjs';
import { gifWithXmp, heifWithRotation, readPng, rgbPixels, writeJpeg, writeMidi, writeMidiEnsemble, writePng, writeWav } from './fixtures.mjs';
import { MidiLimiterCeiling, MidiLimiterReleaseSeconds, MidiSynthGain, midiLimiter } from '../midi_level.js';

const tools = resolve(process.env.SHOWSAVER_TOOLS || 'build/default/tools');
const site = resolve(process.env.SHOWSAVER_WEB_SITE || 'build/wasm/site');
const artefacts = resolve(process.env.SHOWSAVER_WEB_ARTEFACTS || 'build/wasm/web-test');
const showpack = join(tools, 'showpack/showpack');
const showrender = join(tools, 'showrender/showrender');
const player = join(site, 'showsaver.scr');

// Chromium from PATH, never a browser of playwright's own; its sandbox stays on unless root.
function findChromium() {
  for (const dir of (process.env.PATH || '').split(':'))
    for (const name of ['chromium', 'chromium-browser']) {
      const path = join(dir, name);
      try {
        execFileSync('test', ['-x', path]);
        return path;
      } catch {
        // not here
      }
    }
  throw new Error('chromium is not on PATH (scripts/install-web-deps.sh installs it)');
}

let work;
let server;
let context;
let page;
let shotNumber = 0;

async function screenshot(step) {
  await page.screenshot({ path: join(artefacts, `${String(++shotNumber).padStart(2, '0')}-${step}.png`), fullPage: true });
}

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'showsaver-web-'));
  rmSync(artefacts, { recursive: true, force: true });
  mkdirSync(artefacts, { recursive: true });
  // Three pictures, one with a sound of the same base name (the page pairs them as showpack pairs
  // a folder's files), longer than the delay so that waiting for it shows.
  writePng(join(work, 'a.png'), 160, 120, rgbPixels(160, 120, 1));
  writeJpeg(join(work, 'b.jpg'), 200, 150, rgbPixels(200, 150, 2));
  writePng(join(work, 'c.png'), 90, 140, rgbPixels(90, 140, 3));
  writeWav(join(work, 'b.wav'), 3500);
  writeFileSync(join(work, 'notes.txt'), 'not a picture\n');
  server = await serve(site);
  const isRoot = process.getuid && process.getuid() === 0;
  context = await chromium.launchPersistentContext(mkdtempSync(join(work, 'profile-')), {
    executablePath: findChromium(),
    headless: true,
    chromiumSandbox: !isRoot,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    acceptDownloads: true,
  });
  page = await context.newPage();
  page.on('pageerror', (e) => console.error(`page error: ${e.message}`));
  await page.goto(`http://localhost:${server.address().port}/`);
  await page.waitForSelector('body[data-ready="true"][data-player="ready"]');
  await page.setInputFiles('#choose', ['a.png', 'b.jpg', 'b.wav', 'c.png'].map((f) => join(work, f)));
  await page.waitForSelector('body[data-pictures="3"]');
  await page.fill('input[name="delay"]', '2');
  await page.dispatchEvent('input[name="delay"]', 'change');
  await page.selectOption('#screen', '640x480');
  await screenshot('files-added');
});

after(async () => {
  if (context) await context.close();
  if (server) server.close();
  rmSync(work, { recursive: true, force: true });
});

async function save(step) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
  const path = join(work, `${step}.scr`);
  await download.saveAs(path);
  await screenshot(step);
  return readFileSync(path);
}

function packWithShowpack(name, extra) {
  const out = join(work, `${name}.scr`);
  execFileSync(showpack, ['create', '-o', out, '--player', player, '--set', 'delay=2', ...extra,
    join(work, 'a.png'), `${join(work, 'b.jpg')}:${join(work, 'b.wav')}`, join(work, 'c.png')]);
  return out;
}

function events(show, dir) {
  execFileSync(showrender, [show, '-o', dir, '--size', '640x480', '--seconds', '12']);
  return readFileSync(join(dir, 'events.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
}

// Times to look at: the middle of every transition of the run's first ten seconds, a moment
// after each one ends, and the first frame.
function timesOf(evs) {
  const times = new Set([300]);
  let start = null;
  for (const e of evs) {
    if (e.t > 10000) break;
    if (e.event === 'frame') start = e.t;
    if (e.event === 'transitionEnd' && start !== null) {
      times.add(Math.floor((start + e.t) / 2));
      times.add(e.t + 200);
      start = null;
    }
  }
  return [...times].sort((a, b) => a - b);
}

async function previewAt(t) {
  await page.$eval('#time', (el, value) => {
    el.value = String(value);
    el.dispatchEvent(new Event('input'));
  }, t);
  await page.waitForSelector(`#preview[data-time="${t}"]`);
  const b64 = await page.$eval('#preview', (c) => {
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode(...d.subarray(i, i + 0x8000));
    return btoa(s);
  });
  return Buffer.from(b64, 'base64');
}

function differences(rgba, shot) {
  let count = 0;
  let first = -1;
  for (let i = 0, j = 0; j < shot.rgb.length; i += 4, j += 3)
    if (rgba[i] !== shot.rgb[j] || rgba[i + 1] !== shot.rgb[j + 1] || rgba[i + 2] !== shot.rgb[j + 2]) {
      if (first < 0) first = j / 3;
      count++;
    }
  return { count, first: first < 0 ? null : { x: first % shot.width, y: Math.floor(first / shot.width) } };
}

describe('the saved show', () => {
  test('equals showpack create of the same files and settings, byte for byte', async () => {
    const saved = await save('saved');
    const reference = readFileSync(packWithShowpack('reference', []));
    assert.equal(saved.length, reference.length);
    assert.ok(saved.equals(reference), 'the saved show differs from showpack\'s');
  });

  test('opened and saved again unchanged gives the same bytes', async () => {
    const first = readFileSync(join(work, 'saved.scr'));
    await page.setInputFiles('#open', join(work, 'saved.scr'));
    await page.waitForSelector('#player-state:has-text("its own player")');
    await page.waitForSelector('body[data-pictures="3"]');
    await screenshot('opened');
    const again = await save('saved-again');
    assert.ok(again.equals(first), 'opening and saving changed the show');
  });
});

describe('the preview equals showrender pixel for pixel', () => {
  const cases = [
    { depth: 32, wait: false },
    { depth: 16, wait: false },
    { depth: 8, wait: false },
    { depth: 32, wait: true },
  ];
  for (const c of cases) {
    test(`at ${c.depth} bits${c.wait ? ', waiting for the sound' : ''}`, async (t) => {
      const name = `d${c.depth}${c.wait ? '-wait' : ''}`;
      const show = packWithShowpack(name, c.wait ? ['--wait-for-sound'] : []);
      const dir = join(work, `render-${name}`);
      const times = timesOf(events(show, dir));
      t.diagnostic(`times ${times.join(', ')}`);
      execFileSync(showrender, [show, '-o', dir, '--size', '640x480', '--depth', String(c.depth),
        '--seconds', '12', '--shot-at', times.join(',')]);
      const waiting = await page.$eval('input[name="waitForSound"]', (el) => el.checked);
      if (waiting !== c.wait) await page.click('input[name="waitForSound"]');
      await page.selectOption('#depth', String(c.depth));
      for (const ms of times) {
        const rgba = await previewAt(ms);
        const shot = readPng(readFileSync(join(dir, `shot-${ms}.png`)));
        const d = differences(rgba, shot);
        assert.equal(d.count, 0, `${d.count} pixels differ at ${ms} ms, the first at ${JSON.stringify(d.first)}`);
      }
      await screenshot(`preview-${name}`);
    });
  }
});

describe('the preview\'s sound', () => {
  test('while it plays, a picture\'s sound starts at the moment of virtual time the show starts it', async () => {
    const show = packWithShowpack('sound', []);
    const started = events(show, join(work, 'render-sound')).find((e) => e.event === 'sound');
    assert.ok(started, 'showrender saw no sound start');
    if (await page.$eval('input[name="waitForSound"]', (el) => el.checked)) await page.click('input[name="waitForSound"]');
    await page.selectOption('#depth', '32');
    await page.waitForSelector('#preview[data-time="0"]');
    await page.click('#play');
    await page.waitForSelector('body[data-sound-at]');
    const at = Number(await page.getAttribute('body', 'data-sound-at'));
    await page.click('#play');
    await screenshot('sound-playing');
    assert.equal(at, started.t);
  });

  test('a MIDI tune starts, through the synthesizer, at the moment of virtual time the show starts it', async () => {
    // The tune goes with the third picture, so that it starts while the preview plays.
    const tune = join(work, 'tune.mid');
    writeMidi(tune);
    const out = join(work, 'midi.scr');
    execFileSync(showpack, ['create', '-o', out, '--player', player, '--set', 'delay=2', join(work, 'a.png'),
      `${join(work, 'b.jpg')}:${join(work, 'b.wav')}`, `${join(work, 'c.png')}:${tune}`]);
    const started = events(out, join(work, 'render-midi')).find((e) => e.event === 'sound' && e.midi);
    assert.ok(started, 'showrender saw no MIDI start');
    await page.setInputFiles('#choose', tune);
    await page.waitForSelector('#sounds li:has-text("tune.mid (MIDI)")');
    await page.selectOption('select[aria-label="Sound of picture-3.png"]', { label: 'tune.mid' });
    await page.waitForSelector('#preview[data-time="0"]');
    await page.click('#play');
    await page.waitForSelector('body[data-sound-kind="midi"]');
    const at = Number(await page.getAttribute('body', 'data-sound-at'));
    const heard = await page.getAttribute('body', 'data-sound-heard');
    await page.click('#play');
    await screenshot('midi-playing');
    await page.selectOption('select[aria-label="Sound of picture-3.png"]', '');
    assert.equal(at, started.t);
    assert.equal(heard, 'true', 'the synthesizer played the tune as silence');
  });

  test('a MIDI tune is as loud as the saver plays it, and the loudest stays below full scale', async () => {
    // The page follows the saver's rule in its own code: with the saver's constants.
    const header = readFileSync(new URL('../../src/sound/midi_level.h', import.meta.url), 'utf8');
    const constant = (name) => Number((header.match(new RegExp(`\\b${name} = ([0-9.]+)`)) || [])[1]);
    assert.deepEqual([MidiSynthGain, MidiLimiterCeiling, MidiLimiterReleaseSeconds],
      [constant('MidiSynthGain'), constant('Ceiling'), constant('ReleaseSeconds')]);
    const third = page.locator('select[aria-label^="Sound of"]').nth(2); // its sound starts while it plays
    const levels = [];
    for (const [name, dense] of [['ensemble.mid', false], ['dense.mid', true]]) {
      writeMidiEnsemble(join(work, name), dense);
      await page.setInputFiles('#choose', join(work, name));
      await page.waitForSelector(`#sounds li:has-text("${name} (MIDI)")`);
      await third.selectOption({ label: name });
      await page.waitForSelector('#preview[data-time="0"]');
      await page.click('#play');
      const playing = await page.waitForFunction(() => document.body.dataset.soundKind === 'midi' && {
        rms: Number(document.body.dataset.soundRms), peak: Number(document.body.dataset.soundPeak) });
      levels.push({ name, ...(await playing.jsonValue()) });
      await page.click('#play');
    }
    await third.selectOption('');
    const [few, loudest] = levels;
    console.log(levels.map((l) => `${l.name}: ${l.rms.toFixed(1)} dB RMS, peak ${l.peak.toFixed(1)} dB`).join('; '));
    assert.ok(few.rms >= -20 && few.rms <= -14, `a few instruments at velocity 100 play at ${few.rms} dB RMS`);
    for (const l of levels) assert.ok(l.peak < 0, `${l.name} reaches full scale: peak ${l.peak} dB`);
    assert.ok(loudest.rms > few.rms, 'the loudest tune is louder still');
  });

  test('the limiter passes quiet sound, holds peaks at the ceiling, and silences non-numbers', () => {
    // At 1000 frames a second the release is 200 frames; a second of quiet sound follows.
    const left = new Float32Array([0.5, 2.0, NaN, -Infinity, ...Array(1000).fill(0.1)]);
    const right = new Float32Array([-0.25, -1.0, Infinity, 0.1, ...Array(1000).fill(-0.1)]);
    midiLimiter(1000)(left, right);
    const f = Math.fround;
    assert.deepEqual([...left.slice(0, 4), ...right.slice(0, 3)], [f(0.5), f(0.891), 0, 0, f(-0.25), f(-0.891 / 2), 0]);
    assert.ok(right[3] > 0 && right[3] < f(0.1), `right after the peak the gain is still down: ${right[3]}`);
    assert.deepEqual([left.at(-1), right.at(-1)], [f(0.1), f(-0.1)]);
  });
});

describe('bad files', () => {
  test('a file that is no picture or sound gets one message naming it; the show stays', async () => {
    await page.setInputFiles('#choose', join(work, 'notes.txt'));
    await page.waitForSelector('#message:not([hidden])');
    const text = await page.textContent('#message');
    assert.match(text, /^notes\.txt: not a picture or sound/);
    assert.equal(text.trim().split('\n').length, 1);
    assert.equal(await page.getAttribute('body', 'data-pictures'), '3');
    await screenshot('bad-file');
  });
});

describe('the strip', () => {
  test('dragging a thumbnail onto another puts it there, and the show is saved in that order', async () => {
    const names = () => page.$$eval('#strip li .name', (els) => els.map((e) => e.title));
    const before = await names();
    await page.dragAndDrop('#strip li:nth-child(3)', '#strip li:nth-child(1)');
    await page.waitForFunction((first) => document.querySelector('#strip li .name').title !== first, before[0]);
    assert.deepEqual(await names(), [before[2], before[0], before[1]]);
    await screenshot('reordered');
    const saved = await save('reordered');
    const out = join(work, 'reordered.scr');
    execFileSync(showpack, ['create', '-o', out, '--player', player, '--set', 'delay=2', join(work, 'c.png'),
      join(work, 'a.png'), `${join(work, 'b.jpg')}:${join(work, 'b.wav')}`]);
    assert.ok(saved.equals(readFileSync(out)), 'the reordered show differs from showpack\'s in that order');
    await page.dragAndDrop('#strip li:nth-child(1)', '#strip li:nth-child(3)');
    await page.waitForFunction((first) => document.querySelector('#strip li .name').title === first, before[0]);
    assert.deepEqual(await names(), before);
  });
});

describe('pictures in other formats', () => {
  test('a WebP with transparency is converted: opaque on black, no larger than the largest size', async () => {
    await page.selectOption('#max-size', '640x480');
    // The browser's own encoder makes the WebP: 800 x 600, the left half transparent, the right red.
    const webp = await page.evaluate(async () => {
      const c = new OffscreenCanvas(800, 600);
      const g = c.getContext('2d');
      g.fillStyle = 'rgb(255, 0, 0)';
      g.fillRect(400, 0, 400, 600);
      const bytes = new Uint8Array(await (await c.convertToBlob({ type: 'image/webp', quality: 1 })).arrayBuffer());
      let s = '';
      for (const b of bytes) s += String.fromCharCode(b);
      return btoa(s);
    });
    await page.setInputFiles('#choose', { name: 'half.webp', mimeType: 'image/webp', buffer: Buffer.from(webp, 'base64') });
    await page.waitForSelector('body[data-pictures="4"]');
    await page.waitForSelector('#strip li[data-converted="true"]');
    await screenshot('converted');
    const saved = join(work, 'converted.scr');
    writeFileSync(saved, await save('converted'));
    const png = join(work, 'converted-4.png');
    execFileSync(showpack, ['decode', saved, '3', '-o', png]);
    const decoded = readPng(readFileSync(png));
    assert.deepEqual([decoded.width, decoded.height], [640, 480]);
    const at = (x, y) => [...decoded.rgb.subarray((y * decoded.width + x) * 3, (y * decoded.width + x) * 3 + 3)];
    assert.ok(at(100, 240).every((v) => v < 8), `the transparent half is ${at(100, 240)}, not black`);
    const [r, g, b] = at(540, 240);
    assert.ok(r > 240 && g < 16 && b < 16, `the red half is ${[r, g, b]}`);
    await page.click('#strip li[data-converted="true"] .remove');
    await page.waitForSelector('body[data-pictures="3"]');
    await page.selectOption('#max-size', '3840x2160');
  });
});

// The stored entry `index` of a saved show as the player decodes it, and its kind.
function storedPicture(show, index) {
  const png = join(work, `entry-${index}.png`);
  execFileSync(showpack, ['decode', show, String(index), '-o', png]);
  const decoded = readPng(readFileSync(png));
  const { kind } = JSON.parse(execFileSync(showpack, ['list', show, '--json'], { encoding: 'utf8' })).pictures[index];
  const at = (x, y) => [...decoded.rgb.subarray((y * decoded.width + x) * 3, (y * decoded.width + x) * 3 + 3)];
  return { size: `${decoded.width}x${decoded.height}`, kind, at };
}
// The bytes of stored entry `index` of a show, as showpack extract writes them out.
function storedBytes(show, index) {
  const out = mkdtempSync(join(work, 'extract-'));
  execFileSync(showpack, ['extract', show, out]);
  const manifest = JSON.parse(readFileSync(join(out, 'show.json'), 'utf8'));
  return readFileSync(join(out, manifest.pictures[index].file));
}
// What showpack create stores of one picture file of the work folder.
function showpackStored(file) {
  const show = join(work, `${file}.showpack.scr`);
  execFileSync(showpack, ['create', '-o', show, '--player', player, join(work, file)]);
  return storedBytes(show, 0);
}
// Removes `count` pictures from place `from` on (counted from 1), so that the tests after find
// the show as it was, whatever became of the test before.
async function removeFrom(from, count) {
  for (let i = 0; i < count; i++) {
    const left = Number(await page.getAttribute('body', 'data-pictures'));
    if (left < from) return;
    await page.click(`#strip li:nth-child(${from}) .remove`);
    await page.waitForSelector(`body[data-pictures="${left - 1}"]`);
  }
}
const near = (rgb, want) => rgb.every((v, i) => Math.abs(v - want[i]) <= 24);

describe('JPEG and PNG pictures follow showpack\'s rules', () => {
  // Each picture needs one thing done; `left` and `right` are the colours of the upright
  // picture's two halves (at a quarter and three quarters of its width, half its height).
  const RED = [255, 0, 0];
  const BLUE = [0, 0, 255];
  const GREEN = [0, 255, 0];
  const halves = (width, height, channels, top, bottom, split) => {
    const px = Buffer.alloc(width * height * channels);
    for (let y = 0; y < height; y++)
      for (let x = 0; x < width; x++)
        px.set(split(x, y) ? top : bottom, (y * width + x) * channels);
    return px;
  };
  const cases = [
    // Stored with its top half red and its bottom half blue; orientation 6 turns it a quarter to the
    // right, so that the top comes to the right. Its blocks are whole: turned without decoding,
    // into the bytes showpack stores.
    { file: 'turned.jpg', kind: 'jpeg', size: '32x64', left: BLUE, right: RED, note: 'turned upright', asShowpack: true,
      make: (path) => writeJpeg(path, 64, 32, halves(64, 32, 3, RED, BLUE, (x, y) => y < 16), { orientation: 6 }) },
    // Partial blocks at its bottom edge, which a quarter turn would bring to the left: no exact
    // turn, so drawn upright and encoded again.
    { file: 'odd.jpg', kind: 'jpeg', size: '30x64', left: BLUE, right: RED,
      make: (path) => writeJpeg(path, 64, 30, halves(64, 30, 3, RED, BLUE, (x, y) => y < 15), { orientation: 6 }) },
    // A PNG's orientation tag, in its eXIf chunk, turns it as a JPEG's does.
    { file: 'turned.png', kind: 'png', size: '20x40', left: BLUE, right: RED,
      make: (path) => writePng(path, 40, 20, halves(40, 20, 3, RED, BLUE, (x, y) => y < 10), 3, { orientation: 6 }) },
    // The left half is transparent and white beneath; flattened onto the black matte.
    { file: 'clear.png', kind: 'png', size: '40x20', left: [0, 0, 0], right: GREEN,
      make: (path) => writePng(path, 40, 20, halves(40, 20, 4, [255, 255, 255, 0], [...GREEN, 255], (x) => x < 20), 4) },
    // Larger than 3840 x 2160: shrunk to fit.
    { file: 'wide.jpg', kind: 'jpeg', size: '3840x960', left: RED, right: BLUE,
      make: (path) => writeJpeg(path, 4000, 1000, halves(4000, 1000, 3, RED, BLUE, (x) => x < 2000)) },
  ];
  test('a picture that needs turning, flattening or shrinking is converted, and the player sees it so', async (t) => {
    for (const c of cases) c.make(join(work, c.file));
    await page.setInputFiles('#choose', cases.map((c) => join(work, c.file)));
    await page.waitForSelector(`body[data-pictures="${3 + cases.length}"]`);
    t.after(() => removeFrom(4, cases.length));
    await screenshot('jpeg-png-rules');
    const items = await page.$$eval('#strip li', (els) => els.map((li) => ({
      name: li.querySelector('.name').title, converted: li.dataset.converted === 'true', size: li.dataset.size })));
    const saved = join(work, 'rules.scr');
    writeFileSync(saved, await save('rules'));
    for (const [i, c] of cases.entries()) {
      const item = items[3 + i];
      assert.match(item.name, new RegExp(`^${c.file.replace('.', '\\.')} \\(${c.note || 'converted'}`), c.file);
      // The size the player's decoder found in what the page stores.
      assert.equal(item.size, c.size, `${c.file} in the strip`);
      const stored = storedPicture(saved, 3 + i);
      assert.equal(stored.size, c.size, `${c.file} in the show`);
      assert.equal(stored.kind, c.kind, `${c.file} is stored as ${stored.kind}`);
      const [w, h] = c.size.split('x').map(Number);
      const left = stored.at(Math.floor(w / 4), Math.floor(h / 2));
      const right = stored.at(Math.floor((3 * w) / 4), Math.floor(h / 2));
      assert.ok(near(left, c.left) && near(right, c.right), `${c.file}: left ${left}, right ${right}`);
      if (c.asShowpack)
        assert.ok(storedBytes(saved, 3 + i).equals(showpackStored(c.file)), `${c.file}: not showpack's bytes`);
    }
  });

  test('a folder comes in the order its pictures were taken, then by file name', async (t) => {
    const folder = join(work, 'trip');
    mkdirSync(join(folder, 'later'), { recursive: true });
    const px = rgbPixels(48, 32, 4);
    writeJpeg(join(folder, 'b.jpg'), 48, 32, px, { taken: '2022:05:01 10:00:00' });
    writeJpeg(join(folder, 'later', 'c.jpg'), 48, 32, px, { taken: '2021:01:01 09:00:00' });
    writeJpeg(join(folder, 'a.jpg'), 48, 32, px, { taken: '2022:05:01 10:00:00' });
    writePng(join(folder, '0.png'), 48, 32, px);
    writePng(join(folder, 'd.png'), 48, 32, px, 3, { taken: '2021:06:01 08:00:00' }); // in its eXIf chunk
    // libvips keeps a JPEG's EXIF block in a WebP's EXIF chunk and in an AVIF's Exif item.
    writeJpeg(join(work, 'e.jpg'), 48, 32, px, { taken: '2021:03:01 12:00:00' });
    execFileSync('vips', ['copy', join(work, 'e.jpg'), join(folder, 'e.webp')]);
    writeJpeg(join(work, 'f.jpg'), 48, 32, px, { taken: '2021:02:01 12:00:00' });
    execFileSync('vips', ['copy', join(work, 'f.jpg'), join(folder, 'f.avif')]);
    // A GIF's capture time is kept in an XMP packet.
    execFileSync('vips', ['copy', join(work, 'f.jpg'), join(work, 'g.gif')]);
    writeFileSync(join(folder, 'g.gif'), gifWithXmp(readFileSync(join(work, 'g.gif')), '2021-01-15T07:45:30'));
    await page.setInputFiles('#choose-folder', folder);
    await page.waitForSelector('body[data-pictures="11"]');
    t.after(() => removeFrom(4, 8));
    const names = await page.$$eval('#strip li .name', (els) => els.slice(3).map((e) => e.title));
    // showpack create of the folder stores them in this order too.
    assert.deepEqual(names, ['c.jpg', 'g.gif (converted to JPEG)', 'f.avif (converted to JPEG)',
      'e.webp (converted to JPEG)', 'd.png', 'a.jpg', 'b.jpg', '0.png']);
    await screenshot('folder-by-capture-time');
  });
});

describe('sounds in other formats', () => {
  test('a FLAC becomes a 16-bit PCM WAV of the same length', async () => {
    const flac = join(work, 'tone.flac');
    execFileSync('ffmpeg', ['-loglevel', 'error', '-i', join(work, 'b.wav'), '-c:a', 'flac', flac]);
    await page.setInputFiles('#choose', flac);
    await page.waitForSelector('#sounds li[data-converted="true"]');
    await page.selectOption('select[aria-label="Sound of picture-1.png"]', { label: 'tone.flac' });
    const saved = join(work, 'flac.scr');
    writeFileSync(saved, await save('flac'));
    const out = join(work, 'flac-extract');
    execFileSync(showpack, ['extract', saved, out]);
    const manifest = JSON.parse(readFileSync(join(out, 'show.json'), 'utf8'));
    const wav = readFileSync(join(out, manifest.pictures[0].sound.file));
    assert.equal(wav.toString('latin1', 0, 4), 'RIFF');
    assert.equal(wav.readUInt16LE(20), 1); // PCM
    assert.equal(wav.readUInt16LE(34), 16);
    const seconds = wav.readUInt32LE(40) / wav.readUInt32LE(28);
    assert.ok(Math.abs(seconds - 3.5) < 0.05, `${seconds} s`);
  });
});

describe('HEIC/HEIF and TIFF pictures', () => {
  // Made by libvips, as a phone or a scanner would give them; each is compared, decoded, with
  // what showpack create stores of the same file. Both sides are JPEGs of quality 90 from other
  // decoders and encoders (libheif's colour conversion in WebAssembly and Chromium's encoder on
  // the page, libvips' on showpack's side), so the pixels agree only within their rounding and
  // JPEG's error: a mean difference of a few levels of 255, where a picture left in its own
  // colours, turned the wrong way or not flattened differs by tens.
  const TOLERANCE = 4;
  const halves = (width, height, channels, first, second, split) => {
    const px = Buffer.alloc(width * height * channels);
    for (let y = 0; y < height; y++)
      for (let x = 0; x < width; x++) px.set(split(x, y) ? first : second, (y * width + x) * channels);
    return px;
  };
  const vips = (...args) => execFileSync('vips', args);
  const cases = [
    // An EXIF orientation in a HEIF is not applied (libheif turns by the file's own rotation
    // property, and libvips drops the tag), so it stays as stored.
    { file: 'phone.heic', size: '128x64', make: (path) => {
      writeJpeg(join(work, 'phone.jpg'), 128, 64, halves(128, 64, 3, [255, 0, 0], [0, 0, 255], (x, y) => y < 32),
        { orientation: 6 });
      vips('copy', join(work, 'phone.jpg'), path);
    } },
    // A HEIF's rotation property turns it (a quarter turn anticlockwise).
    { file: 'turned.heic', size: '64x128', make: (path) =>
      writeFileSync(path, heifWithRotation(readFileSync(join(work, 'phone.heic')), 1)) },
    // Colours in Display P3, in the HEIF's colour property and in a TIFF's ICC tag.
    { file: 'p3.heic', size: '48x32', make: (path) => {
      writePng(join(work, 'warm.png'), 48, 32, halves(48, 32, 3, [200, 100, 50], [60, 160, 90], (x) => x < 24));
      vips('icc_transform', join(work, 'warm.png'), path, 'p3', '--input-profile', 'srgb');
    } },
    { file: 'p3.tif', size: '48x32', make: (path) => vips('icc_transform', join(work, 'warm.png'), path, 'p3', '--input-profile', 'srgb') },
    // A TIFF's orientation tag turns it.
    { file: 'turned.tif', size: '64x128', make: (path) => vips('copy', join(work, 'phone.jpg'), path) },
    // Transparency, in deflated strips, flattened onto the black matte.
    { file: 'clear.tif', size: '40x20', make: (path) => {
      writePng(join(work, 'clear-tif.png'), 40, 20, halves(40, 20, 4, [255, 255, 255, 0], [0, 255, 0, 255], (x) => x < 20), 4);
      vips('copy', join(work, 'clear-tif.png'), `${path}[compression=deflate]`);
    } },
    { file: 'clear.heic', size: '40x20', make: (path) => vips('copy', join(work, 'clear-tif.png'), path) },
  ];
  const decoded = (show, index) => {
    const png = join(work, `other-${index}.png`);
    execFileSync(showpack, ['decode', show, String(index), '-o', png]);
    return readPng(readFileSync(png));
  };

  test('are decoded on the page and stored as showpack stores them', async (t) => {
    for (const c of cases) c.make(join(work, c.file));
    await page.setInputFiles('#choose', cases.map((c) => join(work, c.file)));
    await page.waitForSelector(`body[data-pictures="${3 + cases.length}"]`);
    t.after(() => removeFrom(4, cases.length));
    assert.ok(!(await page.isVisible('#message')), await page.textContent('#message'));
    await screenshot('heic-tiff');
    const saved = join(work, 'heic-tiff.scr');
    writeFileSync(saved, await save('heic-tiff'));
    for (const [i, c] of cases.entries()) {
      const ours = decoded(saved, 3 + i);
      const reference = join(work, `${c.file}.showpack.scr`);
      execFileSync(showpack, ['create', '-o', reference, '--player', player, join(work, c.file)]);
      const theirs = decoded(reference, 0);
      assert.equal(`${ours.width}x${ours.height}`, c.size, `${c.file} on the page`);
      assert.equal(`${theirs.width}x${theirs.height}`, c.size, `${c.file} by showpack`);
      let sum = 0;
      for (let j = 0; j < ours.rgb.length; j++) sum += Math.abs(ours.rgb[j] - theirs.rgb[j]);
      const mean = sum / ours.rgb.length;
      t.diagnostic(`${c.file}: mean difference ${mean.toFixed(2)}`);
      assert.ok(mean <= TOLERANCE, `${c.file}: the pixels differ from showpack's by ${mean.toFixed(2)} on average`);
    }
  });

  test('from a folder, they come in the order they were taken, as showpack orders them', async (t) => {
    // The HEIF's capture time is in its Exif item (libvips keeps the JPEG's EXIF block); the
    // TIFF's is its own DateTime tag.
    const folder = join(work, 'scans');
    mkdirSync(folder);
    const px = rgbPixels(48, 32, 6);
    writeJpeg(join(folder, 'a.jpg'), 48, 32, px, { taken: '2021:04:01 10:00:00' });
    writeJpeg(join(work, 'h.jpg'), 48, 32, px, { taken: '2019:07:01 10:00:00' });
    vips('copy', join(work, 'h.jpg'), join(folder, 'h.heic'));
    writeJpeg(join(work, 't.jpg'), 48, 32, px);
    vips('copy', join(work, 't.jpg'), join(folder, 't.tif'));
    execFileSync('tiffset', ['-s', '306', '2020:02:01 08:00:00', join(folder, 't.tif')]);
    vips('copy', join(work, 't.jpg'), join(folder, '0.tif'));
    await page.setInputFiles('#choose-folder', folder);
    await page.waitForSelector('body[data-pictures="7"]');
    t.after(() => removeFrom(4, 4));
    const names = await page.$$eval('#strip li .name', (els) => els.slice(3).map((e) => e.title.replace(/ \(.*/, '')));
    assert.deepEqual(names, ['h.heic', 't.tif', 'a.jpg', '0.tif']);
  });

  test('a damaged one gets one message naming it; the show stays', async (t) => {
    writeJpeg(join(work, 'whole.jpg'), 64, 48, rgbPixels(64, 48, 5));
    const made = (file) => {
      vips('copy', join(work, 'whole.jpg'), join(work, `whole-${file}`));
      return readFileSync(join(work, `whole-${file}`));
    };
    const cutShort = (whole) => whole.subarray(0, Math.floor(whole.length * 0.6));
    // A little-endian TIFF whose first strip is said to lie past the file's end.
    const stripPastEnd = (tiff) => {
      const ifd = tiff.readUInt32LE(4);
      for (let i = 0, e = ifd + 2; i < tiff.readUInt16LE(ifd); i++, e += 12) {
        if (tiff.readUInt16LE(e) !== 273) continue;
        const long = tiff.readUInt16LE(e + 2) === 4;
        const inline = tiff.readUInt32LE(e + 4) * (long ? 4 : 2) <= 4;
        const at = inline ? e + 8 : tiff.readUInt32LE(e + 8);
        if (long) tiff.writeUInt32LE(tiff.length, at);
        else tiff.writeUInt16LE(Math.min(tiff.length, 65535), at);
      }
      return tiff;
    };
    const cases = [
      ['cut.heic', cutShort(made('cut.heic')), /^cut\.heic: damaged HEIF/],
      ['cut.tif', cutShort(made('cut.tif')), /^cut\.tif: damaged TIFF/],
      ['past.tif', stripPastEnd(made('past.tif')), /^past\.tif: damaged TIFF \(its picture data runs past the end of the file\)$/],
    ];
    for (const [file, bytes, message] of cases) {
      writeFileSync(join(work, file), bytes);
      await page.setInputFiles('#choose', join(work, file));
      await page.waitForSelector(`#message:not([hidden]):has-text("${file}")`);
      const text = await page.textContent('#message');
      t.diagnostic(text);
      assert.match(text, message);
      assert.equal(text.trim().split('\n').length, 1);
      assert.equal(await page.getAttribute('body', 'data-pictures'), '3');
    }
    await screenshot('damaged-heic-tiff');
  });
});

describe('a show for the screen under Wine', () => {
  // A show whose first frame involves no random choice and stays for a minute (Slide show,
  // centred, on black, one picture, no sound), as the Wine screen test plays it; kept beside the
  // screenshots as wine.scr for that test, which holds the X screen equal to showrender's shot.
  test('its preview at 1024 x 768 equals showrender\'s shot, and it is kept for the Wine run', async () => {
    await page.click('#strip li:nth-child(3) .remove');
    await page.waitForSelector('body[data-pictures="2"]');
    await page.click('#strip li:nth-child(2) .remove');
    await page.waitForSelector('body[data-pictures="1"]');
    for (const [name, value] of [['mode', '2'], ['position', '0'], ['background', '0'], ['size', '1']])
      await page.selectOption(`select[name="${name}"]`, value);
    await page.fill('input[name="delay"]', '60');
    await page.dispatchEvent('input[name="delay"]', 'change');
    if (!(await page.$eval('input[name="mute"]', (el) => el.checked))) await page.click('input[name="mute"]');
    await page.selectOption('#depth', '32');
    await page.selectOption('#screen', '1024x768');
    const saved = join(artefacts, 'wine.scr');
    writeFileSync(saved, await save('wine'));
    const dir = join(work, 'render-wine');
    execFileSync(showrender, [saved, '-o', dir, '--size', '1024x768', '--depth', '32', '--seconds', '3', '--shot-at', '2000']);
    const d = differences(await previewAt(2000), readPng(readFileSync(join(dir, 'shot-2000.png'))));
    assert.equal(d.count, 0, `${d.count} pixels differ, the first at ${JSON.stringify(d.first)}`);
    await screenshot('wine-show');
  });
});

describe('input over the preview', () => {
  test('reaches the show only when allowed, and a key then closes the saver as it would', async () => {
    // Input arrives when the show's clock next moves (at the latest its next one-second timer).
    const frameAfter = async () => {
      const t = Number(await page.getAttribute('#preview', 'data-time')) + 1500;
      await previewAt(t);
      return page.getAttribute('#preview', 'data-ended');
    };
    await page.focus('#preview');
    await page.keyboard.press('a');
    assert.equal(await frameAfter(), 'false', 'a key closed the saver with input switched off');
    await page.check('#input-on');
    await page.focus('#preview');
    await page.keyboard.press('a');
    assert.equal(await frameAfter(), 'true', 'the key did not reach the saver');
    await screenshot('closed-by-key');
  });
});
