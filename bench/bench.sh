#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The benchmark: release build, a corpus of 200 MB+ in 12,000 files (made
# once under bench/corpus), then bench/run.py. Results go to bench/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps
command -v hyperfine >/dev/null || true
dpkg-query -W manpages-ja >/dev/null 2>&1 || { apt-get update -qq; DEBIAN_FRONTEND=noninteractive apt-get install -y -qq manpages-ja; }
dpkg-query -W ugrep >/dev/null 2>&1 || { apt-get update -qq; DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ugrep; }
scripts/build release
[ -d bench/corpus ] || python3 bench/make_corpus.py bench/corpus --mb 260 --files 12000
[ -d bench/corpus-utf8 ] && [ -d bench/corpus-eucjp ] || python3 bench/make_corpus.py --copies bench/corpus
python3 bench/run.py build/korvel-find bench/corpus --runs "${RUNS:-5}" --out bench/RESULTS.md
# How the time grows with the worker threads (-j 1, 2, 4, 8, all cores).
python3 bench/threads.py build/korvel-find bench/corpus --runs "${RUNS:-5}" --out bench/RESULTS.md
# korvel-find --format grep against grep -rn and rg -n -uu (the same hits,
# times with the output read through a pipe), and the start-up with the C++
# runtime linked in or shared.
python3 bench/grepcompare.py build/korvel-find bench/corpus --runs "${RUNS:-11}" --out bench/RESULTS.md
# The converters alone, appended as their own section.
{
  echo
  echo "## Converters alone (bench/jcode_bench)"
  echo
  build/jcode_bench bench/corpus 64
} >> bench/RESULTS.md
# The desktop search against the same search in korvel-find (virtual display).
if [ -x build/korvel-guibench ]; then
  python3 bench/gui_run.py build bench/corpus chown --runs "${RUNS:-11}" --out bench/RESULTS.md
fi
# Inside archives: the corpus as one ZIP per directory and as one tar.gz,
# against decompression itself plus the plain search, and ugrep -z.
python3 bench/archives.py build/korvel-find bench/corpus --runs "${RUNS:-5}" --out bench/RESULTS.md
# The same corpus in UTF-8 and EUC-JP, and Shift-JIS with and without
# detection, as their own section.
{
  echo
  echo "## Encodings (bench/encodings.py)"
  echo
  (cd bench && python3 encodings.py ../build/korvel-find corpus --runs "${RUNS:-11}")
} >> bench/RESULTS.md
