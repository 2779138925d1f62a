// SPDX-License-Identifier: GPL-3.0-or-later
// The text of an RTF document: a reader of our own for groups and control
// words. Text is read in the document's code page (\ansicpg, and per font
// the code page of its \fcharset or \cpg, applied at each \f), \'xx bytes
// included (a double-byte character given as two of them, or as one and a
// plain character), and \uN characters with their fallback skipped (\uc).
// Non-text destinations (the font, colour and style tables, the document's
// information, pictures, objects' data, field instructions) and unknown
// ignorable destinations (\*) are passed over. One line per paragraph (\par,
// \line, \page, \sect) and per table row (\row; the cells joined by tabs).
// Headers, footers, footnotes, comments and hidden text come after the
// body: the document is read a second time for them when it has any.
#pragma once
#include "doctext/doctext.h"

// Reads the RTF document on fd (a readable, seekable regular file; read with
// pread, never closed) into the sink; lines have no label. Corrupt: not an
// RTF document, or it ends inside a group (the text before is given);
// TooLarge: groups nested past the depth the reader keeps, or the text past
// limits.cbMaxText; Stopped: the sink said stop; Failed: a read error.
DocOutcome ReadRtf(int fd, const DocLimits& limits, CDocSink& sink);
