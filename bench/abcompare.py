#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Two builds of korvel-find on the benchmark corpus, taking turns run by
run: the median wall time and the median CPU time (user and system) of each
query, their output read whole through a pipe and compared byte for byte.
For a change that must not change the speed (a structure change): the two
columns must agree within the noise the spread of the runs shows.

usage: abcompare.py KORVEL_FIND_A KORVEL_FIND_B CORPUS [--runs 21] [--out RESULTS.md]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import describe, korvel_command  # noqa: E402

QUERIES = [
    ("rare Japanese literal", ["鰻重弁当"]),
    ("rare Japanese literal, one thread", ["-j", "1", "鰻重弁当"]),
    ("logic, two keywords", ["-e", "鰻重弁当 && ディレクトリ"]),
    ("common ASCII word", ["chown"]),
    ("names only", ["--names-only", "-t", "*.txt"]),
]


def timed(cmd, env):
    """Wall and CPU seconds of one run and its whole output, read through a pipe."""
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    out = p.stdout.read()
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    p.stdout.close()
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        sys.exit(f"failed: {' '.join(cmd)}")
    return wall, ru.ru_utime + ru.ru_stime, out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("a")
    ap.add_argument("b")
    ap.add_argument("corpus")
    ap.add_argument("--runs", type=int, default=21)
    ap.add_argument("--out")
    args = ap.parse_args()
    corpus = os.path.abspath(args.corpus)
    env = dict(os.environ, LC_ALL="C.UTF-8")
    builds = [korvel_command(os.path.abspath(args.a)), korvel_command(os.path.abspath(args.b))]
    subprocess.run(["sh", "-c", f"find '{corpus}' -type f -exec cat {{}} + > /dev/null"], check=True)
    lines = ["", "## Two builds taking turns (bench/abcompare.py)", "",
             f"Corpus: {describe(corpus)}. {os.cpu_count()} cores, load average "
             f"{os.getloadavg()[0]:.1f} at the start. A: `{args.a}`, B: `{args.b}`. Median of "
             f"{args.runs} runs each, taking turns, output read through a pipe; in brackets the "
             "spread between the quartiles.", "",
             "| Query | A wall | B wall | A CPU | B CPU | same output |", "|---|---|---|---|---|---|"]

    def cell(v):
        q = statistics.quantiles(v, n=4)
        return f"{statistics.median(v):.3f} s ({q[0]:.3f}-{q[2]:.3f})"

    for name, q in QUERIES:
        wall, cpu, outs = [[], []], [[], []], [None, None]
        for _ in range(args.runs):
            for i, base in enumerate(builds):
                w, c, out = timed(base + q + [corpus], env)
                wall[i].append(w)
                cpu[i].append(c)
                outs[i] = out
        same = "yes" if outs[0] == outs[1] else "NO"
        lines.append(f"| {name} | {cell(wall[0])} | {cell(wall[1])} | {cell(cpu[0])} | {cell(cpu[1])} | {same} |")
        print(lines[-1], flush=True)
    text = "\n".join(lines) + "\n"
    if args.out:
        with open(args.out, "a", encoding="utf-8") as f:
            f.write(text)
    else:
        print(text)


if __name__ == "__main__":
    main()
