// The show builder page: the author's files, the show's texts and settings, the preview the core
// draws in the worker, and saving and opening shows. What the worker answers is the player's
// own word: it packs and plays with the core.
import { MidiSynthGain, midiLimiter } from './midi_level.js';

const $ = (id) => document.getElementById(id);

// --- the worker -----------------------------------------------------------------------------

const worker = new Worker('worker.js');
let nextMessage = 1;
const waiting = new Map();
worker.onmessage = (e) => {
  const done = waiting.get(e.data.id);
  waiting.delete(e.data.id);
  if (done) done(e.data);
};
function ask(message, transfer = []) {
  const msgId = nextMessage++;
  return new Promise((resolve) => {
    waiting.set(msgId, resolve);
    worker.postMessage({ ...message, msgId }, transfer);
  });
}

// --- the show being made ----------------------------------------------------------------------

// Settings in the record order of the show's preset block.
const SETTINGS = ['delay', 'position', 'mode', 'size', 'order', 'background', 'mute', 'slide',
  'fingers', 'tfingers', 'weave', 'zoom', 'wiper', 'speckle', 'blocks', 'grid', 'shutter',
  'randomize'];
const FLAGS = ['preset', 'noSound', 'singleSound', 'waitForSound', 'noEnlarge'];
const TEXTS = ['name', 'title', 'about1', 'about2', 'about3'];

const show = {
  pictures: [], // {id, name, png, url, sound: id of a sound or null}
  sounds: new Map(), // id -> {id, name, midi}
  player: null, // {id, name} of the player the show is written onto
};
let nextFile = 1;
const newId = () => `f${nextFile++}`;

const problems = [];
function tell(line) {
  problems.push(line);
  const box = $('message');
  box.textContent = problems.join('\n');
  box.hidden = false;
}
function clearMessages() {
  problems.length = 0;
  $('message').hidden = true;
  $('message').textContent = '';
}

// The show's texts are single bytes (Latin-1), at most 99 of them.
function latin1(field) {
  const text = $(field).value;
  const bytes = [];
  for (const ch of text) {
    const code = ch.codePointAt(0);
    if (code > 255) return null;
    bytes.push(code);
  }
  return bytes.slice(0, 99);
}

function description() {
  const form = $('settings').elements;
  const texts = {};
  for (const t of TEXTS) texts[t] = latin1(t) || [];
  const flags = {};
  for (const f of FLAGS) flags[f] = form[f].checked;
  const settings = SETTINGS.map((s) => {
    const el = form[s];
    if (el.type === 'checkbox') return el.checked ? 1 : 0;
    return Math.max(0, Math.trunc(Number(el.value) || 0));
  });
  return {
    player: show.player ? show.player.id : null,
    texts,
    flags,
    settings,
    pictures: show.pictures.map((p) => ({
      id: p.id,
      png: p.png,
      sound: p.sound ? { id: p.sound, midi: show.sounds.get(p.sound).midi } : null,
    })),
  };
}

function setForm(opened) {
  const form = $('settings').elements;
  const toText = (bytes) => String.fromCharCode(...bytes);
  for (const t of TEXTS) $(t).value = toText(opened.texts[t]);
  for (const f of FLAGS) form[f].checked = opened.flags[f];
  SETTINGS.forEach((s, i) => {
    const el = form[s];
    if (el.type === 'checkbox') el.checked = opened.settings[i] !== 0;
    else el.value = String(opened.settings[i]);
  });
}

// --- adding files -------------------------------------------------------------------------------

const baseName = (name) => name.replace(/^.*\//, '').replace(/\.[^.]*$/, '').toLowerCase();

// --- pictures as the player draws them best ---------------------------------------------------
//
// Upright by the orientation tag, in sRGB, opaque (flattened onto the matte) and no larger than the
// largest size chosen, as showpack stores them. A JPEG or PNG that needs none of that is stored as
// it is; the others are drawn by the browser's own decoders, which turn a picture by its tag and
// colour-manage it into the canvas's sRGB, and are stored as a PNG when they were one, else as a
// JPEG of quality 90.

function largestPicture() {
  const value = $('max-size').value;
  if (value === 'none') return { width: Infinity, height: Infinity };
  const [width, height] = value.split('x').map(Number);
  return { width, height };
}

const ascii = (b, at, n) => String.fromCharCode(...b.subarray(at, at + n));

// Whether an ICC profile describes sRGB: its description names it, as the profiles cameras,
// phones and editors embed for sRGB all do (ASCII in version 2 profiles, UTF-16 in version 4).
function isSrgbProfile(icc) {
  if (icc.length < 132) return false;
  const v = new DataView(icc.buffer, icc.byteOffset, icc.byteLength);
  const tags = v.getUint32(128);
  for (let i = 0; i < tags && 132 + 12 * i + 12 <= icc.length; i++) {
    const tag = 132 + 12 * i;
    if (ascii(icc, tag, 4) !== 'desc') continue;
    const at = v.getUint32(tag + 4);
    const length = v.getUint32(tag + 8);
    if (at > icc.length || length > icc.length - at) return false;
    let text = '';
    for (const c of icc.subarray(at, at + length)) if (c !== 0) text += String.fromCharCode(c);
    return text.includes('sRGB');
  }
  return false;
}

// The orientation (IFD0's tag 274) and capture time (the EXIF block's DateTimeOriginal, 36867,
// "YYYY:MM:DD HH:MM:SS") of an EXIF block (a TIFF header and its directories).
function readExif(b, facts) {
  if (b.length < 8) return;
  const little = ascii(b, 0, 2) === 'II';
  if (!little && ascii(b, 0, 2) !== 'MM') return;
  const v = new DataView(b.buffer, b.byteOffset, b.byteLength);
  const u16 = (at) => v.getUint16(at, little);
  const u32 = (at) => v.getUint32(at, little);
  const directory = (at, visit) => {
    if (at + 2 > b.length) return;
    const entries = Math.min(u16(at), 1000);
    for (let i = 0; i < entries && at + 2 + 12 * i + 12 <= b.length; i++) visit(at + 2 + 12 * i);
  };
  // An ASCII date at an entry's offset, "" when it is none.
  const date = (e) => {
    if (u16(e + 2) !== 2 || u32(e + 4) < 19) return '';
    const at = u32(e + 8);
    if (at + 19 > b.length) return '';
    const text = ascii(b, at, 19);
    return text[4] === ':' && text[13] === ':' ? text : '';
  };
  let exifAt = 0;
  directory(u32(4), (e) => {
    if (u16(e) === 274 && u16(e + 2) === 3) {
      const o = u16(e + 8);
      if (o >= 1 && o <= 8) facts.orientation = o;
    } else if (u16(e) === 34665) exifAt = u32(e + 8);
    else if (u16(e) === 306) facts.dateTime = date(e); // a TIFF's own date, when no capture time
  });
  if (exifAt)
    directory(exifAt, (e) => {
      if (u16(e) !== 36867) return;
      const text = date(e);
      if (text) facts.captureTime = text;
    });
}

// What the player's rules ask of a JPEG, from its markers up to the picture data.
function jpegFacts(b) {
  const facts = { width: 0, height: 0, orientation: 1, captureTime: '', convertColour: false, alpha: false };
  const icc = [];
  let at = 2;
  while (at + 4 <= b.length && b[at] === 0xff) {
    const marker = b[at + 1];
    if (marker === 0xff) {
      at++;
      continue;
    }
    if (marker === 0xd9 || marker === 0xda) break;
    const length = (b[at + 2] << 8) | b[at + 3];
    const segment = b.subarray(at + 4, Math.min(b.length, at + 2 + length));
    if (marker === 0xe1 && ascii(segment, 0, 6) === 'Exif\0\0') readExif(segment.subarray(6), facts);
    else if (marker === 0xe2 && ascii(segment, 0, 12) === 'ICC_PROFILE\0') icc.push([segment[12], segment.subarray(14)]);
    else if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc && segment.length >= 6) {
      facts.height = (segment[1] << 8) | segment[2];
      facts.width = (segment[3] << 8) | segment[4];
      if (segment[5] === 4) facts.convertColour = true; // CMYK
    }
    at += 2 + length;
  }
  if (icc.length) {
    icc.sort((x, y) => x[0] - y[0]);
    const profile = new Uint8Array(icc.reduce((n, [, part]) => n + part.length, 0));
    let to = 0;
    for (const [, part] of icc) {
      profile.set(part, to);
      to += part.length;
    }
    if (!isSrgbProfile(profile)) facts.convertColour = true;
  }
  return facts;
}

