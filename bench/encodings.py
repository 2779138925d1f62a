#!/usr/bin/env python3
"""Times korvel-find on the corpus and its UTF-8 and EUC-JP copies (the same
text in the same tree, bench/make_corpus.py --copies), and the Shift-JIS
corpus with detection on and off. One process, one thread, page cache warm;
the commands of a query take turns run by run. Prints a Markdown section.

usage: encodings.py KORVEL_FIND CORPUS [--runs 11]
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
    a = ap.parse_args()
    corpus = os.path.abspath(a.corpus).rstrip("/")
    kf = os.path.abspath(a.korvel)
    env = dict(os.environ, LC_ALL="C.UTF-8")
    K = korvel_command(kf)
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
    print("| Query | Tree | korvel-find | ratio | target | peak RSS | lines |")
    print("|---|---|---|---|---|---|---|")
    for name, args in queries:
        cmds = [K + opt + args + [trees[tree]] for _, tree, opt in runs]
        times = [[] for _ in cmds]
        rss = [0] * len(cmds)
        for _ in range(a.runs):
            for i, cmd in enumerate(cmds):
                dt, m = run(cmd, env)
                times[i].append(dt)
                rss[i] = max(rss[i], m)
        med = [statistics.median(t) for t in times]
        lines = [len(subprocess.run(c, env=env, capture_output=True).stdout.splitlines()) for c in cmds]
        for i, (label, _, _) in enumerate(runs):
            if i == 0:
                ratio, target = "", ""
            elif i == 1:
                ratio, target = f"{med[1] / med[0]:.3f} (of sjis)", "<= 1.05"
            else:
                ratio, target = f"{med[i] / med[1]:.2f} (of detected)", "<= 1.5"
            print(f"| {name} | {label} | {med[i]:.3f} s | {ratio} | {target} | {rss[i] / 1024:.1f} MB | {lines[i]} |")


if __name__ == "__main__":
    main()
