// SPDX-License-Identifier: GPL-3.0-or-later
// OpenDocument: the body of content.xml (text, sheets a row a line, slides),
// then a presentation's notes, then the comments and footnotes (they stand
// inside paragraphs, which they would split), then the headers and footers
// of styles.xml;
// the flat forms hold all of it in one XML file read once for each.
#include <unistd.h>
#include <cstring>
#include <string>
#include "doctext/xmldoc.h"
#include "doctext/xmlpart.h"

namespace {

// What a pass over an OpenDocument XML file takes.
enum class OdfPass { Body, Notes, Remarks, Styles };

// A repeated cell or row is written at most this many times (a sheet's
// trailing empty cells are repeated thousands of times; those write nothing).
constexpr uint64_t kMaxRepeat = 256;

uint64_t Count(const char* psz, uint64_t cap) {
    if (!psz) return 1;
    const unsigned long long n = std::strtoull(psz, nullptr, 10);
    return n < 1 ? 1 : n > cap ? cap : n;
}

bool IsHeaderFooter(std::string_view n) {
    return n == "header" || n == "footer" || n == "header-left" || n == "footer-left" || n == "header-first" ||
           n == "footer-first";
}

class COdfText : public CXmlHandler {
public:
    COdfText(CDocText& doc, DocKind kind, OdfPass pass) : m_doc(doc), m_kind(kind), m_pass(pass) {}

    void Start(std::string_view name, const char** atts) override {
        if (m_nSkip) {
            m_nSkip++;
            return;
        }
        if (name == "page") Page();
        if (!m_nOn) {
            if (IsArea(name)) m_nOn = 1;
            return;
        }
        m_nOn++;
        if (name == "tracked-changes" || name == "note-citation" ||
            (m_pass == OdfPass::Body && (name == "notes" || name == "annotation" || name == "note"))) {
            m_nSkip = 1;
        } else if (name == "p" || name == "h") {
            if (m_nPara && !m_nTable) m_doc.Flush(m_location);
            m_nPara++;
        } else if (name == "s") {
            if (m_nPara) m_doc.Spaces(Count(XmlAttr(atts, "c"), 1 << 16));
        } else if (name == "tab") {
            if (m_nPara) m_doc.Tab();
        } else if (name == "line-break") {
            if (m_nTable) m_doc.Sep();
            else m_doc.Flush(m_location);
        } else if (name == "table") {
            if (!m_nTable && m_nPara) m_doc.Flush(m_location);
            if (++m_nTable > m_doc.Limits().nMaxDepth) return m_doc.End(DocResult::TooLarge, "tables nested past the limit");
            if (m_nTable == 1) {
                const char* sheet = XmlAttr(atts, "name");
                m_sheet = sheet ? sheet : "";
                m_row = 0;
                if (m_kind == DocKind::OdfSheet && ++m_nSheets > m_doc.Limits().nMaxPages)
                    return m_doc.End(DocResult::TooLarge, "more sheets than the limit");
            }
        } else if (name == "table-row" && m_nTable == 1) {
            m_rowRepeat = Count(XmlAttr(atts, "number-rows-repeated"), UINT64_MAX / 4);
            m_col = 0;
            m_fRowText = false;
            if (m_kind == DocKind::OdfSheet) m_location.clear();
        } else if ((name == "table-cell" || name == "covered-table-cell") && m_nTable == 1) {
            m_colRepeat = Count(XmlAttr(atts, "number-columns-repeated"), UINT64_MAX / 4);
            m_mark = m_doc.LineSize();
            if (m_fRowText) m_doc.Tab();
            m_cellStart = m_doc.LineSize();
        }
    }

    void End(std::string_view name) override {
        if (m_nSkip) {
            m_nSkip--;
            if (m_nSkip == 0) m_nOn--;
            return;
        }
        if (!m_nOn) return;
        if (--m_nOn == 0) return;
        if (name == "p" || name == "h") {
            if (m_nPara) m_nPara--;
            if (m_nTable) m_doc.Sep();
            else m_doc.Flush(m_location);
        } else if (name == "table") {
            if (m_nTable) m_nTable--;
        } else if ((name == "table-cell" || name == "covered-table-cell") && m_nTable == 1) {
            EndCell();
        } else if (name == "table-row" && m_nTable == 1) {
            EndRow();
        }
    }