// The capture time of a WebP, from the EXIF block of its EXIF chunk (a TIFF block, in some files
// after "Exif\0\0"), as showpack reads it; "" when there is none.
function webpCaptureTime(b) {
  if (b.length < 12 || ascii(b, 0, 4) !== 'RIFF' || ascii(b, 8, 4) !== 'WEBP') return '';
  const v = new DataView(b.buffer, b.byteOffset, b.byteLength);
  for (let at = 12; at + 8 <= b.length;) {
    const length = v.getUint32(at + 4, true);
    if (ascii(b, at, 4) === 'EXIF') {
      let block = b.subarray(at + 8, Math.min(b.length, at + 8 + length));
      if (ascii(block, 0, 6) === 'Exif\0\0') block = block.subarray(6);
      const facts = { captureTime: '' };
      readExif(block, facts);
      return facts.captureTime;
    }
    at += 8 + length + (length & 1);
  }
  return '';
}

// The boxes of an ISO media file (HEIF, AVIF) in [from, to): {type, at (of the contents), end}.
function isoBoxes(b, from, to) {
  const v = new DataView(b.buffer, b.byteOffset, b.byteLength);
  const out = [];
  for (let at = from; at + 8 <= to;) {
    let size = v.getUint32(at);
    let head = 8;
    if (size === 1 && at + 16 <= to) {
      size = Number(v.getBigUint64(at + 8));
      head = 16;
    } else if (size === 0) size = to - at;
    if (size < head || at + size > to) break;
    out.push({ type: ascii(b, at + 4, 4), at: at + head, end: at + size });
    at += size;
  }
  return out;
}

// The capture time of an AVIF or HEIF, from its Exif item (found through the meta box's item
// information and locations; its data is the offset of the TIFF block, then the block), as
// showpack reads it; "" when there is none.
function heifCaptureTime(b) {
  const v = new DataView(b.buffer, b.byteOffset, b.byteLength);
  const boxes = (from, to) => isoBoxes(b, from, to);
  if (b.length < 12 || ascii(b, 4, 4) !== 'ftyp') return '';
  const meta = boxes(0, b.length).find((x) => x.type === 'meta');
  if (!meta) return '';
  const inMeta = boxes(meta.at + 4, meta.end); // a full box: version and flags first
  const iinf = inMeta.find((x) => x.type === 'iinf');
  const iloc = inMeta.find((x) => x.type === 'iloc');
  if (!iinf || !iloc) return '';
  let exifId = null;
  const countSize = b[iinf.at] === 0 ? 2 : 4;
  for (const infe of boxes(iinf.at + 4 + countSize, iinf.end)) {
    const version = b[infe.at];
    if (infe.type !== 'infe' || version < 2) continue;
    const idSize = version === 2 ? 2 : 4;
    const id = idSize === 2 ? v.getUint16(infe.at + 4) : v.getUint32(infe.at + 4);
    if (ascii(b, infe.at + 4 + idSize + 2, 4) === 'Exif') exifId = id;
  }
  if (exifId === null) return '';
  const version = b[iloc.at];
  let at = iloc.at + 4;
  const sizes = (b[at] << 8) | b[at + 1];
  const [offsetSize, lengthSize, baseSize] = [sizes >> 12, (sizes >> 8) & 15, (sizes >> 4) & 15];
  const indexSize = version === 0 ? 0 : sizes & 15;
  at += 2;
  const read = (n) => {
    let value = 0;
    for (let i = 0; i < n; i++) value = value * 256 + b[at + i];
    at += n;
    return value;
  };
  const items = read(version < 2 ? 2 : 4);
  for (let i = 0; i < items && at < iloc.end; i++) {
    const id = read(version < 2 ? 2 : 4);
    const method = version === 0 ? 0 : read(2) & 15;
    read(2); // data reference
    const base = read(baseSize);
    const extents = read(2);
    let start = null;
    let length = 0;
    for (let e = 0; e < extents; e++) {
      read(indexSize);
      const offset = read(offsetSize);
      const n = read(lengthSize);
      if (e === 0) [start, length] = [base + offset, n];
    }
    if (id !== exifId || method !== 0 || start === null || start + 4 > b.length) continue;
    const block = b.subarray(start, Math.min(b.length, start + length));
    let tiff = block.subarray(Math.min(block.length, 4 + new DataView(block.buffer, block.byteOffset).getUint32(0)));
    if (ascii(tiff, 0, 6) === 'Exif\0\0') tiff = tiff.subarray(6);
    const facts = { captureTime: '' };
    readExif(tiff, facts);
    return facts.captureTime;
  }
  return '';
}

