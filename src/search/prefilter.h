// SPDX-License-Identifier: GPL-3.0-or-later
// What a search run looks for in a file's raw bytes before it converts the
// file: for every keyword, characters that each of its matches holds one
// after another, taken from the compiled patterns (so with every folding of
// the search method), and from them the byte patterns of each encoding
// (platform/jneedle.h).
//
// A file that holds none of them gives, keyword by keyword, what an empty
// file gives: no keyword, plain or negated, matches in it. So the run looks
// first only when the expression is false with every keyword absent, and
// only when every keyword has such characters: a character inside an
// optional, alternative or negated block, a wildcard or the newline escape
// is not one, nor is any character of a search that is not double-byte
// aware (its units match bytes inside characters).
#pragma once
#include <memory>
#include <vector>
#include "platform/jneedle.h"

class CGrepEngin;
class CKeyOutLogic;
class CStandinSnapshot;

// For each keyword of the engine's compiled expression (or its one
// pattern), the run of characters chosen; false when the run cannot look
// first.
bool ChooseNeedleText(const CGrepEngin& engin, std::vector<JNeedleRun>& keywords);

// Whether the canonical expression is true (or anything but false) with
// every operand false.
bool TrueWithEveryKeywordAbsent(const CKeyOutLogic& logic);

// The patterns a run with this engine and these stand-in codes looks for,
// null when it looks for none (also when the environment variable
// KORVEL_NO_PREFILTER is set, read once: for tests that compare).
std::shared_ptr<const CJNeedles> MakeRunNeedles(const CGrepEngin& engin,
                                               std::shared_ptr<const CStandinSnapshot> pStandin);
