// SPDX-License-Identifier: GPL-3.0-or-later
// The readers of the XML document containers: Office Open XML (Word, Excel,
// PowerPoint), OpenDocument (zipped or flat) and EPUB. Each reads the
// document from fd (a readable, seekable regular file, left open), streams
// the XML parts it needs through expat and writes the text to the sink a
// line at a time; memory stays within one paragraph or row, plus the shared
// strings of a workbook (at most one part's size).
//
// Results: Ok; Stopped when the sink said stop; Encrypted for a password-
// protected document; Corrupt for a damaged or cut-short container or XML
// (and for any XML that declares entities); TooLarge when a part, all parts,
// the text, the members, sheets or slides or the nesting pass their limits;
// NoLibrary when libarchive or expat cannot be loaded; Failed for a read
// error or want of memory.
#pragma once
#include "doctext/doctext.h"

// .docx .docm .dotx (DocKind::Word), .xlsx .xlsm (Sheet), .pptx .pptm (Slides).
DocOutcome ReadOoxml(int fd, DocKind kind, const DocLimits& limits, CDocSink& sink);
// .odt .ods .odp and their flat forms .fodt .fods .fodp (OdfText, OdfSheet,
// OdfSlides): a ZIP or a single XML file, told apart by the first bytes.
DocOutcome ReadOdf(int fd, DocKind kind, const DocLimits& limits, CDocSink& sink);
// .epub: the spine's documents in order.
DocOutcome ReadEpub(int fd, const DocLimits& limits, CDocSink& sink);
