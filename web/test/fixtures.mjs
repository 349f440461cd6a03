// Small files made at test time: PNG pictures, JPEGs (through Debian's cjpeg, with EXIF tags where
// asked), a WAV tone, MIDI tunes, a HEIF given a rotation property, and a reader of showrender's PNG
// shots.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { deflateSync, inflateSync } from 'node:zlib';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

// A picture whose every pixel differs from its neighbours, so that a shift by one shows.
export function rgbPixels(width, height, seed) {
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 3;
      rgb[i] = (x * 7 + seed * 40) & 255;
      rgb[i + 1] = (y * 5 + x * seed) & 255;
      rgb[i + 2] = ((x ^ y) * 3 + seed * 90) & 255;
    }
  return rgb;
}

// `channels` 3 (RGB) or 4 (RGB and alpha); exif as for writeJpeg, in an eXIf chunk.
export function writePng(path, width, height, rgb, channels = 3, exif = null) {
  const stride = width * channels;
  const raw = Buffer.alloc((stride + 1) * height);
  for (let y = 0; y < height; y++) rgb.copy(raw, y * (stride + 1) + 1, y * stride, (y + 1) * stride);
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bits
  header[9] = channels === 4 ? 6 : 2;
  writeFileSync(path, Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk('IHDR', header), ...(exif ? [chunk('eXIf', exifBlock(exif))] : []),
    chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0)),
  ]));
}

