// SPDX-License-Identifier: GPL-3.0-or-later
// Office Open XML: Word's body then its comments, notes, headers and
// footers; a workbook's sheets in the workbook's order, a row a line; a
// presentation's slides in order, then their notes.
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include "doctext/xmldoc.h"
#include "doctext/xmlpart.h"

namespace {

// The main part named by the package's relationships, or the usual name.
std::string MainPart(CZipParts& zip, const char* usual) {
    std::vector<CXmlRel> rels;
    if (!ReadRels(zip, "", rels)) return "";
    for (const CXmlRel& r : rels)
        if (r.type == "officeDocument" && zip.FHas(r.target)) return r.target;
    return usual;
}

// The members a part's relationships name with one type, in their names'
// order with numbers compared as numbers (header2 before header10).
std::vector<std::string> Targets(CZipParts& zip, const std::vector<CXmlRel>& rels, std::string_view type) {
    std::vector<std::string> out;
    for (const CXmlRel& r : rels)
        if (r.type == type && zip.FHas(r.target) && std::find(out.begin(), out.end(), r.target) == out.end())
            out.push_back(r.target);
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return out;
}

bool ReadWord(CZipParts& zip, CDocText& doc) {
    const std::string main = MainPart(zip, "word/document.xml");
    if (doc.FDone()) return false;
    std::vector<CXmlRel> rels;
    if (!ReadRels(zip, main, rels)) return false;
    CParaText text(doc);
    if (!zip.Parse(main, text)) return false;
    for (const char* type : {"comments", "footnotes", "endnotes", "header", "footer"})
        for (const std::string& part : Targets(zip, rels, type)) {
            CParaText extra(doc);
            if (!zip.Parse(part, extra)) return false;
        }
    return true;
}

// ---- workbooks ----

struct CSheetRef {
    std::string name, part;
};

class CWorkbook : public CXmlHandler {
public:
    CWorkbook(CDocText& doc, const std::vector<CXmlRel>& rels, std::vector<CSheetRef>& sheets)
        : m_doc(doc), m_rels(rels), m_sheets(sheets) {}
    void Start(std::string_view name, const char** atts) override {
        if (name != "sheet") return;
        const char* sheet = XmlAttr(atts, "name");
        const char* id = XmlAttr(atts, "id");
        const CXmlRel* r = sheet && id ? FindRel(m_rels, id) : nullptr;
        if (!r) return;
        if (static_cast<long>(m_sheets.size()) >= m_doc.Limits().nMaxPages)
            return m_doc.End(DocResult::TooLarge, "more sheets than the limit");
        m_sheets.push_back({sheet, r->target});
    }
    void End(std::string_view) override {}
    void Text(std::string_view) override {}

private:
    CDocText& m_doc;
    const std::vector<CXmlRel>& m_rels;
    std::vector<CSheetRef>& m_sheets;
};

// The shared strings, held together in one string (at most one part's size).
class CSharedStrings : public CXmlHandler {
public:
    explicit CSharedStrings(CDocText& doc) : m_doc(doc) {}
    void Start(std::string_view name, const char**) override {
        if (name == "si") m_nSi++;
        else if (name == "rPh") m_nPhonetic++; // furigana: not the cell's text
        else if (name == "t") m_nText++;
    }
    void End(std::string_view name) override {
        if (name == "si" && m_nSi) {
            if (--m_nSi == 0) m_ends.push_back(m_text.size());
        } else if (name == "rPh" && m_nPhonetic) {
            m_nPhonetic--;
        } else if (name == "t" && m_nText) {
            m_nText--;
        }
    }
    void Text(std::string_view utf8) override {
        if (m_nSi && m_nText && !m_nPhonetic) m_text.append(utf8);
    }
    std::string_view At(uint64_t i) const {
        if (i >= m_ends.size()) return {};
        const size_t from = i ? m_ends[i - 1] : 0;
        return std::string_view(m_text).substr(from, m_ends[i] - from);
    }

private:
    CDocText& m_doc;
    std::string m_text;
    std::vector<size_t> m_ends;
    int m_nSi = 0, m_nPhonetic = 0, m_nText = 0;
};

// "B3" -> column 1 and row 3; false when it is no cell reference.
bool ParseRef(std::string_view ref, uint64_t& col, uint64_t& row) {
    size_t i = 0;
    col = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 4) col = col * 26 + static_cast<uint64_t>(ref[i++] - 'A' + 1);
    if (!col || i == ref.size()) return false;
    col--;
    row = 0;
    for (; i < ref.size(); i++) {
        if (ref[i] < '0' || ref[i] > '9' || row > 100000000) return false;
        row = row * 10 + static_cast<uint64_t>(ref[i] - '0');
    }
    return row != 0;
}

