// SPDX-License-Identifier: GPL-3.0-or-later
#include "doctext/html.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>
#include "doctext/docline.h"
#include "doctext/htmlentities.h"
#include "platform/jcode.h"

namespace {

// ------------------------------------------------------------ the encoding

// How the page's bytes become UTF-8: through iconv (UTF-8 itself checked
// that way, CP932, UTF-16, the other charsets iconv knows), or through our
// converter to CP932 first (EUC-JP and ISO-2022-JP, read as plain files are).
struct Encoding {
    std::string iconvName = "UTF-8";
    JCode jcode = JCode::Auto; // EucJp or Jis: our converter first
    size_t markLen = 0;        // a byte-order mark to pass over
};

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return out;
}

// The encoding a charset label names; false for a label no converter knows.
// fFromPage: the label comes from the page's own bytes, so a UTF-16 one is
// wrong (they were read as ASCII) and means UTF-8, as browsers take it.
bool EncodingOfLabel(std::string_view label, bool fFromPage, Encoding& enc) {
    const std::string l = Lower(label);
    if (l.empty()) return false;
    static const char* const kSjis[] = {"shift_jis", "shift-jis", "sjis", "x-sjis", "windows-31j", "cp932", "ms932",
                                        "ms_kanji", "csshiftjis", "csWindows31J"};
    static const char* const kLatin[] = {"iso-8859-1", "iso8859-1", "latin1", "us-ascii", "ascii", "windows-1252", "cp1252"};
    enc = Encoding{};
    if (l == "utf-8" || l == "utf8" || l == "unicode-1-1-utf-8") return true;
    for (const char* s : kSjis)
        if (l == Lower(s)) return enc.iconvName = "CP932", true;
    for (const char* s : kLatin)
        if (l == s) return enc.iconvName = "CP1252", true; // as browsers read them
    if (l == "euc-jp" || l == "x-euc-jp" || l == "eucjp" || l == "cseucpkdfmtjapanese")
        return enc.jcode = JCode::EucJp, enc.iconvName = "CP932", true;
    if (l == "iso-2022-jp" || l == "csiso2022jp")
        return enc.jcode = JCode::Jis, enc.iconvName = "CP932", true;
    if (l == "utf-16" || l == "utf-16le" || l == "utf-16be") {
        if (fFromPage) return true;
        enc.iconvName = l == "utf-16be" ? "UTF-16BE" : "UTF-16LE";
        return true;
    }
    // Any other charset iconv knows.
    CToUtf8 probe;
    if (!probe.Open(l.c_str())) return false;
    enc.iconvName = l;
    return true;
}

// The charset label of the page's meta tag (<meta charset=...> or the
// charset= of <meta http-equiv content=...>) or of its XML declaration, in
// the first bytes of the page; empty for none.
std::string LabelOfPage(std::string_view head) {
    const std::string h = Lower(head);
    auto valueAfter = [&](size_t at, size_t end) -> std::string {
        // at: just after "charset" or "encoding"
        size_t i = at;
        while (i < end && (h[i] == ' ' || h[i] == '\t' || h[i] == '\n' || h[i] == '\r')) ++i;
        if (i >= end || h[i] != '=') return {};
        ++i;
        while (i < end && (h[i] == ' ' || h[i] == '\t' || h[i] == '\n' || h[i] == '\r' || h[i] == '"' || h[i] == '\''))
            ++i;
        const size_t start = i;
        while (i < end && (std::isalnum((unsigned char)h[i]) || std::strchr("-_.:", h[i]))) ++i;
        return h.substr(start, i - start);
    };
    if (h.compare(0, 5, "<?xml") == 0) {
        const size_t end = std::min(h.find("?>"), h.size());
        const size_t at = h.find("encoding");
        if (at < end) {
            std::string v = valueAfter(at + 8, end);
            if (!v.empty()) return v;
        }
    }
    for (size_t at = h.find("<meta"); at != std::string::npos; at = h.find("<meta", at + 5)) {
        const size_t end = std::min(h.find('>', at), h.size());
        for (size_t c = h.find("charset", at); c < end; c = h.find("charset", c + 7)) {
            std::string v = valueAfter(c + 7, end);
            if (!v.empty()) return v;
        }
    }
    return {};
}

// The bytes of the page that settle its encoding (from the meta tag).
constexpr size_t kPrescan = 4096;

