# SPDX-License-Identifier: MIT
"""Keeps the README and the manual in docs/ true to the tool.

  check_docs.py transcripts SOURCE_DIR TOOL [LAUNCHER...]
      runs every `console` block of README.md and docs/*.md: each `$ `
      line is a shell command, the lines after it up to the next command its
      exact output (standard output, then standard error).  The blocks of a
      page run in order in a fresh copy of examples/, with `tolvex` on PATH.
  check_docs.py links SOURCE_DIR
      every relative link resolves, its anchor included.
  check_docs.py options SOURCE_DIR TOOL [LAUNCHER...]
      `--help` (and `fit --help`), the man page and the table of options on
      the tool's page name the same options.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path


def pages(source):
    return [source / "README.md"] + sorted((source / "docs").glob("*.md"))


def prose_lines(text):
    """The lines outside fenced blocks, with inline code blanked: links in
    code are not links."""
    fenced = False
    for line in text.split("\n"):
        if line.startswith("```"):
            fenced = not fenced
            continue
        if not fenced and not line.startswith("    "):
            yield re.sub(r"`[^`]*`", "", line)


def console_blocks(text):
    """(line number, [(command, expected output)]) of each console block."""
    blocks = []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        if lines[i].strip() == "```console":
            start = i + 1
            body = []
            i += 1
            while i < len(lines) and lines[i] != "```":
                body.append(lines[i])
                i += 1
            if i == len(lines):
                raise SystemExit(f"line {start}: console block without its end")
            steps = []
            for line in body:
                if line.startswith("$ "):
                    steps.append([line[2:], []])
                elif not steps:
                    raise SystemExit(f"line {start}: console block not starting with '$ '")
                else:
                    steps[-1][1].append(line)
            blocks.append((start, [(c, "".join(o + "\n" for o in out)) for c, out in steps]))
        i += 1
    return blocks


def tool_wrapper(folder, tool, launcher):
    """A `tolvex` on PATH that runs the built tool (through the launcher of
    a 32-bit build)."""
    wrapper = folder / "tolvex"
    command = " ".join(shlex.quote(part) for part in launcher + [str(tool)])
    wrapper.write_text(f'#!/bin/sh\nexec {command} "$@"\n')
    wrapper.chmod(0o755)


def check_transcripts(source, tool, launcher):
    failures = []
    count = 0
    with tempfile.TemporaryDirectory(prefix="tolvex-docs-") as scratch:
        scratch = Path(scratch)
        bin_dir = scratch / "bin"
        bin_dir.mkdir()
        tool_wrapper(bin_dir, tool, launcher)
        env = dict(os.environ, PATH=f"{bin_dir}{os.pathsep}{os.environ['PATH']}",
                   HOME=str(scratch), LC_ALL="C.UTF-8")
        for name in ("TOLVEX_GRID", "TOLVEX_GRID_PATH", "TOLVEX_GEOID"):
            env.pop(name, None)
        for page in pages(source):
            # A page's blocks are one session: a later one may read what an
            # earlier one wrote (a saved fit).
            work = scratch / page.stem
            shutil.copytree(source / "examples", work)
            for line, steps in console_blocks(page.read_text(encoding="utf-8")):
                for command, expected in steps:
                    count += 1
                    run = subprocess.run(["/bin/sh", "-c", command], cwd=work, env=env,
                                         capture_output=True)
                    got = (run.stdout + run.stderr).decode("utf-8", "replace")
                    if got != expected:
                        failures.append(f"{page.relative_to(source)}:{line}: $ {command}\n"
                                        f"--- expected\n{expected}--- got (exit status "
                                        f"{run.returncode})\n{got}")
    if count == 0:
        failures.append("no console block found: the transcripts are not run")
    return failures


def slug(heading):
    """The anchor a Markdown renderer gives a heading (GitHub's rule)."""
    text = re.sub(r"`", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(page):
    found = set()
    seen = {}
    fenced = False
    for line in page.read_text(encoding="utf-8").split("\n"):
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced and re.match(r"#{1,6} ", line):
            base = slug(line.lstrip("#"))
            n = seen.get(base, 0)
            seen[base] = n + 1
            found.add(base if n == 0 else f"{base}-{n}")
    return found


def check_links(source):
    failures = []
    for page in pages(source):
        for number, line in enumerate(prose_lines(page.read_text(encoding="utf-8")), 1):
            for target in re.findall(r"\]\(([^)\s]+)\)", line):
                if re.match(r"[a-z]+:", target):
                    continue
                path, _, anchor = target.partition("#")
                resolved = (page.parent / path).resolve() if path else page
                where = f"{page.relative_to(source)}: ({target})"
                if not resolved.exists():
                    failures.append(f"{where}: no such file")
                elif anchor and (resolved.suffix != ".md" or anchor not in anchors(resolved)):
                    failures.append(f"{where}: no heading with the anchor #{anchor}")
    return failures


OPTION = r"--?[A-Za-z][a-z0-9-]*"


def help_options(tool, launcher):
    found = set()
    for args in (["--help"], ["fit", "--help"]):
        run = subprocess.run(launcher + [str(tool)] + args, capture_output=True, text=True)
        if run.returncode != 0:
            raise SystemExit(f"tolvex {' '.join(args)} failed: {run.stderr}")
        for line in run.stdout.split("\n"):
            m = re.match(r" {2,6}(?:(-[A-Za-z]), )?(--[a-z][a-z0-9-]*)", line)
            if m:
                found |= {o for o in m.groups() if o}
    return found


def man_options(source):
    """The options of the man page's tagged paragraphs (.TP)."""
    lines = (source / "cli" / "tolvex.1.in").read_text(encoding="utf-8").split("\n")
    found = set()
    for i, line in enumerate(lines[:-1]):
        if line.startswith(".TP"):
            tag = re.sub(r"\\f[RBIP]", " ", lines[i + 1].replace("\\-", "-"))
            found |= set(re.findall(rf"(?<![\w-])({OPTION})", tag))
    return found


def page_options(source):
    """The options in the first column of the tool page's table under
    "## Options"."""
    text = (source / "docs" / "tool.md").read_text(encoding="utf-8")
    section = re.search(r"^## Options\n(.*?)(?=^## |\Z)", text, re.S | re.M)
    if not section:
        raise SystemExit("docs/tool.md has no section '## Options'")
    found = set()
    for row in re.findall(r"^\|([^|]*)\|", section.group(1), re.M):
        for code in re.findall(r"`([^`]*)`", row):
            found |= set(re.findall(rf"(?<![\w-])({OPTION})", code))
    return found


def check_options(source, tool, launcher):
    sets = {"--help": help_options(tool, launcher), "the man page": man_options(source),
            "docs/tool.md's options": page_options(source)}
    failures = []
    for name, options in sets.items():
        if not options:
            failures.append(f"{name}: no option found")
        for other, others in sets.items():
            missing = options - others
            if other != name and missing:
                failures.append(f"in {name}, not in {other}: {' '.join(sorted(missing))}")
    return failures


def main(argv):
    what, source = argv[1], Path(argv[2]).resolve()
    if what == "links":
        failures = check_links(source)
    else:
        tool, launcher = Path(argv[3]).resolve(), argv[4:]
        if not tool.exists():
            raise SystemExit(f"{tool}: the built tool is missing")
        failures = (check_transcripts if what == "transcripts" else check_options)(
            source, tool, launcher)
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
