// SPDX-License-Identifier: GPL-3.0-or-later
// EPUB: the container names the package document, whose spine gives the
// reading order of the XHTML documents; each block element's text is a
// line, labelled with its document's file name.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include "doctext/xmldoc.h"
#include "doctext/xmlpart.h"

namespace {

class CContainer : public CXmlHandler {
public:
    void Start(std::string_view name, const char** atts) override {
        const char* path = XmlAttr(atts, "full-path");
        if (name == "rootfile" && path && m_opf.empty()) m_opf = path;
    }
    void End(std::string_view) override {}
    void Text(std::string_view) override {}
    std::string m_opf;
};

class CPackage : public CXmlHandler {
public:
    CPackage(CDocText& doc, std::string_view opf) : m_doc(doc), m_opf(opf) {}
    void Start(std::string_view name, const char** atts) override {
        const char* id = XmlAttr(atts, "id");
        if (name == "item") {
            const char* href = XmlAttr(atts, "href");
            if (id && href && Room()) m_items.emplace(id, ZipResolve(m_opf, href));
        } else if (name == "itemref") {
            const char* ref = XmlAttr(atts, "idref");
            if (ref && Room()) m_spine.push_back(ref);
        }
    }
    void End(std::string_view) override {}
    void Text(std::string_view) override {}

    std::unordered_map<std::string, std::string> m_items; // id -> member
    std::vector<std::string> m_spine;                      // ids in reading order

private:
    bool Room() {
        if (static_cast<long>(m_items.size() + m_spine.size()) < 2L * m_doc.Limits().nMaxParts) return true;
        m_doc.End(DocResult::TooLarge, "more items than the member limit");
        return false;
    }
    CDocText& m_doc;
    std::string m_opf;
};

// The members META-INF/encryption.xml says are enciphered (fonts are, in
// many books, by obfuscation; a document among them means a locked book).
class CEncryption : public CXmlHandler {
public:
    void Start(std::string_view name, const char** atts) override {
        const char* uri = XmlAttr(atts, "URI");
        if (name == "CipherReference" && uri && m_members.size() < 100000) m_members.insert(ZipResolve("", uri));
    }
    void End(std::string_view) override {}
    void Text(std::string_view) override {}
    std::unordered_set<std::string> m_members;
};

bool IsBlock(std::string_view n) {
    static const std::string_view kBlocks[] = {
        "p",       "div",    "h1",     "h2",     "h3",     "h4",         "h5",     "h6",    "li",     "dt",
        "dd",      "ul",     "ol",     "dl",     "blockquote", "pre",    "section", "article", "header", "footer",
        "aside",   "nav",    "figure", "figcaption", "address", "hr",    "table",   "caption", "body",  "main"};
    for (const std::string_view b : kBlocks)
        if (n == b) return true;
    return false;
}

class CXhtmlText : public CXmlHandler {
public:
    CXhtmlText(CDocText& doc, std::string location) : m_doc(doc), m_location(std::move(location)) {}
    void Start(std::string_view name, const char**) override {
        if (m_nSkip) {
            m_nSkip++;
        } else if (name == "head" || name == "script" || name == "style" || name == "rt" || name == "rp") {
            // The head is no text of the page; ruby's readings would split the words they gloss.
            m_nSkip = 1;
        } else if (name == "br") {
            Break();
        } else if (name == "tr") {
            if (!m_nRow++) m_doc.Flush(m_location);
        } else if (IsBlock(name)) {
            Break();
            if (name == "pre") m_nPre++;
        }
    }
    void End(std::string_view name) override {
        if (m_nSkip) {
            m_nSkip--;
        } else if (name == "td" || name == "th") {
            if (m_nRow) m_doc.Tab();
        } else if (name == "tr") {
            if (m_nRow && !--m_nRow) m_doc.Flush(m_location);
        } else if (IsBlock(name)) {
            Break();
            if (name == "pre" && m_nPre) m_nPre--;
        }
    }
    void Text(std::string_view utf8) override {
        if (m_nSkip) return;
        if (!m_nPre) return m_doc.AddCollapsed(utf8);
        for (size_t nl; (nl = utf8.find('\n')) != std::string_view::npos; utf8.remove_prefix(nl + 1)) {
            m_doc.Add(utf8.substr(0, nl));
            Break();
        }
        m_doc.Add(utf8);
    }

    // The document's last words, when they stand outside any block.
    void Finish() { m_doc.Flush(m_location); }

private:
    void Break() {
        if (m_nRow) m_doc.Sep();
        else m_doc.Flush(m_location);
    }
    CDocText& m_doc;
    std::string m_location;
    int m_nSkip = 0, m_nRow = 0, m_nPre = 0;
};

} // namespace

DocOutcome ReadEpub(int fd, const DocLimits& limits, CDocSink& sink) {
    CDocText doc(sink, limits);
    CZipParts zip(fd, doc);
    if (!zip.Open()) return doc.Outcome();
    CContainer container;
    if (!zip.Parse("META-INF/container.xml", container)) return doc.Outcome();
    if (container.m_opf.empty()) {
        doc.End(DocResult::Corrupt, "the container names no package document");
        return doc.Outcome();
    }
    const std::string opf = ZipResolve("", container.m_opf);
    CPackage package(doc, opf);
    if (!zip.Parse(opf, package)) return doc.Outcome();
    CEncryption encryption;
    if (zip.FHas("META-INF/encryption.xml") && !zip.Parse("META-INF/encryption.xml", encryption))
        return doc.Outcome();
    std::vector<std::string> spine;
    for (const std::string& id : package.m_spine) {
        const auto it = package.m_items.find(id);
        if (it == package.m_items.end() || !zip.FHas(it->second)) continue;
        if (encryption.m_members.count(it->second)) {
            doc.End(DocResult::Encrypted, "an encrypted book");
            return doc.Outcome();
        }
        spine.push_back(it->second);
    }
    for (const std::string& part : spine) {
        const size_t slash = part.rfind('/');
        CXhtmlText text(doc, slash == std::string::npos ? part : part.substr(slash + 1));
        if (!zip.Parse(part, text)) break;
        text.Finish();
    }
    return doc.Outcome();
}