Encoding DecideEncoding(CDocInput& in, std::string_view hint) {
    Encoding enc;
    std::string head(kPrescan, '\0');
    head.resize(in.ReadAt(0, head.data(), head.size()));
    size_t markLen = 0;
    const JCode start = JDetectStart((const BYTE*)head.data(), std::min(head.size(), kJDetectStartWindow), markLen);
    if (markLen > 0) {
        enc.iconvName = start == JCode::Utf8 ? "UTF-8" : start == JCode::Utf16LE ? "UTF-16LE" : "UTF-16BE";
        enc.markLen = markLen;
        return enc;
    }
    if (EncodingOfLabel(hint, false, enc)) return enc;
    if (EncodingOfLabel(LabelOfPage(head), true, enc)) return enc;
    enc = Encoding{};
    if (start == JCode::Utf16LE || start == JCode::Utf16BE) {
        enc.iconvName = start == JCode::Utf16LE ? "UTF-16LE" : "UTF-16BE";
        return enc;
    }
    // Detection from the first byte that is not ASCII (or an ISO-2022-JP
    // escape), as the read buffer decides for plain files. Blocks overlap
    // by a few bytes, so an escape cut by a block's end is seen whole.
    std::string block(CDocInput::kBlock, '\0');
    uint64_t off = 0;
    for (;;) {
        const size_t got = in.ReadAt(off, block.data(), block.size());
        const size_t at = JAsciiPrefix((const BYTE*)block.data(), got);
        if (at < got) {
            off += at;
            break;
        }
        if (got < block.size()) return enc; // ASCII throughout
        off += got - 3;
    }
    char window[kJDetectWindow];
    const size_t n = in.ReadAt(off, window, sizeof window);
    switch (JDetectWindow((const BYTE*)window, n, n < sizeof window)) {
    case JCode::Sjis: enc.iconvName = "CP932"; break;
    case JCode::EucJp: enc.jcode = JCode::EucJp, enc.iconvName = "CP932"; break;
    case JCode::Jis: enc.jcode = JCode::Jis, enc.iconvName = "CP932"; break;
    default: break; // UTF-8
    }
    return enc;
}

// The page's bytes to UTF-8, piece by piece.
class CHtmlDecoder {
public:
    explicit CHtmlDecoder(const Encoding& enc) : m_enc(enc) {
        m_iconv.Open(enc.iconvName.c_str());
        if (enc.jcode != JCode::Auto) m_jc.Start(enc.jcode, nullptr);
    }
    // Appends the UTF-8 of p[0..n) to out; fEnd: no more bytes follow.
    void Decode(const char* p, size_t n, std::string& out, bool fEnd) {
        if (m_enc.jcode == JCode::Auto) {
            m_iconv.Convert(p, n, out, fEnd);
            return;
        }
        // Our converter takes whole characters: a cut one waits in front of
        // the next piece.
        m_src.append(p, n);
        m_cp.resize(m_src.size() * 2 + 16);
        size_t done = 0, written = 0;
        while (done < m_src.size()) {
            size_t consumed = 0;
            written += m_jc.Convert((const BYTE*)m_src.data() + done, m_src.size() - done, (BYTE*)m_cp.data() + written,
                                    m_cp.size() - written, fEnd, consumed);
            done += consumed;
            if (consumed == 0) break;
        }
        m_src.erase(0, done);
        m_iconv.Convert(m_cp.data(), written, out, fEnd);
    }

private:
    Encoding m_enc;
    CToUtf8 m_iconv;
    CJConverter m_jc;
    std::string m_src; // bytes our converter has not taken yet
    std::string m_cp;  // its CP932 output
};

// ------------------------------------------------------------ the markup

// What an element does to the text: a block begins and ends a line of its
// own, a cell joins its row's line after a tab, a row ends one; scripts and
// styles are no text; <pre> keeps white space.
enum class Tag : uint8_t { Other, Block, Cell, Row, Br, Raw, Pre };

struct TagName {
    const char* name;
    Tag tag;
};