class CSheetText : public CXmlHandler {
public:
    CSheetText(CDocText& doc, const CSharedStrings& strings, std::string_view sheet)
        : m_doc(doc), m_strings(strings), m_sheet(sheet) {}
    void Start(std::string_view name, const char** atts) override {
        if (name == "row") {
            const char* r = XmlAttr(atts, "r");
            m_row = r ? std::strtoull(r, nullptr, 10) : m_row + 1;
            m_col = 0;
            m_location.clear();
        } else if (name == "c") {
            const char* r = XmlAttr(atts, "r");
            uint64_t col = 0, row = 0;
            if (r && ParseRef(r, col, row)) m_col = col;
            const char* t = XmlAttr(atts, "t");
            m_type = t ? t : "n";
            m_value.clear();
            m_fCell = true;
        } else if (name == "v" || (name == "t" && m_fCell)) {
            m_nValue++;
        } else if (name == "rPh") {
            m_nPhonetic++;
        }
    }
    void End(std::string_view name) override {
        if (name == "v" || name == "t") {
            if (m_nValue) m_nValue--;
        } else if (name == "rPh") {
            if (m_nPhonetic) m_nPhonetic--;
        } else if (name == "c") {
            Cell();
            m_fCell = false;
            m_col++;
        } else if (name == "row") {
            m_doc.Flush(m_location);
        }
    }
    void Text(std::string_view utf8) override {
        if (!m_nValue || m_nPhonetic) return;
        if (m_value.size() + utf8.size() > m_doc.Limits().cbMaxText)
            return m_doc.End(DocResult::TooLarge, "the text passes its limit");
        m_value.append(utf8);
    }

private:
    void Cell() {
        std::string_view text = m_value;
        if (m_type == "s") {
            text = m_value.empty() ? std::string_view() : m_strings.At(std::strtoull(m_value.c_str(), nullptr, 10));
        } else if (m_type == "b" && (m_value == "1" || m_value == "0")) {
            text = m_value == "1" ? std::string_view("TRUE") : std::string_view("FALSE");
        }
        if (text.empty()) return;
        if (m_location.empty()) m_location = m_sheet + "!" + ColumnName(m_col) + std::to_string(m_row);
        else m_doc.Tab();
        m_doc.Add(text);
    }

    CDocText& m_doc;
    const CSharedStrings& m_strings;
    std::string m_sheet, m_location, m_type, m_value;
    uint64_t m_row = 0, m_col = 0;
    int m_nValue = 0, m_nPhonetic = 0;
    bool m_fCell = false;
};

bool ReadSheets(CZipParts& zip, CDocText& doc) {
    const std::string main = MainPart(zip, "xl/workbook.xml");
    if (doc.FDone()) return false;
    std::vector<CXmlRel> rels;
    if (!ReadRels(zip, main, rels)) return false;
    std::vector<CSheetRef> sheets;
    CWorkbook book(doc, rels, sheets);
    if (!zip.Parse(main, book)) return false;
    CSharedStrings strings(doc);
    for (const std::string& part : Targets(zip, rels, "sharedStrings"))
        if (!zip.Parse(part, strings)) return false;
    for (const CSheetRef& s : sheets) {
        if (!zip.FHas(s.part)) continue; // a chart sheet or a dangling entry
        CSheetText text(doc, strings, s.name);
        if (!zip.Parse(s.part, text)) return false;
    }
    return true;
}

// ---- presentations ----

