// SPDX-License-Identifier: MIT
// The page's side of a worker: requests with answers as promises, progress
// reports on the way.  The worker is made from this page's own text, so
// the page needs no file beside it and no server.
'use strict';

class EngineWorker {
  constructor(source, wasm) {
    const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    this.worker = new Worker(url);
    this.pending = new Map();
    this.nextId = 1;
    this.worker.onmessage = ({ data }) => this.receive(data);
    this.worker.onerror = (event) => this.failAll(event.message || 'the worker stopped');
    this.started = this.send('start', { wasm });
    // The script is loaded once the worker answers; a worker stopped before
    // that rejects its requests, which their callers handle.
    this.started.catch(() => {}).finally(() => URL.revokeObjectURL(url));
  }

  // Requests wait until the engine has started.
  async request(kind, payload = {}, onProgress = null) {
    await this.started;
    return this.send(kind, payload, onProgress);
  }

  send(kind, payload, onProgress = null) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, onProgress });
      this.worker.postMessage({ id, kind, ...payload });
    });
  }

  receive({ id, kind, answer, message, fatal, ...progress }) {
    const waiting = this.pending.get(id);
    if (!waiting) return;
    if (kind === 'progress') {
      if (waiting.onProgress) waiting.onProgress(progress);
      return;
    }
    this.pending.delete(id);
    if (kind === 'done') {
      waiting.resolve(answer);
    } else {
      const error = new Error(message);
      error.fatal = fatal;
      waiting.reject(error);
    }
  }

  failAll(message, flags = {}) {
    for (const waiting of this.pending.values())
      waiting.reject(Object.assign(new Error(message), { fatal: true }, flags));
    this.pending.clear();
  }

  // Stops whatever runs now, its requests rejected with `message` and
  // `flags`; the worker cannot be used again.
  terminate(message, flags = {}) {
    this.worker.terminate();
    this.failAll(message, flags);
  }
}