// A capture time in an XMP packet, as showpack reads one: its EXIF DateTimeOriginal, Photoshop
// DateCreated or XMP CreateDate, as an attribute or an element, "YYYY-MM-DDThh:mm[:ss]..." made
// "YYYY:MM:DD hh:mm:ss"; "" when there is none.
function xmpCaptureTime(packet) {
  for (const key of ['exif:DateTimeOriginal', 'photoshop:DateCreated', 'xmp:CreateDate']) {
    for (let at = packet.indexOf(key); at >= 0; at = packet.indexOf(key, at + 1)) {
      let v = at + key.length;
      while (packet[v] === ' ' || packet[v] === '\t') v++;
      if (packet[v] === '=' && (packet[v + 1] === '"' || packet[v + 1] === "'")) v += 2;
      else if (packet[v] === '>') v += 1;
      else continue;
      const t = packet.slice(v, v + 19);
      const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(t);
      if (!m) continue;
      const seconds = /^:\d{2}$/.test(t.slice(16, 19)) ? t.slice(17, 19) : '00';
      return `${m[1]}:${m[2]}:${m[3]} ${m[4]}:${m[5]}:${seconds}`;
    }
  }
  return '';
}

// The capture time of a GIF, from the XMP packet an application extension holds before the
// frames ("XMP DataXMP", written raw), as showpack reads it; "" when there is none.
function gifCaptureTime(b) {
  if (b.length < 13 || ascii(b, 0, 4) !== 'GIF8') return '';
  let at = 13;
  const table = (flags) => ((flags & 0x80) !== 0 ? 3 << ((flags & 7) + 1) : 0);
  at += table(b[10]);
  const skipSubBlocks = () => {
    while (at < b.length && b[at] !== 0) at += 1 + b[at];
    at += 1;
  };
  for (let blocks = 0; blocks < 64 && at < b.length; blocks++) {
    const introducer = b[at++];
    if (introducer === 0x2c) {
      at += 9 + table(b[at + 8]) + 1; // the descriptor, its colour table and the code size
      skipSubBlocks();
      continue;
    }
    if (introducer !== 0x21) return '';
    const label = b[at++];
    if (label === 0xff && ascii(b, at, 12) === '\x0bXMP DataXMP') {
      const packet = ascii(b, at + 12, Math.min(64 * 1024, b.length - at - 12));
      const end = packet.indexOf('<?xpacket end');
      const taken = xmpCaptureTime(end >= 0 ? packet.slice(0, end) : packet);
      if (taken) return taken;
    }
    skipSubBlocks();
  }
  return '';
}

// What the player's rules ask of a PNG, from its chunks up to the picture data.
async function pngFacts(b) {
  const facts = { width: 0, height: 0, orientation: 1, captureTime: '', convertColour: false, alpha: false };
  const v = new DataView(b.buffer, b.byteOffset, b.byteLength);
  for (let at = 8; at + 8 <= b.length;) {
    const length = v.getUint32(at);
    const type = ascii(b, at + 4, 4);
    const data = b.subarray(at + 8, Math.min(b.length, at + 8 + length));
    if (type === 'IHDR' && data.length >= 13) {
      facts.width = v.getUint32(at + 8);
      facts.height = v.getUint32(at + 12);
      facts.alpha = data[9] === 4 || data[9] === 6;
    } else if (type === 'tRNS') facts.alpha = true;
    else if (type === 'eXIf') readExif(data, facts); // orientation and capture time, as in a JPEG
    else if (type === 'iCCP') {
      const name = data.indexOf(0);
      try {
        const inflated = new Blob([data.subarray(name + 2)]).stream().pipeThrough(new DecompressionStream('deflate'));
        facts.convertColour = !isSrgbProfile(new Uint8Array(await new Response(inflated).arrayBuffer()));
      } catch {
        facts.convertColour = true; // a profile that does not read is converted by the decoder, or not at all
      }
    } else if (type === 'IDAT' || type === 'IEND') break;
    at += 12 + length;
  }
  return facts;
}

// Draws a picture upright, opaque on the matte and no larger than the largest size; the bytes of
// a PNG or a JPEG of quality 90, or null when the browser cannot read the file.
async function convertPicture(bytes, asPng) {
  let bitmap;
  try {
    bitmap = await createImageBitmap(new Blob([bytes]), {
      imageOrientation: 'from-image', colorSpaceConversion: 'default', premultiplyAlpha: 'default',
    });
  } catch {
    return null;
  }
  const { width: maxWidth, height: maxHeight } = largestPicture();
  const scale = Math.min(1, maxWidth / bitmap.width, maxHeight / bitmap.height);
  const width = Math.max(1, Math.round(bitmap.width * scale));
  const height = Math.max(1, Math.round(bitmap.height * scale));
  const canvas = new OffscreenCanvas(width, height);
  const g = canvas.getContext('2d', { alpha: false, colorSpace: 'srgb' });
  g.fillStyle = $('matte').value;
  g.fillRect(0, 0, width, height);
  g.imageSmoothingQuality = 'high';
  g.drawImage(bitmap, 0, 0, width, height);
  bitmap.close();
  const blob = await canvas.convertToBlob(asPng ? { type: 'image/png' } : { type: 'image/jpeg', quality: 0.9 });
  return blob.arrayBuffer();
}

// --- HEIC/HEIF and TIFF: decoders served beside the page ----------------------------------------
//
// Chromium reads neither, so each has a decoder of its own, fetched the first time such a file
// comes: libheif with libde265 compiled to WebAssembly (libheif-js) and UTIF.js (with pako for
// deflated strips). Their pixels become a PNG carrying the file's ICC profile and orientation,
// which then takes the browser's path above, so that they are colour-managed, turned, flattened
// and shrunk as every other picture is.

const scriptsLoaded = new Map();
function loadScript(src) {
  if (!scriptsLoaded.has(src))
    scriptsLoaded.set(src, new Promise((ok, fail) => {
      const tag = document.createElement('script');
      tag.src = src;
      tag.onload = ok;
      tag.onerror = () => {
        scriptsLoaded.delete(src);
        fail(new Error(`${src} is not served beside the page`));
      };
      document.head.append(tag);
    }));
  return scriptsLoaded.get(src);
}
let heifModule = null;
function loadHeif() {
  heifModule ??= (async () => {
    await loadScript('libheif.js');
    const wasm = await fetch('libheif.wasm');
    if (!wasm.ok) throw new Error('libheif.wasm is not served beside the page');
    return globalThis.libheif({ wasmBinary: new Uint8Array(await wasm.arrayBuffer()) });
  })().catch((e) => {
    heifModule = null;
    throw e instanceof Error ? e : new Error(`the HEIF decoder does not start (${e})`);
  });
  return heifModule;
}

