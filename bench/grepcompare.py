#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""korvel-find --format grep against grep -rn and rg -n -uu on the benchmark
corpus: the same hits, and the time of each with its output read through a
pipe; then the start-up cost of korvel-find with the C++ runtime linked in
(as built) against the same objects linked with the shared runtime.

Hits: each output is read as PATH:LINE:TEXT lines (grep's text decoded from
CP932, as the corpus is written; korvel-find and rg -E shift_jis write
UTF-8), sorted and compared. Before the comparison the other tools' texts
are shown as korvel-find shows a line (a trailing CR dropped, a tab as a
space, any other control character as "."); how many lines that touched is
reported, and every line still different is counted and the first ones
printed.

Times: the median wall time of RUNS runs of each command, the commands of a
query taking turns run by run, page cache warm, stdout read whole through a
pipe by this script (never /dev/null: grep ends at its first match there).

Start-up: the link command of korvel-find is taken from the build (ninja -t
commands) and run again without -static-libstdc++ -static-libgcc into
BUILD/korvel-find-shared-runtime; both programs then run `--version` and a
search of one small file STARTUP_RUNS times each, taking turns: median wall
time and median CPU time (user and system) of a run.

usage: grepcompare.py KORVEL_FIND CORPUS [--runs 11] [--startup-runs 400]
                      [--build BUILD] [--out RESULTS.md]
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import describe, korvel_command  # noqa: E402

# Literals of bench/make_corpus.py (planted, so their hits are known) and a
# word of the manual pages with thousands of hit lines.
QUERIES = [
    ("rare Japanese literal", "鰻重弁当"),
    ("half-width kana literal", "ｶﾀｶﾅ混在"),
    ("rare ASCII literal", "ZephyrQuux"),
    ("common ASCII word", "chown"),
]


def timed(cmd, env, cwd):
    """Wall and CPU seconds of one run, its output read through a pipe, its status."""
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, cwd=cwd)
    while p.stdout.read(1 << 16):
        pass
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    p.stdout.close()
    return wall, ru.ru_utime + ru.ru_stime, os.waitstatus_to_exitcode(status)


def shown(text):
    """A line as korvel-find shows it: no trailing CR, a tab as a space, any
    other C0 control and DEL as "."."""
    if text.endswith("\r"):
        text = text[:-1]
    return "".join(" " if c == "\t" else "." if ord(c) < 0x20 or c == "\x7f" else c for c in text)


def hits(raw, encoding):
    """(path, line, text) of each PATH:LINE:TEXT line, sorted; the number of
    texts that showing them as korvel-find does changed."""
    out, touched = [], 0
    for line in raw.split(b"\n"):
        if not line:
            continue
        path, num, text = line.split(b":", 2)
        t = text.decode(encoding, errors="replace")
        s = shown(t)
        touched += s != t
        out.append((path.decode("utf-8", errors="replace"), int(num), s))
    out.sort()
    return out, touched


def compare(name, outputs, report):
    """Compares the hits of each tool with korvel-find's, into report."""
    base = outputs[0][1][0]
    for label, (rows, touched) in outputs[1:]:
        kset, oset = set(base), set(rows)
        only_k, only_o = sorted(kset - oset), sorted(oset - kset)
        # The same hit line whose text korvel-find gives only in part.
        theirs = {(r[0], r[1]): r[2] for r in only_o}
        cut = [r for r in only_k if (r[0], r[1]) in theirs and theirs[(r[0], r[1])].startswith(r[2])]
        for r in cut:
            only_k.remove(r)
            only_o.remove((r[0], r[1], theirs[(r[0], r[1])]))
        same = not only_k and not only_o and not cut and len(base) == len(rows)
        text = f"- {name}: korvel-find {len(base):,} hit lines, {label} {len(rows):,}"
        text += f" ({touched:,} of its texts shown as korvel-find shows them): "
        if same:
            text += "the same lines."
        else:
            text += f"{len(cut):,} the same line with korvel-find's text cut short, "
            text += f"{len(only_k):,} only in korvel-find's, {len(only_o):,} only in {label}'s."
        report.append(text)
        for r in cut[:3]:
            report.append(f"  - cut short: `{r[0]}:{r[1]}:...{r[2][-30:]}` ({len(r[2])} of "
                          f"{len(theirs[(r[0], r[1])])} characters)")
        for r in only_k[:3]:
            report.append(f"  - only korvel-find: `{r[0]}:{r[1]}:{r[2][:80]}`")
        for r in only_o[:3]:
            report.append(f"  - only {label}: `{r[0]}:{r[1]}:{r[2][:80]}`")


