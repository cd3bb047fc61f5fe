// SPDX-License-Identifier: MIT
// The page: input, options, preview, conversion, downloads and map, and
// the API window.tolvex for tests and pages that embed this one.
'use strict';

(() => {
  // A file larger than this is refused before it is read: its output is
  // kept by the browser until it is downloaded.
  const maxInputBytes = 1024 * 1024 * 1024;
  const maxMapPoints = 2000000;
  const previewLines = 20;

  const $ = (id) => document.getElementById(id);
  const version = $('version').textContent.replace('tolvex ', '');
  const workerSource = $('worker-source').textContent;
  const wasm = Uint8Array.from(atob($('engine-wasm').textContent.trim()), (c) => c.charCodeAt(0));
  const outlines = JSON.parse($('outlines').textContent);

  let language = (navigator.languages || [navigator.language]).some((tag) => /^de\b/i.test(tag))
    ? 'de' : 'en';
  let texts = pageTexts[language];
  let systems = [];
  let input = null;          // { blob, name, pasted }
  let grid = null;           // a loaded grid: { name, path, bytes, extents }; null: BeTA2007
  let geoid = null;          // a loaded quasigeoid: { name, path, bytes }
  let embeddedExtents = [];
  let lastRun = null;        // what the map's tooltips need of the last conversion
  let downloads = [];        // object URLs to revoke

  const locale = () => (language === 'de' ? 'de-DE' : 'en-GB');
  const number = (value) => Number(value).toLocaleString(locale());
  const bytesText = (bytes) => {
    for (const [unit, size] of [['GiB', 2 ** 30], ['MiB', 2 ** 20], ['KiB', 2 ** 10]])
      if (bytes >= size) return `${number(Number((bytes / size).toFixed(1)))} ${unit}`;
    return `${number(bytes)} B`;
  };

  // --- workers ------------------------------------------------------------
  let previewWorker = null, runWorker = null;
  function startWorker() {
    const worker = new EngineWorker(workerSource, wasm);
    if (grid) worker.request('loadGrid', { bytes: grid.bytes, path: grid.path }).catch(() => {});
    if (geoid) worker.request('loadGeoid', { bytes: geoid.bytes, path: geoid.path }).catch(() => {});
    return worker;
  }
  previewWorker = startWorker();
  runWorker = startWorker();
  const ready = Promise.all([previewWorker.started, runWorker.started]).then(([answer]) => {
    systems = answer.systems;
    embeddedExtents = answer.grid.extents;
    fillSystems();
    map.setCoverage(embeddedExtents);
    showGrid();
    showGeoid();
    showInput();
    schedulePreview();
    return systems;
  });

  // --- options and the tool's command line --------------------------------
  // The systems the form starts with; the tool itself has no defaults for
  // them, and neither has tolvex.convert.
  const formSystems = { from: 'gk', to: 'utm32' };

  // The arguments `tolvex` takes for these options (without files, grid
  // and output); an option left out is the tool's default.
  function toolArguments(o) {
    const args = [];
    if (o.from !== undefined) args.push('--from', String(o.from));
    if (o.to !== undefined) args.push('--to', String(o.to));
    if (o.delimiter) args.push('--delimiter', String(o.delimiter));
    if (o.columns) args.push('--columns', String(o.columns));
    if (o.header) args.push('--header');
    if (o.decimalComma) args.push('--decimal-comma');
    if (o.packed) args.push('--packed');
    if (o.dms) args.push('--dms');
    if (o.precision !== null && o.precision !== undefined && o.precision !== '')
      args.push('--precision', String(o.precision));
    if (o.strict) args.push('--strict');
    if (o.lang && o.lang !== 'en') args.push('--lang', String(o.lang));
    return args;
  }

  // A system's name with its height part: "utm32+dhhn2016".
  const withHeight = (id) => $(id).value + ($(`${id}-height`).disabled ? '' : $(`${id}-height`).value);
  const heightPart = (name) => (String(name).includes('+') ? String(name).slice(String(name).indexOf('+')) : '');
  // Whether the heights are converted, and need the quasigeoid: both sides
  // have height parts, and they differ.
  const convertsHeights = (o) => {
    const from = heightPart(o.from).toLowerCase(), to = heightPart(o.to).toLowerCase();
    return from !== '' && to !== '' && from !== to;
  };

  function formOptions() {
    return {
      from: withHeight('from'), to: withHeight('to'), delimiter: $('delimiter').value,
      columns: $('columns').value.trim(), header: $('header').checked,
      decimalComma: $('decimal-comma').checked, packed: $('packed').checked,
      dms: $('dms').checked, precision: $('precision').value.trim(), lang: language,
    };
  }

  const shellWord = (word) =>
    (/^[\w@%+=:,./-]+$/.test(word) ? word : `'${word.replace(/'/g, `'\\''`)}'`);

  // "punkte.csv" to UTM 32: "punkte_utm32.csv", its summary
  // "punkte_utm32_summary.txt" (in German "..._zusammenfassung.txt").
  function outputName(name, target) {
    const dot = name.lastIndexOf('.');
    const base = dot > 0 ? name.slice(0, dot) : name;
    const extension = dot > 0 ? name.slice(dot) : '';
    // The height part as a word of its own: "punkte_utm32_dhhn2016.csv".
    const suffix = String(target).replace(/\+/g, '_');
    return { output: `${base}_${suffix}${extension}`,
             summary: `${base}_${suffix}_${texts.summaryName}.txt` };
  }

  function commandLine(options, name) {
    const words = ['tolvex', ...toolArguments(options)];
    if (grid) words.push('--grid', grid.name);
    if (geoid && convertsHeights(options)) words.push('--geoid', geoid.name);
    words.push('-o', outputName(name, options.to).output, name);
    return words.map(shellWord).join(' ');
  }

  function fillSystems() {
    for (const id of ['from', 'to']) {
      const select = $(id);
      const chosen = select.value || formSystems[id];
      select.replaceChildren(...systems.map((system) => {
        const option = document.createElement('option');
        option.value = system.name;
        return option;
      }));
      select.value = chosen;
      $(`${id}-height`).replaceChildren(...['', '+h', '+dhhn2016'].map((part) => {
        const option = document.createElement('option');
        option.value = part;
        return option;
      }));
    }
    showSystems();
  }

  // What the texts say of `system`: its family (gkNatural, gkStrip,
  // utmNatural, utmZone, geographic) and its meridian and bounds in
  // degrees east.  Gauss-Krueger strips are 3° apart, UTM zones 6° wide
  // from 180° W.
  function systemFacts(system) {
    const family = system.kind === 'geographic' ? 'geographic'
                 : system.kind === 'gk' ? (system.strip ? 'gkStrip' : 'gkNatural')
                 : system.strip ? 'utmZone' : 'utmNatural';
    const meridian = system.kind === 'gk' ? 3 * system.strip : 6 * system.strip - 183;
    return { ...system, family, meridian, west: meridian - 3, east: meridian + 3 };
  }
  const systemName = (system) => {
    const facts = systemFacts(system);
    return texts.systemName ? texts.systemName[facts.family](facts) : system.description;
  };
  const systemHelp = (system) => {
    const facts = systemFacts(system);
    return texts.systemHelp[facts.family](facts) +
           (system.epsg ? texts.systemCodes(system.epsg.split(' ')) : '');
  };

  // The systems' names in the page's language, the chosen ones explained,
  // and the columns named as the source system names its coordinates.
  function showSystems() {
    if (!systems.length) return;
    for (const id of ['from', 'to']) {
      const select = $(id);
      for (const [i, system] of systems.entries()) {
        const codes = system.epsg ? ` (${system.epsg.replace(/ /g, ', ')})` : '';
        select.options[i].textContent = `${system.name}${codes} – ${systemName(system)}`;
      }
      const chosen = systems[select.selectedIndex];
      $(`${id}-help`).textContent = chosen ? systemHelp(chosen) : '';
      // Heights ride with ETRS89 systems only (WGS84 taken as ETRS89).
      const height = $(`${id}-height`);
      for (const option of height.options) option.textContent = texts.heightName[option.value];
      height.disabled = !chosen || chosen.datum === 'DHDN90';
      $(`${id}-height-help`).textContent = height.disabled ? texts.heightHelp.dhdn
                                                           : texts.heightHelp[height.value];
    }
    const source = systems[$('from').selectedIndex];
    $('columns-label').textContent = texts.columns(source ? source.kind : 'gk');
  }

  // --- language -----------------------------------------------------------
  function applyLanguage(next) {
    language = next;
    texts = applyPageTexts(language, { limits: [bytesText(maxInputBytes), number(maxMapPoints)] });
    $('language-de').setAttribute('aria-pressed', String(language === 'de'));
    $('language-en').setAttribute('aria-pressed', String(language === 'en'));
    document.title = `Tolvex – ${texts.title}`;
    showSystems();
    showGrid();
    showGeoid();
    showInput();
    schedulePreview();
  }

  function showGrid() {
    $('grid-info').textContent = grid ? texts.gridLoaded(grid.name) : texts.gridEmbedded;
    $('grid-reset').hidden = !grid;
  }

  function showGeoid() {
    $('geoid-info').textContent = geoid ? texts.geoidLoaded(geoid.name) : texts.geoidNone;
    $('geoid-reset').hidden = !geoid;
  }

  // --- input --------------------------------------------------------------
  // Pasted lines (`name` null) are named in the page's language.
  function setInput(blob, name) {
    input = !blob ? null
          : name !== null ? { blob, name }
          : { blob, pasted: true, get name() { return texts.pastedName; } };
    lastRun = null;
    showInput();
    schedulePreview();
  }

  function showInput() {
    const info = $('file-info');
    info.classList.remove('error');
    if (!input || input.pasted) {
      info.textContent = input ? '' : texts.noFile;
    } else if (input.blob.size > maxInputBytes) {
      info.textContent = texts.tooLarge(bytesText(input.blob.size), bytesText(maxInputBytes));
      info.classList.add('error');
    } else {
      info.textContent = `${input.name} · ${bytesText(input.blob.size)}`;
    }
    $('command-line').textContent = commandLine(formOptions(), input ? input.name : 'punkte.txt');
  }

  $('file-input').addEventListener('change', () => {
    const file = $('file-input').files[0];
    if (file) $('paste').value = '';
    setInput(file || null, file ? file.name : '');
  });
  $('paste').addEventListener('input', () => {
    const text = $('paste').value;
    if (text) $('file-input').value = '';
    setInput(text ? new Blob([text]) : null, null);
  });
  // A file dropped anywhere on the page is taken, never opened in place of it.
  for (const type of ['dragover', 'drop'])
    document.addEventListener(type, (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    const file = event.dataTransfer.files[0];
    if (!file) return;
    $('paste').value = '';
    $('file-input').value = '';
    setInput(file, file.name);
  });
  const dropZone = $('drop-zone');
  dropZone.addEventListener('dragenter', () => dropZone.classList.add('dragging'));
  for (const type of ['dragleave', 'drop'])
    dropZone.addEventListener(type, () => dropZone.classList.remove('dragging'));

  // Lines as a person reads them: UTF-8, or Windows-1252 as spreadsheets in
  // German offices still write.  The files themselves are converted byte
  // for byte.
  function decode(bytes) {
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch {
      return new TextDecoder('windows-1252').decode(bytes);
    }
  }

  function splitLines(text) {
    const lines = text.split('\n');
    if (lines[lines.length - 1] === '') lines.pop();
    return lines.map((line) => line.replace(/\r$/, ''));
  }

  // The tool's messages: "NAME:LINE: reason" for lines, "NAME: read as:
  // ..." for what it found of the file's layout, "tolvex: ..." for the run,
  // and a closing summary.
  function readMessages(messages, name) {
    const reasons = new Map(), errors = [], other = [];
    const prefix = `${name}:`;
    let reading = '';
    for (const line of messages.split('\n')) {
      if (!line) continue;
      const match = line.startsWith(prefix) && /^(\d+): (.*)$/.exec(line.slice(prefix.length));
      if (match) reasons.set(Number(match[1]), match[2]);
      else if (line.startsWith(`${prefix} `)) reading = line.slice(prefix.length + 1);
      else if (line.startsWith('tolvex: ')) errors.push(line.slice(8));
      else other.push(line);
    }
    // "Read as: separator ';', decimal comma, ...", as a sentence of its own.
    if (reading) reading = `${reading[0].toUpperCase()}${reading.slice(1)}.`;
    return { reasons, errors, summary: other.join(' '), reading };
  }

  // --- preview ------------------------------------------------------------
  let previewTimer = 0, previewGeneration = 0;
  function schedulePreview() {
    clearTimeout(previewTimer);
    previewTimer = setTimeout(preview, 150);
  }
  for (const id of ['from', 'to', 'from-height', 'to-height', 'delimiter', 'columns', 'precision', 'header', 'decimal-comma',
                    'packed', 'dms'])
    $(id).addEventListener(id === 'columns' || id === 'precision' ? 'input' : 'change', () => {
      if (/^(from|to)/.test(id)) showSystems();
      showInput();
      schedulePreview();
    });

  async function preview() {
    const generation = ++previewGeneration;
    const body = $('preview').tBodies[0];
    const status = $('preview-status');
    status.classList.remove('error');
    if (!input || !systems.length) {
      body.replaceChildren();
      status.textContent = texts.previewNone;
      return;
    }
    // The first lines only: their columns are found as in the whole file,
    // which is read in line order.
    const head = new Uint8Array(await input.blob.slice(0, 1 << 20).arrayBuffer());
    let end = 0;
    for (let lines = 0; lines < previewLines && end < head.length; ++lines) {
      const newline = head.indexOf(10, end);
      end = newline < 0 ? head.length : newline + 1;
    }
    const lines = head.subarray(0, end);
    if (convertsHeights(formOptions()) && !geoid) {
      body.replaceChildren();
      status.textContent = texts.geoidMissing;
      status.classList.add('error');
      return;
    }
    let answer;
    try {
      answer = await previewWorker.request('convert', {
        blob: new Blob([lines]), name: input.name, args: toolArguments(formOptions()),
        grid: grid && grid.path, geoid: geoid && geoid.path,
      });
    } catch (error) {
      if (error.fatal) {
        previewWorker.terminate(error.message);
        previewWorker = startWorker();
      }
      if (generation === previewGeneration) status.textContent = texts.engineFailed(error.message);
      return;
    }
    if (generation !== previewGeneration) return;
    const messages = readMessages(answer.messages, input.name);
    if (answer.status === 2 || messages.errors.length) {
      status.textContent = messages.errors.join(' ');
      status.classList.add('error');
    } else {
      status.textContent = texts.previewLines(splitLines(decode(lines)).length, answer.points,
                                              answer.failed);
      if (messages.reading) status.textContent += ` ${messages.reading}`;
    }
    const read = splitLines(decode(lines));
    const written = splitLines(decode(new Uint8Array(await answer.output.arrayBuffer())));
    body.replaceChildren(...read.map((line, i) => {
      const row = document.createElement('tr');
      const reason = messages.reasons.get(i + 1);
      row.className = reason ? 'failed' : written[i] === line ? 'copied' : 'converted';
      const cells = [String(i + 1), line, written[i] === undefined ? '' : written[i], reason || ''];
      for (const [column, text] of cells.entries()) {
        const cell = document.createElement(column === 0 ? 'th' : 'td');
        if (column === 0) cell.scope = 'row';
        cell.textContent = text;
        row.append(cell);
      }
      return row;
    }));
  }

  // --- conversion ---------------------------------------------------------
  function asBlob(data) {
    if (data instanceof Blob) return data;
    if (typeof data === 'string') return new Blob([data]);
    return new Blob([data]);
  }

  // Converts `data` (text, Blob, ArrayBuffer or typed array) with
  // `options` (see docs/browser.md) on `worker`.
  async function convertWith(worker, data, options, onProgress) {
    await ready;
    const blob = asBlob(data);
    if (blob.size > maxInputBytes)
      throw new Error(texts.tooLarge(bytesText(blob.size), bytesText(maxInputBytes)));
    const name = options.name || 'input.txt';
    // The name is a file of the worker's own file system, in one folder.
    if (name.includes('/') || name === '.' || name === '..')
      throw new Error(`"${name}" is no file name`);
    const args = toolArguments(options);
    const answer = await worker.request('convert', {
      blob, name, args, grid: grid && grid.path, geoid: geoid && geoid.path,
      map: options.map ? { limit: maxMapPoints } : null,
    }, onProgress);
    const messages = readMessages(answer.messages, name);
    const summaryTexts = pageTexts[options.lang] || pageTexts.en;
    return {
      ...answer,
      name,
      arguments: args,
      reasons: messages.reasons,
      errors: messages.errors,
      reading: messages.reading,
      summary: answer.failed ? messages.summary
             : answer.status === 0 ? summaryTexts.allConverted(answer.points)
             : messages.errors.join(' '),
    };
  }

  function restartRunWorker(message, flags = {}) {
    runWorker.terminate(message, flags);
    runWorker = startWorker();
  }

  let running = false;
  async function convertPage() {
    const summary = $('summary');
    summary.classList.remove('error');
    if (!input) {
      summary.textContent = texts.nothingChosen;
      return;
    }
    if (input.blob.size > maxInputBytes) {
      summary.textContent = texts.tooLarge(bytesText(input.blob.size), bytesText(maxInputBytes));
      summary.classList.add('error');
      return;
    }
    for (const url of downloads) URL.revokeObjectURL(url);
    downloads = [];
    $('download-output').hidden = $('download-summary').hidden = true;
    const options = formOptions();
    if (convertsHeights(options) && !geoid) {
      summary.textContent = texts.geoidMissing;
      summary.classList.add('error');
      return;
    }
    const progress = $('progress'), progressText = $('progress-text');
    running = true;
    $('convert').disabled = true;
    $('cancel').hidden = false;
    progress.hidden = false;
    progress.value = 0;
    progressText.textContent = texts.converting(0, 0);
    summary.textContent = '';
    const started = performance.now();
    let result;
    try {
      result = await convertWith(runWorker, input.blob, { ...options, name: input.name, map: true },
        ({ phase, bytes, points, total }) => {
          if (phase === 'map') {
            progress.removeAttribute('value');
            progressText.textContent = texts.placing;
            return;
          }
          progress.value = total ? bytes / total : 0;
          const percent = Math.floor(100 * progress.value);
          progressText.textContent = texts.converting(percent, number(points));
        });
    } catch (error) {
      if (error.fatal && !error.cancelled) restartRunWorker(error.message);
      summary.textContent = error.cancelled ? texts.cancelled : texts.engineFailed(error.message);
      summary.classList.toggle('error', !error.cancelled);
      return;
    } finally {
      running = false;
      $('convert').disabled = false;
      $('cancel').hidden = true;
      progress.hidden = true;
      progressText.textContent = '';
    }
    const seconds = ((performance.now() - started) / 1000).toLocaleString(
      locale(), { minimumFractionDigits: 1, maximumFractionDigits: 1 });
    if (result.status === 2 || (result.errors.length && !result.failed)) {
      summary.textContent = result.errors.join(' ');
      summary.classList.add('error');
      return;
    }
    summary.textContent = result.failed ? texts.doneFailed(result.summary, seconds)
                                        : texts.done(number(result.points), seconds);
    if (result.errors.length) summary.textContent += ' ' + result.errors.join(' ');
    if (result.reading) summary.textContent += ` ${result.reading}`;
    const names = outputName(input.name, options.to);
    offerDownload($('download-output'), result.output, names.output,
                  texts.downloadOutput(names.output));
    const report = [
      `tolvex ${version} – ${texts.summaryFile}`,
      `${texts.summaryInput}: ${input.name} (${input.blob.size} ${texts.bytes})`,
      `${texts.summaryOutput}: ${names.output} (${result.output.size} ${texts.bytes})`,
      `${texts.summaryCommand}: ${commandLine(options, input.name)}`,
      `${texts.summaryPoints}: ${result.points}, ${texts.summaryFailed}: ${result.failed}`,
      '',
      `${texts.summaryMessages}:`,
      result.messages,
    ].join('\n');
    offerDownload($('download-summary'), new Blob([report], { type: 'text/plain' }), names.summary,
                  texts.downloadSummary(names.summary));
    lastRun = { reasons: result.reasons, input: input.blob };
    const failedLines = new Set(result.reasons.keys());
    map.setPoints(result.map, failedLines);
    map.label = texts.mapLabel(number(map.count()), number(map.failedCount()));
    map.draw();
    $('map-status').textContent = texts.mapStatus(number(map.count()), number(map.failedCount()),
      result.map.unplaced ? number(result.map.unplaced) : 0,
      result.map.placed > maxMapPoints ? number(maxMapPoints) : 0);
  }

  function offerDownload(link, blob, name, label) {
    const url = URL.createObjectURL(blob);
    downloads.push(url);
    link.href = url;
    link.download = name;
    link.textContent = label;
    link.hidden = false;
  }

  $('convert').addEventListener('click', convertPage);
  $('cancel').addEventListener('click', () => {
    if (running) restartRunWorker('cancelled', { cancelled: true });
  });

  // --- grid ---------------------------------------------------------------
  // "II" or "MM", then 42 (TIFF) or 43 (BigTIFF) in that byte order.
  const isTiff = (b) => b.length >= 4 &&
    ((b[0] === 73 && b[1] === 73 && (b[2] === 42 || b[2] === 43) && b[3] === 0) ||
     (b[0] === 77 && b[1] === 77 && b[2] === 0 && (b[3] === 42 || b[3] === 43)));

  let gridCount = 0;
  $('grid-input').addEventListener('change', async () => {
    const file = $('grid-input').files[0];
    if (!file) return;
    const bytes = new Uint8Array(await file.arrayBuffer());
    const kept = grid ? grid.name : 'BeTA2007';
    // The engine in this page reads NTv2 only: a GeoTIFF grid would meet
    // its NTv2 reader and be called defective.
    if (isTiff(bytes)) {
      $('grid-input').value = '';
      $('grid-info').textContent = texts.gridGeoTiff(file.name, kept);
      return;
    }
    const path = `/grid/loaded-${++gridCount}.gsb`;
    const answers = await Promise.all([previewWorker, runWorker].map(
      (worker) => worker.request('loadGrid', { bytes, path })));
    $('grid-input').value = '';
    if (answers[0].error) {
      $('grid-info').textContent = texts.gridRefused(file.name, answers[0].error[language], kept);
      return;
    }
    grid = { name: file.name, path, bytes, extents: answers[0].extents };
    map.setCoverage(grid.extents);
    showGrid();
    showInput();
    schedulePreview();
  });
  $('grid-reset').addEventListener('click', () => {
    grid = null;
    map.setCoverage(embeddedExtents);
    showGrid();
    showInput();
    schedulePreview();
  });

  // --- quasigeoid ---------------------------------------------------------
  let geoidCount = 0;
  $('geoid-input').addEventListener('change', async () => {
    const file = $('geoid-input').files[0];
    if (!file) return;
    const bytes = new Uint8Array(await file.arrayBuffer());
    const kept = geoid ? geoid.name : '';
    $('geoid-input').value = '';
    // As with the grids: the page's engine carries no GeoTIFF reader.
    if (isTiff(bytes)) {
      $('geoid-info').textContent = texts.geoidGeoTiff(file.name, kept);
      return;
    }
    const path = `/grid/quasigeoid-${++geoidCount}`;
    const answers = await Promise.all([previewWorker, runWorker].map(
      (worker) => worker.request('loadGeoid', { bytes, path })));
    if (answers[0].error) {
      const { code, problem } = answers[0].error;
      $('geoid-info').textContent = texts.geoidRefused(file.name, texts.geoidProblem(code, problem), kept);
      return;
    }
    geoid = { name: file.name, path, bytes };
    showGeoid();
    showInput();
    schedulePreview();
  });
  $('geoid-reset').addEventListener('click', () => {
    geoid = null;
    showGeoid();
    showInput();
    schedulePreview();
  });

  // --- map ----------------------------------------------------------------
  const map = new TolvexMap($('map'), $('map-tip'), outlines, async (index) => {
    const line = map.points.lines[index];
    const offset = map.points.offsets[index];
    const bytes = new Uint8Array(await lastRun.input.slice(offset, offset + 400).arrayBuffer());
    const newline = bytes.indexOf(10);
    const text = decode(newline < 0 ? bytes : bytes.subarray(0, newline)).replace(/\r$/, '');
    const reason = lastRun.reasons.get(line);
    return `${texts.tipLine(number(line))}: ${text}${reason ? `\n${reason}` : ''}`;
  });
  const zoomAtCentre = (factor) => {
    const { width, height } = map.size();
    map.zoom(factor, width / 2, height / 2);
  };
  $('zoom-in').addEventListener('click', () => zoomAtCentre(1.25));
  $('zoom-out').addEventListener('click', () => zoomAtCentre(0.8));
  $('zoom-fit').addEventListener('click', () => map.fit());

  $('language-de').addEventListener('click', () => applyLanguage('de'));
  $('language-en').addEventListener('click', () => applyLanguage('en'));
  applyLanguage(language);

  // --- the API --------------------------------------------------------------
  window.tolvex = {
    version,
    ready,
    maxInputBytes,
    maxMapPoints,
    get systems() { return systems; },
    toolArguments,
    // Converts `data` as `tolvex` does with the same options; resolves to
    // { output (text), outputBlob, messages, summary, reading, points,
    // failed, status, arguments, convertMs }.  Runs in the page's worker, never
    // on the page's thread.
    async convert(data, options = {}) {
      const result = await convertWith(runWorker, data, { ...options, map: false });
      // Decoded as it is, a byte order mark included.
      const bytes = await result.output.arrayBuffer();
      return {
        output: new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes),
        outputBlob: result.output,
        messages: result.messages,
        summary: result.summary,
        reading: result.reading,
        points: result.points,
        failed: result.failed,
        status: result.status,
        arguments: result.arguments,
        convertMs: result.convertMs,
      };
    },
    map: {
      count: () => map.count(),
      failedCount: () => map.failedCount(),
      marks: () => map.marks(),
      canvas: map.canvas,
    },
  };
})();
