#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times korvel-find on three inputs that once took quadratic time or memory:
# a tree 2,000 levels deep, 100,000 names without a Shift-JIS form in one
# folder, and a 50 MB KORVEL.INI. Usage: bench/slowpaths.sh [korvel-find]
# (default build/korvel-find). The inputs are made once under $TMPDIR.
set -euo pipefail
cd "$(dirname "$0")/.."
find=${1:-build/korvel-find}
work=${TMPDIR:-/tmp}/korvel-slowpaths
mkdir -p "$work/prof" "$work/small" "$work/bigini"
[ -d "$work/deep" ] || python3 - "$work/deep" <<'PY'
import os, sys
os.makedirs(sys.argv[1]); os.chdir(sys.argv[1])
for i in range(2000):
    os.mkdir('d'); os.chdir('d'); open('f.txt', 'w').write('x')
PY
[ -d "$work/unnamed" ] || python3 - "$work/unnamed" <<'PY'
import os, sys
os.makedirs(sys.argv[1])
for i in range(100000): open(os.path.join(sys.argv[1], 'caf\u00e9%d.txt' % i), 'w').close()
PY
[ -f "$work/bigini/KORVEL.INI" ] || python3 - "$work/bigini/KORVEL.INI" <<'PY'
import sys
with open(sys.argv[1], 'w') as f:
    f.write('[FindOption]\nfSound=0\n\n[Junk]\n')
    size, i = 0, 0
    while size < 50 * 1024 * 1024:
        line = 'key%07d=value %d\n' % (i, i * 7); f.write(line); size += len(line); i += 1
    f.write('[General]\nX=1\n')
PY
echo hi > "$work/small/a.txt"
run() { /usr/bin/time -f "$1: %e s, %M KB" "$find" "${@:2}" >/dev/null 2>"$work/err" || true; tail -1 "$work/err"; }
run "2,000 levels deep" --profile "$work/prof" -r zzz "$work/deep"
run "100,000 unnameable names" --profile "$work/prof" -r zzz "$work/unnamed"
run "50 MB KORVEL.INI" --profile "$work/bigini" hi "$work/small"