class CSlideList : public CXmlHandler {
public:
    CSlideList(CDocText& doc, const std::vector<CXmlRel>& rels, std::vector<std::string>& slides)
        : m_doc(doc), m_rels(rels), m_slides(slides) {}
    void Start(std::string_view name, const char** atts) override {
        if (name != "sldId") return;
        const char* id = XmlAttr(atts, "id");
        // sldId carries its own numeric id too: the relationship's is r:id.
        for (const char** a = atts; a && a[0]; a += 2)
            if (std::string_view(a[0]) != "id" && XmlLocal(a[0]) == "id") id = a[1];
        const CXmlRel* r = id ? FindRel(m_rels, id) : nullptr;
        if (!r) return;
        if (static_cast<long>(m_slides.size()) >= m_doc.Limits().nMaxPages)
            return m_doc.End(DocResult::TooLarge, "more slides than the limit");
        m_slides.push_back(r->target);
    }
    void End(std::string_view) override {}
    void Text(std::string_view) override {}

private:
    CDocText& m_doc;
    const std::vector<CXmlRel>& m_rels;
    std::vector<std::string>& m_slides;
};

bool ReadSlides(CZipParts& zip, CDocText& doc) {
    const std::string main = MainPart(zip, "ppt/presentation.xml");
    if (doc.FDone()) return false;
    std::vector<CXmlRel> rels;
    if (!ReadRels(zip, main, rels)) return false;
    std::vector<std::string> slides;
    CSlideList list(doc, rels, slides);
    if (!zip.Parse(main, list)) return false;
    // Every slide's notes first (the relationships lie together), then the
    // slides, then the notes: three passes at most over the members.
    std::vector<std::string> notes(slides.size());
    for (size_t i = 0; i < slides.size(); i++) {
        if (!zip.FHas(slides[i])) continue;
        if (!ReadRels(zip, slides[i], rels)) return false;
        const std::vector<std::string> t = Targets(zip, rels, "notesSlide");
        if (!t.empty()) notes[i] = t[0];
    }
    for (int pass = 0; pass < 2; pass++)
        for (size_t i = 0; i < slides.size(); i++) {
            const std::string& part = pass ? notes[i] : slides[i];
            if (part.empty() || !zip.FHas(part)) continue;
            CParaText text(doc);
            text.SetLocation("slide " + std::to_string(i + 1));
            if (!zip.Parse(part, text)) return false;
        }
    return true;
}

// An encrypted Office Open XML document is an OLE2 file holding the
// streams EncryptionInfo and EncryptedPackage instead of a ZIP.
DocOutcome Ole2Outcome(int fd) {
    static const char kName[] = "EncryptionInfo";
    std::string needle;
    for (const char* p = kName; *p; p++) needle += std::string(1, *p) + '\0';
    std::string buf(1 << 16, '\0');
    std::string carry;
    for (off_t off = 0;;) {
        const ssize_t n = pread(fd, &buf[0], buf.size(), off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        off += n;
        const std::string hay = carry + buf.substr(0, static_cast<size_t>(n));
        if (hay.find(needle) != std::string::npos) return {DocResult::Encrypted, "an encrypted Office document"};
        carry = hay.substr(hay.size() > needle.size() ? hay.size() - needle.size() : 0);
    }
    return {DocResult::Corrupt, "an OLE2 file, not Office Open XML"};
}

} // namespace

DocOutcome ReadOoxml(int fd, DocKind kind, const DocLimits& limits, CDocSink& sink) {
    unsigned char magic[8] = {};
    if (pread(fd, magic, sizeof magic, 0) == static_cast<ssize_t>(sizeof magic) &&
        std::memcmp(magic, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0)
        return Ole2Outcome(fd);
    CDocText doc(sink, limits);
    CZipParts zip(fd, doc);
    if (zip.Open()) {
        switch (kind) {
        case DocKind::Word: ReadWord(zip, doc); break;
        case DocKind::Sheet: ReadSheets(zip, doc); break;
        case DocKind::Slides: ReadSlides(zip, doc); break;
        default: doc.End(DocResult::Failed, "not an Office Open XML kind"); break;
        }
    }
    return doc.Outcome();
}