    void Text(std::string_view utf8) override {
        if (m_nOn && !m_nSkip && m_nPara) m_doc.AddCollapsed(utf8);
    }

private:
    // Where the pass reads: the body (its notes are a pass of their own), or
    // the master pages' headers and footers.
    bool IsArea(std::string_view name) const {
        switch (m_pass) {
        case OdfPass::Body: return name == "body";
        case OdfPass::Notes: return name == "notes" && m_nPage;
        case OdfPass::Remarks: return name == "annotation" || name == "note-body";
        case OdfPass::Styles: return IsHeaderFooter(name);
        }
        return false;
    }

    void Page() {
        if (m_kind != DocKind::OdfSlides) return;
        if (++m_nPage > m_doc.Limits().nMaxPages) return m_doc.End(DocResult::TooLarge, "more slides than the limit");
        m_location = "slide " + std::to_string(m_nPage);
    }

    void EndCell() {
        m_doc.TrimEnd();
        if (m_doc.FBlankFrom(m_cellStart)) {
            m_doc.Truncate(m_mark); // an empty cell leaves no tab
        } else {
            if (!m_fRowText && m_kind == DocKind::OdfSheet)
                m_location = m_sheet + "!" + ColumnName(m_col) + std::to_string(m_row + 1);
            m_fRowText = true;
            const uint64_t n = m_colRepeat < kMaxRepeat ? m_colRepeat : kMaxRepeat;
            m_doc.Repeat(m_cellStart, n);
        }
        m_col += m_colRepeat;
    }

    void EndRow() {
        const uint64_t n = m_rowRepeat < kMaxRepeat ? m_rowRepeat : kMaxRepeat;
        if (m_fRowText && n > 1) {
            const std::string line(m_doc.Line());
            for (uint64_t i = 0; i < n && !m_doc.FDone(); i++) {
                if (i) m_doc.Add(line);
                if (m_kind == DocKind::OdfSheet)
                    m_location = m_sheet + "!" + RefColumn() + std::to_string(m_row + i + 1);
                m_doc.Flush(m_location);
            }
        } else {
            m_doc.Flush(m_location);
        }
        m_row += m_rowRepeat;
    }

    // The column letters of the row's label.
    std::string RefColumn() const {
        const size_t bang = m_location.rfind('!');
        std::string col;
        for (size_t i = bang + 1; i < m_location.size() && m_location[i] >= 'A' && m_location[i] <= 'Z'; i++)
            col += m_location[i];
        return col;
    }

    CDocText& m_doc;
    DocKind m_kind;
    OdfPass m_pass;
    std::string m_location, m_sheet;
    int m_nOn = 0, m_nSkip = 0, m_nPara = 0, m_nTable = 0, m_nPage = 0, m_nSheets = 0;
    uint64_t m_row = 0, m_col = 0, m_rowRepeat = 1, m_colRepeat = 1;
    size_t m_mark = 0, m_cellStart = 0;
    bool m_fRowText = false;
};

// The manifest lists encryption data for each encrypted member.
class CManifest : public CXmlHandler {
public:
    explicit CManifest(CDocText& doc) : m_doc(doc) {}
    void Start(std::string_view name, const char**) override {
        if (name == "encryption-data") m_doc.End(DocResult::Encrypted, "an encrypted OpenDocument file");
    }
    void End(std::string_view) override {}
    void Text(std::string_view) override {}

private:
    CDocText& m_doc;
};

} // namespace

DocOutcome ReadOdf(int fd, DocKind kind, const DocLimits& limits, CDocSink& sink) {
    CDocText doc(sink, limits);
    char magic[4] = {};
    const bool fZip = pread(fd, magic, 4, 0) == 4 && std::memcmp(magic, "PK\3\4", 4) == 0;
    const OdfPass passes[] = {OdfPass::Body, OdfPass::Notes, OdfPass::Remarks, OdfPass::Styles};
    if (!fZip) {
        for (const OdfPass pass : passes) {
            if (pass == OdfPass::Notes && kind != DocKind::OdfSlides) continue;
            COdfText text(doc, kind, pass);
            if (!ParseXmlFile(fd, text, doc)) break;
        }
        return doc.Outcome();
    }
    CZipParts zip(fd, doc);
    if (!zip.Open()) return doc.Outcome();
    if (zip.FHas("META-INF/manifest.xml")) {
        CManifest manifest(doc);
        if (!zip.Parse("META-INF/manifest.xml", manifest)) return doc.Outcome();
    }
    for (const OdfPass pass : passes) {
        if (pass == OdfPass::Notes && kind != DocKind::OdfSlides) continue;
        const char* part = pass == OdfPass::Styles ? "styles.xml" : "content.xml";
        if (pass == OdfPass::Styles && !zip.FHas(part)) continue;
        COdfText text(doc, kind, pass);
        if (!zip.Parse(part, text)) break;
    }
    return doc.Outcome();
}
