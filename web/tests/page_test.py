# SPDX-License-Identifier: MIT
"""The page tolvex.html in Debian's headless chromium, opened from file://,
against the native tool: the same bytes through the file input and through
tolvex.convert, failed points marked in the preview and on the map, one mark
per point, a large file converted in the worker while the page answers, and
no network request beyond the page itself.

    page_test.py --page build/web/web/tolvex.html --tool build/release/cli/tolvex
                 [--screenshot PATH]
"""
import argparse
import functools
import http.server
import json
import os
import random
import re
import shlex
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
from chromium import Chromium, Page, downloads_to  # noqa: E402

FIXTURES = Path(__file__).parent / 'fixtures'
# Seconds after which a wait is taken for a hang: never a judgement of
# speed, which a loaded machine may lack (bench/web_vs_native.py measures it).
HANG = 300
CONVERTED = (26, 86, 196)
FAILED = (210, 31, 31)

# Three files as offices export them, and the options a person would pick.
CASES = {
    'punkte.csv': {'from': 'gk3', 'to': 'utm32', 'decimalComma': True, 'header': True},
    'stationen.txt': {'from': 'utm32', 'to': 'gk', 'precision': 3},
    'marken_dms.txt': {'from': 'etrs89', 'to': 'dhdn', 'dms': True, 'header': True},
}

# Through the file input also a spreadsheet's export in Windows-1252, whose
# bytes must come out unchanged.
FILE_CASES = {**CASES, 'punkte_ansi.csv': CASES['punkte.csv']}

arguments = None


def synthetic_zeta(lon, lat):
    """A made-up height anomaly over Germany, curved in both directions so
    that the bilinear rule between nodes is no plane."""
    return 40.0 + 0.5 * (lon - 10.0) + 0.3 * (lat - 51.0) + 0.02 * (lon - 10.0) * (lat - 51.0) ** 2


# The synthetic quasigeoid's nodes: 5.5 to 15.5 E, 47 to 55.5 N, at 0.25
# degrees, GCG2016's extent on a coarser grid.
GEOID_NODES = dict(west=5.5, south=47.0, lon_step=0.25, lat_step=0.25, columns=41, rows=35)


def write_gtx(path):
    """The synthetic quasigeoid as GTX: a big-endian header, then float32
    rows from the south."""
    g = GEOID_NODES
    values = [synthetic_zeta(g['west'] + c * g['lon_step'], g['south'] + r * g['lat_step'])
              for r in range(g['rows']) for c in range(g['columns'])]
    path.write_bytes(struct.pack('>ddddii', g['south'], g['west'], g['lat_step'], g['lon_step'],
                                 g['rows'], g['columns']) +
                     struct.pack(f'>{len(values)}f', *values))


def write_bkg_text(path):
    """The synthetic quasigeoid as BKG's text, "lat lon zeta" rows from the north."""
    g = GEOID_NODES
    lines = [f'{g["south"] + r * g["lat_step"]:.9f} {g["west"] + c * g["lon_step"]:.4f} '
             f'{synthetic_zeta(g["west"] + c * g["lon_step"], g["south"] + r * g["lat_step"]):.4f}'
             for r in reversed(range(g['rows'])) for c in range(g['columns'])]
    path.write_text('\n'.join(lines) + '\n')


def native(args, name, cwd=FIXTURES):
    """The tool's output, messages and exit status for file `name` in `cwd`."""
    run = subprocess.run([arguments.tool, '-j', '1', *args, name], cwd=cwd, capture_output=True)
    return run.stdout, run.stderr.decode(), run.returncode


def tool_arguments(options):
    """The command line the page builds for `options` (checked against the
    page's own in a test)."""
    args = [word for key in ('from', 'to') if key in options for word in (f'--{key}', options[key])]
    if options.get('delimiter'):
        args += ['--delimiter', options['delimiter']]
    if options.get('columns'):
        args += ['--columns', options['columns']]
    for key, flag in (('header', '--header'), ('decimalComma', '--decimal-comma'),
                      ('packed', '--packed'), ('dms', '--dms')):
        if options.get(key):
            args.append(flag)
    if options.get('precision') is not None:
        args += ['--precision', str(options['precision'])]
    if options.get('lang', 'en') != 'en':
        args += ['--lang', options['lang']]
    return args


