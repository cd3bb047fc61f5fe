// SPDX-License-Identifier: MIT
// The map: country outlines, the grid's coverage and one mark per placed
// point, drawn on a canvas.  Marks are written as pixels, so two million
// of them draw in a moment; a grid of cells finds the mark under the
// pointer.
'use strict';

const markColours = { converted: [26, 86, 196], failed: [210, 31, 31] };

class TolvexMap {
  // `outlines` as web/tools/outlines.mjs writes them; `describe(index)`
  // gives a promise of the text shown for mark `index`.
  constructor(canvas, tip, outlines, describe) {
    this.canvas = canvas;
    this.tip = tip;
    this.describe = describe;
    this.countries = outlines.countries.map((country) => ({
      germany: country.name === 'Germany',
      rings: country.rings.map((deltas) => {
        const ring = new Float32Array(deltas.length);
        let x = 0, y = 0;
        for (let i = 0; i < deltas.length; i += 2) {
          x += deltas[i];
          y += deltas[i + 1];
          ring[i] = x / outlines.stepsPerDegree;
          ring[i + 1] = y / outlines.stepsPerDegree;
        }
        return ring;
      }),
    }));
    this.coverage = [];
    this.points = null;
    this.failed = new Uint8Array(0);
    this.selected = -1;
    // Degrees east are shorter than degrees north; at Germany's middle
    // latitude the outlines look as on a map of the country.
    this.eastScale = Math.cos(51 * Math.PI / 180);
    this.fit();
    this.listen();
    new ResizeObserver(() => this.draw()).observe(canvas);
  }

  setCoverage(extents) {
    this.coverage = extents;
    this.draw();
  }

  // `points`: longitudes, latitudes, lines (numbers), offsets; `failedLines`
  // a Set of line numbers that failed.
  setPoints(points, failedLines) {
    this.points = points;
    this.failed = new Uint8Array(points ? points.lines.length : 0);
    if (points) {
      for (let i = 0; i < points.lines.length; ++i)
        this.failed[i] = failedLines.has(points.lines[i]) ? 1 : 0;
    }
    this.selected = -1;
    this.hideTip();
    this.fit();
  }

  count() {
    return this.points ? this.points.lines.length : 0;
  }

  failedCount() {
    return this.failed.reduce((sum, flag) => sum + flag, 0);
  }

  // Shows the marks' box, or Germany when there are none.
  fit() {
    let west = 5.8, east = 15.1, south = 47.2, north = 55.1;
    const count = this.count();
    if (count) {
      west = Infinity; east = -Infinity; south = Infinity; north = -Infinity;
      const { longitudes, latitudes } = this.points;
      for (let i = 0; i < count; ++i) {
        west = Math.min(west, longitudes[i]);
        east = Math.max(east, longitudes[i]);
        south = Math.min(south, latitudes[i]);
        north = Math.max(north, latitudes[i]);
      }
    }
    const minimum = 0.02;
    const spanEast = Math.max(east - west, minimum) * this.eastScale;
    const spanNorth = Math.max(north - south, minimum);
    this.centre = [(west + east) / 2, (south + north) / 2];
    const { width, height } = this.size();
    this.scale = 0.85 * Math.min(width / spanEast, height / spanNorth);
    this.draw();
  }

