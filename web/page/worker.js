// SPDX-License-Identifier: MIT
// The page's worker: runs the engine's conversions away from the page, so
// that a large file never freezes it.  This text follows the engine's own
// script (createTolvexEngine) in the worker's Blob.
//
// Files reach the engine as devices of its in-memory file system: the
// input is read from the page's File in blocks, the output and the
// messages are gathered in pieces, so neither is ever copied whole.
'use strict';

let engine = null;
const embeddedGrid = '/grid/BETA2007.gsb';
let run = null;  // the devices' state during one request

// The output: copied into buffers of 16 MiB, which become Blobs of 128 MiB
// that the browser may keep out of the worker's memory, and at the end one
// Blob of them all (no copy).
function blobWriter() {
  const bufferBytes = 16 << 20, blobBytes = 128 << 20;
  let buffer = new Uint8Array(bufferBytes), used = 0;
  let full = [];
  const blobs = [];
  const flush = () => {
    if (full.length) blobs.push(new Blob(full));
    full = [];
  };
  return {
    write(heap, offset, length) {
      for (let done = 0; done < length;) {
        const count = Math.min(length - done, bufferBytes - used);
        buffer.set(heap.subarray(offset + done, offset + done + count), used);
        used += count;
        done += count;
        if (used === bufferBytes) {
          full.push(buffer);
          buffer = new Uint8Array(bufferBytes);
          used = 0;
          if (full.length * bufferBytes >= blobBytes) flush();
        }
      }
      return length;
    },
    blob() {
      full.push(buffer.subarray(0, used));
      flush();
      return new Blob(blobs);
    },
  };
}

// The input: the Blob read through FileReaderSync in blocks of 16 MiB.
function blobReader(blob) {
  const reader = new FileReaderSync();
  const blockBytes = 16 << 20;
  let block = new Uint8Array(0), blockStart = 0;
  return (heap, offset, length, position) => {
    if (position >= blob.size) return 0;
    if (position < blockStart || position >= blockStart + block.length) {
      blockStart = position;
      block = new Uint8Array(reader.readAsArrayBuffer(blob.slice(position, position + blockBytes)));
    }
    const start = position - blockStart;
    const count = Math.min(length, block.length - start);
    heap.set(block.subarray(start, start + count), offset);
    return count;
  };
}

function registerDevices() {
  const FS = engine.FS;
  const device = (minor, ops) => {
    const id = FS.makedev(64, minor);
    FS.registerDevice(id, ops);
    return id;
  };
  const heapBytes = (buffer) => new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.length);
  const input = device(0, {
    read: (stream, buffer, offset, length, position) =>
      run.read(heapBytes(buffer), offset, length, position),
  });
  const output = device(1, {
    write: (stream, buffer, offset, length) => run.output.write(heapBytes(buffer), offset, length),
  });
  const messages = device(2, {
    write: (stream, buffer, offset, length) => {
      run.messages.push(heapBytes(buffer).slice(offset, offset + length));
      return length;
    },
  });
  FS.mkdir('/data');
  FS.mkdir('/out');
  FS.mkdev('/out/result', 0o666, output);
  FS.mkdev('/out/messages', 0o666, messages);
  FS.chdir('/data');
  return input;
}
let inputDevice = 0;

function argumentBlock(argv) {
  const bytes = new TextEncoder().encode(argv.map((argument) => argument + '\0').join(''));
  const at = engine._malloc(bytes.length);
  engine.HEAPU8.set(bytes, at);
  return [at, bytes.length];
}

function gridExtents(path) {
  const [at] = argumentBlock([path]);
  try {
    return JSON.parse(engine.UTF8ToString(engine._tolvexGrid(at)));
  } finally {
    engine._free(at);
  }
}

async function start({ wasm }) {
  engine = await createTolvexEngine({ wasmBinary: wasm });
  inputDevice = registerDevices();
  return {
    systems: JSON.parse(engine.UTF8ToString(engine._tolvexSystems())),
    grid: gridExtents(embeddedGrid),
  };
}

