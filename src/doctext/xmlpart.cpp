// SPDX-License-Identifier: GPL-3.0-or-later
#include "doctext/xmlpart.h"

#include <expat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include "platform/dynlib.h"

// ---- the line ----

bool CDocText::Room(size_t cb) {
    if (FDone()) return false;
    if (m_cbText + m_line.size() + cb > m_limits.cbMaxText) {
        End(DocResult::TooLarge, "the text passes its limit");
        return false;
    }
    return true;
}

namespace {

// The length of a control character or line break at s[i] (C0 but the
// tab, DEL, C1 such as NEL, U+2028 and U+2029); 0 for any other character.
size_t BreakAt(std::string_view s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20) return c == '\t' ? 0 : 1;
    if (c == 0x7f) return 1;
    if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xa0) return 2;
    if (c == 0xe2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) | 1) == 0xa9)
        return 3;
    return 0;
}

} // namespace

void CDocText::Add(std::string_view utf8) {
    if (!Room(utf8.size())) return;
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = BreakAt(utf8, i);
        if (n) m_line += ' ';
        else m_line += utf8[i];
        i += n ? n : 1;
    }
    m_fSpace = false;
}

void CDocText::AddCollapsed(std::string_view utf8) {
    if (!Room(utf8.size() + 1)) return;
    for (size_t i = 0; i < utf8.size(); i++) {
        const char ch = utf8[i];
        const size_t n = ch == ' ' || ch == '\t' ? 1 : BreakAt(utf8, i);
        if (n) {
            m_fSpace = true;
            i += n - 1;
            continue;
        }
        if (m_fSpace && !m_line.empty() && m_line.back() != '\t' && m_line.back() != ' ') m_line += ' ';
        m_fSpace = false;
        m_line += ch;
    }
}

void CDocText::Repeat(size_t from, uint64_t n) {
    if (from > m_line.size() || n < 2) return;
    const size_t cb = m_line.size() - from;
    if (!Room((cb + 1) * (n - 1))) return;
    for (uint64_t i = 1; i < n; i++) {
        m_line += '\t';
        m_line.append(m_line, from, cb);
    }
}

void CDocText::Sep() {
    if (!m_line.empty() && m_line.back() != ' ' && m_line.back() != '\t') Put(' ', 1);
}

void CDocText::Put(char c, uint64_t n) {
    if (!Room(n)) return;
    // A cell's trailing separator space gives way to the tab.
    if (c == '\t')
        while (!m_line.empty() && m_line.back() == ' ') m_line.pop_back();
    m_line.append(n, c);
    m_fSpace = false;
}

bool CDocText::Flush(std::string_view location) {
    m_fSpace = false;
    if (FDone()) return false;
    size_t n = m_line.size();
    while (n && (m_line[n - 1] == ' ' || m_line[n - 1] == '\t')) n--;
    if (n) {
        m_cbText += n;
        if (!m_sink.Line(std::string_view(m_line.data(), n), location)) End(DocResult::Stopped, "stopped");
    }
    m_line.clear();
    return !FDone();
}

void CDocText::End(DocResult result, std::string detail) {
    if (FDone()) return;
    m_outcome.result = result;
    m_outcome.detail = std::move(detail);
}

bool CDocText::Poll() {
    if (FDone()) return true;
    if (++m_nPoll % 4096 == 0 && m_sink.FStop()) End(DocResult::Stopped, "stopped");
    return FDone();
}

// ---- names ----