// exif: {orientation, taken: "YYYY:MM:DD HH:MM:SS"}, either or both, put in an EXIF block.
export function writeJpeg(path, width, height, rgb, exif = null) {
  const ppm = Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`, 'latin1'), rgb]);
  const jpeg = execFileSync('cjpeg', ['-quality', '85'], { input: ppm, maxBuffer: 1 << 30 });
  writeFileSync(path, exif ? Buffer.concat([jpeg.subarray(0, 2), exifSegment(exif), jpeg.subarray(2)]) : jpeg);
}

// A big-endian TIFF block whose first directory holds the orientation and the EXIF directory's
// place, which holds the capture time.
function exifBlock({ orientation, taken }) {
  const first = [];
  if (orientation) first.push([274, 3, 1, orientation << 16]);
  if (taken) first.push([34665, 4, 1, 0]);
  const firstSize = 2 + 12 * first.length + 4;
  const tiff = Buffer.alloc(8 + firstSize + (taken ? 2 + 12 + 4 + 20 : 0));
  tiff.write('MM', 0, 'latin1');
  tiff.writeUInt16BE(42, 2);
  tiff.writeUInt32BE(8, 4);
  const exifAt = 8 + firstSize;
  if (taken) first[first.length - 1][3] = exifAt;
  const directory = (at, entries) => {
    tiff.writeUInt16BE(entries.length, at);
    entries.forEach(([tag, type, count, value], i) => {
      tiff.writeUInt16BE(tag, at + 2 + 12 * i);
      tiff.writeUInt16BE(type, at + 4 + 12 * i);
      tiff.writeUInt32BE(count, at + 6 + 12 * i);
      tiff.writeUInt32BE(value >>> 0, at + 10 + 12 * i);
    });
  };
  directory(8, first);
  if (taken) {
    directory(exifAt, [[36867, 2, 20, exifAt + 18]]);
    tiff.write(`${taken}\0`, exifAt + 18, 'latin1');
  }
  return tiff;
}

// The same block in a JPEG's APP1 segment.
function exifSegment(exif) {
  const body = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), exifBlock(exif)]);
  const head = Buffer.from([0xff, 0xe1, 0, 0]);
  head.writeUInt16BE(body.length + 2, 2);
  return Buffer.concat([head, body]);
}

// 16-bit mono PCM: a tone of `ms` milliseconds.
export function writeWav(path, ms, rate = 8000) {
  const samples = Math.round((rate * ms) / 1000);
  const out = Buffer.alloc(44 + samples * 2);
  out.write('RIFF', 0, 'latin1');
  out.writeUInt32LE(36 + samples * 2, 4);
  out.write('WAVEfmt ', 8, 'latin1');
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(1, 22);
  out.writeUInt32LE(rate, 24);
  out.writeUInt32LE(rate * 2, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write('data', 36, 'latin1');
  out.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++) out.writeInt16LE(Math.round(8000 * Math.sin(i / 3)), 44 + i * 2);
  writeFileSync(path, out);
}

// A standard MIDI file of one track: a piano's middle C held for a second.
export function writeMidi(path) {
  const track = Buffer.from([0x00, 0xc0, 0x00, 0x00, 0x90, 0x3c, 0x64, 0x81, 0x40, 0x80, 0x3c, 0x40, 0x00, 0xff, 0x2f, 0x00]);
  const header = Buffer.from([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0, 96]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(track.length);
  writeFileSync(path, Buffer.concat([header, Buffer.from('MTrk', 'latin1'), length, track]));
}

// A variable-length number of a MIDI file.
function midiNumber(value) {
  const bytes = [value & 0x7f];
  while ((value >>= 7)) bytes.unshift(0x80 | (value & 0x7f));
  return bytes;
}

// A tune's opening, held for 1.5 s: a piano chord over a bass note with a flute above, at velocity
// 100; or, dense, as loud as a tune can ask: eight instruments of four notes (the SoundFont's
// loudest, its strings, among them) and the drums, at velocity 127.
export function writeMidiEnsemble(path, dense) {
  let parts = [{ channel: 0, program: 0, notes: [60, 64, 67] }, { channel: 1, program: 32, notes: [36] },
    { channel: 2, program: 73, notes: [72] }];
  let velocity = 100;
  if (dense) {
    parts = [0, 19, 24, 33, 48, 61, 65, 73].map((program, c) => ({ channel: c, program, notes: [48, 53, 58, 63].map((n) => n + c) }));
    parts.push({ channel: 9, program: 0, notes: [36, 38, 42, 49] });
    velocity = 127;
  }
  const track = [];
  for (const p of parts) if (p.channel !== 9) track.push(0x00, 0xc0 | p.channel, p.program);
  for (const p of parts) for (const n of p.notes) track.push(0x00, 0x90 | p.channel, n, velocity);
  // 500 ticks a quarter at the default tempo: a tick is a millisecond.
  track.push(...midiNumber(1500));
  let first = true;
  for (const p of parts)
    for (const n of p.notes) {
      if (!first) track.push(0x00);
      first = false;
      track.push(0x80 | p.channel, n, 0);
    }
  track.push(0x00, 0xff, 0x2f, 0x00);
  const header = Buffer.from([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xf4]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(track.length);
  writeFileSync(path, Buffer.concat([header, Buffer.from('MTrk', 'latin1'), length, Buffer.from(track)]));
}

// showrender's shots: 8-bit RGB, not interlaced. Answers {width, height, rgb}.
export function readPng(bytes) {
  let at = 8;
  let width = 0;
  let height = 0;
  const idat = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[9] !== 2 || data[12] !== 0) throw new Error('not an 8-bit RGB PNG');
    } else if (type === 'IDAT') idat.push(data);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * 3;
  const rgb = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= 3 ? rgb[y * stride + x - 3] : 0;
      const b = y > 0 ? rgb[(y - 1) * stride + x] : 0;
      const c = x >= 3 && y > 0 ? rgb[(y - 1) * stride + x - 3] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rgb[y * stride + x] = v & 255;
    }
  }
  return { width, height, rgb };
}

// A GIF's bytes with an XMP packet holding `taken` ("YYYY-MM-DDThh:mm:ss") as its EXIF
// DateTimeOriginal, in an application extension before the frames: the packet written raw, then
// the trailer that lets a reader skip it as sub-blocks.
export function gifWithXmp(gif, taken) {
  const packet = '<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">' +
    '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description ' +
    `xmlns:exif="http://ns.adobe.com/exif/1.0/" exif:DateTimeOriginal="${taken}"/></rdf:RDF>` +
    '</x:xmpmeta><?xpacket end="w"?>';
  const trailer = Buffer.alloc(258);
  trailer[0] = 1;
  for (let i = 0; i < 256; i++) trailer[1 + i] = 255 - i;
  const extension = Buffer.concat([Buffer.from('\x21\xff\x0bXMP DataXMP', 'latin1'),
    Buffer.from(packet, 'latin1'), trailer]);
  const at = 13 + ((gif[10] & 0x80) !== 0 ? 3 << ((gif[10] & 7) + 1) : 0);
  return Buffer.concat([gif.subarray(0, at), extension, gif.subarray(at)]);
}

// A HEIF's bytes with its primary picture turned by a rotation property ('irot', `quarters`
// quarter turns anticlockwise), as phones store a turned photo: the property put last in the
// item properties and given to the primary item, the item locations moved past the bytes added.
// For files as libvips writes them: a meta box before the data, ipma of version 0 with 7-bit
// indices, iloc extents at file offsets.
export function heifWithRotation(heif, quarters) {
  const boxes = (from, to) => {
    const out = [];
    for (let at = from; at + 8 <= to; at += heif.readUInt32BE(at))
      out.push({ type: heif.toString('latin1', at + 4, at + 8), start: at, at: at + 8, end: at + heif.readUInt32BE(at) });
    return out;
  };
  const find = (list, type) => {
    const box = list.find((b) => b.type === type);
    if (!box) throw new Error(`no ${type} box`);
    return box;
  };
  const meta = find(boxes(0, heif.length), 'meta');
  const inMeta = boxes(meta.at + 4, meta.end);
  const iprp = find(inMeta, 'iprp');
  const ipco = find(boxes(iprp.at, iprp.end), 'ipco');
  const ipma = find(boxes(iprp.at, iprp.end), 'ipma');
  const iloc = find(inMeta, 'iloc');
  const primary = heif.readUInt16BE(find(inMeta, 'pitm').at + 4);
  if (heif[ipma.at] !== 0 || (heif[ipma.at + 3] & 1) !== 0) throw new Error('ipma of another kind');
  const index = boxes(ipco.at, ipco.end).length + 1;
  const irot = Buffer.from([0, 0, 0, 9, 0x69, 0x72, 0x6f, 0x74, quarters & 3]);
  // The ipma entries: item (2 bytes), count (1), indices (1 each).
  const entries = heif.readUInt32BE(ipma.at + 4);
  let at = ipma.at + 8;
  let insertAt = -1;
  let countAt = -1;
  for (let i = 0; i < entries; i++) {
    const count = heif[at + 2];
    if (heif.readUInt16BE(at) === primary) [countAt, insertAt] = [at + 2, at + 3 + count];
    at += 3 + count;
  }
  if (insertAt < 0 || ipma.start < ipco.end) throw new Error('the primary item has no properties after ipco');
  const out = Buffer.concat([heif.subarray(0, ipco.end), irot, heif.subarray(ipco.end, insertAt),
    Buffer.from([0x80 | index]), heif.subarray(insertAt)]);
  // meta, iprp and ipco begin before the rotation property, ipma after it.
  const grow = (box, n, moved = 0) => out.writeUInt32BE(heif.readUInt32BE(box.start) + n, box.start + moved);
  grow(meta, 10);
  grow(iprp, 10);
  grow(ipco, 9);
  grow(ipma, 1, 9);
  out[countAt + 9] += 1;
  // Every extent's offset moves by the 10 bytes added (iloc comes before the properties).
  if (iloc.start > ipco.end) throw new Error('iloc after the properties');
  const version = out[iloc.at];
  const sizes = out.readUInt16BE(iloc.at + 4);
  const [offsetSize, lengthSize, baseSize] = [sizes >> 12, (sizes >> 8) & 15, (sizes >> 4) & 15];
  const indexSize = version === 0 ? 0 : sizes & 15;
  let p = iloc.at + 6;
  const items = version < 2 ? out.readUInt16BE(p) : out.readUInt32BE(p);
  p += version < 2 ? 2 : 4;
  const shift = (size) => {
    if (size === 4) out.writeUInt32BE(out.readUInt32BE(p) + 10, p);
    else if (size === 8) out.writeBigUInt64BE(out.readBigUInt64BE(p) + 10n, p);
    else if (size !== 0) throw new Error('iloc offsets of another size');
  };
  for (let i = 0; i < items; i++) {
    p += version < 2 ? 2 : 4;
    const method = version === 0 ? 0 : out.readUInt16BE(p) & 15;
    if (version !== 0) p += 2;
    p += 2; // data reference
    if (method === 0 && baseSize) shift(baseSize);
    p += baseSize;
    const extents = out.readUInt16BE(p);
    p += 2;
    for (let e = 0; e < extents; e++) {
      p += indexSize;
      if (method === 0 && !baseSize) shift(offsetSize);
      p += offsetSize + lengthSize;
    }
  }
  return out;
}