// Sorted by name (bytewise) for a binary search.
constexpr TagName kTags[] = {
    {"address", Tag::Block}, {"article", Tag::Block}, {"aside", Tag::Block}, {"blockquote", Tag::Block},
    {"body", Tag::Block}, {"br", Tag::Br}, {"caption", Tag::Block}, {"center", Tag::Block},
    {"dd", Tag::Block}, {"details", Tag::Block}, {"dialog", Tag::Block}, {"dir", Tag::Block},
    {"div", Tag::Block}, {"dl", Tag::Block}, {"dt", Tag::Block}, {"fieldset", Tag::Block},
    {"figcaption", Tag::Block}, {"figure", Tag::Block}, {"footer", Tag::Block}, {"form", Tag::Block},
    {"frameset", Tag::Block}, {"h1", Tag::Block}, {"h2", Tag::Block}, {"h3", Tag::Block},
    {"h4", Tag::Block}, {"h5", Tag::Block}, {"h6", Tag::Block}, {"head", Tag::Block},
    {"header", Tag::Block}, {"hgroup", Tag::Block}, {"hr", Tag::Block}, {"html", Tag::Block},
    {"legend", Tag::Block}, {"li", Tag::Block}, {"main", Tag::Block}, {"menu", Tag::Block},
    {"nav", Tag::Block}, {"noscript", Tag::Block}, {"ol", Tag::Block}, {"option", Tag::Block},
    {"p", Tag::Block}, {"pre", Tag::Pre}, {"script", Tag::Raw}, {"section", Tag::Block},
    {"style", Tag::Raw}, {"summary", Tag::Block}, {"table", Tag::Row}, {"tbody", Tag::Row},
    {"td", Tag::Cell}, {"tfoot", Tag::Row}, {"th", Tag::Cell}, {"thead", Tag::Row},
    {"title", Tag::Block}, {"tr", Tag::Row}, {"ul", Tag::Block},
};

Tag TagOf(std::string_view name) {
    const auto it = std::lower_bound(std::begin(kTags), std::end(kTags), name,
                                     [](const TagName& t, std::string_view n) { return std::string_view(t.name) < n; });
    return it != std::end(kTags) && name == it->name ? it->tag : Tag::Other;
}

// The characters of windows-1252 that numeric references from 0x80 to 0x9F
// stand for, as browsers read them (0: the value itself).
constexpr char16_t kC1[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                              0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                              0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

class CHtmlReader {
public:
    CHtmlReader(const DocLimits& limits, CDocSink& sink) : m_sink(sink), m_line(limits, sink) {}
    DocOutcome Run(CDocInput& in, std::string_view hint);

private:
    enum class St : uint8_t {
        Text, TagOpen, EndTagOpen, TagName, Attrs, AttrQuote, MarkupDecl, Comment, Bogus, CData, RawText, RawEnd,
        Entity,
    };
    // Feeds UTF-8 text; false when reading must end.
    bool Feed(const char* p, size_t n);
    bool Step(char c); // one byte outside the run of plain text
    bool TextChar(char c);
    bool Space();
    bool EndBlock();
    bool OnTag();
    bool EndEntity(bool fSemicolon);

    CDocSink& m_sink;
    CDocLine m_line;
    St m_st = St::Text;
    std::string m_tag;    // the tag's name, lower case (the first 16 bytes)
    bool m_fEndTag = false;
    bool m_fSelfClose = false;
    bool m_fAfterEq = false; // in a tag, "=" came last: a quote opens a value
    char m_quote = 0;
    std::string m_decl;   // the bytes after "<!" while they may open a comment or CDATA
    int m_dashes = 0;     // comments: "-" in a row; CDATA: "]" in a row
    std::string m_raw;    // script or style: the element whose end tag ends it
    size_t m_rawMatched = 0;
    std::string m_entity; // a character reference's name or number
    int m_pre = 0;        // <pre> elements open
    int m_cells = 0;      // cells begun in the current table row
};

bool CHtmlReader::Space() {
    if (m_pre > 0) return m_line.Append(" ");
    m_line.CollapsedSpace();
    return true;
}

bool CHtmlReader::TextChar(char c) {
    if (c == '\n' && m_pre > 0) return m_line.Emit();
    if (c == '\r' && m_pre > 0) return true;
    if (IsSpace(c)) return Space();
    return m_line.Append(std::string_view(&c, 1));
}

bool CHtmlReader::EndBlock() {
    // Blocks inside a table cell keep the row on one line.
    if (m_cells > 0) {
        m_line.CollapsedSpace();
        return true;
    }
    return m_line.Emit();
}

bool CHtmlReader::OnTag() {
    const bool fEnd = m_fEndTag;
    m_st = St::Text;
    switch (TagOf(m_tag)) {
    case Tag::Cell:
        if (fEnd) return true;
        if (m_cells > 0) {
            m_line.TrimEnd();
            if (!m_line.Append("\t")) return false;
        } else if (!m_line.Empty()) {
            if (!m_line.Emit()) return false;
        }
        ++m_cells;
        return true;
    case Tag::Row: m_cells = 0; return m_line.Emit();
    case Tag::Br:
    case Tag::Block: return EndBlock();
    case Tag::Raw:
        if (!fEnd && !m_fSelfClose) {
            m_raw = m_tag;
            m_rawMatched = 0;
            m_st = St::RawText;
        }
        return true;
    case Tag::Pre:
        m_pre = fEnd ? std::max(0, m_pre - 1) : m_pre + 1;
        return EndBlock();
    case Tag::Other: return true;
    }
    return true;
}

bool CHtmlReader::EndEntity(bool fSemicolon) {
    m_st = St::Text;
    char32_t ch = 0;
    const std::string& e = m_entity;
    if (e.size() > 1 && e[0] == '#') {
        const bool fHex = e[1] == 'x' || e[1] == 'X';
        const size_t first = fHex ? 2 : 1;
        uint32_t v = 0;
        bool fDigits = first < e.size();
        for (size_t i = first; i < e.size() && fDigits; ++i) {
            const char c = e[i];
            int d = c >= '0' && c <= '9' ? c - '0' : fHex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : fHex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) fDigits = false;
            else v = std::min<uint32_t>(v * (fHex ? 16 : 10) + (uint32_t)d, 0x110000);
        }
        if (fDigits) {
            ch = v;
            if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) ch = 0xFFFD;
            else if (v >= 0x80 && v <= 0x9F && kC1[v - 0x80]) ch = kC1[v - 0x80];
        }
    } else {
        ch = HtmlEntity(e);
    }
    if (!ch) {
        // No reference: the text as it stands.
        if (!m_line.Append("&") || !m_line.Append(e)) return false;
        return !fSemicolon || m_line.Append(";");
    }
    if (ch == 0xA0) return m_line.Append(" "); // a no-break space: a space that stays
    if (ch < 0x80) return TextChar((char)ch);
    return m_line.AppendChar(ch);
}