// What a header reader finds, or `none` where the headers are past reading (as showpack then
// finds no capture time or profile either).
function quietly(read, none) {
  try {
    return read();
  } catch {
    return none;
  }
}

const HEIF_BRANDS = ['heic', 'heix', 'heim', 'heis', 'hevc', 'hevx', 'mif1', 'msf1'];
function otherFormat(b) {
  if (b.length >= 12 && ascii(b, 4, 4) === 'ftyp' && HEIF_BRANDS.includes(ascii(b, 8, 4))) return 'heif';
  if (b.length >= 8 && (ascii(b, 0, 4) === 'II*\0' || ascii(b, 0, 4) === 'MM\0*')) return 'tiff';
  return null;
}

// The ICC profile of a HEIF's colour property (a 'colr' box of an ICC kind), or null: libvips
// takes it so for showpack, and treats a file without one as sRGB.
function heifProfile(b) {
  const meta = isoBoxes(b, 0, b.length).find((x) => x.type === 'meta');
  const iprp = meta && isoBoxes(b, meta.at + 4, meta.end).find((x) => x.type === 'iprp');
  const ipco = iprp && isoBoxes(b, iprp.at, iprp.end).find((x) => x.type === 'ipco');
  if (!ipco) return null;
  for (const colr of isoBoxes(b, ipco.at, ipco.end)) {
    if (colr.type !== 'colr') continue;
    const kind = ascii(b, colr.at, 4);
    if (kind === 'prof' || kind === 'rICC') return b.slice(colr.at + 4, colr.end);
  }
  return null;
}

// A HEIF's primary picture, as libheif draws it: its rotation and mirroring properties applied.
// Its EXIF orientation is not applied on top, as libvips does not for showpack either.
let heifDecoder = null; // one, whose next file frees what the last one held in its memory
async function decodeHeif(b) {
  const heif = await loadHeif();
  heifDecoder ??= new heif.HeifDecoder();
  let images;
  try {
    images = heifDecoder.decode(b);
  } catch (e) {
    throw new Error(`damaged HEIF (${e.message || e})`);
  }
  if (!images || images.length === 0) throw new Error('damaged HEIF (no picture in it)');
  const image = images.find((i) => i.is_primary()) || images[0];
  try {
    const width = image.get_width();
    const height = image.get_height();
    const data = new Uint8ClampedArray(width * height * 4);
    const drawn = await new Promise((ok) => image.display({ data, width, height }, ok));
    if (!drawn) throw new Error('damaged HEIF (its picture does not decode)');
    return { width, height, rgba: drawn.data, orientation: 1, icc: quietly(() => heifProfile(b), null),
      captureTime: quietly(() => heifCaptureTime(b), '') };
  } finally {
    for (const i of images) i.free();
  }
}

// A TIFF's first picture, with its orientation tag, ICC profile and capture time (the EXIF
// block's, else the file's own DateTime), as showpack reads them.
async function decodeTiff(b) {
  await loadScript('pako_inflate.min.js');
  await loadScript('UTIF.js');
  const UTIF = globalThis.UTIF;
  const buffer = b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength);
  let first;
  try {
    [first] = UTIF.decode(buffer);
    if (!first || !first.t256 || !first.t257) throw new Error('no picture in it');
    // Every strip or tile within the file: a file cut short would otherwise decode as zeros.
    const offsets = first.t273 || first.t324 || [];
    const counts = first.t279 || first.t325 || [];
    if (offsets.length === 0 || offsets.some((at, i) => !(at + (counts[i] ?? 0) <= b.length)))
      throw new Error('its picture data runs past the end of the file');
    UTIF.decodeImage(buffer, first);
  } catch (e) {
    throw new Error(`damaged TIFF (${e.message || e})`);
  }
  const rgba = UTIF.toRGBA8(first);
  if (!(first.width > 0 && first.height > 0) || rgba.length !== first.width * first.height * 4)
    throw new Error('damaged TIFF (its picture does not decode)');
  const facts = { orientation: 1, captureTime: '', dateTime: '' };
  quietly(() => readExif(b, facts));
  const icc = first.t34675 ? new Uint8Array(first.t34675) : null;
  return { width: first.width, height: first.height, rgba, orientation: facts.orientation, icc,
    captureTime: facts.captureTime || facts.dateTime || '' };
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
async function deflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}
// Decoded pixels as an RGBA PNG, with the profile and orientation of the file they came from.
async function pixelsAsPng({ width, height, rgba, orientation, icc }) {
  const chunk = (type, data) => {
    const out = new Uint8Array(12 + data.length);
    const v = new DataView(out.buffer);
    v.setUint32(0, data.length);
    for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    let c = 0xffffffff;
    for (let i = 4; i < 8 + data.length; i++) c = CRC_TABLE[(c ^ out[i]) & 0xff] ^ (c >>> 8);
    v.setUint32(8 + data.length, (c ^ 0xffffffff) >>> 0);
    return out;
  };
  const header = new Uint8Array(13);
  new DataView(header.buffer).setUint32(0, width);
  new DataView(header.buffer).setUint32(4, height);
  header.set([8, 6], 8); // 8 bits, RGBA
  const parts = [new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header)];
  if (icc && !isSrgbProfile(icc)) {
    const named = new Uint8Array([...'icc'].map((c) => c.charCodeAt(0)).concat([0, 0]));
    const packed = await deflate(icc);
    const data = new Uint8Array(named.length + packed.length);
    data.set(named);
    data.set(packed, named.length);
    parts.push(chunk('iCCP', data));
  }
  if (orientation !== 1) {
    // A big-endian EXIF block of one entry: the orientation.
    const exif = new Uint8Array(26);
    const v = new DataView(exif.buffer);
    exif.set([0x4d, 0x4d, 0, 42]);
    v.setUint32(4, 8);
    v.setUint16(8, 1);
    v.setUint16(10, 274);
    v.setUint16(12, 3);
    v.setUint32(14, 1);
    v.setUint16(18, orientation);
    parts.push(chunk('eXIf', exif));
  }
  const stride = width * 4;
  const raw = new Uint8Array((stride + 1) * height);
  for (let y = 0; y < height; y++) raw.set(rgba.subarray(y * stride, (y + 1) * stride), y * (stride + 1) + 1);
  parts.push(chunk('IDAT', await deflate(raw)), chunk('IEND', new Uint8Array(0)));
  return new Blob(parts).arrayBuffer();
}

