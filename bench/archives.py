#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Times korvel-find --archives on the benchmark corpus packed as archives.

The corpus (bench/make_corpus.py) is packed twice, once, beside it:
  CORPUS-zip/     one ZIP per directory: the files of directory D (not its
                  subdirectories) in D.zip, where D was
  CORPUS.tar.gz   the whole tree in one tar.gz
For each packing and query, the median wall time of RUNS runs (the commands
taking turns, page cache warm) of
  floor   bsdtar -xOf of every archive (decompression alone) plus the plain
          korvel-find search of the unpacked corpus (one thread)
  korvel  korvel-find --archives over the packed tree (one thread)
  all     the same on every core (-j 0): archives are read on the workers
  ugrep   ugrep -z -J1 over the packed tree
and whether korvel-find's hit lines (member, line number, text) are those of
the plain search.
usage: archives.py KORVEL_FIND CORPUS [--runs 5] [--out RESULTS.md]
"""
import collections
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import bench_args  # noqa: E402

QUERIES = [
    ("rare Japanese literal", "鰻重弁当"),
    ("rare ASCII literal", "ZephyrQuux"),
]


def pack(corpus):
    zips = corpus + "-zip"
    tgz = corpus + ".tar.gz"
    if not os.path.isdir(zips):
        tmp = zips + ".tmp"
        shutil.rmtree(tmp, ignore_errors=True)
        for dirpath, dirs, names in os.walk(corpus):
            rel = os.path.relpath(dirpath, corpus)
            files = sorted(n for n in names if os.path.isfile(os.path.join(dirpath, n)))
            if not files:
                continue
            target = os.path.join(tmp, "top.zip" if rel == "." else rel + ".zip")
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
                for n in files:
                    z.write(os.path.join(dirpath, n), n)
        os.rename(tmp, zips)
    if not os.path.exists(tgz):
        top = sorted(os.listdir(corpus))
        subprocess.run(["bsdtar", "-czf", tgz + ".tmp", "-C", corpus] + top, check=True)
        os.rename(tgz + ".tmp", tgz)
    return zips, tgz


def archives_of(path):
    if os.path.isfile(path):
        return [path]
    found = []
    for dirpath, _, names in os.walk(path):
        found += [os.path.join(dirpath, n) for n in names if n.endswith(".zip")]
    return sorted(found)


def timed(cmd, env=None, cwd=None):
    # The output goes through a pipe: a program writing to /dev/null may
    # stop at its first hit (ugrep does).
    t0 = time.perf_counter()
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, cwd=cwd)
    if p.returncode not in (0, 1):
        sys.exit(f"failed ({p.returncode}): {' '.join(cmd)}")
    return time.perf_counter() - t0


def hit_lines(out, root_dos, packed):
    """(file relative to the corpus, line, text) of korvel-find's list rows;
    a member's row "x\\d.zip;f" is taken as the file "x/d/f"."""
    hits = collections.Counter()
    root_dos = root_dos.lower()
    for line in out.decode("cp932", errors="replace").splitlines():
        head, sep, rest = line.partition(" [")
        if not sep:
            continue
        num, _, text = rest.partition("] ")
        name = head[len(root_dos):]
        if packed:
            arc, _, member = name.partition(";")
            arc = arc.replace("\\", "/")
            if arc.endswith(".tar.gz"):
                arc = ""
            elif arc == "top.zip":
                arc = ""
            elif arc.endswith(".zip"):
                arc = arc[:-4]
            name = (arc + "/" if arc else "") + member.replace("\\", "/")
        else:
            name = name.replace("\\", "/")
        hits[(name, num, text)] += 1
    return hits


def dos_of(path):
    return "c:" + path.replace("/", "\\") + "\\"