bool CHtmlReader::Step(char c) {
    switch (m_st) {
    case St::Text:
        if (c == '<') m_st = St::TagOpen;
        else if (c == '&') {
            m_entity.clear();
            m_st = St::Entity;
        } else return TextChar(c);
        return true;
    case St::Entity:
        if ((IsAlpha(c) || (c >= '0' && c <= '9') || (c == '#' && m_entity.empty())) && m_entity.size() < 32) {
            m_entity += c;
            return true;
        }
        if (c == ';') return EndEntity(true);
        return EndEntity(false) && Step(c);
    case St::TagOpen:
        if (IsAlpha(c)) {
            m_tag.assign(1, (char)(c | 0x20));
            m_fEndTag = m_fSelfClose = m_fAfterEq = false;
            m_st = St::TagName;
        } else if (c == '/') {
            m_st = St::EndTagOpen;
        } else if (c == '!') {
            m_decl.clear();
            m_st = St::MarkupDecl;
        } else if (c == '?') {
            m_st = St::Bogus;
        } else {
            // A "<" that opens nothing is text.
            m_st = St::Text;
            return m_line.Append("<") && Step(c);
        }
        return true;
    case St::EndTagOpen:
        if (IsAlpha(c)) {
            m_tag.assign(1, (char)(c | 0x20));
            m_fEndTag = true;
            m_fSelfClose = m_fAfterEq = false;
            m_st = St::TagName;
        } else {
            m_st = c == '>' ? St::Text : St::Bogus;
        }
        return true;
    case St::TagName:
        if (c == '>') return OnTag();
        if (IsSpace(c) || c == '/') {
            m_fSelfClose = c == '/';
            m_st = St::Attrs;
        } else if (m_tag.size() < 16) {
            m_tag += (c >= 'A' && c <= 'Z') ? (char)(c | 0x20) : c;
        }
        return true;
    case St::Attrs:
        if (c == '>') return OnTag();
        if ((c == '"' || c == '\'') && m_fAfterEq) {
            m_quote = c;
            m_st = St::AttrQuote;
            m_fAfterEq = false;
        } else if (!IsSpace(c)) {
            m_fAfterEq = c == '=';
            m_fSelfClose = c == '/';
        }
        return true;
    case St::AttrQuote:
        if (c == m_quote) m_st = St::Attrs;
        return true;
    case St::MarkupDecl: {
        m_decl += c;
        static constexpr std::string_view kComment = "--", kCData = "[CDATA[";
        if (m_decl == kComment) {
            m_dashes = 2; // "<!-->" ends at once, as browsers read it
            m_st = St::Comment;
        } else if (m_decl == kCData) {
            m_dashes = 0;
            m_st = St::CData;
        } else if (!kComment.starts_with(m_decl) && !kCData.starts_with(m_decl)) {
            m_st = c == '>' ? St::Text : St::Bogus; // a doctype or other declaration
        }
        return true;
    }
    case St::Comment:
        if (c == '>' && m_dashes >= 2) m_st = St::Text;
        else m_dashes = c == '-' ? m_dashes + 1 : 0;
        return true;
    case St::Bogus:
        if (c == '>') m_st = St::Text;
        return true;
    case St::CData:
        if (c == ']') {
            if (++m_dashes > 2) {
                m_dashes = 2;
                return m_line.Append("]");
            }
            return true;
        }
        if (c == '>' && m_dashes == 2) {
            m_st = St::Text;
            return true;
        }
        for (; m_dashes > 0; --m_dashes)
            if (!m_line.Append("]")) return false;
        return TextChar(c);
    case St::RawText:
        if (c == '<') {
            m_rawMatched = 0;
            m_st = St::RawEnd;
        }
        return true;
    case St::RawEnd:
        // "</script" (any case) and a character that ends a tag's name.
        if (m_rawMatched == 0) {
            m_st = c == '/' ? St::RawEnd : St::RawText;
            m_rawMatched = c == '/' ? 1 : 0;
            return m_st == St::RawText && c == '<' ? Step(c) : true;
        }
        if (m_rawMatched - 1 < m_raw.size()) {
            if ((char)(c | 0x20) == m_raw[m_rawMatched - 1]) ++m_rawMatched;
            else {
                m_st = St::RawText;
                return c == '<' ? Step(c) : true;
            }
            return true;
        }
        if (IsSpace(c) || c == '/' || c == '>') {
            m_tag = m_raw;
            m_fEndTag = true;
            m_fSelfClose = m_fAfterEq = false;
            m_st = St::Attrs;
            return c == '>' ? OnTag() : true;
        }
        m_st = St::RawText;
        return c == '<' ? Step(c) : true;
    }
    return true;
}

