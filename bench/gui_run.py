#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Times the desktop search against the same search in korvel-find.

The desktop program runs once under a virtual display (korvel-guibench); for
each run it is told to search (confirm the find dialog, wait for the ending
message on the screen) and korvel-find runs the same search, taking turns,
with the same empty profile. Prints the median of each and the ratio, and
the longest time the desktop's main loop was held during any run.
usage: gui_run.py BUILD_DIR AREA KEYWORD [--runs 11] [--out RESULTS.md]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("area")
    ap.add_argument("keyword")
    ap.add_argument("--runs", type=int, default=11)
    ap.add_argument("--out")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    area = os.path.abspath(a.area)
    home = tempfile.mkdtemp(prefix="korvel-guibench-")
    env = dict(os.environ, KORVEL_HOME=home, LC_ALL="C.UTF-8")
    kf = [os.path.join(build, "korvel-find"), "--profile", home, "--no-summary", "-r", a.keyword, area]
    # Warm the page cache.
    subprocess.run(["sh", "-c", f"find '{area}' -type f -exec cat {{}} + > /dev/null"], check=True)
    gui = subprocess.Popen(
        ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", os.path.join(build, "korvel-guibench"), a.keyword, area, "0"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    tg, tk, gaps, ending = [], [], [], ""
    for i in range(a.runs + 1):  # the first pair warms up and is not counted
        t0 = time.perf_counter()
        r = subprocess.run(kf, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        dk = time.perf_counter() - t0
        if r.returncode not in (0, 1):
            sys.exit(f"korvel-find failed ({r.returncode})")
        gui.stdin.write("\n")
        gui.stdin.flush()
        line = gui.stdout.readline().strip()
        if not line:
            sys.exit("korvel-guibench ended early")
        secs, gap, ending = line.split(" ", 2)
        if i > 0:
            tg.append(float(secs))
            gaps.append(float(gap))
            tk.append(dk)
    gui.stdin.close()
    gui.wait()
    mg, mk = statistics.median(tg), statistics.median(tk)
    nfiles = sum(len(f) for _, _, f in os.walk(area))
    text = (f"Desktop search against korvel-find: keyword `{a.keyword}`, {nfiles} files, median of {a.runs} runs "
            f"taking turns, page cache warm, empty profile. Desktop: from confirming the find dialog to the "
            f"ending message on the (virtual) screen; korvel-find: the whole process.\n\n"
            f"Longest hold: the longest time the main loop could not run a 2 ms timer during the search "
            f"(a search slice or a repaint).\n\n"
            f"| Search | desktop | korvel-find | ratio | target | longest hold (median, worst) |\n"
            f"|---|---|---|---|---|---|\n"
            f"| `{a.keyword}` ({ending}) | {mg:.3f} s | {mk:.3f} s | {mg / mk:.2f} | <= 1.3x korvel-find "
            f"| {statistics.median(gaps):.1f} ms, {max(gaps):.1f} ms |\n")
    print(text)
    if a.out:
        with open(a.out, "a") as f:
            f.write("\n" + text)


if __name__ == "__main__":
    main()
