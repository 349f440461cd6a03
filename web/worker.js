// The page's worker: the core as WebAssembly (showsaver.js, a classic script emscripten writes,
// with the threads it starts from here). It checks the author's files, packs the show with the
// core's show writer, reads shows that are opened, and runs the preview, whose frames it hands to
// the page. Every answer carries the id of the message it answers.
/* global importScripts, createShowsaver */
importScripts('showsaver.js');

let core = null;
const heap32 = () => new Int32Array(core.HEAP8.buffer);

// The core's threads load the same script, which they must be told where to find.
const ready = createShowsaver({ mainScriptUrlOrBlob: new URL('showsaver.js', self.location.href).href }).then((m) => {
  core = m;
  core.FS.mkdir('/in');
  core.FS.mkdir('/out');
});

// Files keep the page's ids as their names in the module's file system.
const filePath = (id) => `/in/${id}`;

function put(id, bytes) {
  core.FS.writeFile(filePath(id), new Uint8Array(bytes));
}

function drop(id) {
  try {
    core.FS.unlink(filePath(id));
  } catch (e) {
    // already gone
  }
}

// The show as the page describes it: {player: id or null, texts, flags, settings, pictures: [{id, png, sound:
// {id, midi} | null}]}, with the files already put.
function pack(description, out) {
  return core.pack({
    out,
    player: description.player === null ? '' : filePath(description.player),
    texts: description.texts,
    flags: description.flags,
    settings: description.settings,
    pictures: description.pictures.map((p) => ({
      path: filePath(p.id),
      png: p.png,
      sound: p.sound ? { path: filePath(p.sound.id), midi: p.sound.midi } : null,
    })),
  });
}

// A problem names a file by its id in the page; the page knows the file's own name.
function problemOf(result) {
  const id = result.file.startsWith('/in/') ? result.file.slice(4) : null;
  return { id, problem: result.problem };
}

// The preview's starts, ends and frames, one after the other.
let previewChain = Promise.resolve();
function queue(work) {
  const done = previewChain.then(work);
  previewChain = done.catch(() => {});
  return done;
}

async function frame(time) {
  const buffers = core.previewBuffers();
  const index = buffers.serialAddress >> 2;
  const before = Atomics.load(heap32(), index);
  core.previewRequest(time);
  const wait = Atomics.waitAsync(heap32(), index, before);
  if (wait.async) await wait.value;
  const pixels = core.HEAPU8.slice(buffers.frameAddress, buffers.frameAddress + buffers.frameBytes);
  return {
    time: core.previewFrameTime(),
    pixels: pixels.buffer,
    ended: core.previewEnded(),
    events: core.previewEvents(),
  };
}

// Ends the running preview and waits, without blocking, until it has wound down.
async function endPreview() {
  core.previewEnd();
  const index = core.previewBuffers().endAddress >> 2;
  for (;;) {
    const before = Atomics.load(heap32(), index);
    if (core.previewIdle()) return;
    const wait = Atomics.waitAsync(heap32(), index, before);
    if (wait.async) await wait.value;
  }
}

async function handle(m) {
  await ready;
  switch (m.type) {
    case 'ready':
      return {};
    case 'put': {
      put(m.id, m.bytes);
      const kind = core.fileKind(filePath(m.id));
      let size = null;
      if (m.check && (kind === 'png' || kind === 'jpeg')) size = core.decodePicture(filePath(m.id), kind === 'png');
      return { kind, size };
    }
    case 'drop':
      drop(m.id);
      return {};
    case 'turn': {
      // A JPEG turned upright without decoding it, as showpack turns one; null when its size
      // does not allow an exact turn.
      const path = '/out/turn.jpg';
      core.FS.writeFile(path, new Uint8Array(m.bytes));
      const turned = core.turnJpeg(path, m.orientation);
      core.FS.unlink(path);
      if (turned === null) return { bytes: null };
      return { bytes: turned.buffer, transfer: [turned.buffer] };
    }
    case 'pack': {
      const result = pack(m.description, '/out/show.scr');
      if (result !== null) return { error: problemOf(result) };
      const bytes = core.FS.readFile('/out/show.scr');
      core.FS.unlink('/out/show.scr');
      return { bytes: bytes.buffer, transfer: [bytes.buffer] };
    }
    case 'open': {
      const path = '/out/open.scr';
      core.FS.writeFile(path, new Uint8Array(m.bytes));
      const show = core.readShow(path);
      core.FS.unlink(path);
      if (show.problem !== undefined) return { error: { id: null, problem: show.problem } };
      return { show };
    }
    case 'preview':
      // Starts come one after the other: each ends the run before it.
      return queue(async () => {
        await endPreview();
        const result = pack(m.description, '/out/preview.scr');
        if (result !== null) return { error: problemOf(result) };
        if (!core.previewStart('/out/preview.scr', m.width, m.height, m.depth))
          return { error: { id: null, problem: 'the preview could not start' } };
        return {};
      });
    case 'frame': {
      // Frames and starts take turns: a frame asked for while a start winds the old run down
      // would otherwise be asked of no run at all.
      const answer = await queue(() => (core.previewIdle() ? null : frame(m.time)));
      if (answer === null) return { error: { id: null, problem: 'no preview runs' } };
      return { ...answer, transfer: [answer.pixels] };
    }
    case 'sound': {
      // The bytes of a sound of the running preview's show, where its events say they lie.
      const file = core.FS.open('/out/preview.scr', 'r');
      const bytes = new Uint8Array(m.length);
      core.FS.read(file, bytes, 0, m.length, m.offset);
      core.FS.close(file);
      return { bytes: bytes.buffer, transfer: [bytes.buffer] };
    }
    case 'input':
      core.previewInput(m.kind, m.dx, m.dy);
      return {};
    case 'stop':
      return queue(async () => {
        await endPreview();
        return {};
      });
    default:
      return { error: { id: null, problem: `unknown request ${m.type}` } };
  }
}

self.onmessage = async (e) => {
  const m = e.data;
  let answer;
  try {
    answer = await handle(m);
  } catch (err) {
    answer = { error: { id: null, problem: String(err && err.message ? err.message : err) } };
  }
  const transfer = answer.transfer || [];
  delete answer.transfer;
  self.postMessage({ id: m.msgId, ...answer }, transfer);
};