// A HEIC/HEIF or TIFF as the show stores it (a JPEG of quality 90): {bytes, captureTime}, null
// when it is neither; throws, naming the problem, when it is one that does not decode.
async function decodeOther(bytes) {
  const b = new Uint8Array(bytes);
  const format = otherFormat(b);
  if (!format) return null;
  const decoded = format === 'heif' ? await decodeHeif(b) : await decodeTiff(b);
  const made = await convertPicture(await pixelsAsPng(decoded), false);
  if (!made) throw new Error(`damaged ${format === 'heif' ? 'HEIF' : 'TIFF'} (its pixels do not draw)`);
  return { bytes: made, captureTime: decoded.captureTime };
}

// A JPEG or PNG as the show stores it: {bytes, converted, turned, captureTime}. One that needs
// nothing is kept byte for byte, but a JPEG cut short gets its end marker, so that it shows as it
// does alone and does not run on into the next entry.
async function preparePicture(bytes, png) {
  const b = new Uint8Array(bytes);
  const facts = png ? await pngFacts(b) : jpegFacts(b);
  const sideways = facts.orientation >= 5;
  const width = sideways ? facts.height : facts.width;
  const height = sideways ? facts.width : facts.height;
  const largest = largestPicture();
  const fits = width <= largest.width && height <= largest.height;
  const needs = facts.orientation !== 1 || facts.convertColour || facts.alpha || !fits;
  // A JPEG that needs nothing but turning is turned by the core without decoding it, as showpack
  // turns it, when its size allows an exact turn (whole blocks only).
  if (!png && facts.orientation !== 1 && !facts.convertColour && fits) {
    const turned = await ask({ type: 'turn', bytes, orientation: facts.orientation });
    if (turned.bytes)
      return { bytes: turned.bytes, converted: true, turned: true, captureTime: facts.captureTime };
  }
  if (needs) {
    const made = await convertPicture(bytes, png);
    if (made) return { bytes: made, converted: true, captureTime: facts.captureTime };
  }
  if (!png && !(b.length >= 2 && b[b.length - 2] === 0xff && b[b.length - 1] === 0xd9)) {
    const closed = new Uint8Array(b.length + 2);
    closed.set(b);
    closed.set([0xff, 0xd9], b.length);
    return { bytes: closed.buffer, converted: false, captureTime: facts.captureTime };
  }
  return { bytes, converted: false, captureTime: facts.captureTime };
}

// Sounds in other formats (MP3, AAC, FLAC, Ogg Vorbis, Opus: whatever the browser's audio decoder
// reads) become 16-bit PCM WAV with at most two channels, at the decoder's rate of 44100 Hz.
const SOUND_RATE = 44100;
async function convertSound(bytes) {
  let decoded;
  try {
    decoded = await new OfflineAudioContext(1, 1, SOUND_RATE).decodeAudioData(bytes.slice(0));
  } catch {
    return null;
  }
  const channels = Math.min(2, decoded.numberOfChannels);
  const frames = decoded.length;
  const out = new DataView(new ArrayBuffer(44 + frames * channels * 2));
  const text = (at, t) => [...t].forEach((c, i) => out.setUint8(at + i, c.charCodeAt(0)));
  text(0, 'RIFF');
  out.setUint32(4, 36 + frames * channels * 2, true);
  text(8, 'WAVEfmt ');
  out.setUint32(16, 16, true);
  out.setUint16(20, 1, true);
  out.setUint16(22, channels, true);
  out.setUint32(24, SOUND_RATE, true);
  out.setUint32(28, SOUND_RATE * channels * 2, true);
  out.setUint16(32, channels * 2, true);
  out.setUint16(34, 16, true);
  text(36, 'data');
  out.setUint32(40, frames * channels * 2, true);
  const data = [...Array(channels).keys()].map((c) => decoded.getChannelData(c));
  for (let i = 0; i < frames; i++)
    for (let c = 0; c < channels; c++) {
      const v = Math.max(-1, Math.min(1, data[c][i]));
      out.setInt16(44 + (i * channels + c) * 2, Math.round(v < 0 ? v * 32768 : v * 32767), true);
    }
  return out.buffer;
}

async function addFile(name, original) {
  const id = newId();
  let bytes = original;
  let answer = await ask({ type: 'put', id, bytes, check: false }, []);
  let converted = false;
  let turned = false;
  let captureTime = '';
  if (!answer.error && (answer.kind === 'png' || answer.kind === 'jpeg')) {
    try {
      ({ bytes, converted, turned = false, captureTime } = await preparePicture(original, answer.kind === 'png'));
    } catch {
      // headers past reading: the player's decoder below has the last word on the file
    }
    answer = await ask({ type: 'put', id, bytes, check: true }, []);
  } else if (!answer.error && answer.kind === 'unknown') {
    let jpeg = await convertPicture(original, false);
    let other = null;
    if (!jpeg) {
      try {
        other = await decodeOther(original);
      } catch (e) {
        await ask({ type: 'drop', id });
        tell(`${name}: ${e.message}`);
        return null;
      }
      if (other) ({ bytes: jpeg, captureTime } = other);
    }
    const made = jpeg || (await convertSound(original));
    if (made) {
      bytes = made;
      converted = true;
      if (jpeg && !other) {
        const b = new Uint8Array(original);
        try {
          captureTime = webpCaptureTime(b) || heifCaptureTime(b) || gifCaptureTime(b);
        } catch {
          // headers past reading: no capture time, as showpack finds none in them
        }
      }
      answer = await ask({ type: 'put', id, bytes, check: true }, []);
    }
  }
  if (answer.error) {
    tell(`${name}: ${answer.error.problem}`);
    return null;
  }
  if (answer.kind === 'png' || answer.kind === 'jpeg') {
    if (!answer.size) {
      await ask({ type: 'drop', id });
      tell(`${name}: the player cannot decode this picture`);
      return null;
    }
    const url = URL.createObjectURL(new Blob([bytes], { type: `image/${answer.kind}` }));
    const picture = {
      id, name, png: answer.kind === 'png', url, sound: null, converted, turned, captureTime,
      size: `${answer.size.width}x${answer.size.height}`,
    };
    show.pictures.push(picture);
    return picture;
  }
  if (answer.kind === 'wav' || answer.kind === 'midi') {
    const sound = { id, name, midi: answer.kind === 'midi', converted };
    show.sounds.set(id, sound);
    return sound;
  }
  await ask({ type: 'drop', id });
  tell(`${name}: not a picture or sound a show can hold (no decoder here reads it)`);
  return null;
}

