#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Times korvel-find against grep and ripgrep on the benchmark corpus.

Prints, for each query, the median wall time over RUNS runs of each command,
the ratios against the targets, and korvel-find's peak resident memory.
usage: run.py KORVEL_FIND CORPUS [--runs 5] [--out RESULTS.md]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time



def describe(corpus):
    """The corpus as bench/ makes it (make_corpus.py), not as a folder of this machine."""
    files = size = 0
    for dirpath, _, names in os.walk(corpus):
        for n in names:
            files += 1
            size += os.path.getsize(os.path.join(dirpath, n))
    return (f"bench/make_corpus.py (Japanese manual pages in CP932, {files:,} files, "
            f"{size / 1e6:.0f} MB)")

def run(cmd, env=None):
    """Wall time and peak RSS (KiB) of one run; output discarded."""
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, ru = os.wait4(p.pid, 0)
    dt = time.perf_counter() - t0
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 1):
        sys.exit(f"failed ({code}): {' '.join(cmd)}")
    return dt, ru.ru_maxrss


def korvel_command(kf):
    """korvel-find with a profile of its own beside the binary whose method
    compares exactly, as grep -F and rg -F do, listing every hit line."""
    prof = os.path.join(os.path.dirname(kf), "bench-profile")
    os.makedirs(prof, exist_ok=True)
    with open(os.path.join(prof, "KORVEL.INI"), "w") as f:
        f.write("[StrSpec]\nFindStrSel=0\nFindStrEnt0=exact\nFindStrAttr0=100000000\n")
    return [kf, "--profile", prof, "--no-summary", "-r", "--display", "list"]


def bench_args():
    """The arguments every bench script takes: korvel-find, the corpus, the
    number of runs and where the table goes."""
    ap = argparse.ArgumentParser()
    ap.add_argument("korvel")
    ap.add_argument("corpus")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--out")
    return ap.parse_args()


def main():
    a = bench_args()
    corpus = os.path.abspath(a.corpus)
    kf = os.path.abspath(a.korvel)
    kenv = dict(os.environ, LC_ALL="C.UTF-8")
    cenv = dict(os.environ, LC_ALL="C")
    K = korvel_command(kf)
    prof = K[2]

    # Warm the page cache.
    subprocess.run(["sh", "-c", f"find '{corpus}' -type f -exec cat {{}} + > /dev/null"], check=True)

    rows = []
    def measure(name, kcmd, others, target):
        # The commands take turns run by run, so that a slower spell of a
        # shared machine falls on all of them alike.
        cmds = [(kcmd, kenv)] + [(cmd, env) for _, cmd, env in others]
        times = [[] for _ in cmds]
        krss = 0
        for _ in range(a.runs):
            for i, (cmd, env) in enumerate(cmds):
                dt, m = run(cmd, env)
                times[i].append(dt)
                if i == 0:
                    krss = max(krss, m)
        kt = statistics.median(times[0])
        res = {"query": name, "korvel": kt, "rss": krss, "others": [], "target": target}
        for (label, _, _), ts in zip(others, times[1:]):
            res["others"].append((label, statistics.median(ts)))
        rows.append(res)
        o = ", ".join(f"{l} {t:.3f}s ({kt / t:.2f}x)" for l, t in res["others"])
        print(f"{name}: korvel-find {kt:.3f}s, {krss / 1024:.1f} MB; {o}; target {target}", flush=True)
        return kt

    ja = "鰻重弁当"
    rg = ["rg", "-E", "shift_jis", "-F", "-j1", "--no-ignore", "-c"]
    plain = measure("rare Japanese literal, plain", K + [ja, corpus],
                    [("grep -rF", ["grep", "-rF", "-c", ja.encode("cp932"), corpus], cenv),
                     ("rg -j1", rg + [ja, corpus], cenv)],
                    "<= 1.0x grep, <= 0.5x rg")
    measure("rare ASCII literal, case folded", K + ["-i", "zephyrquux", corpus],
            [("grep -riF", ["grep", "-riF", "-c", "zephyrquux", corpus], cenv)],
            "<= 1.0x grep -riF")
    jb = "ｶﾀｶﾅ混在"  # another rare word: the hit lines stay few
    measure("A && B, logic", K + ["-e", f"{ja} && {jb}", corpus],
            [("plain A", K + [ja, corpus], kenv)], "<= 1.5x plain A")
    measure("A && ! B, logic", K + ["-e", f"{ja} && ! {jb}", corpus],
            [("plain A", K + [ja, corpus], kenv)], "<= 1.5x plain A")
    measure("fuzzy method (case, width, spaces, line breaks)",
            K + ["-i", "--ignore-width", "--ignore-space", "--ignore-linebreak", ja, corpus],
            [("plain", K + [ja, corpus], kenv)], "<= 2.0x plain")
    measure("names only", [kf, "--profile", prof, "--no-summary", "--names-only", "-r", "-t", "*.doc", "--display", "list", corpus],
            [("find -type f", ["find", corpus, "-type", "f", "-name", "*.doc"], cenv)], "<= 1.0x find")

    if a.out:
        with open(a.out, "w") as f:
            f.write("# Benchmark results\n\n")
            f.write(f"Machine: {os.cpu_count()} cores. Corpus: {describe(corpus)}. Median of {a.runs} runs, the commands of a query taking turns, page cache warm.\n\n")
            f.write("| Query | korvel-find | compared with | ratio | target | peak RSS |\n|---|---|---|---|---|---|\n")
            for r in rows:
                for l, t in r["others"]:
                    f.write(f"| {r['query']} | {r['korvel']:.3f} s | {l} {t:.3f} s | {r['korvel'] / t:.2f} | {r['target']} | {r['rss'] / 1024:.1f} MB |\n")


if __name__ == "__main__":
    main()