def number_forms(seed, geographic, count):
    """Lines whose numbers take every path of the tool's number reading and
    writing: long decimals, exponents, signs, DMS text, out-of-range values."""
    rng = random.Random(seed)
    lines = []
    for i in range(count):
        if geographic:
            lon, lat = 6 + rng.random() * 9, 47.5 + rng.random() * 7
            if rng.random() < 0.3:
                def dms(value, letters):
                    d, rest = int(value), (value - int(value)) * 60
                    return f"{d}°{int(rest)}'{(rest - int(rest)) * 60:.{rng.randint(0, 12)}f}\"" + \
                        rng.choice(letters)
                x, y = dms(lon, ['', 'E', 'O']), dms(lat, ['', 'N'])
            else:
                form = rng.choice(['%.9f', '%.17g', '%.3e', '%.2f', '%.20f'])
                x, y = form % lon, form % lat
            lines.append(f'{i}\t{x}\t{y}\tx')
        else:
            e, n = 3400000 + rng.random() * 300000, 5250000 + rng.random() * 800000
            form = rng.choice(['%.3f', '%.17g', '%.1f', '%.6e', '%.12f', '%.0f', '%.20f'])
            x, y = form % e, form % n
            if rng.random() < 0.05:
                x = rng.choice(['1e400', '1e-400', '1e-310', '-0', '0x10', 'inf', 'nan',
                                '3.5e+06', '+3544876.5', '1e', '.5', '5.', '--5'])
            lines.append(f'P{i} {x} {y}')
    return '\n'.join(lines) + '\n'


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix='tolvex-page-'))
        cls.browser = Chromium(width=1280, height=2400)
        downloads_to(cls.browser, cls.work / 'downloads')
        cls.page = Page(cls.browser)
        cls.url = Path(arguments.page).resolve().as_uri()
        cls.page.open(cls.url)
        cls.page.evaluate('tolvex.ready')

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def evaluate(self, expression):
        return self.page.evaluate(expression)

    def set_form(self, options, language='en'):
        """The page's controls set as a person would set them."""
        self.evaluate(f'document.getElementById("language-{language}").click()')
        # A height part ("utm32+dhhn2016") is chosen in the heights' list.
        plan = {key: options[key].split('+')[0] for key in ('from', 'to')}
        height = {f'{key}-height': options[key][len(plan[key]):] for key in ('from', 'to')}
        values = {
            'from': plan['from'], 'from-height': height['from-height'],
            'to': plan['to'], 'to-height': height['to-height'],
            'delimiter': options.get('delimiter', ''), 'columns': options.get('columns', ''),
            'precision': '' if options.get('precision') is None else str(options['precision']),
            'header': bool(options.get('header')), 'decimal-comma': bool(options.get('decimalComma')),
            'packed': bool(options.get('packed')), 'dms': bool(options.get('dms')),
        }
        self.evaluate(f'''(() => {{
            for (const [id, value] of Object.entries({json.dumps(values)})) {{
                const control = document.getElementById(id);
                if (control.type === 'checkbox') control.checked = value; else control.value = value;
                control.dispatchEvent(new Event('input', {{bubbles: true}}));
                control.dispatchEvent(new Event('change', {{bubbles: true}}));
            }}
        }})()''')

    def convert_in_page(self, path):
        """Chooses `path` in the file input, converts, and waits for the end."""
        self.page.set_files('#file-input', [path])
        self.evaluate('document.getElementById("convert").click()')
        self.page.wait_until('!document.getElementById("convert").disabled && '
                             'document.getElementById("summary").textContent !== ""')

    def download(self, link_id):
        """Clicks the download link and returns the file's name and bytes."""
        since = self.browser.mark()
        self.evaluate(f'document.getElementById("{link_id}").click()')
        began = self.browser.wait_for(lambda e: e['method'] == 'Browser.downloadWillBegin',
                                      what='download', since=since)
        guid = began['params']['guid']
        self.browser.wait_for(lambda e: e['method'] == 'Browser.downloadProgress' and
                              e['params']['guid'] == guid and
                              e['params']['state'] == 'completed', what='finished download',
                              since=since)
        name = began['params']['suggestedFilename']
        saved = self.work / 'downloads' / name
        deadline = time.monotonic() + HANG
        while not saved.exists():
            if time.monotonic() > deadline:
                self.fail(f'download {name} not saved within {HANG} s')
            time.sleep(0.05)
        return name, saved.read_bytes()

    def preview_rows(self):
        self.page.wait_until('document.querySelector("#preview tbody tr") !== null')
        return self.evaluate('''[...document.querySelectorAll("#preview tbody tr")].map(row =>
            ({kind: row.className, cells: [...row.cells].map(cell => cell.textContent)}))''')

    def marks_with_colours(self):
        return self.evaluate('''(() => {
            const context = tolvex.map.canvas.getContext('2d');
            return tolvex.map.marks().map(mark => {
                const pixel = context.getImageData(Math.round(mark.x), Math.round(mark.y), 1, 1).data;
                return {...mark, rgb: [pixel[0], pixel[1], pixel[2]]};
            });
        })()''')

    # --- the scenario, in order ---------------------------------------------

    def test_01_page_offers_the_tools_systems_and_names_every_control(self):
        self.assertTrue(self.url.startswith('file://'))
        usage = subprocess.run([arguments.tool, '--help'], capture_output=True, text=True).stdout
        systems, heights = usage.split('Systems')[1].split('Options:')[0].split('Height parts')
        table = [line.split()[0] for line in systems.splitlines()[1:] if line.strip()]
        parts = ['', *(line.split()[0] for line in heights.splitlines()[1:]
                       if line.startswith('  +'))]
        for select in ('from', 'to'):
            self.assertEqual(self.evaluate(
                f'[...document.getElementById("{select}").options].map(o => o.value)'), table)
            self.assertEqual(self.evaluate(
                f'[...document.getElementById("{select}-height").options].map(o => o.value)'), parts)
        unnamed = self.evaluate('''[...document.querySelectorAll("input, select, textarea, button")]
            .filter(c => !c.hidden && c.labels.length === 0 && !c.getAttribute("aria-label")
                         && !c.textContent.trim()).map(c => c.id)''')
        self.assertEqual(unnamed, [])

    def test_02_api_gives_the_tools_bytes_messages_and_status(self):
        for name, options in CASES.items():
            for language in ('en', 'de'):
                with self.subTest(name=name, language=language):
                    opts = {**options, 'lang': language, 'name': name}
                    text = (FIXTURES / name).read_bytes().decode('utf-8')
                    result = self.evaluate(f'tolvex.convert({json.dumps(text)}, {json.dumps(opts)})')
                    output, messages, status = native(tool_arguments(opts), name)
                    self.assertEqual(result['output'].encode('utf-8'), output)
                    self.assertEqual(result['messages'], messages)
                    self.assertEqual(result['status'], status)
                    self.assertEqual(result['arguments'], tool_arguments(opts))
                    if result['failed']:
                        self.assertEqual(result['summary'], messages.splitlines()[-1])

    def test_02b_api_refuses_what_the_tool_refuses(self):
        text = (FIXTURES / 'stationen.txt').read_text(encoding='utf-8')
        for options in ({'from': 'gk3'}, {'from': 'utm32', 'to': 'gk', 'delimiter': ',',
                                           'decimalComma': True},
                        {'from': 'utm32', 'to': 'nowhere'}):
            with self.subTest(options=options):
                result = self.evaluate(f'tolvex.convert({json.dumps(text)}, '
                                       f'{json.dumps({**options, "name": "stationen.txt"})})')
                output, messages, status = native(tool_arguments(options), 'stationen.txt')
                self.assertEqual((result['status'], result['output']), (status, ''))
                # The tool adds "Try 'tolvex --help'." for its command line.
                self.assertEqual(result['messages'].splitlines()[0], messages.splitlines()[0])
                self.assertEqual(result['summary'], messages.splitlines()[0][len('tolvex: '):])

    def test_03_every_form_of_number_gives_the_tools_bytes(self):
        sets = [
            (False, ['--from', 'gk', '--to', 'utm32']),
            (False, ['--from', 'gk', '--to', 'etrs89', '--precision', '17']),
            (False, ['--from', 'gk', '--to', 'etrs89', '--dms', '--precision', '13']),
            (False, ['--from', 'gk3', '--to', 'gk4', '--precision', '12']),
            (False, ['--from', 'gk', '--to', 'dhdn', '--packed', '--precision', '9']),
            (True, ['--from', 'etrs89', '--to', 'utm32', '--precision', '17']),
            (True, ['--from', 'etrs89', '--to', 'dhdn', '--dms', '--precision', '13']),
            (True, ['--from', 'wgs84', '--to', 'gk', '--packed']),
        ]
        for seed, (geographic, args) in enumerate(sets):
            with self.subTest(args=' '.join(args)):
                text = number_forms(seed, geographic, 3000)
                (self.work / 'numbers.txt').write_text(text, encoding='utf-8')
                output, messages, status = native(args, 'numbers.txt', cwd=self.work)
                result = self.evaluate(f'''(async () => {{
                    const r = await tolvex.convert({json.dumps(text)},
                        {{name: 'numbers.txt', map: false, ...{json.dumps(self.options_of(args))}}});
                    return {{output: r.output, messages: r.messages, status: r.status}};
                }})()''')
                self.assertEqual(result['output'].encode('utf-8'), output)
                self.assertEqual(result['messages'], messages)
                self.assertEqual(result['status'], status)

    @staticmethod
    def options_of(args):
        options, i = {}, 0
        names = {'--from': 'from', '--to': 'to', '--precision': 'precision'}
        flags = {'--dms': 'dms', '--packed': 'packed'}
        while i < len(args):
            if args[i] in names:
                options[names[args[i]]] = args[i + 1]
                i += 2
            else:
                options[flags[args[i]]] = True
                i += 1
        return options

    def test_04_file_input_downloads_the_tools_bytes_under_the_inputs_name(self):
        for name, options in FILE_CASES.items():
            with self.subTest(name=name):
                self.set_form(options)
                self.convert_in_page(FIXTURES / name)
                output, messages, _ = native(tool_arguments(options), name)
                saved_name, saved = self.download('download-output')
                stem, dot, extension = name.rpartition('.')
                self.assertEqual(saved_name, f'{stem}_{options["to"]}.{extension}')
                self.assertEqual(saved, output)
                summary_name, summary = self.download('download-summary')
                self.assertEqual(summary_name, f'{stem}_{options["to"]}_summary.txt')
                self.assertIn(messages, summary.decode('utf-8', errors='replace'))
                # The preview shows the lines as they read, in either encoding.
                if name.startswith('punkte'):
                    self.page.wait_until('document.querySelector("#preview tbody td").textContent'
                                         ' === "Punkt;Rechtswert;Hochwert;Höhe;Bemerkung"')
                # The command line the page shows gives the same file.
                shown = shlex.split(self.evaluate('document.getElementById("command-line").textContent'))
                self.assertEqual(shown[0], 'tolvex')
                folder = self.work / 'command'
                folder.mkdir(exist_ok=True)
                (folder / name).write_bytes((FIXTURES / name).read_bytes())
                run = subprocess.run([arguments.tool, *shown[1:]], cwd=folder, capture_output=True)
                self.assertEqual((folder / shown[shown.index('-o') + 1]).read_bytes(), output)
                self.assertEqual(run.stderr.decode(), messages)

    def test_05_failed_points_are_marked_with_their_reason_in_either_language(self):
        options = CASES['punkte.csv']
        self.page.set_files('#file-input', [FIXTURES / 'punkte.csv'])
        for language in ('de', 'en'):
            with self.subTest(language=language):
                self.set_form(options, language)
                _, messages, _ = native([*tool_arguments(options), '--lang', language], 'punkte.csv')
                expected = {int(line.split(':')[1]): line.split(': ', 1)[1]
                            for line in messages.splitlines() if line.startswith('punkte.csv:')}
                self.assertEqual(len(expected), 2)
                self.page.wait_until(f'''[...document.querySelectorAll("#preview tr.failed td:last-child")]
                    .map(c => c.textContent).join("|") === {json.dumps("|".join(expected.values()))}''')
                rows = self.preview_rows()
                failed = {i + 1: row['cells'][3] for i, row in enumerate(rows) if row['kind'] == 'failed'}
                self.assertEqual(failed, expected)
                self.assertEqual(rows[1]['kind'], 'converted')
                self.assertEqual(rows[0]['kind'], 'copied')  # the header

    def test_06_map_has_one_mark_per_point_failed_ones_red_and_a_tip_with_the_line(self):
        options = CASES['punkte.csv']
        self.set_form(options)
        self.convert_in_page(FIXTURES / 'punkte.csv')
        marks = self.marks_with_colours()
        # Eight points: seven with numbers are placed, Dijon among them
        # (outside the grid, failed); the one with a typo has no place.
        self.assertEqual(len(marks), 7)
        self.assertEqual([m['line'] for m in marks if m['failed']], [7])
        for mark in marks:
            self.assertEqual(tuple(mark['rgb']), FAILED if mark['failed'] else CONVERTED, mark)
        self.assertIn('7', self.evaluate('document.getElementById("map-status").textContent'))
        # Hovering the failed mark shows its line and its reason.
        dijon = next(m for m in marks if m['failed'])
        box = self.evaluate('''(() => { const c = tolvex.map.canvas; c.scrollIntoView();
            const r = c.getBoundingClientRect();
            return {left: r.left, top: r.top, ratio: window.devicePixelRatio}; })()''')
        x, y = box['left'] + dijon['x'] / box['ratio'], box['top'] + dijon['y'] / box['ratio']
        self.page.send('Input.dispatchMouseEvent', {'type': 'mouseMoved', 'x': x, 'y': y})
        self.page.wait_until('!document.getElementById("map-tip").hidden')
        tip = self.evaluate('document.getElementById("map-tip").textContent')
        self.assertIn('Line 7: 1006;3200801,328;5250115,478;245,0;Dijon', tip)
        self.assertIn('coordinate outside the NTv2 grid', tip)
        # The keyboard steps through the points too.
        self.evaluate('tolvex.map.canvas.focus()')
        self.page.send('Input.dispatchKeyEvent', {'type': 'keyDown', 'key': 'n', 'text': 'n'})
        self.page.wait_until('document.getElementById("map-tip").textContent.startsWith("Line 2:")')
        if arguments.screenshot:
            self.page.send('Input.dispatchMouseEvent', {'type': 'mouseMoved', 'x': x, 'y': y})
            self.page.wait_until('document.getElementById("map-tip").textContent.includes("Dijon")')
            self.evaluate('window.scrollTo(0, 0)')
            self.page.screenshot(arguments.screenshot)

    def test_06b_files_given_no_options_are_read_as_the_tool_reads_them(self):
        # Header, decimal comma, columns by the header's names and latitude
        # first by the hemisphere letters are found by the tool's own code,
        # and what it found is said on the page.
        files = {
            'punkte.csv': ((FIXTURES / 'punkte.csv').read_bytes(), 'gk3', 'utm32'),
            'marken_dms.txt': ((FIXTURES / 'marken_dms.txt').read_bytes(), 'etrs89', 'dhdn'),
            'hoch_rechts.csv': ('Punkt;Hochwert;Rechtswert\n1001;5712345,120;3544876,512\n'
                                '1002;5650000,000;3567000,000\n'.encode(), 'gk3', 'utm32'),
            'breite_zuerst.txt': ('Kirche 50°46\'31.08"N 6°05\'02.04"E\n'
                                  'Turm 51°57\'48.24"N 9°18\'55.44"E\n'.encode(), 'etrs89', 'gk'),
        }
        for name, (data, source, target) in files.items():
            with self.subTest(name=name):
                (self.work / name).write_bytes(data)
                opts = {'from': source, 'to': target, 'name': name}
                output, messages, status = native(tool_arguments(opts), name, cwd=self.work)
                said = [line[len(name) + 2:] for line in messages.splitlines()
                        if line.startswith(f'{name}: ')]
                self.assertEqual(len(said), 1, messages)
                result = self.evaluate(f'tolvex.convert({json.dumps(data.decode())}, {json.dumps(opts)})')
                self.assertEqual(result['output'].encode(), output)
                self.assertEqual(result['messages'], messages)
                self.assertEqual(result['status'], status)
                self.assertEqual(result['reading'], said[0][0].upper() + said[0][1:] + '.')
        # Through the file input, in Windows-1252: the preview and the result
        # say how the file is read, and the map places what the tool converts.
        options = {'from': 'gk3', 'to': 'utm32'}
        self.set_form(options)
        self.page.set_files('#file-input', [FIXTURES / 'punkte_ansi.csv'])
        reading = ("Read as: separator ';', decimal comma, header in line 1, columns 2,3 "
                   "(by the header's names).")
        self.page.wait_until('document.getElementById("preview-status").textContent'
                             f'.endsWith({json.dumps(reading)})')
        rows = self.preview_rows()
        self.assertEqual(rows[0]['kind'], 'copied')  # the header
        self.assertEqual(rows[1]['kind'], 'converted')
        self.convert_in_page(FIXTURES / 'punkte_ansi.csv')
        self.assertTrue(self.evaluate('document.getElementById("summary").textContent')
                        .endswith(reading))
        _, saved = self.download('download-output')
        self.assertEqual(saved, native(tool_arguments(options), 'punkte_ansi.csv')[0])
        self.assertEqual(self.evaluate('tolvex.map.count()'), 7)
        self.assertEqual([m['line'] for m in self.marks_with_colours() if m['failed']], [7])

    def test_07_a_large_file_converts_in_the_worker_while_the_page_answers(self):
        lines = 1000000
        path = self.work / 'grosse_datei.txt'
        rng = random.Random(7)
        with open(path, 'w') as file:
            for i in range(lines):
                file.write(f'{i} {3400000 + rng.random() * 300000:.3f} '
                           f'{5300000 + rng.random() * 700000:.3f}\n')
        self.set_form({'from': 'gk3', 'to': 'utm32'})
        self.page.set_files('#file-input', [path])
        # The page's own timer counts while the worker converts; a page
        # whose thread did the work would answer only once it is done.
        self.evaluate('window.pageTicks = 0; window.pageTicker = setInterval(() => ++pageTicks, 10)')
        self.evaluate('document.getElementById("convert").click()')
        running = []  # (progress, ticks), read while the conversion ran
        deadline = time.monotonic() + HANG
        while True:
            progress, ticks, busy = self.evaluate(
                '[document.getElementById("progress").value, pageTicks, '
                'document.getElementById("convert").disabled]')
            if not busy:
                break
            running.append((progress, ticks))
            self.assertLess(time.monotonic(), deadline, f'the conversion hung: {running[-3:]}')
            time.sleep(0.05)
        self.evaluate('clearInterval(pageTicker)')
        between = [value for value, _ in running if 0 < value < 1]
        self.assertTrue(between, f'no progress seen between 0 and 1: {running}')
        self.assertGreater(running[-1][1], running[0][1],
                           f'the page\'s timer stood still while it converted: {running}')
        output, _, _ = native(['--from', 'gk3', '--to', 'utm32'], path.name, cwd=self.work)
        _, saved = self.download('download-output')
        self.assertEqual(saved, output)
        self.assertEqual(self.evaluate('tolvex.map.count()'), lines)
        # Cancelling stops the run, and the next one works.
        self.evaluate('document.getElementById("convert").click()')
        self.page.wait_until('document.getElementById("progress").value > 0')
        self.evaluate('document.getElementById("cancel").click()')
        self.page.wait_until('!document.getElementById("convert").disabled')
        self.assertEqual(self.evaluate('document.getElementById("summary").textContent'), 'Cancelled.')
        self.set_form(CASES['stationen.txt'])
        self.convert_in_page(FIXTURES / 'stationen.txt')
        _, saved = self.download('download-output')
        self.assertEqual(saved, native(tool_arguments(CASES['stationen.txt']), 'stationen.txt')[0])

    def test_08_a_file_beyond_the_limit_is_refused_with_a_message(self):
        limit = self.evaluate('tolvex.maxInputBytes')
        path = self.work / 'zu_gross.txt'
        with open(path, 'wb') as file:  # sparse: no disk used
            file.truncate(limit + 1)
        self.page.set_files('#file-input', [path])
        self.page.wait_until('document.getElementById("file-info").classList.contains("error")')
        self.evaluate('document.getElementById("convert").click()')
        summary = self.evaluate('document.getElementById("summary").textContent')
        self.assertIn('1 GiB', summary)
        self.assertIn('command-line tool', summary)
        self.assertFalse(self.evaluate('document.getElementById("convert").disabled'))

    def test_09_another_grid_loaded_from_disk_is_used_until_reset(self):
        swiss = Path('/usr/share/proj/CHENYX06_etrs.gsb')  # Debian: proj-data
        self.assertTrue(swiss.exists(), f'{swiss} is missing: install proj-data')
        options = {'from': 'dhdn', 'to': 'etrs89', 'columns': '2,3'}
        name = 'orte_schweiz.txt'
        self.set_form(options)
        self.page.set_files('#grid-input', [swiss])
        self.page.wait_until('document.getElementById("grid-info").textContent.includes("CHENYX06")')
        self.assertIn('--grid CHENYX06_etrs.gsb',
                      self.evaluate('document.getElementById("command-line").textContent'))
        self.convert_in_page(FIXTURES / name)
        _, saved = self.download('download-output')
        output, _, status = native([*tool_arguments(options), '--grid', str(swiss)], name)
        self.assertEqual(status, 0)
        self.assertEqual(saved, output)
        # A file that is no grid is refused, and the loaded grid stays.
        self.page.set_files('#grid-input', [FIXTURES / 'punkte.csv'])
        self.page.wait_until('document.getElementById("grid-info").textContent.includes("punkte.csv")')
        self.assertIn('cannot be used', self.evaluate('document.getElementById("grid-info").textContent'))
        text = (FIXTURES / name).read_text(encoding='utf-8')
        result = self.evaluate(f'tolvex.convert({json.dumps(text)}, {json.dumps({**options, "name": name})})')
        self.assertEqual(result['output'].encode(), output)
        # Back to BeTA2007, which does not cover Switzerland.
        self.evaluate('document.getElementById("grid-reset").click()')
        result = self.evaluate(f'tolvex.convert({json.dumps(text)}, {json.dumps({**options, "name": name})})')
        self.assertEqual(result['output'].encode(), native(tool_arguments(options), name)[0])
        self.assertEqual(result['failed'], 2)

    def test_10_no_request_beyond_the_page_itself(self):
        # The worker's script is a blob: URL made from the page's own text;
        # the downloads are blob: URLs of the page's own results.
        self.assertGreaterEqual(len(self.page.worker_sessions), 2, 'the workers were not watched')
        outside = [url for url in self.page.requests()
                   if url != self.url and not url.startswith('blob:null/')]
        self.assertEqual(outside, [])
        self.assertEqual(self.page.requests()[0], self.url)
        self.assertEqual(self.page.console_errors(), [])

    def test_11_the_page_works_from_a_static_web_server(self):
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass
        folder = Path(arguments.page).resolve().parent
        server = http.server.ThreadingHTTPServer(
            ('127.0.0.1', 0), functools.partial(Quiet, directory=str(folder)))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            origin = f'http://127.0.0.1:{server.server_address[1]}'
            url = f'{origin}/{Path(arguments.page).name}'
            before = len(self.page.requests())
            self.page.open(url)
            self.page.evaluate('tolvex.ready')
            name, options = 'stationen.txt', CASES['stationen.txt']
            text = (FIXTURES / name).read_text(encoding='utf-8')
            result = self.evaluate(f'tolvex.convert({json.dumps(text)}, {json.dumps({**options, "name": name})})')
            self.assertEqual(result['output'].encode(), native(tool_arguments(options), name)[0])
            asked = self.page.requests()[before:]
            self.assertEqual([u for u in asked if u != url and not u.startswith(f'blob:{origin}/')], [])
        finally:
            server.shutdown()

    # --- the page's words, in either language ----------------------------

    # Proper names, taken out before words are compared: "Natural Earth"
    # would otherwise excuse an untranslated "natural strip".
    PROPER_NAMES = ('Natural Earth', 'world-atlas', 'Michael Bostock', 'Copyright', 'Debian',
                    'proj-data', 'npm', 'ISC', 'README', 'Deutsch', 'English', 'Baden-Württemberg',
                    'Tolvex', 'tolvex', 'CC BY', 'de_bkg_gcg2016.tif')
    # Words both languages show: the systems' short names and codes, units
    # and file endings, the German column names that the English texts give
    # as examples, and German words that are English words too.
    SHARED_WORDS = {'gk', 'utm', 'dhdn', 'etrs', 'wgs', 'epsg', 'beta', 'ntv', 'bwta', 'gsb', 'txt',
                    'gis', 'gps', 'adv', 'bkg', 'gib', 'xxxxxx', 'punkt', 'rechtswert', 'hochwert',
                    'in', 'so', 'form', 'format', 'tests', 'zone', 'quasigeoid', 'gcg', 'dhhn',
                    'gtx', 'gnss', 'grs', 'ellipsoid', 'geotiff'}

    def open_in(self, language):
        """A fresh page in `language`, nothing chosen yet."""
        self.page.open(self.url)
        self.evaluate('tolvex.ready')
        self.evaluate(f'document.getElementById("language-{language}").click()')

    def shown_texts(self):
        """Every text of the page and its controls (options, placeholders,
        accessible names), hidden ones too, without the user's data: the
        lines in the preview, the map's tip and code."""
        return self.evaluate('''(() => {
            const data = 'script, style, code, #preview td:nth-child(2), #preview td:nth-child(3), #map-tip';
            const texts = [document.title];
            const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
            for (let node; (node = walker.nextNode());)
                if (!node.parentElement.closest(data)) texts.push(node.textContent);
            for (const element of document.querySelectorAll('[placeholder], [aria-label], [title]'))
                texts.push(element.placeholder || '', element.getAttribute('aria-label') || '',
                           element.title || '');
            return texts.filter(text => text.trim());
        })()''')

    def words_shown_in(self, language):
        """The words the page shows in `language` before and after it
        converted pasted lines, one of them failing."""
        self.open_in(language)
        texts = self.shown_texts()
        # Each system's explanation and the columns' names it gives.
        texts += self.evaluate('''(() => {
            const from = document.getElementById("from"), texts = [];
            for (const option of from.options) {
                from.value = option.value;
                from.dispatchEvent(new Event("change"));
                texts.push(document.getElementById("from-help").textContent,
                           document.getElementById("columns-label").textContent);
            }
            // The heights' explanations, on a system that takes them.
            from.value = "etrs89";
            from.dispatchEvent(new Event("change"));
            const height = document.getElementById("from-height");
            for (const option of height.options) {
                height.value = option.value;
                height.dispatchEvent(new Event("change"));
                texts.push(document.getElementById("from-height-help").textContent);
            }
            height.value = "";
            from.value = "gk";
            from.dispatchEvent(new Event("change"));
            return texts;
        })()''')
        self.evaluate('''(() => { const paste = document.getElementById("paste");
            paste.value = "1001 3565852.641 5935799.740\\n1002 3565852.641 99\\n";
            paste.dispatchEvent(new Event("input", {bubbles: true})); })()''')
        self.page.wait_until('document.querySelectorAll("#preview tbody tr").length === 2')
        self.evaluate('document.getElementById("convert").click()')
        self.page.wait_until('!document.getElementById("download-summary").hidden')
        texts += self.shown_texts()
        # Heights chosen without a quasigeoid: where GCG2016 comes from.
        self.set_form({'from': 'etrs89+h', 'to': 'utm32+dhhn2016'}, language)
        self.page.wait_until('document.getElementById("preview-status").textContent.includes("CC BY")')
        texts += self.shown_texts()
        text = ' '.join(texts)
        for name in self.PROPER_NAMES:
            text = text.replace(name, ' ')
        return {word.lower() for word in re.findall(r'[^\W\d_]+', text) if len(word) > 1}

    def test_12_in_german_no_english_word_of_the_page_remains(self):
        english = self.words_shown_in('en')
        german = self.words_shown_in('de')
        # The English page has the words the German one must not show.
        self.assertLessEqual({'natural', 'strip', 'packed', 'grid', 'command', 'easting'}, english)
        self.assertEqual(sorted(english & german - self.SHARED_WORDS), [])

    # Each term a clerk may not know, the control it belongs to, the
    # systems that show it, and words its explanation has in either language.
    EXPLAINED = [
        ('natural strip', 'from', {'from': 'gk'},
         {'en': 'Natural strip: each easting begins with the number of its strip',
          'de': 'Meridianstreifen nach Kennziffer: jeder Rechtswert beginnt'}),
        ('natural zone', 'to', {'to': 'utm'},
         {'en': 'Natural zone: each easting begins with the number of its zone',
          'de': 'Zone nach Zonennummer: jeder Ostwert beginnt'}),
        ('zone number in the easting', 'to', {'to': 'utm32z'},
         {'en': 'the easting with the zone number in front (32500000',
          'de': 'Ostwert mit vorangestellter Zonennummer (32500000'}),
        ('EPSG codes', 'from', {'from': 'gk3'},
         {'en': 'GIS programs call it EPSG:31467 or EPSG:5677',
          'de': 'In GIS-Programmen: EPSG:31467 oder EPSG:5677'}),
        ('packed DMS', 'packed', {},
         {'en': '91855.44 is 9° 18′ 55.44″', 'de': '91855.44 ist 9° 18′ 55,44″'}),
        ('DMS output', 'dms', {},
         {'en': 'degrees, minutes and seconds', 'de': 'Grad, Minuten und Sekunden'}),
        ('decimal comma', 'decimal-comma', {},
         {'en': 'a comma before their decimals', 'de': 'ein Komma vor den Nachkommastellen'}),
        ('header', 'header', {}, {'en': 'The first line names the columns',
                                  'de': 'Die erste Zeile nennt die Spalten'}),
        ('columns', 'columns', {}, {'en': 'their numbers, counted from 1',
                                    'de': 'ihre Nummern, von 1 an gezählt'}),
        ('NTv2', 'grid-input', {}, {'en': 'NTv2 files (.gsb) only', 'de': 'nur NTv2-Dateien (.gsb)'}),
        ('ellipsoidal heights', 'from-height', {'from': 'etrs89+h'},
         {'en': 'Ellipsoidal heights h above the GRS80 ellipsoid',
          'de': 'Ellipsoidische Höhen h über dem Ellipsoid GRS80'}),
        ('normal heights', 'to-height', {'to': 'utm32+dhhn2016'},
         {'en': 'Normal heights H of DHHN2016', 'de': 'Normalhöhen H im DHHN2016'}),
        ('no heights on DHDN90', 'from-height', {'from': 'gk3'},
         {'en': 'heights belong to ETRS89 systems', 'de': 'Höhen gehören zu Systemen im ETRS89'}),
        ('quasigeoid', 'geoid-input', {},
         {'en': 'Federal Agency for Cartography and Geodesy (BKG) under the licence CC BY 4.0',
          'de': 'Bundesamt für Kartographie und Geodäsie (BKG) unter der Lizenz CC BY 4.0'}),
        ('command line', 'command-line', {},
         {'en': 'typed in a terminal (a command prompt)', 'de': 'In einer Eingabeaufforderung'}),
    ]

    def test_13_each_term_a_clerk_may_not_know_is_explained_in_both_languages(self):
        self.open_in('en')
        for term, control, systems, expected in self.EXPLAINED:
            shown = {}
            for language in ('en', 'de'):
                with self.subTest(term=term, language=language):
                    self.set_form({'from': 'gk', 'to': 'utm32', **systems}, language)
                    # The explanation is the control's description, and shows.
                    shown[language] = self.evaluate(f'''(() => {{
                        const ids = document.getElementById("{control}")
                            .getAttribute("aria-describedby").split(" ");
                        const helps = ids.map(id => document.getElementById(id));
                        return helps.every(help => help.getClientRects().length)
                            ? helps.map(help => help.textContent).join(" ") : "(hidden)";
                    }})()''')
                    self.assertIn(expected[language], shown[language])
            self.assertNotEqual(shown['en'], shown['de'], term)

    def test_13b_in_german_pasted_lines_their_files_and_units_are_named_in_german(self):
        self.open_in('de')
        lines = '1001 3565852.641 5935799.740\n1002 3798895.808 5829731.403\n'
        self.evaluate(f'''(() => {{ const paste = document.getElementById("paste");
            paste.value = {json.dumps(lines)};
            paste.dispatchEvent(new Event("input", {{bubbles: true}})); }})()''')
        self.page.wait_until('document.querySelectorAll("#preview tbody tr").length === 2')
        self.assertTrue(self.evaluate('document.getElementById("command-line").textContent')
                        .endswith('-o zeilen_utm32.txt zeilen.txt'))
        self.evaluate('document.getElementById("convert").click()')
        self.page.wait_until('!document.getElementById("download-summary").hidden')
        self.assertRegex(self.evaluate('document.getElementById("summary").textContent'),
                         r'^Alle 2 Punkte in \d+,\d s umgerechnet\.$')
        name, output = self.download('download-output')
        self.assertEqual(name, 'zeilen_utm32.txt')
        name, summary = self.download('download-summary')
        self.assertEqual(name, 'zeilen_utm32_zusammenfassung.txt')
        self.assertIn(f'Eingabe: zeilen.txt ({len(lines)} Byte)\n'
                      f'Ausgabe: zeilen_utm32.txt ({len(output)} Byte)\n', summary.decode())

    def test_14_a_grid_refused_says_why_in_the_pages_language(self):
        swiss = Path('/usr/share/proj/CHENYX06_etrs.gsb')  # Debian: proj-data
        self.assertTrue(swiss.exists(), f'{swiss} is missing: install proj-data')
        # A TIFF's first bytes are all the page looks at; the directory that
        # follows is empty.
        little = self.work / 'de_lgl_bw_BWTA2017.tif'
        little.write_bytes(b'II*\0\x08\0\0\0' + b'\0\0' + b'\0\0\0\0')
        big = self.work / 'grosses_gitter.tiff'  # BigTIFF, big-endian
        big.write_bytes(b'MM\0+\0\x08\0\0' + b'\0' * 8 + b'\0' * 16)
        geotiff = {'en': 'the page takes NTv2 grid files (.gsb) only, since GeoTIFF grids (.tif) '
                         'need a reader that the page does not carry',
                   'de': 'Die Seite nimmt nur NTv2-Gitterdateien (.gsb), denn GeoTIFF-Gitter (.tif) '
                         'brauchen ein Lesemodul, das die Seite nicht mitbringt'}
        no_grid = {'en': 'cannot be used: error reading the grid file',
                   'de': 'ist nicht verwendbar: Fehler beim Lesen aus einer Datei'}
        # A grid for another datum: BeTA2007 with Krassowsky's axes for its
        # source ellipsoid (MAJOR_F and MINOR_F, the overview's eighth and
        # ninth records), as Brandenburg's grid has them.
        krassowsky = bytearray(Path('/usr/share/proj/BETA2007.gsb').read_bytes())
        krassowsky[7 * 16 + 8:8 * 16] = struct.pack('<d', 6378245.0)
        krassowsky[8 * 16 + 8:9 * 16] = struct.pack('<d', 6356863.019)
        pulkovo = self.work / 'pulkovo.gsb'
        pulkovo.write_bytes(krassowsky)
        other_datum = {'en': 'cannot be used: the NTv2 grid does not fit the reference systems',
                       'de': 'ist nicht verwendbar: NTv2 Gitterdatei passt nicht zu Bezugssystemen'}
        kept = {'en': '{} stays in use.', 'de': 'Es bleibt bei {}.'}
        cases = [(little, 'en', geotiff), (big, 'de', geotiff), (little, 'de', geotiff),
                 (FIXTURES / 'punkte.csv', 'de', no_grid), (FIXTURES / 'punkte.csv', 'en', no_grid),
                 (pulkovo, 'en', other_datum), (pulkovo, 'de', other_datum)]
        options = {'from': 'dhdn', 'to': 'etrs89', 'columns': '2,3'}
        name = 'orte_schweiz.txt'
        text = (FIXTURES / name).read_text(encoding='utf-8')
        self.open_in('en')
        for in_use in ('BeTA2007', swiss.name):
            if in_use != 'BeTA2007':
                self.page.set_files('#grid-input', [swiss])
                self.page.wait_until(f'document.getElementById("grid-info").textContent.includes('
                                     f'"{in_use}")')
            grid_args = [] if in_use == 'BeTA2007' else ['--grid', str(swiss)]
            for path, language, why in cases:
                with self.subTest(grid=path.name, language=language, in_use=in_use):
                    self.set_form(options, language)
                    self.page.set_files('#grid-input', [path])
                    self.page.wait_until(f'document.getElementById("grid-info").textContent'
                                         f'.startsWith("{path.name}")')
                    refusal = self.evaluate('document.getElementById("grid-info").textContent')
                    self.assertIn(why[language], refusal)
                    self.assertTrue(refusal.endswith(kept[language].format(in_use)), refusal)
                    # The grid in use stays: the command line and the results.
                    command = self.evaluate('document.getElementById("command-line").textContent')
                    self.assertEqual('--grid' in command, bool(grid_args), command)
                    result = self.evaluate(f'tolvex.convert({json.dumps(text)}, '
                                           f'{json.dumps({**options, "name": name})})')
                    self.assertEqual(result['output'].encode(),
                                     native([*tool_arguments(options), *grid_args], name)[0])
        self.evaluate('document.getElementById("grid-reset").click()')

    # --- heights ------------------------------------------------------------

    def load_geoid(self, path):
        """Chooses `path` in the quasigeoid's file input; its answer."""
        self.page.set_files('#geoid-input', [path])
        self.page.wait_until(f'document.getElementById("geoid-info").textContent'
                             f'.startsWith({json.dumps(path.name)})')
        return self.evaluate('document.getElementById("geoid-info").textContent')

    def test_15_heights_through_a_quasigeoid_from_disk_give_the_tools_bytes(self):
        gtx, bkg = self.work / 'q.gtx', self.work / 'GCG2016.txt'
        write_gtx(gtx)
        write_bkg_text(bkg)
        # P2 lies east of the model: it fails whole, height included.
        name = 'gnss.csv'
        (self.work / name).write_text('Punkt;lon;lat;h\nP1;9.5;51.25;200.5\nP2;20.0;51.0;100.0\n'
                                      'P3;13.25;52.5;34.5\n')
        outside = {'en': 'point outside the quasigeoid', 'de': 'Punkt ausserhalb des Quasigeoids'}
        cases = [(gtx, {'from': 'etrs89+h', 'to': 'utm32+dhhn2016'}),
                 (bkg, {'from': 'etrs89+h', 'to': 'utm+dhhn2016', 'lang': 'de', 'precision': 3}),
                 (bkg, {'from': 'wgs84+h', 'to': 'etrs89+dhhn2016', 'columns': '2,3,4'})]
        self.open_in('en')
        for model, options in cases:
            language = options.get('lang', 'en')
            with self.subTest(model=model.name, **options):
                self.set_form(options, language)
                self.assertTrue(self.load_geoid(model).startswith(f'{model.name} ('))
                self.page.set_files('#file-input', [self.work / name])
                # The previous case's rows stay until this preview is drawn.
                self.page.wait_until('(document.querySelectorAll("#preview tbody tr")[2]'
                                     f'?.cells[3].textContent ?? "").startsWith({json.dumps(outside[language])})')
                command = self.evaluate('document.getElementById("command-line").textContent')
                self.assertIn(f'--geoid {model.name} -o gnss_{options["to"].replace("+", "_")}.csv',
                              command)
                rows = self.preview_rows()
                self.assertEqual([row['kind'] for row in rows],
                                 ['copied', 'converted', 'failed', 'converted'])
                self.assertTrue(rows[2]['cells'][3].startswith(outside[language]), rows[2])
                status = self.evaluate('document.getElementById("preview-status").textContent')
                self.assertIn('columns 2,3,4' if language == 'en' else 'Spalten 2,3,4', status)
                self.evaluate('document.getElementById("convert").click()')
                self.page.wait_until('!document.getElementById("download-output").hidden')
                saved_name, saved = self.download('download-output')
                args = [*tool_arguments(options), '--geoid', str(model)]
                output, messages, status = native(args, name, cwd=self.work)
                self.assertEqual(status, 1)
                self.assertEqual(saved_name, f'gnss_{options["to"].replace("+", "_")}.csv')
                self.assertEqual(saved, output)
                self.assertIn(b';*;*;*', output)
                # The API gives the same bytes and messages.
                text = (self.work / name).read_text()
                result = self.evaluate(f'tolvex.convert({json.dumps(text)}, '
                                       f'{json.dumps({**options, "name": name})})')
                self.assertEqual(result['output'].encode(), output)
                self.assertEqual(result['messages'], messages)
                self.assertEqual(result['status'], status)
        self.evaluate('document.getElementById("geoid-reset").click()')
        self.assertNotIn('--geoid', self.evaluate('document.getElementById("command-line").textContent'))

    def test_16_a_quasigeoid_refused_or_missing_says_why_in_the_pages_language(self):
        self.open_in('en')
        options = {'from': 'etrs89+h', 'to': 'utm32+dhhn2016'}
        lines = 'P1 9.5 51.25 200.5\n'
        # Missing: where GCG2016 comes from, in the preview and the summary.
        missing = {'en': ['Federal Agency for Cartography and Geodesy (BKG)', 'CC BY 4.0',
                          'GCG2016.txt', 'GCG2016.gtx'],
                   'de': ['Bundesamts für Kartographie und Geodäsie (BKG)', 'Lizenz CC BY 4.0',
                          'GCG2016.txt', 'GCG2016.gtx']}
        for language in ('en', 'de'):
            with self.subTest(missing=language):
                self.set_form(options, language)
                self.evaluate(f'''(() => {{ const paste = document.getElementById("paste");
                    paste.value = {json.dumps(lines)};
                    paste.dispatchEvent(new Event("input", {{bubbles: true}})); }})()''')
                self.page.wait_until('document.getElementById("preview-status").textContent'
                                     f'.includes({json.dumps(missing[language][0])})')
                self.evaluate('document.getElementById("convert").click()')
                for element in ('preview-status', 'summary'):
                    shown = self.evaluate(f'document.getElementById("{element}").textContent')
                    for words in missing[language]:
                        self.assertIn(words, shown)
                    self.assertTrue(self.evaluate(
                        f'document.getElementById("{element}").classList.contains("error")'))
        result = self.evaluate(f'tolvex.convert({json.dumps(lines)}, {json.dumps(options)})')
        self.assertEqual((result['status'], result['output']), (1, ''))
        self.assertTrue(result['messages'].startswith('tolvex: no quasigeoid loaded.'))
        for words in ('BKG', 'CC BY 4.0', 'GCG2016.txt'):
            self.assertIn(words, result['messages'])
        # Refused: a GeoTIFF by its first bytes, a file that is no model.
        tif = self.work / 'de_bkg_gcg2016.tif'
        tif.write_bytes(b'II*\0\x08\0\0\0' + b'\0' * 6)
        gtx = self.work / 'q.gtx'
        write_gtx(gtx)
        geotiff = {'en': "the page takes quasigeoids as BKG's text (GCG2016.txt) or GTX (.gtx) only",
                   'de': 'Die Seite nimmt Quasigeoide nur als Text des BKG (GCG2016.txt) oder GTX'}
        no_model = {'en': 'cannot be used: it is no quasigeoid that the page reads (',
                    'de': 'ist nicht verwendbar: sie ist kein Quasigeoid, das die Seite liest'}
        kept = {'en': '{} stays in use.', 'de': 'Es bleibt bei {}.'}
        for in_use in (None, gtx.name):
            if in_use:
                self.load_geoid(gtx)
            for path, why in ((tif, geotiff), (FIXTURES / 'punkte.csv', no_model)):
                for language in ('en', 'de'):
                    with self.subTest(model=path.name, language=language, in_use=in_use):
                        self.set_form(options, language)
                        refusal = self.load_geoid(path)
                        self.assertIn(why[language], refusal)
                        self.assertEqual(refusal.endswith(kept[language].format(in_use)),
                                         bool(in_use), refusal)
                        command = self.evaluate('document.getElementById("command-line").textContent')
                        self.assertEqual('--geoid q.gtx' in command, bool(in_use), command)
        self.evaluate('document.getElementById("geoid-reset").click()')


def main():
    global arguments
    parser = argparse.ArgumentParser()
    parser.add_argument('--page', required=True)
    parser.add_argument('--tool', required=True)
    parser.add_argument('--screenshot', help='save the page after a conversion as PNG')
    arguments, rest = parser.parse_known_args()
    for path, what in ((arguments.page, 'the page'), (arguments.tool, 'the native tool')):
        if not os.path.exists(path):
            sys.exit(f'{what} {path} is missing (build the release preset for the tool)')
    arguments.tool = os.path.abspath(arguments.tool)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == '__main__':
    main()
