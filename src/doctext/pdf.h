// SPDX-License-Identifier: GPL-3.0-or-later
// The text of a PDF as poppler lays it out: each page's lines in poppler's
// reading order, labelled "p.N". poppler-glib is loaded the first time a PDF
// is read. A poppler call cannot be interrupted and its parser reads
// untrusted files, so the search calls this only in the helper process
// (doctext/isolated.h), never in its own.
#pragma once
#include "doctext/doctext.h"

// Reads the PDF open on fd (left open, its offset unchanged). Ok at its end;
// Stopped when the sink says so; Encrypted when a user password is needed;
// Corrupt when poppler cannot open it; TooLarge after nMaxPages pages or
// cbMaxText bytes of text (the lines before the limit are given); NoLibrary
// when poppler-glib cannot be loaded; Failed for a descriptor it cannot
// duplicate.
// Loads poppler-glib now, if not yet; false when it cannot be. The helper
// loads it before it limits its own memory.
bool LoadPdfLibrary();

DocOutcome ReadPdf(int fd, const DocLimits& limits, CDocSink& sink);
