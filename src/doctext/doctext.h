// SPDX-License-Identifier: GPL-3.0-or-later
// The text of a document as a reader sees it: the readers of the document
// kinds (Office Open XML, OpenDocument, EPUB, RTF, web pages, mail, PDF, the
// legacy Office binaries) each turn one document into lines of UTF-8 text in
// reading order, one a paragraph, table row, list item or slide text box,
// each with the label of where it lies ("p.3", "売上!B3", "slide 4", or
// none). They read from a descriptor and write to a sink, block by block,
// never holding the whole text; they know nothing of the search that asks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The kinds of documents, admitted by their names' endings.
enum class DocKind {
    None,
    Word,         // .docx .docm .dotx
    Sheet,        // .xlsx .xlsm
    Slides,       // .pptx .pptm
    OdfText,      // .odt, and .fodt (flat XML)
    OdfSheet,     // .ods, .fods
    OdfSlides,    // .odp, .fodp
    Epub,         // .epub
    Rtf,          // .rtf
    Html,         // .htm .html .xhtml
    Mail,         // .eml
    Mbox,         // .mbox, and files named exactly "mbox"
    Pdf,          // .pdf
    LegacyWord,   // .doc
    LegacySheet,  // .xls
    LegacySlides, // .ppt
};

// The limits a reader keeps; passing one ends the document with its result.
struct DocLimits {
    uint64_t cbMaxText = 64ull << 20;  // extracted text of one document
    uint64_t cbMaxPart = 256ull << 20; // one XML part of a container, decompressed
    uint64_t cbMaxPartsTotal = 1ull << 30; // all parts of a container together
    int nMaxPages = 10000;             // pages of a PDF, slides, sheets
    int nMaxParts = 10000;             // parts of a mail, members of a container
    int nMaxDepth = 8;                 // nesting: mails in mails, tables in tables
};

// Where a reader's text and findings go.
class CDocSink {
public:
    virtual ~CDocSink() = default;
    // One line of text (UTF-8, no line break in it) and where it lies (a
    // label, UTF-8; empty for none). False: stop reading (the search stops,
    // or the sink is full); the reader then returns DocResult::Stopped.
    virtual bool Line(std::string_view utf8, std::string_view location) = 0;
    // A part the reader cannot read as text but another reader may (a mail's
    // attachment): its file name as the mail gives it (UTF-8) and its bytes.
    // False: stop reading. The default passes over it.
    virtual bool Attachment(std::string_view name, std::string_view bytes) {
        (void)name;
        (void)bytes;
        return true;
    }
    // Asked now and then on long work: true when the reader must stop at once.
    virtual bool FStop() { return false; }
};

enum class DocResult {
    Ok,          // read to its end
    Stopped,     // the sink said stop
    Encrypted,   // needs a password (skipped)
    Corrupt,     // damaged, cut short, not what its name says
    TooLarge,    // a limit passed (text, part, pages, parts, depth)
    NoLibrary,   // the library the kind needs cannot be loaded
    Failed,      // out of memory, descriptors, a read error
};

// What a reader returns: its result and, for the log, a short detail in
// English (never shown to the user as it is; the caller maps the result to
// its message).
struct DocOutcome {
    DocResult result = DocResult::Ok;
    std::string detail;
};

// The kind of a file from its name (a bare name or a path, CP932 or UTF-8,
// any case); DocKind::None for every other name.
DocKind DocKindOfName(std::string_view name);
