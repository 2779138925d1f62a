// SPDX-License-Identifier: GPL-3.0-or-later
// Relationships and the paragraphs of Word and DrawingML parts.
#include "doctext/xmlpart.h"

namespace {

class CRelsHandler : public CXmlHandler {
public:
    CRelsHandler(CDocText& doc, std::string_view part, std::vector<CXmlRel>& rels)
        : m_doc(doc), m_part(part), m_rels(rels) {}
    void Start(std::string_view name, const char** atts) override {
        if (name != "Relationship") return;
        const char* id = XmlAttr(atts, "Id");
        const char* type = XmlAttr(atts, "Type");
        const char* target = XmlAttr(atts, "Target");
        const char* mode = XmlAttr(atts, "TargetMode");
        if (!id || !type || !target || (mode && std::string_view(mode) == "External")) return;
        if (static_cast<long>(m_rels.size()) >= m_doc.Limits().nMaxParts)
            return m_doc.End(DocResult::TooLarge, "more relationships than the member limit");
        std::string_view t(type);
        const size_t slash = t.rfind('/');
        if (slash != std::string_view::npos) t = t.substr(slash + 1);
        m_rels.push_back({id, std::string(t), ZipResolve(m_part, target)});
    }
    void End(std::string_view) override {}
    void Text(std::string_view) override {}

private:
    CDocText& m_doc;
    std::string m_part;
    std::vector<CXmlRel>& m_rels;
};

} // namespace

bool ReadRels(CZipParts& zip, std::string_view part, std::vector<CXmlRel>& rels) {
    rels.clear();
    const size_t slash = part.rfind('/');
    const std::string dir(slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1));
    const std::string name(slash == std::string_view::npos ? part : part.substr(slash + 1));
    const std::string relsName = dir + "_rels/" + name + ".rels";
    if (!zip.FHas(relsName)) return true;
    CRelsHandler h(zip.Doc(), part, rels);
    return zip.Parse(relsName, h);
}

void CParaText::Start(std::string_view name, const char** atts) {
    if (m_nSkip) {
        m_nSkip++;
        return;
    }
    if (name == "Fallback" || name == "delText" || name == "instrText") {
        m_nSkip = 1;
    } else if (name == "fld") {
        const char* type = XmlAttr(atts, "type");
        if (type && std::string_view(type) == "slidenum") m_nSkip = 1;
    } else if (name == "p") {
        // A text box's paragraph inside a paragraph: the text before it is a line.
        if (m_nPara && !m_nTable) m_doc.Flush(m_location);
        m_nPara++;
    } else if (name == "r") {
        m_nRun++;
    } else if (name == "t") {
        m_nText++;
    } else if (name == "tab") {
        if (m_nRun) m_doc.Tab();
    } else if (name == "br" || name == "cr") {
        // w:br is in a run, a:br between runs.
        if (m_nTable) m_doc.Sep();
        else m_doc.Flush(m_location);
    } else if (name == "noBreakHyphen") {
        if (m_nRun) m_doc.Add("-");
    } else if (name == "tc") {
        if (m_nTable == 1) m_cellStart = m_doc.LineSize();
    } else if (name == "tbl") {
        if (!m_nTable && m_nPara) m_doc.Flush(m_location);
        if (++m_nTable > m_doc.Limits().nMaxDepth) m_doc.End(DocResult::TooLarge, "tables nested past the limit");
    }
}

void CParaText::End(std::string_view name) {
    if (m_nSkip) {
        m_nSkip--;
        return;
    }
    if (name == "p") {
        if (m_nPara) m_nPara--;
        if (m_nTable) m_doc.Sep();
        else m_doc.Flush(m_location);
    } else if (name == "r") {
        if (m_nRun) m_nRun--;
    } else if (name == "t") {
        if (m_nText) m_nText--;
    } else if (name == "tc") {
        // A cell with text is followed by a tab; an empty one leaves nothing.
        if (m_nTable != 1) m_doc.Tab();
        else if (!m_doc.FBlankFrom(m_cellStart)) m_doc.Tab();
        else m_doc.Truncate(m_cellStart);
    } else if (name == "tr") {
        if (m_nTable == 1) m_doc.Flush(m_location);
        else m_doc.Sep();
    } else if (name == "tbl") {
        if (m_nTable) m_nTable--;
    }
}

void CParaText::Text(std::string_view utf8) {
    if (m_nText && !m_nSkip) m_doc.Add(utf8);
}

std::string ColumnName(uint64_t col) {
    std::string s;
    for (uint64_t n = col + 1; n; n = (n - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
    return s;
}
