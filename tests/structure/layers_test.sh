#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The source folders' layers: the search knows the result list and the
# conversion layer; neither of those two knows the search, and they do not
# know each other. Usage: layers_test.sh SOURCE_DIR
set -uo pipefail
src=${1:?usage: layers_test.sh SOURCE_DIR}/src
[ -d "$src/results" ] && [ -d "$src/archive" ] && [ -d "$src/search" ] || { echo "FAIL: no source tree at $src" >&2; exit 1; }
failures=0
# folder, then the folders whose headers it must not include
rules=("results search archive" "archive search results")
for rule in "${rules[@]}"; do
    read -r folder banned <<<"$rule"
    for b in $banned; do
        found=$(grep -n "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$b/" "$src/$folder"/*.h "$src/$folder"/*.cpp)
        if [ -n "$found" ]; then
            echo "FAIL: $folder/ includes $b/ headers:" >&2
            echo "$found" >&2
            failures=$((failures + 1))
        fi
    done
done
[ "$failures" -eq 0 ] && echo "layers: results/ and archive/ include neither search/ nor each other"
exit $((failures > 0))