// A grid from the user's disk, at `path` (under /grid/), which later
// conversions name.
function loadGrid({ bytes, path }) {
  engine.FS.writeFile(path, new Uint8Array(bytes));
  const answer = gridExtents(path);
  if (answer.error) engine.FS.unlink(path);
  return answer;
}

// A quasigeoid from the user's disk, at `path` (under /grid/), which later
// conversions name with --geoid.
function loadGeoid({ bytes, path }) {
  engine.FS.writeFile(path, new Uint8Array(bytes));
  const [at] = argumentBlock([path]);
  try {
    const answer = JSON.parse(engine.UTF8ToString(engine._tolvexGeoid(at)));
    if (answer.error) engine.FS.unlink(path);
    return answer;
  } finally {
    engine._free(at);
  }
}

// One conversion as `tolvex ARGS --grid GRID [--geoid GEOID] -o OUTPUT --
// NAME`, and when asked the points' places for the map.
function convert({ blob, name, args, grid, geoid, map }, report) {
  const argv = [...args, '--grid', grid || embeddedGrid, ...(geoid ? ['--geoid', geoid] : []),
                '-o', '/out/result', '--', name];
  run = { read: blobReader(blob), output: blobWriter(), messages: [] };
  engine.FS.mkdev('/data/' + name, 0o444, inputDevice);
  let lastReport = 0;
  engine.onProgress = (bytes, points) => {
    const now = performance.now();
    if (now - lastReport < 50) return;
    lastReport = now;
    report({ phase: 'convert', bytes, points, total: blob.size });
  };
  const [at, length] = argumentBlock(argv);
  try {
    const started = performance.now();
    const status = engine._tolvexConvert(at, length);
    const converted = performance.now();
    const answer = {
      status,
      points: engine._tolvexPoints(),
      failed: engine._tolvexFailed(),
      output: run.output.blob(),
      messages: new TextDecoder().decode(concat(run.messages)),
      convertMs: converted - started,
    };
    if (map && status !== 2) {
      report({ phase: 'map', bytes: blob.size, points: answer.points, total: blob.size });
      run.read = blobReader(blob);
      answer.map = mapPoints(at, length, map.limit);
      answer.mapMs = performance.now() - converted;
    }
    return answer;
  } finally {
    engine._free(at);
    engine.FS.unlink('/data/' + name);
    run = null;
  }
}

function concat(pieces) {
  const whole = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
  let at = 0;
  for (const piece of pieces) {
    whole.set(piece, at);
    at += piece.length;
  }
  return whole;
}

// The places of at most `limit` points, copied out of the engine's memory.
function mapPoints(at, length, limit) {
  const kept = engine._tolvexMap(at, length, limit);
  const count = Math.max(kept, 0);
  const copy = (View, pointer) => new View(engine.HEAPU8.buffer, pointer, count).slice();
  const result = {
    complete: kept >= 0,
    placed: engine._tolvexMapPlaced(),
    unplaced: engine._tolvexMapUnplaced(),
    longitudes: copy(Float32Array, engine._tolvexMapLongitudes()),
    latitudes: copy(Float32Array, engine._tolvexMapLatitudes()),
    lines: copy(Uint32Array, engine._tolvexMapLines()),
    offsets: copy(Float64Array, engine._tolvexMapOffsets()),
  };
  engine._tolvexMapRelease();
  return result;
}

const handlers = { start, loadGrid, loadGeoid, convert };

// One request at a time, in order: the engine is started before anything
// else runs on it.
let queue = Promise.resolve();
onmessage = ({ data }) => {
  queue = queue.then(() => handle(data));
};

async function handle(data) {
  const { id, kind } = data;
  try {
    const report = (progress) => postMessage({ id, kind: 'progress', ...progress });
    const answer = await handlers[kind](data, report);
    const transfer = answer.map
      ? [answer.map.longitudes.buffer, answer.map.latitudes.buffer, answer.map.lines.buffer,
         answer.map.offsets.buffer]
      : [];
    postMessage({ id, kind: 'done', answer }, transfer);
  } catch (error) {
    // An engine that aborted (out of memory) cannot be used again: the page
    // starts a new worker.
    postMessage({ id, kind: 'failed', message: String(error && error.message || error),
                  fatal: !engine || error instanceof WebAssembly.RuntimeError });
  }
}
