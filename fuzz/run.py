#!/usr/bin/env python3
"""Runs the two fuzz targets at once and writes a report of what they did.

Usage: run.py BUILD SECONDS [--cores N] [--corpus DIR] [--fresh] [--report FILE]

BUILD is the fuzz build (scripts/fuzz makes it in build-fuzz/). Each target
runs for SECONDS in libFuzzer's fork mode with half the cores (at least one),
from the seed corpus and the corpus of earlier runs in DIR (BUILD/corpus by
default; --fresh empties it first), and goes on past a finding so that every
kind is found. The report (BUILD/report.md by default) gives each target's
executions, edges and features covered (as fork mode counts them, and as
the corpus reaches them replayed), corpus size, and each kind of crash,
leak or sanitizer report with its smallest reproducer. The exit status is 1
if anything was found, 2 if a target did not run.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

HERE = Path(__file__).resolve().parent
KINDS = ("image", "tone")
# How many of a target's findings are run again to sort them into kinds,
# spread over the run, and on how many processes.
RERUN = 200
STATS = re.compile(r"^#(\d+): cov: (\d+) ft: (\d+) corp: (\d+).*oom/timeout/crash: (\d+)/(\d+)/(\d+)")
# The line of a report that says what went wrong.
HEADLINE = re.compile(r"^(fuzz finding: .*|SUMMARY: .*|==\d+==ERROR: .*|.*runtime error: .*)$")


def arguments():
    """The command line."""
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("build", type=Path)
    p.add_argument("seconds", type=int)
    p.add_argument("--cores", type=int, default=len(os.sched_getaffinity(0)))
    p.add_argument("--corpus", type=Path)
    p.add_argument("--fresh", action="store_true")
    p.add_argument("--report", type=Path)
    return p.parse_args()


def command(binary, kind, seconds, workers, corpus, findings, seeds):
    """The libFuzzer command line of one target."""
    return [str(binary), f"-fork={workers}", "-ignore_crashes=1", "-ignore_ooms=1", "-ignore_timeouts=1",
            f"-max_total_time={seconds}", "-timeout=10", "-rss_limit_mb=2048", "-malloc_limit_mb=512",
            f"-dict={HERE / (kind + '.dict')}", f"-artifact_prefix={findings}/", str(corpus), str(seeds)]


def laststats(log):
    """Executions, edges, features and corpus entries from the log's last status line."""
    found = None
    for line in log.read_text(errors="replace").splitlines():
        m = STATS.match(line)
        if m:
            found = [int(g) for g in m.groups()]
    return found


def replayed(binary, corpus, seeds):
    """Edges and features that the corpus and the seeds reach, run once each in one process."""
    out = subprocess.run([str(binary), "-runs=0", "-rss_limit_mb=2048", "-malloc_limit_mb=512", str(corpus),
                          str(seeds)], capture_output=True, text=True, errors="replace").stderr
    found = re.findall(r"^#\d+\s+(?:INITED|DONE)\s+cov: (\d+) ft: (\d+)", out, re.M)
    return [int(g) for g in found[-1]] if found else ["?", "?"]


def masked(line):
    """A report's headline with its numbers and addresses taken out, to group like with like."""
    line = re.sub(r"\(/[^)]*\)", "", line)
    return re.sub(r"0x[0-9a-f]+|\d+", "N", line).strip()


def rerun(binary, artifact):
    """What the target says about one finding, run again on its own."""
    try:
        out = subprocess.run([str(binary), "-timeout=10", "-rss_limit_mb=2048", "-malloc_limit_mb=512",
                              str(artifact)], capture_output=True, text=True, errors="replace",
                             timeout=60).stderr
    except subprocess.TimeoutExpired:
        return "it ran for over a minute", ""
    lines = out.splitlines()
    heads = [i for i, l in enumerate(lines) if HEADLINE.match(l)]
    if not heads:
        return "no report when run again", ""
    first = heads[0]
    excerpt = [l for l in lines[first:first + 30] if not l.startswith(("MS:", "artifact_prefix", "Base64"))]
    return lines[first], "\n".join(excerpt)