// Files in the order given, or, from a folder, as showpack orders a folder's pictures: by capture
// time, then file name, then path (pictures without a capture time last). A sound goes with the
// picture of the same base name, as showpack pairs a folder's files. files: [{file, path}].
async function addFiles(files, fromFolder = false) {
  clearMessages();
  const added = [];
  const first = show.pictures.length;
  for (const { file, path } of files) {
    const item = await addFile(file.name, await file.arrayBuffer());
    if (item) added.push(item);
    if (item && show.pictures.includes(item)) item.path = path;
  }
  if (fromFolder) {
    const batch = show.pictures.splice(first);
    batch.sort((a, b) => {
      if (!a.captureTime !== !b.captureTime) return a.captureTime ? -1 : 1;
      if (a.captureTime !== b.captureTime) return a.captureTime < b.captureTime ? -1 : 1;
      if (a.name !== b.name) return a.name < b.name ? -1 : 1;
      return a.path < b.path ? -1 : a.path > b.path ? 1 : 0;
    });
    show.pictures.push(...batch);
  }
  for (const s of added.filter((a) => show.sounds.has(a.id))) {
    const match = show.pictures.find((p) => !p.sound && baseName(p.name) === baseName(s.name));
    if (match) match.sound = s.id;
  }
  changed();
}

// Dropped folders are walked, hidden files and folders passed over: [{file, path}].
async function entriesOf(entry) {
  if (entry.isFile) return [{ file: await new Promise((ok, fail) => entry.file(ok, fail)), path: entry.fullPath }];
  if (!entry.isDirectory) return [];
  const reader = entry.createReader();
  const children = [];
  for (;;) {
    const batch = await new Promise((ok, fail) => reader.readEntries(ok, fail));
    if (batch.length === 0) break;
    children.push(...batch);
  }
  children.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  const files = [];
  for (const c of children) if (!c.name.startsWith('.')) files.push(...(await entriesOf(c)));
  return files;
}

// --- the strip ------------------------------------------------------------------------------------

let dragged = null;
function renderStrip() {
  const strip = $('strip');
  strip.replaceChildren();
  show.pictures.forEach((p, index) => {
    const li = document.createElement('li');
    li.draggable = true;
    li.dataset.id = p.id;
    const img = document.createElement('img');
    img.src = p.url;
    img.alt = p.name;
    const name = document.createElement('div');
    name.className = 'name';
    name.textContent = `${index + 1}. ${p.name}`;
    name.title = p.turned ? `${p.name} (turned upright, not encoded again)`
      : p.converted ? `${p.name} (converted to ${p.png ? 'PNG' : 'JPEG'})` : p.name;
    if (p.converted) li.dataset.converted = 'true';
    if (p.size) li.dataset.size = p.size;
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.className = 'remove';
    remove.textContent = '×';
    remove.title = `Remove ${p.name}`;
    remove.onclick = () => {
      show.pictures = show.pictures.filter((q) => q !== p);
      URL.revokeObjectURL(p.url);
      changed();
    };
    const sound = document.createElement('select');
    sound.className = 'sound';
    sound.setAttribute('aria-label', `Sound of ${p.name}`);
    sound.add(new Option('no sound', ''));
    for (const s of show.sounds.values()) sound.add(new Option(s.name, s.id, false, s.id === p.sound));
    sound.onchange = () => {
      p.sound = sound.value || null;
      changed();
    };
    li.append(img, name, remove, sound);
    li.ondragstart = (e) => {
      dragged = p;
      e.dataTransfer.effectAllowed = 'move';
      e.dataTransfer.setData('text/plain', p.id);
    };
    li.ondragover = (e) => {
      if (dragged) {
        e.preventDefault();
        li.classList.add('over');
      }
    };
    li.ondragleave = () => li.classList.remove('over');
    li.ondrop = (e) => {
      e.preventDefault();
      e.stopPropagation();
      li.classList.remove('over');
      if (!dragged || dragged === p) return;
      // The dragged picture takes the place of the one it is dropped on, from either side.
      const from = show.pictures.indexOf(dragged);
      const to = show.pictures.indexOf(p);
      show.pictures.splice(from, 1);
      show.pictures.splice(to, 0, dragged);
      dragged = null;
      changed();
    };
    strip.append(li);
  });
  const sounds = $('sounds');
  sounds.replaceChildren();
  for (const s of show.sounds.values()) {
    const li = document.createElement('li');
    li.textContent = `${s.name} (${s.midi ? 'MIDI' : 'WAV'}${s.converted ? ', converted' : ''})`;
    if (s.converted) li.dataset.converted = 'true';
    sounds.append(li);
  }
}

// --- the preview --------------------------------------------------------------------------------

const canvas = $('preview');
const context = canvas.getContext('2d');
const preview = {
  generation: 0, // bumped at every start, so that frames of an older run are dropped
  started: null, // the promise of the run's start
  shownTime: -1, // the virtual time of the frame on the canvas
  asking: false,
  playing: false,
  playFrom: 0, // virtual time when play began
  playStart: 0, // performance.now() then
};

function screenSize() {
  const [w, h] = $('screen').value.split('x').map(Number);
  return { width: w, height: h, depth: Number($('depth').value) };
}

function restart() {
  preview.generation++;
  stopSound();
  preview.shownTime = -1;
  const { width, height, depth } = screenSize();
  canvas.width = width;
  canvas.height = height;
  canvas.dataset.time = '';
  if (show.pictures.length === 0) {
    context.clearRect(0, 0, width, height);
    preview.started = null;
    ask({ type: 'stop' });
    return null;
  }
  preview.started = ask({ type: 'preview', description: description(), width, height, depth }).then((a) => {
    if (a.error) tell(a.error.problem);
    return !a.error;
  });
  return preview.started;
}

// Shows the frame at virtual time t (going back starts the run again).
async function showFrame(t) {
  if (!preview.started) return;
  if (t < preview.shownTime) restart();
  const generation = preview.generation;
  if (!(await preview.started)) return;
  preview.asking = true;
  const f = await ask({ type: 'frame', time: t });
  preview.asking = false;
  if (generation !== preview.generation || f.error) return;
  const { width, height } = screenSize();
  context.putImageData(new ImageData(new Uint8ClampedArray(f.pixels), width, height), 0, 0);
  preview.shownTime = f.time;
  followEvents(f.events, generation);
  canvas.dataset.time = String(f.time);
  canvas.dataset.ended = String(f.ended);
  $('time').value = String(f.time);
  $('time-text').textContent = `${(f.time / 1000).toFixed(3)} s`;
}

// Sounds: while the preview plays, each sound the show starts plays through Web Audio from the
// moment of virtual time the show started it, and stops where the show stops it. A MIDI tune is
// first played into a buffer by FluidSynth (compiled to WebAssembly, served beside the page) with
// the General MIDI SoundFont served beside it.
const audio = { context: null, source: null, generation: -1 };
function stopSound() {
  if (audio.source) audio.source.stop();
  audio.source = null;
  delete document.body.dataset.soundAt;
  delete document.body.dataset.soundKind;
  delete document.body.dataset.soundHeard;
  delete document.body.dataset.soundRms;
  delete document.body.dataset.soundPeak;
}

