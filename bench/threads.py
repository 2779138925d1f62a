#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""How korvel-find's time grows with its worker threads (-j), against
ripgrep with its default threads and with one, GNU grep -rF and, for the
names-only search, find -type f -name; and a narrowing search over a saved
names-only result (3,000 rows), by name and by content.

Prints the median wall time over RUNS runs of each command (the commands
taking turns run by run, page cache warm) and, with --out, appends the table
to that file.
usage: threads.py KORVEL_FIND CORPUS [--runs 5] [--out RESULTS.md]
"""
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import bench_args, describe, korvel_command, run  # noqa: E402


def main():
    a = bench_args()
    corpus = os.path.abspath(a.corpus)
    kf = os.path.abspath(a.korvel)
    kenv = dict(os.environ, LC_ALL="C.UTF-8")
    cenv = dict(os.environ, LC_ALL="C")
    K = korvel_command(kf)
    prof = K[2]
    cores = os.cpu_count() or 1
    subprocess.run(["sh", "-c", f"find '{corpus}' -type f -exec cat {{}} + > /dev/null"], check=True)

    def medians(cmds):
        times = [[] for _ in cmds]
        for _ in range(a.runs):
            for i, (_, cmd, env) in enumerate(cmds):
                times[i].append(run(cmd, env)[0])
        return [(label, statistics.median(t)) for (label, _, _), t in zip(cmds, times)]

    ja = "鰻重弁当"
    counts = [1, 2, 4, 8] + ([cores] if cores not in (1, 2, 4, 8) else [])
    tables = []
    cmds = [(f"korvel-find -j {n}", K + ["-j", str(n), ja, corpus], kenv) for n in counts]
    cmds += [("korvel-find (default: all cores)", K + [ja, corpus], kenv),
             ("rg -E shift_jis (default threads)", ["rg", "-E", "shift_jis", "-F", "--no-ignore", "-c", ja, corpus], cenv),
             ("rg -E shift_jis -j1", ["rg", "-E", "shift_jis", "-F", "-j1", "--no-ignore", "-c", ja, corpus], cenv),
             ("grep -rF", ["grep", "-rF", "-c", ja.encode("cp932"), corpus], cenv)]
    tables.append(("rare Japanese literal, plain", medians(cmds)))
    names = [kf, "--profile", prof, "--no-summary", "--names-only", "-r", "-t", "*.doc", "--display", "list"]
    cmds = [(f"korvel-find --names-only -j {n}", names + ["-j", str(n), corpus], kenv) for n in (1, cores)]
    cmds += [("find -type f -name", ["find", corpus, "-type", "f", "-name", "*.doc"], cenv)]
    tables.append(("names only, *.doc", medians(cmds)))
    with tempfile.TemporaryDirectory() as tmp:
        tag = os.path.join(tmp, "doc.tax")
        subprocess.run(names + ["-j", "1", "--save-tag", tag, corpus], check=True, stdout=subprocess.DEVNULL, env=kenv)
        narrow = [kf, "--profile", prof, "--no-summary", "--display", "list", "--narrow", tag]
        ns = [1, 2, 4] + ([cores] if cores not in (1, 2, 4) else [])
        cmds = [(f"korvel-find --narrow --names-only -j {n}", narrow + ["-j", str(n), "--names-only", "-t", "*.doc"], kenv)
                for n in ns]
        cmds += [(f"korvel-find --narrow 著作権 -j {n}", narrow + ["-j", str(n), "著作権"], kenv) for n in ns]
        tables.append(("narrowing a saved result of *.doc (3,000 rows)", medians(cmds)))

    lines = [f"\n## Threads\n\nMachine: {cores} cores. Corpus: {describe(corpus)}. "
             f"Median of {a.runs} runs, the commands of a query taking turns, page cache warm.\n"]
    for title, rows in tables:
        base = rows[0][1]
        lines.append(f"\n{title}:\n\n| command | time | against the first |\n|---|---|---|")
        for label, t in rows:
            lines.append(f"| {label} | {t:.3f} s | {t / base:.2f} |")
        print(title)
        for label, t in rows:
            print(f"  {label}: {t:.3f} s")
    if a.out:
        with open(a.out, "a") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