std::string_view XmlLocal(std::string_view name) {
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

const char* XmlAttr(const char** atts, std::string_view local) {
    for (; atts && atts[0]; atts += 2)
        if (XmlLocal(atts[0]) == local) return atts[1];
    return nullptr;
}

// ---- expat, loaded at the first document ----

namespace {

#define KORVEL_EXPAT_FUNCTIONS(X)                                                                   \
    X(XML_ParserCreate) X(XML_ParserFree) X(XML_SetUserData) X(XML_SetElementHandler)               \
    X(XML_SetCharacterDataHandler) X(XML_SetEntityDeclHandler) X(XML_SetSkippedEntityHandler)       \
    X(XML_Parse) X(XML_StopParser) X(XML_GetErrorCode) X(XML_ErrorString) X(XML_GetCurrentLineNumber)

struct CExpat {
#define KORVEL_EXPAT_SLOT(fn) decltype(&::fn) fn = nullptr;
    KORVEL_EXPAT_FUNCTIONS(KORVEL_EXPAT_SLOT)
#undef KORVEL_EXPAT_SLOT
};

const CExpat* Expat() {
    static const CExpat* s_p = []() -> const CExpat* {
        void* lib = OpenLibrary("libexpat.so.1");
        if (!lib) return nullptr;
        static CExpat table;
        bool ok = true;
#define KORVEL_EXPAT_RESOLVE(fn) ok = ok && ResolveSymbol(lib, #fn, table.fn);
        KORVEL_EXPAT_FUNCTIONS(KORVEL_EXPAT_RESOLVE)
#undef KORVEL_EXPAT_RESOLVE
        return ok ? &table : nullptr;
    }();
    return s_p;
}

CXmlParse& Self(void* user) { return *static_cast<CXmlParse*>(user); }

void Stop(CXmlParse& x) {
    if (x.m_doc.FDone()) Expat()->XML_StopParser(static_cast<XML_Parser>(x.m_parser), XML_FALSE);
}

void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char** atts) {
    CXmlParse& x = Self(user);
    if (x.m_doc.Poll()) return Stop(x);
    x.m_handler.Start(XmlLocal(name), atts);
    Stop(x);
}

void XMLCALL OnEnd(void* user, const XML_Char* name) {
    CXmlParse& x = Self(user);
    x.m_handler.End(XmlLocal(name));
    Stop(x);
}

void XMLCALL OnText(void* user, const XML_Char* s, int len) {
    CXmlParse& x = Self(user);
    x.m_handler.Text(std::string_view(s, static_cast<size_t>(len)));
    Stop(x);
}

void XMLCALL OnEntityDecl(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                          const XML_Char*, const XML_Char*, const XML_Char*) {
    CXmlParse& x = Self(user);
    x.m_doc.End(DocResult::Corrupt, "XML that declares entities");
    Stop(x);
}

// The entities of XHTML's DTD that books use, for a DTD that is named but
// (rightly) never read.
void XMLCALL OnSkippedEntity(void* user, const XML_Char* name, int isParameter) {
    static const struct {
        const char* name;
        const char* text;
    } kKnown[] = {{"nbsp", " "},        {"ensp", " "},        {"emsp", " "},        {"thinsp", " "},
                  {"mdash", "\u2014"},  {"ndash", "\u2013"},  {"hellip", "\u2026"}, {"copy", "\u00a9"},
                  {"reg", "\u00ae"},    {"laquo", "\u00ab"},  {"raquo", "\u00bb"},  {"ldquo", "\u201c"},
                  {"rdquo", "\u201d"},  {"lsquo", "\u2018"},  {"rsquo", "\u2019"},  {"middot", "\u00b7"},
                  {"yen", "\u00a5"},    {"times", "\u00d7"},  {"trade", "\u2122"},  {"bull", "\u2022"}};
    if (isParameter) return;
    CXmlParse& x = Self(user);
    for (const auto& k : kKnown)
        if (std::strcmp(name, k.name) == 0) x.m_handler.Text(k.text);
    Stop(x);
}

} // namespace

CXmlParse::CXmlParse(CXmlHandler& handler, CDocText& doc, std::string_view part)
    : m_handler(handler), m_doc(doc), m_part(part) {
    const CExpat* e = Expat();
    if (!e) {
        doc.End(DocResult::NoLibrary, "libexpat.so.1 cannot be loaded");
        return;
    }
    XML_Parser p = e->XML_ParserCreate(nullptr);
    if (!p) {
        doc.End(DocResult::Failed, "out of memory");
        return;
    }
    m_parser = p;
    e->XML_SetUserData(p, this);
    e->XML_SetElementHandler(p, OnStart, OnEnd);
    e->XML_SetCharacterDataHandler(p, OnText);
    e->XML_SetEntityDeclHandler(p, OnEntityDecl);
    e->XML_SetSkippedEntityHandler(p, OnSkippedEntity);
}

CXmlParse::~CXmlParse() {
    if (m_parser) Expat()->XML_ParserFree(static_cast<XML_Parser>(m_parser));
}

bool CXmlParse::Feed(const char* pb, size_t cb, bool fFinal) {
    if (m_doc.FDone() || !m_parser) return false;
    const CExpat* e = Expat();
    XML_Parser p = static_cast<XML_Parser>(m_parser);
    // expat takes an int length: feed a large block in pieces.
    constexpr size_t kPiece = 1 << 20;
    do {
        const size_t n = cb < kPiece ? cb : kPiece;
        const bool last = fFinal && n == cb;
        if (e->XML_Parse(p, pb, static_cast<int>(n), last) != XML_STATUS_OK) {
            const XML_Error err = e->XML_GetErrorCode(p);
            if (err == XML_ERROR_NO_MEMORY) m_doc.End(DocResult::Failed, "out of memory");
            else
                m_doc.End(DocResult::Corrupt, m_part + ": XML " + e->XML_ErrorString(err) + " at line " +
                                                  std::to_string(e->XML_GetCurrentLineNumber(p)));
            return false;
        }
        pb += n;
        cb -= n;
    } while (cb);
    return !m_doc.FDone();
}

bool ParseXmlFile(int fd, CXmlHandler& handler, CDocText& doc) {
    CXmlParse parse(handler, doc, "the document");
    constexpr size_t kBlock = 1 << 16;
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kBlock]);
    if (!buf) {
        doc.End(DocResult::Failed, "out of memory");
        return false;
    }
    uint64_t off = 0;
    for (;;) {
        const ssize_t n = pread(fd, buf.get(), kBlock, static_cast<off_t>(off));
        if (n < 0) {
            if (errno == EINTR) continue;
            doc.End(DocResult::Failed, std::string("read error: ") + std::strerror(errno));
            return false;
        }
        off += static_cast<uint64_t>(n);
        if (off > doc.Limits().cbMaxPart) {
            doc.End(DocResult::TooLarge, "the document passes the part size limit");
            return false;
        }
        if (!parse.Feed(buf.get(), static_cast<size_t>(n), n == 0)) return false;
        if (n == 0) return true;
    }
}

const CXmlRel* FindRel(const std::vector<CXmlRel>& rels, std::string_view id) {
    for (const CXmlRel& r : rels)
        if (r.id == id) return &r;
    return nullptr;
}