let synthReady = null;
function loadSynth() {
  const script = (src) => new Promise((ok, fail) => {
    const tag = document.createElement('script');
    tag.src = src;
    tag.onload = ok;
    tag.onerror = () => fail(new Error(`${src} is not served beside the page`));
    document.head.append(tag);
  });
  synthReady ??= (async () => {
    await script('libfluidsynth-2.4.6.js');
    await script('js-synthesizer.min.js');
    await globalThis.JSSynth.waitForReady();
    const font = await fetch('default-GM.sf2');
    if (!font.ok) throw new Error('the General MIDI SoundFont is not served beside the page');
    return font.arrayBuffer();
  })();
  return synthReady;
}

// A MIDI tune played whole into a buffer at the audio context's rate, its last notes' release
// included; at most ten minutes of it. As loud as the saver plays it: at its gain, through its
// limiter.
async function renderMidi(bytes) {
  const font = await loadSynth();
  const rate = audio.context.sampleRate;
  const synth = new globalThis.JSSynth.Synthesizer();
  synth.init(rate, { initialGain: MidiSynthGain });
  const limit = midiLimiter(rate);
  try {
    await synth.loadSFont(font.slice(0));
    await synth.addSMFDataToPlayer(bytes);
    await synth.playPlayer();
    const block = 4096;
    const left = [];
    const right = [];
    for (let frames = 0; frames < rate * 600 && (synth.isPlayerPlaying() || synth.isPlaying()); frames += block) {
      const l = new Float32Array(block);
      const r = new Float32Array(block);
      synth.render([l, r]);
      limit(l, r);
      left.push(l);
      right.push(r);
    }
    const buffer = audio.context.createBuffer(2, Math.max(1, left.length * block), rate);
    left.forEach((l, i) => buffer.copyToChannel(l, 0, i * block));
    right.forEach((r, i) => buffer.copyToChannel(r, 1, i * block));
    return buffer;
  } finally {
    synth.close();
  }
}

// In dB below full scale, over both channels' first second from the first sound, as the sound
// tests of the player measure it.
function loudness(buffer) {
  const channels = [buffer.getChannelData(0), buffer.getChannelData(buffer.numberOfChannels > 1 ? 1 : 0)];
  let from = 0;
  while (from < buffer.length && channels.every((c) => c[from] === 0)) from++;
  const to = Math.min(buffer.length, from + buffer.sampleRate);
  let sum = 0;
  let peak = 0;
  for (const c of channels)
    for (let i = from; i < to; i++) {
      sum += c[i] * c[i];
      peak = Math.max(peak, Math.abs(c[i]));
    }
  const db = (v) => (v > 0 ? 10 * Math.log10(v) : -200);
  return { rms: db(sum / Math.max(1, 2 * (to - from))), peak: db(peak * peak) };
}

async function playSound(e, generation) {
  stopSound();
  if (!audio.context) return;
  const answer = await ask({ type: 'sound', offset: e.offset, length: e.length });
  if (answer.error || generation !== preview.generation || !preview.playing) return;
  let buffer;
  try {
    buffer = e.midi ? await renderMidi(answer.bytes) : await audio.context.decodeAudioData(answer.bytes);
  } catch (err) {
    if (e.midi && err && /served/.test(err.message)) tell(`MIDI stays silent: ${err.message}`);
    return; // a sound the player would not play either
  }
  if (generation !== preview.generation || !preview.playing) return;
  const source = audio.context.createBufferSource();
  source.buffer = buffer;
  source.connect(audio.context.destination);
  const late = Math.max(0, preview.shownTime - e.t) / 1000;
  source.start(0, Math.min(late, buffer.duration));
  audio.source = source;
  document.body.dataset.soundAt = String(e.t);
  document.body.dataset.soundKind = e.midi ? 'midi' : 'wav';
  document.body.dataset.soundHeard = String(buffer.getChannelData(0).some((v) => Math.abs(v) > 1e-3));
  const level = loudness(buffer);
  document.body.dataset.soundRms = String(level.rms);
  document.body.dataset.soundPeak = String(level.peak);
}
function followEvents(text, generation) {
  for (const line of text.split('\n')) {
    if (!line) continue;
    const e = JSON.parse(line);
    if (!preview.playing) continue;
    if (e.event === 'sound') playSound(e, generation);
    else if (e.event === 'soundStop') stopSound();
  }
}

function tick() {
  if (!preview.playing) return;
  const t = Math.round(preview.playFrom + performance.now() - preview.playStart);
  if (!preview.asking && t > preview.shownTime) showFrame(t);
  requestAnimationFrame(tick);
}

$('play').onclick = () => {
  preview.playing = !preview.playing;
  $('play').textContent = preview.playing ? 'Pause' : 'Play';
  if (!preview.playing) stopSound();
  if (preview.playing) {
    if (!audio.context) audio.context = new AudioContext();
    preview.playFrom = Math.max(0, preview.shownTime);
    preview.playStart = performance.now();
    requestAnimationFrame(tick);
  }
};
$('time').oninput = () => {
  preview.playing = false;
  stopSound();
  $('play').textContent = 'Play';
  showFrame(Number($('time').value));
};
$('screen').onchange = $('depth').onchange = () => changed();

// Input over the preview, when the author allows it: as the saver sees it.
const INPUT = { key: 0, click: 1, move: 2, deactivate: 3 };
function sendInput(kind, e) {
  if (!$('input-on').checked || !preview.started) return;
  let dx = 0;
  let dy = 0;
  if (e && kind === INPUT.move) {
    const r = canvas.getBoundingClientRect();
    dx = Math.round(((e.clientX - r.left) * canvas.width) / r.width - canvas.width / 2);
    dy = Math.round(((e.clientY - r.top) * canvas.height) / r.height - canvas.height / 2);
  }
  ask({ type: 'input', kind, dx, dy });
}
canvas.tabIndex = 0;
canvas.onmousemove = (e) => sendInput(INPUT.move, e);
canvas.onmousedown = () => sendInput(INPUT.click);
canvas.onkeydown = () => sendInput(INPUT.key);

// --- everything that follows a change -----------------------------------------------------------

function changed() {
  renderStrip();
  restart();
  showFrame(0);
  $('save').disabled = !show.player || show.pictures.length === 0;
  document.body.dataset.pictures = String(show.pictures.length);
}
for (const t of TEXTS) $(t).addEventListener('change', () => {
  if (latin1(t) === null) tell(`${t}: the show's texts hold only Latin-1 characters`);
  changed();
});
$('settings').addEventListener('change', () => changed());

