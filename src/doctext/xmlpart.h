// SPDX-License-Identifier: GPL-3.0-or-later
// What the XML container readers share: the line being built (CDocText),
// one XML part streamed through expat into a handler (CXmlParse), and the
// members of a ZIP container read by name with their inflated sizes counted
// (CZipParts). expat and libarchive are loaded the first time a document
// needs them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include "doctext/doctext.h"

// The line a reader is building and the document's outcome. A reader adds
// text to the line and flushes it at the end of a paragraph or row; the
// first result other than Ok (the sink's stop, a limit, a fault) is kept and
// ends the document: every call after it does nothing.
class CDocText {
public:
    CDocText(CDocSink& sink, const DocLimits& limits) : m_sink(sink), m_limits(limits) {}
    // Text as written: control characters and line breaks become spaces.
    void Add(std::string_view utf8);
    // Text whose white space collapses (OpenDocument, XHTML): a run of
    // spaces, tabs and line breaks is one space, none at the line's start.
    void AddCollapsed(std::string_view utf8);
    // One character the markup stands for (a tab or n spaces), never collapsed.
    void Tab() { Put('\t', 1); }
    void Spaces(uint64_t n) { Put(' ', n); }
    // A space between two pieces (paragraphs in a table cell), unless the
    // line is empty or already ends in a space or tab.
    void Sep();
    // Ends the line: passes it to the sink when it holds text (trailing
    // spaces and tabs dropped) with its label. False once the document is done.
    bool Flush(std::string_view location);
    // Throws the line away (text of a part that turned out unwanted).
    void Clear() { m_line.clear(); }
    bool FLineEmpty() const { return m_line.empty(); }
    // The line so far, its size, cutting it back to a size, and the text
    // from a size to the end written n times in all, tab-separated
    // (repeated table cells).
    std::string_view Line() const { return m_line; }
    size_t LineSize() const { return m_line.size(); }
    void Truncate(size_t cb) { m_line.resize(cb < m_line.size() ? cb : m_line.size()); }
    void Repeat(size_t from, uint64_t n);
    // Drops the line's trailing spaces.
    void TrimEnd() {
        while (!m_line.empty() && m_line.back() == ' ') m_line.pop_back();
    }
    // True when the line from a size on holds only spaces and tabs.
    bool FBlankFrom(size_t from) const {
        return m_line.find_first_not_of(" \t", from < m_line.size() ? from : m_line.size()) == std::string::npos;
    }
    // Ends the document with a result and a detail for the log; the first one stays.
    void End(DocResult result, std::string detail);
    bool FDone() const { return m_outcome.result != DocResult::Ok; }
    // Asks the sink whether to stop, every so many calls; true when done.
    bool Poll();
    const DocLimits& Limits() const { return m_limits; }
    DocOutcome Outcome() const { return m_outcome; }

private:
    void Put(char c, uint64_t n);
    bool Room(size_t cb);

    CDocSink& m_sink;
    const DocLimits& m_limits;
    std::string m_line;
    uint64_t m_cbText = 0; // text passed to the sink so far
    unsigned m_nPoll = 0;
    bool m_fSpace = false; // AddCollapsed: a space is pending
    DocOutcome m_outcome;
};

// What a reader does with the elements of one XML part. Names are local
// (the prefix dropped); attributes are expat's null-ended name, value list.
class CXmlHandler {
public:
    virtual ~CXmlHandler() = default;
    virtual void Start(std::string_view name, const char** atts) = 0;
    virtual void End(std::string_view name) = 0;
    virtual void Text(std::string_view utf8) = 0;
};

// The value of the attribute whose local name is given; null when absent.
const char* XmlAttr(const char** atts, std::string_view local);
// The local part of an element or attribute name.
std::string_view XmlLocal(std::string_view name);