def sortfindings(binary, findings, cores):
    """The target's findings by kind: {headline: (count, smallest file, report)}, their number, and how many were not rerun."""
    files = sorted((f for f in findings.iterdir() if f.name.split("-")[0] in ("crash", "leak", "oom", "timeout")),
                   key=lambda f: f.stat().st_mtime)
    step = max(1, len(files) / RERUN)
    sample = [files[int(i * step)] for i in range(min(RERUN, len(files)))]
    with ThreadPoolExecutor(max(1, cores)) as pool:
        said = list(pool.map(lambda f: rerun(binary, f), sample))
    kinds = {}
    for f, (head, report) in sorted(zip(sample, said), key=lambda p: p[0].stat().st_size):
        key = masked(head)
        count, smallest, text = kinds.get(key, (0, f, report))
        kinds[key] = (count + 1, smallest, text)
    return kinds, len(files), len(files) - len(sample)


def corpussize(corpus):
    """Files and bytes in a corpus folder."""
    files = [f for f in corpus.iterdir() if f.is_file()]
    return len(files), sum(f.stat().st_size for f in files)


def decoders(build):
    """Which decoders the targets were built with, from the build's cache."""
    cache = (build / "CMakeCache.txt").read_text(errors="replace")
    m = re.search(r"^FOURTONES_FUZZ_ALLEGRO_SOURCE:PATH=(.+)$", cache, re.M)
    if m:
        return f"the library's own, built with coverage and the sanitizers from {m.group(1)}"
    return "Debian's liballeg (no coverage, no sanitizers inside)"


def main():
    a = arguments()
    build = a.build.resolve()
    corpusroot = (a.corpus or build / "corpus").resolve()
    report = (a.report or build / "report.md").resolve()
    workers = max(1, a.cores // 2)
    # Stopped from outside (a test's timeout), it still ends the fuzzers.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    runs = {}
    for kind in KINDS:
        binary = build / "fuzz" / f"fuzz_{kind}"
        corpus, findings = corpusroot / kind, build / "findings" / kind
        if a.fresh:
            shutil.rmtree(corpus, ignore_errors=True)
        shutil.rmtree(findings, ignore_errors=True)
        corpus.mkdir(parents=True, exist_ok=True)
        findings.mkdir(parents=True)
        log = build / f"fuzz-{kind}.log"
        cmd = command(binary, kind, a.seconds, workers, corpus, findings, build / "fuzz" / "seeds" / kind)
        with open(log, "w") as out:
            # A group of its own, so that the fuzzer's workers end with it.
            proc = subprocess.Popen(cmd, stdout=out, stderr=subprocess.STDOUT, cwd=build, start_new_session=True)
        runs[kind] = (binary, corpus, findings, log, proc)
    try:
        for kind, (_, _, _, _, proc) in runs.items():
            proc.wait()
    finally:
        for kind, (_, _, _, _, proc) in runs.items():
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGKILL)

    lines = [f"# Fuzzing the picture and tone readers", "",
             f"{a.seconds} s a target, both at once, {workers} worker(s) each; decoders: {decoders(build)}.", "",
             "Edges and features: from the fork mode's last status line, and (replayed) as the corpus and",
             "the seeds reach them when run once each in one process, the usual measure.", "",
             "| target | executions | edges (cov) | features (ft) | replayed: edges, features "
             "| corpus (files, bytes) | inputs found faulty |",
             "|---|---|---|---|---|---|---|"]
    details, failed, broken = [], False, False
    for kind, (binary, corpus, findings, log, proc) in runs.items():
        stats = laststats(log)
        # Fork mode ends with a non-zero status after a finding too.
        if not stats:
            broken = True
            lines.append(f"| fuzz_{kind} | did not run (status {proc.returncode}; see {log}) | | | | | |")
            continue
        kinds, total, unsorted = sortfindings(binary, findings, a.cores)
        files, size = corpussize(corpus)
        cov, ft = replayed(binary, corpus, build / "fuzz" / "seeds" / kind)
        failed |= total > 0
        lines.append(f"| fuzz_{kind} | {stats[0]} | {stats[1]} | {stats[2]} | {cov}, {ft} | {files}, {size} | {total} |")
        for head, (count, smallest, text) in sorted(kinds.items(), key=lambda k: -k[1][0]):
            details += [f"## fuzz_{kind}: {head}", "",
                        f"{count} of the inputs run again; the smallest: `{smallest}`", "",
                        "```", text, "```", ""]
        if unsorted:
            details += [f"{unsorted} more faulty inputs of fuzz_{kind} were not run again (in `{findings}`).", ""]
    lines.append("")
    lines += details or ["No crash, leak or sanitizer report.", ""]
    report.write_text("\n".join(lines))
    print(report.read_text())
    print(f"report: {report}")
    return 2 if broken else 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