// --- the player, saving and opening -----------------------------------------------------------

async function sha256(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

// The release player served beside the page, taken only when its checksum is the release's.
async function loadPlayer() {
  const state = $('player-state');
  try {
    const [player, sums] = await Promise.all([fetch('showsaver.scr'), fetch('SHA256SUMS')]);
    if (!player.ok || !sums.ok) throw new Error('the release player is not served beside the page');
    const bytes = await player.arrayBuffer();
    const line = (await sums.text()).split('\n').find((l) => /\s\*?showsaver\.scr$/.test(l.trim()));
    if (!line) throw new Error('SHA256SUMS does not list showsaver.scr');
    if (line.trim().split(/\s+/)[0] !== (await sha256(bytes)))
      throw new Error("showsaver.scr does not match its checksum in SHA256SUMS");
    const id = 'player';
    await ask({ type: 'put', id, bytes, check: false });
    show.player = { id, name: 'showsaver.scr' };
    state.textContent = `Shows are written onto the release player (showsaver.scr, ${bytes.byteLength} bytes, checksum checked).`;
  } catch (e) {
    state.textContent = `Saving is not possible: ${e.message}.`;
  }
  document.body.dataset.player = show.player ? 'ready' : 'missing';
  $('save').disabled = !show.player || show.pictures.length === 0;
}

function download(name, blob) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
}

function fileName() {
  const name = $('name').value.trim() || 'show';
  return name.replace(/[\\/:*?"<>|]/g, '_');
}

$('save').onclick = async () => {
  clearMessages();
  const answer = await ask({ type: 'pack', description: description() });
  if (answer.error) {
    const { id, problem } = answer.error;
    const named = show.pictures.find((p) => p.id === id) || show.sounds.get(id);
    tell(`${named ? named.name : `${fileName()}.scr`}: ${problem}`);
    return;
  }
  download(`${fileName()}.scr`, new Blob([answer.bytes], { type: 'application/octet-stream' }));
};

$('save-manifest').onclick = () => {
  const s = description();
  const text = (bytes) => String.fromCharCode(...bytes);
  const manifest = {
    name: text(s.texts.name),
    title: text(s.texts.title),
    about: [text(s.texts.about1), text(s.texts.about2), text(s.texts.about3)],
    flags: s.flags,
    settings: Object.fromEntries(SETTINGS.map((n, i) => [n, s.settings[i]])),
    player: show.player ? show.player.name : null,
    pictures: show.pictures.map((p) => ({
      file: p.name,
      sound: p.sound ? { file: show.sounds.get(p.sound).name } : null,
    })),
  };
  download(`${fileName()}.json`, new Blob([`${JSON.stringify(manifest, null, 2)}\n`], { type: 'application/json' }));
};

// An opened show replaces the one being made, its own player included, so that saving it again
// unchanged gives the same file.
async function openShow(file) {
  clearMessages();
  const bytes = await file.arrayBuffer();
  const answer = await ask({ type: 'open', bytes });
  if (answer.error) {
    tell(`${file.name}: ${answer.error.problem}`);
    return;
  }
  const opened = answer.show;
  for (const p of show.pictures) URL.revokeObjectURL(p.url);
  show.pictures = [];
  show.sounds = new Map();
  const playerId = newId();
  await ask({ type: 'put', id: playerId, bytes: bytes.slice(0, opened.playerLength), check: false });
  show.player = opened.playerLength > 0 ? { id: playerId, name: `${file.name} (its player)` } : null;
  const soundAt = new Map(); // offset -> id: a sound stored once stays one sound
  for (const [i, p] of opened.pictures.entries()) {
    const id = newId();
    const part = bytes.slice(p.offset, p.offset + p.length);
    await ask({ type: 'put', id, bytes: part, check: false });
    const kind = p.png ? 'png' : 'jpeg';
    const url = URL.createObjectURL(new Blob([part], { type: `image/${kind}` }));
    let sound = null;
    if (p.sound) {
      sound = soundAt.get(p.sound.offset);
      if (!sound) {
        sound = newId();
        await ask({ type: 'put', id: sound, bytes: bytes.slice(p.sound.offset, p.sound.offset + p.sound.length), check: false });
        show.sounds.set(sound, { id: sound, name: `sound-${soundAt.size + 1}.${p.sound.midi ? 'mid' : 'wav'}`, midi: p.sound.midi });
        soundAt.set(p.sound.offset, sound);
      }
    }
    show.pictures.push({ id, name: `picture-${i + 1}.${p.png ? 'png' : 'jpg'}`, png: p.png, url, sound });
  }
  setForm(opened);
  $('player-state').textContent = show.player
    ? `This show is written onto its own player (${opened.playerLength} bytes).`
    : 'This show has no player: it is saved without one.';
  changed();
}

// --- wiring ----------------------------------------------------------------------------------------

const drop = $('drop');
drop.ondragover = (e) => {
  if (dragged) return;
  e.preventDefault();
  drop.classList.add('over');
};
drop.ondragleave = () => drop.classList.remove('over');
drop.ondrop = async (e) => {
  e.preventDefault();
  drop.classList.remove('over');
  const items = [...e.dataTransfer.items].map((i) => i.webkitGetAsEntry && i.webkitGetAsEntry());
  const files = [];
  const walked = items.length > 0 && items.every(Boolean);
  if (walked) for (const entry of items) files.push(...(await entriesOf(entry)));
  else files.push(...[...e.dataTransfer.files].map((file) => ({ file, path: file.name })));
  const shows = files.filter((f) => /\.scr$/i.test(f.file.name));
  if (shows.length === 1 && files.length === 1) await openShow(shows[0].file);
  else await addFiles(files, walked && items.some((entry) => entry.isDirectory));
};
$('choose').onchange = async (e) => {
  await addFiles([...e.target.files].map((file) => ({ file, path: file.name })));
  e.target.value = '';
};
$('choose-folder').onchange = async (e) => {
  const hidden = (f) => f.webkitRelativePath.split('/').some((part) => part.startsWith('.'));
  const files = [...e.target.files].filter((f) => !hidden(f)).map((file) => ({ file, path: file.webkitRelativePath }));
  await addFiles(files, true);
  e.target.value = '';
};
$('open').onchange = async (e) => {
  if (e.target.files[0]) await openShow(e.target.files[0]);
  e.target.value = '';
};

await ask({ type: 'ready' });
await loadPlayer();
document.body.dataset.ready = 'true';