  size() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(this.canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(this.canvas.clientHeight * ratio));
    return { width, height, ratio };
  }

  // Screen position (device pixels) of a longitude and latitude.
  project(longitude, latitude, width, height) {
    return [width / 2 + (longitude - this.centre[0]) * this.eastScale * this.scale,
            height / 2 - (latitude - this.centre[1]) * this.scale];
  }

  draw() {
    const { width, height, ratio } = this.size();
    if (this.canvas.width !== width) this.canvas.width = width;
    if (this.canvas.height !== height) this.canvas.height = height;
    const context = this.canvas.getContext('2d');
    context.fillStyle = '#dcebf5';
    context.fillRect(0, 0, width, height);
    context.lineWidth = ratio;
    for (const country of this.countries) {
      context.beginPath();
      for (const ring of country.rings) {
        for (let i = 0; i < ring.length; i += 2) {
          const [x, y] = this.project(ring[i], ring[i + 1], width, height);
          if (i === 0) context.moveTo(x, y);
          else context.lineTo(x, y);
        }
        context.closePath();
      }
      context.fillStyle = country.germany ? '#fbfaf3' : '#eeeeea';
      context.fill('evenodd');
      context.strokeStyle = '#8a8a84';
      context.stroke();
    }
    context.setLineDash([6 * ratio, 4 * ratio]);
    context.strokeStyle = '#2e8b57';
    context.lineWidth = 2 * ratio;
    for (const [west, east, south, north] of this.coverage) {
      const [x0, y0] = this.project(west, north, width, height);
      const [x1, y1] = this.project(east, south, width, height);
      context.strokeRect(x0, y0, x1 - x0, y1 - y0);
    }
    context.setLineDash([]);
    this.drawMarks(context, width, height, ratio);
    this.canvas.setAttribute('aria-label', this.label || '');
  }

  drawMarks(context, width, height, ratio) {
    const count = this.count();
    this.screenX = new Float32Array(count);
    this.screenY = new Float32Array(count);
    if (!count) {
      this.index = null;
      return;
    }
    const image = context.getImageData(0, 0, width, height);
    const pixels = image.data;
    const { longitudes, latitudes } = this.points;
    const paint = (x, y, radius, [r, g, b]) => {
      const left = Math.max(0, x - radius), right = Math.min(width - 1, x + radius);
      const top = Math.max(0, y - radius), bottom = Math.min(height - 1, y + radius);
      for (let row = top; row <= bottom; ++row) {
        for (let column = left; column <= right; ++column) {
          const at = 4 * (row * width + column);
          pixels[at] = r;
          pixels[at + 1] = g;
          pixels[at + 2] = b;
          pixels[at + 3] = 255;
        }
      }
    };
    // Failed marks last and larger: one among thousands must show.
    for (const pass of [0, 1]) {
      const radius = Math.round((pass ? 4 : 3) * ratio);
      const colour = pass ? markColours.failed : markColours.converted;
      for (let i = 0; i < count; ++i) {
        if (this.failed[i] !== pass) continue;
        const [x, y] = this.project(longitudes[i], latitudes[i], width, height);
        this.screenX[i] = x;
        this.screenY[i] = y;
        if (x < -radius || y < -radius || x > width + radius || y > height + radius) continue;
        paint(Math.round(x), Math.round(y), radius, colour);
      }
    }
    context.putImageData(image, 0, 0);
    if (this.selected >= 0) {
      context.strokeStyle = '#000';
      context.lineWidth = 2 * ratio;
      context.beginPath();
      context.arc(this.screenX[this.selected], this.screenY[this.selected], 7 * ratio, 0, 2 * Math.PI);
      context.stroke();
    }
    this.buildIndex(width, height, count);
  }

  // Marks sorted into cells of 16 device pixels, for the pointer.
  buildIndex(width, height, count) {
    const cell = 16;
    const columns = Math.ceil(width / cell), rows = Math.ceil(height / cell);
    const cellOf = new Int32Array(count);
    const starts = new Int32Array(columns * rows + 1);
    for (let i = 0; i < count; ++i) {
      const column = Math.floor(this.screenX[i] / cell), row = Math.floor(this.screenY[i] / cell);
      cellOf[i] = column < 0 || row < 0 || column >= columns || row >= rows ? -1 : row * columns + column;
      if (cellOf[i] >= 0) ++starts[cellOf[i] + 1];
    }
    for (let c = 0; c < columns * rows; ++c) starts[c + 1] += starts[c];
    const filled = starts.slice(0, -1);
    const items = new Int32Array(starts[columns * rows]);
    for (let i = 0; i < count; ++i) if (cellOf[i] >= 0) items[filled[cellOf[i]]++] = i;
    this.index = { cell, columns, rows, starts, items };
  }

  // The mark nearest to (x, y) in device pixels, within `radius`; -1 for none.
  markAt(x, y, radius) {
    if (!this.index) return -1;
    const { cell, columns, rows, starts, items } = this.index;
    let best = -1, bestDistance = radius * radius;
    const column = Math.floor(x / cell), row = Math.floor(y / cell);
    for (let r = Math.max(0, row - 1); r <= Math.min(rows - 1, row + 1); ++r) {
      for (let c = Math.max(0, column - 1); c <= Math.min(columns - 1, column + 1); ++c) {
        const cellIndex = r * columns + c;
        for (let k = starts[cellIndex]; k < starts[cellIndex + 1]; ++k) {
          const i = items[k];
          const dx = this.screenX[i] - x, dy = this.screenY[i] - y;
          const distance = dx * dx + dy * dy;
          // A failed mark wins over a converted one on the same spot.
          if (distance < bestDistance || (distance === bestDistance && this.failed[i])) {
            best = i;
            bestDistance = distance;
          }
        }
      }
    }
    return best;
  }

  async showTip(index) {
    if (index < 0) return this.hideTip();
    this.tipFor = index;
    const text = await this.describe(index);
    if (this.tipFor !== index) return;
    const ratio = window.devicePixelRatio || 1;
    this.tip.textContent = text;
    this.tip.classList.toggle('failed', this.failed[index] === 1);
    this.tip.hidden = false;
    const left = Math.min(this.screenX[index] / ratio + 12, this.canvas.clientWidth - this.tip.offsetWidth);
    this.tip.style.left = `${Math.max(0, left)}px`;
    this.tip.style.top = `${this.screenY[index] / ratio + 12}px`;
  }

  hideTip() {
    this.tipFor = -1;
    this.tip.hidden = true;
  }

  zoom(factor, x, y) {
    const { width, height } = this.size();
    // The place under (x, y) stays where it is.
    const longitude = this.centre[0] + (x - width / 2) / (this.eastScale * this.scale);
    const latitude = this.centre[1] - (y - height / 2) / this.scale;
    this.scale *= factor;
    this.centre = [longitude - (x - width / 2) / (this.eastScale * this.scale),
                   latitude + (y - height / 2) / this.scale];
    this.draw();
  }

  pan(dx, dy) {
    this.centre = [this.centre[0] - dx / (this.eastScale * this.scale),
                   this.centre[1] + dy / this.scale];
    this.draw();
  }

  step(direction) {
    const count = this.count();
    if (!count) return;
    this.selected = (this.selected + direction + count) % count;
    const { width, height } = this.size();
    const x = this.screenX[this.selected], y = this.screenY[this.selected];
    if (x < 0 || y < 0 || x > width || y > height) this.pan(width / 2 - x, height / 2 - y);
    else this.draw();
    this.showTip(this.selected);
  }

  listen() {
    const canvas = this.canvas;
    const devicePoint = (event) => {
      const box = canvas.getBoundingClientRect();
      const ratio = window.devicePixelRatio || 1;
      return [(event.clientX - box.left) * ratio, (event.clientY - box.top) * ratio];
    };
    let drag = null;
    canvas.addEventListener('pointerdown', (event) => {
      drag = devicePoint(event);
      canvas.setPointerCapture(event.pointerId);
    });
    canvas.addEventListener('pointerup', () => { drag = null; });
    canvas.addEventListener('pointermove', (event) => {
      const [x, y] = devicePoint(event);
      if (drag) {
        this.pan(x - drag[0], y - drag[1]);
        drag = [x, y];
        return;
      }
      this.showTip(this.markAt(x, y, 8 * (window.devicePixelRatio || 1)));
    });
    canvas.addEventListener('pointerleave', () => this.hideTip());
    canvas.addEventListener('wheel', (event) => {
      event.preventDefault();
      const [x, y] = devicePoint(event);
      this.zoom(event.deltaY < 0 ? 1.25 : 0.8, x, y);
    }, { passive: false });
    canvas.addEventListener('keydown', (event) => {
      const { width, height } = this.size();
      const move = 0.1 * Math.min(width, height);
      const actions = {
        '+': () => this.zoom(1.25, width / 2, height / 2),
        '=': () => this.zoom(1.25, width / 2, height / 2),
        '-': () => this.zoom(0.8, width / 2, height / 2),
        '0': () => this.fit(),
        ArrowLeft: () => this.pan(move, 0),
        ArrowRight: () => this.pan(-move, 0),
        ArrowUp: () => this.pan(0, move),
        ArrowDown: () => this.pan(0, -move),
        n: () => this.step(1),
        p: () => this.step(-1),
        Escape: () => this.hideTip(),
      };
      const action = actions[event.key];
      if (!action) return;
      event.preventDefault();
      action();
    });
  }

  // Every mark as drawn: its centre in device pixels, whether it failed
  // and its line; for tests and for pages that embed this one.
  marks() {
    const out = [];
    for (let i = 0; i < this.count(); ++i)
      out.push({ x: this.screenX[i], y: this.screenY[i], failed: this.failed[i] === 1,
                 line: this.points.lines[i] });
    return out;
  }
}