def shared_runtime_binary(kf, build):
    """korvel-find's objects linked again with the shared C++ runtime; its path."""
    link = subprocess.run(["ninja", "-C", build, "-t", "commands", "korvel-find"], check=True,
                          capture_output=True, text=True).stdout.strip().splitlines()[-1]
    out = os.path.join(build, "korvel-find-shared-runtime")
    args = [a for a in shlex.split(link.strip(": &")) if a not in ("-static-libstdc++", "-static-libgcc", "&&", ":")]
    i = args.index("-o")
    args[i + 1] = out
    subprocess.run(args, check=True, cwd=build)
    needed = subprocess.run(["ldd", out], capture_output=True, text=True).stdout
    if "libstdc++" not in needed:
        sys.exit("the relinked program does not load libstdc++")
    if "libstdc++" in subprocess.run(["ldd", kf], capture_output=True, text=True).stdout:
        sys.exit(f"{kf} loads libstdc++: not the statically linked runtime")
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("korvel")
    ap.add_argument("corpus")
    ap.add_argument("--runs", type=int, default=11)
    ap.add_argument("--startup-runs", type=int, default=400)
    ap.add_argument("--build", help="the build folder of KORVEL_FIND (default: its folder)")
    ap.add_argument("--out")
    a = ap.parse_args()
    kf = os.path.abspath(a.korvel)
    corpus = os.path.abspath(a.corpus)
    cwd, rel = os.path.split(corpus)
    kenv = dict(os.environ, LC_ALL="C.UTF-8")
    cenv = dict(os.environ, LC_ALL="C")
    K = korvel_command(kf) + ["--format", "grep"]
    subprocess.run(["sh", "-c", f"find '{corpus}' -type f -exec cat {{}} + > /dev/null"], check=True)

    lines = ["", "## korvel-find --format grep against grep -rn and rg -n -uu (bench/grepcompare.py)", "",
             f"Corpus: {describe(corpus)}, searched as `{rel}` from its parent folder, so that every tool "
             f"writes the same relative paths. {os.cpu_count()} cores. Median wall time of {a.runs} runs, "
             "the commands of a query taking turns, page cache warm, output read whole through a pipe. "
             "korvel-find's profile is the exact method of bench/run.py; `KEY` is the literal in UTF-8, "
             "`KEY_SJIS` its CP932 bytes.", "",
             "Commands:", ""]
    cmds_text = [
        ("korvel-find", "LC_ALL=C.UTF-8 korvel-find " + " ".join(shlex.quote(x) for x in K[1:]) + f" KEY {rel}"),
        ("korvel-find -j 1", "the same with -j 1"),
        ("grep -rn", f"LC_ALL=C grep -rn KEY_SJIS {rel}"),
        ("rg -n -uu", f"rg -n -uu -E shift_jis KEY {rel}"),
        ("rg -n -uu -j1", "the same with -j1"),
    ]
    for label, text in cmds_text:
        lines.append(f"- {label}: `{text.replace(os.path.dirname(kf) + '/', 'build/')}`")
    lines += ["", "| Query | hit lines | korvel-find | korvel-find -j 1 | grep -rn | rg -n -uu | rg -n -uu -j1 |",
              "|---|---|---|---|---|---|---|"]
    report = []
    for name, key in QUERIES:
        cmds = [("korvel-find", K + [key, rel], kenv, "utf-8"),
                ("korvel-find -j 1", K + ["-j", "1", key, rel], kenv, "utf-8"),
                ("grep -rn", ["grep", "-rn", key.encode("cp932"), rel], cenv, "cp932"),
                ("rg -n -uu", ["rg", "-n", "-uu", "-E", "shift_jis", key, rel], cenv, "utf-8"),
                ("rg -n -uu -j1", ["rg", "-n", "-uu", "-j1", "-E", "shift_jis", key, rel], cenv, "utf-8")]
        outputs = []
        cut = False
        raw = {}
        for label, cmd, env, enc in cmds:
            p = subprocess.run(cmd, capture_output=True, env=env, cwd=cwd)
            raw[label] = p.stdout
            if p.returncode not in (0, 1):
                sys.exit(f"failed ({p.returncode}): {cmd}\n{p.stderr.decode(errors='replace')}")
            if label.startswith("korvel-find") and p.stderr:
                cut = True  # a message: the run ended early (a limit of the result table)
                report.append(f"- {name}: {label} wrote `{p.stderr.decode(errors='replace').strip()[:160]}`")
            if label in ("korvel-find", "grep -rn", "rg -n -uu"):
                outputs.append((label, hits(p.stdout, enc)))
        if raw["korvel-find"] != raw["korvel-find -j 1"]:
            report.append(f"- {name}: korvel-find -j 1 writes other bytes than korvel-find")
        compare(name, outputs, report)
        times = [[] for _ in cmds]
        for _ in range(a.runs):
            for i, (_, cmd, env, _) in enumerate(cmds):
                times[i].append(timed(cmd, env, cwd)[0])
        med = [statistics.median(t) for t in times]
        n = len(outputs[1][1][0])
        # A run cut short is no time of the search.
        cells = [f"cut short ({t:.3f} s)" if cut and label.startswith("korvel-find") else f"{t:.3f} s"
                 for (label, _, _, _), t in zip(cmds, med)]
        lines.append(f"| {name} `{key}` | {n:,} | " + " | ".join(cells) + " |")
        print(lines[-1], flush=True)
    lines += ["", "Same hits (after the other tools' texts are shown as korvel-find shows a line: a trailing CR "
              "dropped, a tab as a space, other control characters as \".\"):", ""] + report

    # Start-up: the runtime linked in against the shared one.
    build = os.path.abspath(a.build or os.path.dirname(kf))
    shared = shared_runtime_binary(kf, build)
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "one.txt"), "w") as f:
            f.write("a line with the word needle\n")
        prof = K[2]
        probes = [("--version", ["--version"]),
                  ("a search of one small file", ["--profile", prof, "--no-summary", "needle", tmp])]
        lines += ["", "Start-up: korvel-find as built (libstdc++ and libgcc linked in, `-static-libstdc++ "
                  "-static-libgcc`) against the same objects linked with the shared runtime "
                  f"(`{os.path.relpath(shared, os.path.dirname(build))}`, made by this script), "
                  f"{a.startup_runs} runs each taking turns, output through a pipe; medians:", "",
                  "| Run | linked in: wall | CPU | shared runtime: wall | CPU |", "|---|---|---|---|---|"]
        for label, args in probes:
            res = {kf: ([], []), shared: ([], [])}
            for _ in range(a.startup_runs):
                for b in (kf, shared):
                    wall, cpu, code = timed([b] + args, kenv, tmp)
                    if code != 0:
                        sys.exit(f"failed ({code}): {b} {' '.join(args)}")
                    res[b][0].append(wall)
                    res[b][1].append(cpu)
            row = [statistics.median(v) * 1000 for b in (kf, shared) for v in res[b]]
            lines.append(f"| `{label}` | {row[0]:.2f} ms | {row[1]:.2f} ms | {row[2]:.2f} ms | {row[3]:.2f} ms |")
            print(lines[-1], flush=True)
    text = "\n".join(lines) + "\n"
    print(text)
    if a.out:
        with open(a.out, "a") as f:
            f.write(text)


if __name__ == "__main__":
    main()