// One XML document parsed as its bytes arrive. Entity declarations end it as
// corrupt (no expansion at all, so no entity bomb), external entities and
// DTDs are never loaded, entities of an external DTD that was not read
// come through as their usual characters (&nbsp; as a space). The handler
// ends the parse by ending the document (CDocText::End).
class CXmlParse {
public:
    // part: its name, for the log.
    CXmlParse(CXmlHandler& handler, CDocText& doc, std::string_view part);
    ~CXmlParse();
    CXmlParse(const CXmlParse&) = delete;
    CXmlParse& operator=(const CXmlParse&) = delete;
    // One block; fFinal with the last. False when the document is done.
    bool Feed(const char* pb, size_t cb, bool fFinal);

    CXmlHandler& m_handler;
    CDocText& m_doc;
    void* m_parser = nullptr;

private:
    std::string m_part;
};

// A whole descriptor (a flat XML document) parsed from its start, its size
// counted against the part limit. False when the document is done.
bool ParseXmlFile(int fd, CXmlHandler& handler, CDocText& doc);

// The members of a ZIP container. Members are read by name in any order;
// the archive is read again from its start only when a member lies before
// the one read last, so parts asked for in archive order cost one pass.
class CZipParts {
public:
    CZipParts(int fd, CDocText& doc) : m_fd(fd), m_doc(doc) {}
    ~CZipParts();
    CZipParts(const CZipParts&) = delete;
    CZipParts& operator=(const CZipParts&) = delete;
    // Lists the members. False (the document ended) when it is no ZIP,
    // corrupt, encrypted or has too many members.
    bool Open();
    // Members are found by name with ASCII letters in either case (Office
    // packages' part names are compared so, and writers differ).
    bool FHas(std::string_view name) const { return m_index.count(Key(name)) != 0; }
    const std::vector<std::string>& Names() const { return m_names; }
    CDocText& Doc() const { return m_doc; }
    // Streams a member through a parser into the handler. False when the
    // document is done (a member that is missing ends it as corrupt).
    bool Parse(std::string_view name, CXmlHandler& handler);

private:
    static std::string Key(std::string_view name);
    bool Rewind();
    bool Seek(std::string_view name);
    template <typename Block> bool Stream(std::string_view name, Block&& block);

    int m_fd;
    CDocText& m_doc;
    void* m_a = nullptr;  // struct archive*, open for reading
    long m_iNext = 0;     // index of the member the next header is
    std::vector<std::string> m_names;
    std::unordered_map<std::string, long> m_index; // Key(name) -> index
    uint64_t m_cbTotal = 0; // inflated bytes of every member read
    uint64_t m_nHeaders = 0; // member headers read to find members
};

// A member named relative to another (a relationship's target or an href):
// "word/document.xml" + "media/a.png" -> "word/media/a.png"; "../x" climbs;
// a target starting with "/" is from the root; "%20" and the like decoded.
std::string ZipResolve(std::string_view fromPart, std::string_view target);

// The relationships of a part (its "_rels/<name>.rels" member): id, type
// (the last segment of the type's URI) and the member it names.
struct CXmlRel {
    std::string id, type, target;
};
// Reads the relationships of part; none when it has no relationships
// member. False when the document is done.
bool ReadRels(CZipParts& zip, std::string_view part, std::vector<CXmlRel>& rels);
// The relationship of that id; null when there is none.
const CXmlRel* FindRel(const std::vector<CXmlRel>& rels, std::string_view id);

// The paragraphs of WordprocessingML and DrawingML (w: and a: share the
// shape): runs joined, a tab or line break inside a run, a table's row a
// line with its cells joined by tabs, a text box's paragraphs lines of
// their own; alternative content's fallback (a copy) skipped.
class CParaText : public CXmlHandler {
public:
    explicit CParaText(CDocText& doc) : m_doc(doc) {}
    // The label of the lines that follow.
    void SetLocation(std::string location) { m_location = std::move(location); }
    void Start(std::string_view name, const char** atts) override;
    void End(std::string_view name) override;
    void Text(std::string_view utf8) override;

private:
    CDocText& m_doc;
    std::string m_location;
    int m_nPara = 0, m_nRun = 0, m_nText = 0, m_nSkip = 0, m_nTable = 0;
    size_t m_cellStart = 0; // the line's size where the outer table's cell began
};

// Spreadsheet column letters of a zero-based column: 0 -> "A", 26 -> "AA".
std::string ColumnName(uint64_t col);