bool CHtmlReader::Feed(const char* p, size_t n) {
    size_t i = 0;
    while (i < n) {
        if (m_st == St::Text) {
            // A run of plain text goes over in one piece.
            size_t j = i;
            while (j < n && p[j] != '<' && p[j] != '&' && !IsSpace(p[j])) ++j;
            if (j > i) {
                if (!m_line.Append(std::string_view(p + i, j - i))) return false;
                i = j;
                continue;
            }
        } else if (m_st == St::RawText || m_st == St::Comment) {
            // Skipped text: on to the next byte that may end it.
            const char stop = m_st == St::RawText ? '<' : '>';
            const void* hit = std::memchr(p + i, stop, n - i);
            const size_t j = hit ? (size_t)((const char*)hit - p) : n;
            if (j > i) {
                if (m_st == St::Comment) {
                    // Only the dashes just before a ">" matter.
                    size_t k = j;
                    while (k > i && p[k - 1] == '-') --k;
                    m_dashes = (k == i ? m_dashes : 0) + (int)std::min<size_t>(j - k, 2);
                }
                i = j;
                continue;
            }
        }
        if (!Step(p[i++])) return false;
    }
    return true;
}

DocOutcome CHtmlReader::Run(CDocInput& in, std::string_view hint) {
    const Encoding enc = DecideEncoding(in, hint);
    CHtmlDecoder decoder(enc);
    in.Rewind();
    std::string utf8;
    utf8.reserve(CDocInput::kBlock * 2);
    size_t skip = enc.markLen;
    const char* p;
    size_t n;
    bool ok = true;
    while (ok) {
        if (m_sink.FStop()) return {DocResult::Stopped, "stopped"};
        const bool fMore = in.Next(p, n);
        if (!fMore) {
            if (in.Failed()) return {DocResult::Failed, "a read error"};
            p = nullptr;
            n = 0;
        }
        const size_t cut = std::min(skip, n);
        skip -= cut;
        utf8.clear();
        decoder.Decode(p ? p + cut : p, n - cut, utf8, !fMore);
        ok = Feed(utf8.data(), utf8.size());
        if (!fMore) break;
    }
    if (ok && m_st == St::Entity) ok = EndEntity(false);
    if (ok) ok = m_line.Emit();
    return ok ? DocOutcome{} : m_line.Result();
}

} // namespace

DocOutcome ReadHtml(int fd, const DocLimits& limits, CDocSink& sink) {
    CDocInput in(fd);
    return CHtmlReader(limits, sink).Run(in, {});
}

DocOutcome ReadHtmlBytes(std::string_view bytes, std::string_view charsetHint, const DocLimits& limits,
                         CDocSink& sink) {
    CDocInput in(bytes);
    return CHtmlReader(limits, sink).Run(in, charsetHint);
}
