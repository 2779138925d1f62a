#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Builds the benchmark corpus: Japanese manual pages converted to CP932,
repeated and varied into a nested tree of text files, with a few planted
keywords whose hit counts are known.

usage: make_corpus.py OUTDIR [--mb 200] [--files 12000]
       make_corpus.py --copies CORPUS

With --copies, the Shift-JIS corpus is written again as UTF-8 (CORPUS-utf8)
and as EUC-JP (CORPUS-eucjp): the same text in the same tree. The few
characters EUC-JP lacks (the NEC and IBM extensions of CP932) become "?" in
the EUC-JP copy only.
"""
import argparse
import gzip
import os
import random
import re
import sys

# Planted words: (utf-8 text, number of lines that carry it).
PLANTS = [
    ("鰻重弁当", 400),        # rare Japanese literal
    ("ZephyrQuux", 300),      # rare ASCII literal, planted in mixed case
    ("ｶﾀｶﾅ混在", 150),        # half-width kana with voiced marks around
]


def load_pages():
    root = "/usr/share/man/ja"
    texts = []
    for dirpath, _, names in os.walk(root):
        for n in sorted(names):
            p = os.path.join(dirpath, n)
            try:
                raw = gzip.open(p).read() if n.endswith(".gz") else open(p, "rb").read()
                t = raw.decode("utf-8", errors="replace")
            except OSError:
                continue
            # Drop roff requests so the text reads like prose.
            t = re.sub(r"^\.[A-Za-z]+ ?", "", t, flags=re.M)
            t = t.replace("\\-", "-").replace("\\fB", "").replace("\\fR", "").replace("\\fI", "")
            texts.append(t)
    if not texts:
        sys.exit("no manual pages under /usr/share/man/ja (install manpages-ja)")
    return texts


def write_copies(corpus):
    """The corpus as UTF-8 and as EUC-JP beside it, file by file."""
    corpus = corpus.rstrip("/")
    sizes = {"utf8": 0, "eucjp": 0}
    lost = 0
    for dirpath, _, names in os.walk(corpus):
        for n in names:
            src = os.path.join(dirpath, n)
            text = open(src, "rb").read().decode("cp932")
            euc = text.encode("euc_jp", errors="replace")
            lost += euc.count(b"?") - text.count("?")
            for name, data in (("utf8", text.encode("utf-8")), ("eucjp", euc)):
                d = corpus + "-" + name + dirpath[len(corpus):]
                os.makedirs(d, exist_ok=True)
                with open(os.path.join(d, n), "wb") as fh:
                    fh.write(data)
                sizes[name] += len(data)
    print(f"UTF-8 {sizes['utf8'] / 1e6:.1f} MB, EUC-JP {sizes['eucjp'] / 1e6:.1f} MB "
          f"({lost} characters without an EUC-JP form)")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("outdir")
    ap.add_argument("--mb", type=int, default=200)
    ap.add_argument("--files", type=int, default=12000)
    ap.add_argument("--copies", action="store_true")
    a = ap.parse_args()
    if a.copies:
        write_copies(a.outdir)
        return
    rnd = random.Random(1994)
    pages = load_pages()
    lines = [l for p in pages for l in p.splitlines() if l.strip()]
    target = a.mb * 1024 * 1024
    per_file = target // a.files
    plants = []
    for word, count in PLANTS:
        for _ in range(count):
            plants.append((rnd.randrange(a.files), word))
    by_file = {}
    for f, w in plants:
        by_file.setdefault(f, []).append(w)
    total = 0
    pos = rnd.randrange(len(lines))
    for i in range(a.files):
        d = os.path.join(a.outdir, f"d{i % 10}", f"s{(i // 10) % 20}", f"t{(i // 200) % 5}")
        os.makedirs(d, exist_ok=True)
        crlf = i % 3 == 0
        size = int(per_file * rnd.uniform(0.5, 1.5))
        out = []
        n = 0
        while n < size:
            l = lines[pos % len(lines)]
            pos += 1
            out.append(l)
            n += int(len(l) * 1.5)
        for w in by_file.get(i, []):
            k = rnd.randrange(len(out))
            if w == "ZephyrQuux":
                w = rnd.choice(["ZephyrQuux", "zephyrquux", "ZEPHYRQUUX", "zePHyrQuux"])
            out[k] = out[k][: len(out[k]) // 2] + w + out[k][len(out[k]) // 2 :]
        text = ("\r\n" if crlf else "\n").join(out) + "\n"
        data = text.encode("cp932", errors="replace")
        ext = ".txt" if i % 4 else ".doc"
        with open(os.path.join(d, f"page{i:05d}{ext}"), "wb") as fh:
            fh.write(data)
        total += len(data)
    print(f"{a.files} files, {total / 1e6:.1f} MB in {a.outdir}")


if __name__ == "__main__":
    main()
