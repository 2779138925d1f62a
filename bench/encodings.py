#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Times korvel-find (one thread) on the corpus and its UTF-8 and EUC-JP copies (the same
text in the same tree, bench/make_corpus.py --copies), and the Shift-JIS
corpus with detection on and off. One process, one thread, page cache warm;
the commands of a query take turns run by run. Prints a Markdown section.
With --before, a second korvel-find (an older build) runs every command too,
taking turns with the first, and the table shows both.

usage: encodings.py KORVEL_FIND CORPUS [--runs 11] [--before OLD_KORVEL_FIND]
"""
import argparse
import os
import statistics
import subprocess

from run import korvel_command, run


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("korvel")
    ap.add_argument("corpus")
    ap.add_argument("--runs", type=int, default=11)
    ap.add_argument("--before")
    a = ap.parse_args()
    corpus = os.path.abspath(a.corpus).rstrip("/")
    kf = os.path.abspath(a.korvel)
    env = dict(os.environ, LC_ALL="C.UTF-8")
    builds = [korvel_command(kf)]
    if a.before:
        builds.insert(0, korvel_command(os.path.abspath(a.before)))
    trees = {"sjis": corpus, "utf8": corpus + "-utf8", "eucjp": corpus + "-eucjp"}
    for t in trees.values():
        subprocess.run(["sh", "-c", f"find '{t}' -type f -exec cat {{}} + > /dev/null"], check=True)

    queries = [("rare Japanese literal", ["鰻重弁当"]), ("rare ASCII literal, case folded", ["-i", "zephyrquux"])]
    # What each query runs: the Shift-JIS corpus read as Shift-JIS (the
    # original program's way), detected, and the two copies detected.
    runs = [("Shift-JIS, --encoding sjis", "sjis", ["--encoding", "sjis"]),
            ("Shift-JIS, detected", "sjis", []),
            ("UTF-8, detected", "utf8", []),
            ("EUC-JP, detected", "eucjp", [])]
    print(f"Machine: {os.cpu_count()} cores, shared. Median of {a.runs} runs; corpus {corpus} and its copies.\n")
    if a.before:
        print("| Query | Tree | before | ratio before | korvel-find | ratio | target | peak RSS | lines |")
        print("|---|---|---|---|---|---|---|---|---|")
    else:
        print("| Query | Tree | korvel-find | ratio | target | peak RSS | lines |")
        print("|---|---|---|---|---|---|---|")
    for name, args in queries:
        cmds = [[K + ["-j", "1"] + opt + args + [trees[tree]] for _, tree, opt in runs] for K in builds]
        times = [[[] for _ in c] for c in cmds]
        rss = [[0] * len(c) for c in cmds]
        for _ in range(a.runs):
            for i in range(len(runs)):
                for b, c in enumerate(cmds):
                    dt, m = run(c[i], env)
                    times[b][i].append(dt)
                    rss[b][i] = max(rss[b][i], m)
        med = [[statistics.median(t) for t in tb] for tb in times]
        lines = [[len(subprocess.run(x, env=env, capture_output=True).stdout.splitlines()) for x in c] for c in cmds]

        def ratio(m, i):
            if i == 0:
                return ""
            if i == 1:
                return f"{m[1] / m[0]:.3f} (of sjis)"
            return f"{m[i] / m[1]:.2f} (of detected)"

        for i, (label, _, _) in enumerate(runs):
            target = "" if i == 0 else "<= 1.05" if i == 1 else "<= 1.5"
            new = med[-1]
            row = f"| {name} | {label} | "
            if a.before:
                row += f"{med[0][i]:.3f} s | {ratio(med[0], i)} | "
            row += f"{new[i]:.3f} s | {ratio(new, i)} | {target} | {rss[-1][i] / 1024:.1f} MB | {lines[-1][i]} |"
            print(row)
        if a.before and lines[0] != lines[-1]:
            print(f"\nThe builds print different numbers of lines for {name}: {lines[0]} and {lines[-1]}.\n")


if __name__ == "__main__":
    main()
