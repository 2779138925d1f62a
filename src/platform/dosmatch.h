// SPDX-License-Identifier: GPL-3.0-or-later
// The DOS rule for file-name patterns, shared by the scanner's own matcher
// and the find service, so that a walk over the disk and a walk over a
// result take the same names. "*" takes both the pattern and the name on to
// their next dot (a pattern "*" with no dot behind it matches only when the
// name has none left either); "?" takes any one character; every other byte
// must be the name's, whose single-byte letters count as lower case (the
// pattern is taken as it is: the program keeps its patterns in lower case). Since DOS names had one dot at most, only the last dot of a name
// or of a pattern counts as a dot: the others are ordinary characters, so
// "*.*" takes a.tar.gz and "*.txt" takes report.2024.txt. Allocates nothing.
#pragma once
#include <cstddef>

// How the bytes of a text make characters: CP932 (lead and trail bytes)
// inside the program, UTF-8 for host names that have no CP932 form.
enum class DosTextCode { Cp932, Utf8 };

// The pattern [pat, patEnd) against the NUL-terminated name.
bool DosPatternMatch(const char* pat, const char* patEnd, const char* name, DosTextCode code = DosTextCode::Cp932);
