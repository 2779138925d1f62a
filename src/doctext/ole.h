// SPDX-License-Identifier: GPL-3.0-or-later
// The legacy Office binaries (.doc, .xls, .ppt): an OLE2 compound file whose
// streams hold the text. libgsf (loaded at the first such document) finds
// and reads the streams; readers of our own turn each kind's stream into
// lines: Word's piece table, Excel's BIFF8 records (shared strings, labels,
// numbers), PowerPoint's text atoms. The stream readers know nothing of
// libgsf, so any bytes can be handed to them.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

#include "doctext/doctext.h"

// One stream of a compound file, read at any offset. Owned by the caller;
// lives while a reader reads it.
class COleStream {
public:
    virtual ~COleStream() = default;
    virtual uint64_t Size() const = 0;
    // The n bytes at off into buf: false when they do not all lie inside the
    // stream or cannot be read.
    virtual bool ReadAt(uint64_t off, void* buf, size_t n) = 0;
};

// A stream held in memory (a fuzz input, a test's bytes); the bytes outlive it.
class COleMemStream : public COleStream {
public:
    explicit COleMemStream(std::string_view bytes) : m_bytes(bytes) {}
    uint64_t Size() const override { return m_bytes.size(); }
    bool ReadAt(uint64_t off, void* buf, size_t n) override {
        if (off > m_bytes.size() || n > m_bytes.size() - off) return false;
        if (n) std::memcpy(buf, m_bytes.data() + off, n);
        return true;
    }

private:
    std::string_view m_bytes;
};

// A Word 97-2003 document: the WordDocument stream and the table streams
// 0Table and 1Table (either may be null when the file lacks it; the one the
// document names must be there). Lines: paragraphs, table rows (cells joined
// by tabs), then footnotes, headers and footers, comments, endnotes and text
// boxes as the document keeps them after its body; field codes are skipped,
// their results kept; no labels.
DocOutcome ReadWordStreams(COleStream& word, COleStream* table0, COleStream* table1, const DocLimits& limits,
                           CDocSink& sink);

// An Excel 97-2003 workbook: the Workbook stream (BIFF8). One line per row
// of each sheet in the workbook's order, the cells that hold text or a
// number joined by tabs, labelled "<sheet>!<cell>" by the row's first such
// cell.
DocOutcome ReadSheetStream(COleStream& workbook, const DocLimits& limits, CDocSink& sink);

// A PowerPoint 97-2003 presentation: the "PowerPoint Document" stream and
// the "Current User" stream (null when the file lacks it). One line per
// paragraph of the text atoms: the slides in the presentation's order (found
// through the persist directory of the last edit), each slide's outline text
// then its own text boxes, labelled "slide N"; then the notes pages, each
// labelled by its slide. Without a usable directory the text atoms are read
// in stream order, labelled by the slide around them (the slide list's text
// by its place in the list). The masters' template text is left out.
DocOutcome ReadSlidesStream(COleStream& document, COleStream* currentUser, const DocLimits& limits, CDocSink& sink);

// A .doc, .xls or .ppt file (kind LegacyWord, LegacySheet or LegacySlides)
// open at fd (a readable, seekable regular file; never closed, its offset
// moved): the compound file opened through libgsf (NoLibrary when it cannot
// be loaded), its streams handed to the reader of the kind. A file that is
// no compound file, or lacks the kind's stream, is Corrupt; an encrypted one
// (a password-protected document, or an encrypted Office Open XML package)
// is Encrypted. A stream larger than limits.cbMaxPart is TooLarge.
DocOutcome ReadLegacyOffice(int fd, DocKind kind, const DocLimits& limits, CDocSink& sink);