def main():
    a = bench_args()
    corpus = os.path.abspath(a.corpus).rstrip("/")
    kf = os.path.abspath(a.korvel)
    zips, tgz = pack(corpus)

    # A profile of its own: exact comparison as grep -F, every hit line, the
    # work folder in a scratch folder, nothing kept there.
    prof = tempfile.mkdtemp(prefix="korvel-bench-")
    work = os.path.join(prof, "work")
    os.makedirs(work)
    with open(os.path.join(prof, "KORVEL.INI"), "w") as f:
        f.write("[StrSpec]\nFindStrSel=0\nFindStrEnt0=exact\nFindStrAttr0=100000000\n"
                f"[FindOption]\nstrFTWorkPath={dos_of(work)[:-1]}\noptFTRemain=0\n")
    K = [kf, "--profile", prof, "--no-summary", "-r", "--display", "list"]
    kenv = dict(os.environ, LC_ALL="C.UTF-8")

    # The packed trees each in a folder of their own.
    tgzdir = tempfile.mkdtemp(prefix="korvel-bench-tgz-")
    os.symlink(tgz, os.path.join(tgzdir, "corpus.tar.gz"))
    packings = [("one ZIP per directory", zips, archives_of(zips)), ("one tar.gz", tgzdir, [tgz])]

    subprocess.run(["sh", "-c", f"cat '{tgz}' > /dev/null; find '{zips}' '{corpus}' -type f -exec cat {{}} + > /dev/null"],
                   check=True)
    rows = []
    for pname, tree, arcs in packings:
        # Decompression alone: its output goes nowhere.
        unpack = ["sh", "-c", 'for f in "$@"; do bsdtar -xOf "$f"; done > /dev/null', "unpack"] + arcs
        for qname, word in QUERIES:
            key = word.encode("cp932")
            plain = K + ["-j", "1", word, corpus]
            packed = K + ["-j", "1", "--archives", word, tree]
            packed_all = K + ["-j", "0", "--archives", word, tree]
            ug = ["ugrep", "-z", "-J1", "-r", "-F", "-U", "-n", key, tree]
            t = {"unpack": [], "plain": [], "korvel": [], "all": [], "ugrep": []}
            for _ in range(a.runs):
                t["unpack"].append(timed(unpack))
                t["plain"].append(timed(plain, kenv))
                t["korvel"].append(timed(packed, kenv))
                t["all"].append(timed(packed_all, kenv))
                t["ugrep"].append(timed(ug))
            m = {k: statistics.median(v) for k, v in t.items()}
            floor = m["unpack"] + m["plain"]
            want = hit_lines(subprocess.run(plain, env=kenv, capture_output=True).stdout, dos_of(corpus), False)
            got = hit_lines(subprocess.run(packed, env=kenv, capture_output=True).stdout, dos_of(tree), True)
            got_all = hit_lines(subprocess.run(packed_all, env=kenv, capture_output=True).stdout, dos_of(tree), True)
            left = [f for f in os.listdir(work) if not f.startswith("p-")]
            rows.append((pname, qname, m, floor, sum(want.values()), got == want and got_all == want, len(left)))
            print(f"{pname}, {qname}: floor {floor:.3f} s (bsdtar {m['unpack']:.3f} + plain {m['plain']:.3f}), "
                  f"korvel --archives {m['korvel']:.3f} s ({m['korvel'] / floor:.2f}x), all cores {m['all']:.3f} s, "
                  f"ugrep -z -J1 {m['ugrep']:.3f} s, lines {sum(want.values())} same={got == want}", flush=True)
    shutil.rmtree(prof, ignore_errors=True)
    shutil.rmtree(tgzdir, ignore_errors=True)

    files = sum(len(n) for _, _, n in os.walk(corpus))
    size = sum(os.path.getsize(os.path.join(d, f)) for d, _, n in os.walk(corpus) for f in n)
    zsize = sum(os.path.getsize(p) for p in archives_of(zips))
    lines = [
        f"Corpus: bench/make_corpus.py ({files:,} files, {size / 1e6:.0f} MB) packed as "
        f"{len(archives_of(zips)):,} ZIP files ({zsize / 1e6:.0f} MB) and one tar.gz "
        f"({os.path.getsize(tgz) / 1e6:.0f} MB). Median of {a.runs} runs taking turns, page cache warm, "
        f"{os.cpu_count()} cores (shared). Floor: `bsdtar -xOf` of every archive plus the plain search of the "
        "unpacked tree.",
        "",
        "| Packing | Query | bsdtar -xOf | plain search | floor | korvel-find --archives -j 1 | of floor | target | "
        "all cores | ugrep -z -J1 | hit lines | same lines |",
        "|---|---|---|---|---|---|---|---|---|---|---|---|",
    ]
    for pname, qname, m, floor, n, same, _ in rows:
        lines.append(f"| {pname} | {qname} | {m['unpack']:.3f} s | {m['plain']:.3f} s | {floor:.3f} s | "
                     f"{m['korvel']:.3f} s | {m['korvel'] / floor:.2f}x | <= 1.5x | {m['all']:.3f} s | {m['ugrep']:.3f} s | {n} | "
                     f"{'yes' if same else 'NO'} |")
    text = "\n".join(lines) + "\n"
    print(text)
    if a.out:
        with open(a.out, "a") as f:
            f.write("\n## Inside archives (bench/archives.py)\n\n" + text)


if __name__ == "__main__":
    main()
