// SPDX-License-Identifier: GPL-3.0-or-later
#include "doctext/rtf.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "doctext/docline.h"
#include "platform/types.h"

namespace {

// Groups nested deeper than this end the document (TooLarge): real
// documents stay far below it, and it bounds the reader's stack.
constexpr size_t kMaxGroupDepth = 512;
// Fonts kept from the font table; later ones read in the document's code page.
constexpr size_t kMaxFonts = 4096;

enum class Word : uint8_t {
    Other,
    // line and cell ends
    Par, Line, Sect, Page, Row, Cell, NestCell, Tab,
    // characters
    EmDash, EnDash, EmSpace, EnSpace, QmSpace, Bullet, LQuote, RQuote, LDblQuote, RDblQuote, Nothing,
    // character sets and Unicode
    U, Uc, Bin, F, Deff, Ansi, Mac, Pc, Pca, AnsiCpg, FCharset, Cpg,
    // properties
    Hidden, Plain, Pard, InTbl,
    // destinations
    DestSkip, DestFonts, DestExtra, DestDrop, DestText,
};

struct WordName {
    const char* name;
    Word word;
};

// Sorted by name (bytewise) for a binary search.
constexpr WordName kWords[] = {
    {"aftnsep", Word::DestSkip},     {"aftnsepc", Word::DestSkip},  {"annotation", Word::DestExtra},
    {"ansi", Word::Ansi},            {"ansicpg", Word::AnsiCpg},    {"atnauthor", Word::DestSkip},
    {"atndate", Word::DestSkip},     {"atnid", Word::DestSkip},     {"atnref", Word::DestSkip},
    {"bin", Word::Bin},              {"bkmkend", Word::DestSkip},   {"bkmkstart", Word::DestSkip},
    {"bullet", Word::Bullet},        {"cell", Word::Cell},          {"chatn", Word::Nothing},
    {"chftn", Word::Nothing},        {"colortbl", Word::DestSkip},  {"cpg", Word::Cpg},
    {"datastore", Word::DestSkip},   {"deff", Word::Deff},          {"docvar", Word::DestSkip},
    {"emdash", Word::EmDash},        {"emspace", Word::EmSpace},    {"endash", Word::EnDash},
    {"enspace", Word::EnSpace},      {"f", Word::F},                {"falt", Word::DestSkip},
    {"fcharset", Word::FCharset},    {"filetbl", Word::DestSkip},   {"fldinst", Word::DestSkip},
    {"fldrslt", Word::DestText},     {"fonttbl", Word::DestFonts},  {"footer", Word::DestExtra},
    {"footerf", Word::DestExtra},    {"footerl", Word::DestExtra},  {"footerr", Word::DestExtra},
    {"footnote", Word::DestExtra},   {"ftnsep", Word::DestSkip},    {"ftnsepc", Word::DestSkip},
    {"generator", Word::DestSkip},   {"header", Word::DestExtra},   {"headerf", Word::DestExtra},
    {"headerl", Word::DestExtra},    {"headerr", Word::DestExtra},  {"info", Word::DestSkip},
    {"intbl", Word::InTbl},          {"latentstyles", Word::DestSkip}, {"ldblquote", Word::LDblQuote},
    {"line", Word::Line},            {"listoverridetable", Word::DestSkip}, {"listtable", Word::DestSkip},
    {"listtext", Word::DestSkip},    {"lquote", Word::LQuote},      {"ltrmark", Word::Nothing},
    {"mac", Word::Mac},              {"nestcell", Word::NestCell},  {"nonshppict", Word::DestSkip},
    {"objclass", Word::DestSkip},    {"objdata", Word::DestSkip},   {"page", Word::Page},
    {"panose", Word::DestSkip},      {"par", Word::Par},            {"pard", Word::Pard},
    {"pc", Word::Pc},                {"pca", Word::Pca},            {"pgdsctbl", Word::DestSkip},
    {"pict", Word::DestSkip},        {"plain", Word::Plain},        {"pn", Word::DestSkip},
    {"pntext", Word::DestSkip},      {"qmspace", Word::QmSpace},    {"rdblquote", Word::RDblQuote},
    {"result", Word::DestText},      {"revtbl", Word::DestSkip},    {"row", Word::Row},
    {"rquote", Word::RQuote},        {"rsidtbl", Word::DestSkip},   {"rtlmark", Word::Nothing},
    {"sect", Word::Sect},            {"shpinst", Word::DestDrop},   {"shprslt", Word::DestSkip},
    {"shptxt", Word::DestText},      {"sn", Word::DestSkip},        {"sp", Word::DestSkip},
    {"stylesheet", Word::DestSkip},  {"sv", Word::DestSkip},        {"tab", Word::Tab},
    {"tc", Word::DestSkip},          {"tcn", Word::DestSkip},       {"template", Word::DestSkip},
    {"themedata", Word::DestSkip},   {"u", Word::U},                {"uc", Word::Uc},
    {"ud", Word::DestText},          {"upr", Word::DestDrop},       {"userprops", Word::DestSkip},
    {"v", Word::Hidden},             {"xe", Word::DestSkip},        {"xmlnstbl", Word::DestSkip},
    {"zwj", Word::Nothing},          {"zwnj", Word::Nothing},
};

Word WordOf(std::string_view name) {
    const auto it = std::lower_bound(std::begin(kWords), std::end(kWords), name,
                                     [](const WordName& w, std::string_view n) { return std::string_view(w.name) < n; });
    return it != std::end(kWords) && name == it->name ? it->word : Word::Other;
}

// The code page of a font's character set (\fcharset); 0 for "the
// document's".
int CodePageOfCharset(int charset) {
    switch (charset) {
    case 0: return 1252;
    case 2: return 1252; // symbol fonts: their bytes are no text of a code page
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return 0;
    }
}

// iconv's name of a Windows code page.
std::string EncodingOfCodePage(int cp) {
    switch (cp) {
    case 10000: return "MACINTOSH";
    case 1361: return "JOHAB";
    case 65001: return "UTF-8";
    case 20932: return "EUC-JP-MS";
    default: return "CP" + std::to_string(cp);
    }
}

// Where text of a group belongs, and what the group is.
enum class Cls : uint8_t { Body, Extra };
enum class Dest : uint8_t { Text, Drop, Fonts };
enum class Pass : uint8_t { Body, Extra };

struct State {
    Cls cls = Cls::Body;
    Dest dest = Dest::Text;
    bool fHidden = false;
    bool fInTable = false;
    uint8_t uc = 1;    // bytes of fallback after \uN
    int32_t font = -1; // -1: none chosen
    int cp = 0;        // code page of the font's bytes, 0: the document's
};

class CRtfReader {
public:
    CRtfReader(int fd, const DocLimits& limits, CDocSink& sink) : m_in(fd), m_sink(sink), m_line(limits, sink) {}
    DocOutcome Run();

private:
    // One pass over the document; Ok, or the outcome that ends it.
    DocOutcome ReadPass(Pass pass);
    void Reset();
    int Get() {
        if (m_i == m_n && !Refill()) return -1;
        return (unsigned char)m_p[m_i++];
    }
    void Unget() { --m_i; } // only right after a Get that gave a byte
    bool Refill();
    // A control word's name (at most 32 letters kept) and parameter, the
    // backslash and first letter read already.
    void ReadWord(int first, std::string_view& name, bool& fParam, int32_t& param);
    // Passes over the rest of the group just opened (to its "}"). False at
    // the end of the bytes.
    bool SkipGroup();
    // Skips the rest of the current group and leaves it; at the end of the
    // bytes the group stays open, and the pass finds the document cut short.
    void SkipRest() {
        if (SkipGroup()) m_stack.pop_back();
    }
    void SkipBytes(int32_t n);
    int HexByte();

    // What the current group's text does in this pass.
    bool Visible() const {
        const State& s = m_stack.back();
        if (s.dest != Dest::Text) return false;
        return m_pass == Pass::Body ? s.cls == Cls::Body && !s.fHidden : s.cls == Cls::Extra || s.fHidden;
    }
    bool EndsLines() const {
        const State& s = m_stack.back();
        return s.dest == Dest::Text && (m_pass == Pass::Extra || s.cls == Cls::Body);
    }
    // A byte of text in the current font's code page.
    void TextByte(BYTE b);
    // Converts the bytes kept of the current code page.
    bool FlushBytes(bool fEnd);
    bool Char(char32_t ch);
    bool EndLine();
    int FontCodePage(int32_t font) const;
    void SetFontCodePage(int32_t font, int cp);
    CToUtf8& ConverterOf(int cp);
    // Handles a control word; false when the pass must end.
    bool DoWord(Word w, bool fParam, int32_t param);

    CDocInput m_in;
    CDocSink& m_sink;
    CDocLine m_line;
    char m_name[32]; // the name of the last control word read
    const char* m_p = nullptr;
    size_t m_i = 0, m_n = 0;
    bool m_fReadFailed = false;
    bool m_fStop = false;
    Pass m_pass = Pass::Body;
    bool m_fHasExtra = false;
    std::vector<State> m_stack;
    int m_docCp = 1252;
    int32_t m_deff = -1;
    int32_t m_tableFont = -1; // the font being described in the font table
    std::vector<std::pair<int32_t, int>> m_fonts; // font, code page; sorted
    int m_skip = 0;            // fallback bytes still to skip after \uN
    char16_t m_highSurrogate = 0;
    bool m_fIgnorable = false; // \* came just before
    std::string m_bytes;       // text bytes of m_bytesCp not yet converted
    int m_bytesCp = 0;
    std::string m_utf8;
    struct Conv {
        int cp = 0;
        std::unique_ptr<CToUtf8> conv;
    };
    std::array<Conv, 4> m_convs; // the code pages met, newest first
};

bool CRtfReader::Refill() {
    // A block at a time: has the search stopped?
    if (!m_fStop && m_sink.FStop()) m_fStop = true;
    if (m_fStop || !m_in.Next(m_p, m_n)) {
        m_fReadFailed = m_in.Failed();
        m_i = m_n = 0;
        return false;
    }
    m_i = 0;
    return true;
}

void CRtfReader::Reset() {
    m_in.Rewind();
    m_p = nullptr;
    m_i = m_n = 0;
    m_stack.clear();
    m_docCp = 1252;
    m_deff = -1;
    m_tableFont = -1;
    m_fonts.clear();
    m_skip = 0;
    m_highSurrogate = 0;
    m_fIgnorable = false;
    m_bytes.clear();
}

void CRtfReader::ReadWord(int first, std::string_view& name, bool& fParam, int32_t& param) {
    char* const buf = m_name;
    size_t len = 0;
    int c = first;
    while (c >= 0 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
        if (len < sizeof m_name) buf[len++] = (char)c;
        c = Get();
    }
    name = std::string_view(buf, len);
    fParam = false;
    param = 0;
    bool fNeg = false;
    if (c == '-') {
        fNeg = true;
        c = Get();
    }
    int64_t v = 0;
    int digits = 0;
    while (c >= '0' && c <= '9') {
        if (digits++ < 10) v = v * 10 + (c - '0');
        c = Get();
    }
    if (digits > 0) {
        fParam = true;
        v = std::min<int64_t>(v, INT32_MAX);
        param = (int32_t)(fNeg ? -v : v);
    } // a "-" that no digit follows is dropped
    // One space ends the word and belongs to it; anything else is the next
    // token.
    if (c >= 0 && c != ' ') Unget();
}

int CRtfReader::HexByte() {
    int v = 0;
    for (int k = 0; k < 2; ++k) {
        const int c = Get();
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else {
            if (c >= 0) Unget();
            return k == 0 ? -1 : v;
        }
        v = v * 16 + d;
    }
    return v;
}

void CRtfReader::SkipBytes(int32_t n) {
    while (n > 0) {
        if (m_i == m_n && !Refill()) return;
        const size_t take = std::min<size_t>((size_t)n, m_n - m_i);
        m_i += take;
        n -= (int32_t)take;
    }
}

bool CRtfReader::SkipGroup() {
    uint64_t depth = 1;
    for (;;) {
        const int c = Get();
        if (c < 0) return false;
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0) return true;
        } else if (c == '\\') {
            const int d = Get();
            if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) {
                std::string_view name;
                bool fParam;
                int32_t param;
                ReadWord(d, name, fParam, param);
                if (name == "bin" && fParam) SkipBytes(param); // binary data may hold braces
            } else if (d < 0) {
                return false;
            }
        }
    }
}

int CRtfReader::FontCodePage(int32_t font) const {
    const auto it = std::lower_bound(m_fonts.begin(), m_fonts.end(), std::make_pair(font, INT32_MIN));
    return it != m_fonts.end() && it->first == font ? it->second : 0;
}

void CRtfReader::SetFontCodePage(int32_t font, int cp) {
    const auto it = std::lower_bound(m_fonts.begin(), m_fonts.end(), std::make_pair(font, INT32_MIN));
    if (it != m_fonts.end() && it->first == font) it->second = cp;
    else if (m_fonts.size() < kMaxFonts) m_fonts.insert(it, {font, cp});
}

CToUtf8& CRtfReader::ConverterOf(int cp) {
    for (size_t k = 0; k < m_convs.size(); ++k) {
        if (m_convs[k].conv && m_convs[k].cp == cp) {
            std::rotate(m_convs.begin(), m_convs.begin() + (long)k, m_convs.begin() + (long)k + 1);
            return *m_convs[0].conv;
        }
    }
    // A new code page takes the place of the one used longest ago.
    std::rotate(m_convs.begin(), m_convs.end() - 1, m_convs.end());
    m_convs[0].cp = cp;
    if (!m_convs[0].conv) m_convs[0].conv = std::make_unique<CToUtf8>();
    m_convs[0].conv->Open(EncodingOfCodePage(cp).c_str()); // unknown: 〓 for its bytes
    return *m_convs[0].conv;
}

bool CRtfReader::FlushBytes(bool fEnd) {
    if (m_bytes.empty()) return true;
    m_utf8.clear();
    CToUtf8& conv = ConverterOf(m_bytesCp);
    conv.Convert(m_bytes.data(), m_bytes.size(), m_utf8, fEnd);
    if (fEnd) conv.Reset();
    m_bytes.clear();
    return m_line.Append(m_utf8);
}

void CRtfReader::TextByte(BYTE b) {
    const State& s = m_stack.back();
    // Text before any \f is in the default font.
    int cp = s.cp ? s.cp : s.font < 0 ? FontCodePage(m_deff) : 0;
    if (!cp) cp = m_docCp;
    if (cp != m_bytesCp) {
        FlushBytes(true);
        m_bytesCp = cp;
    }
    m_bytes += (char)b;
    if (m_bytes.size() >= 4096) FlushBytes(false);
}

bool CRtfReader::Char(char32_t ch) {
    if (!FlushBytes(true)) return false;
    return m_line.AppendChar(ch);
}

bool CRtfReader::EndLine() {
    if (!FlushBytes(true)) return false;
    return m_line.Emit();
}

bool CRtfReader::DoWord(Word w, bool fParam, int32_t param) {
    State& s = m_stack.back();
    const bool fIgnorable = m_fIgnorable;
    m_fIgnorable = false;
    if (m_skip > 0 && w != Word::Bin) {
        // A control word in the fallback of \uN counts as one of its
        // characters.
        --m_skip;
        return true;
    }
    if (s.dest == Dest::Fonts) {
        // The font table: only fonts and their character sets matter.
        switch (w) {
        case Word::F: m_tableFont = param; break;
        case Word::FCharset:
            if (int cp = CodePageOfCharset(param)) SetFontCodePage(m_tableFont, cp);
            break;
        case Word::Cpg:
            if (param > 0) SetFontCodePage(m_tableFont, param);
            break;
        case Word::Bin: SkipBytes(param); break;
        case Word::DestSkip: SkipRest(); break;
        default:
            if (w == Word::Other && fIgnorable) SkipRest();
            break;
        }
        return true;
    }
    switch (w) {
    case Word::Other:
        if (fIgnorable) SkipRest(); // an ignorable destination this reader does not know
        return true;
    case Word::DestSkip: SkipRest(); return true;
    case Word::DestFonts: s.dest = Dest::Fonts; return true;
    case Word::DestExtra:
        s.cls = Cls::Extra;
        s.dest = Dest::Text;
        m_fHasExtra = true;
        return true;
    case Word::DestDrop: s.dest = Dest::Drop; return true;
    case Word::DestText: s.dest = Dest::Text; return true;
    case Word::Bin: SkipBytes(param); return true;
    case Word::Uc: s.uc = (uint8_t)std::clamp(param, 0, 255); return true;
    case Word::U: {
        const char16_t unit = (char16_t)(uint16_t)param; // negative values count from 65536
        m_skip = s.uc;
        if (!Visible()) return true;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            m_highSurrogate = unit;
            return true;
        }
        char32_t ch = unit;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (!m_highSurrogate) return Char(0xFFFD);
            ch = 0x10000 + (((char32_t)m_highSurrogate - 0xD800) << 10) + (unit - 0xDC00);
        }
        m_highSurrogate = 0;
        return Char(ch);
    }
    case Word::F:
        if (!fParam) return true;
        s.font = param;
        s.cp = FontCodePage(param);
        return true;
    case Word::Deff: m_deff = param; return true;
    case Word::Ansi: m_docCp = 1252; return true;
    case Word::Mac: m_docCp = 10000; return true;
    case Word::Pc: m_docCp = 437; return true;
    case Word::Pca: m_docCp = 850; return true;
    case Word::AnsiCpg:
        if (param > 0) m_docCp = param;
        return true;
    case Word::Hidden:
        s.fHidden = !fParam || param != 0;
        if (s.fHidden && s.dest == Dest::Text) m_fHasExtra = true;
        return true;
    case Word::Plain:
        s.fHidden = false;
        s.font = m_deff;
        s.cp = FontCodePage(m_deff);
        return true;
    case Word::Pard: s.fInTable = false; return true;
    case Word::InTbl: s.fInTable = true; return true;
    default: break;
    }
    // Text and the ends of lines.
    const bool fVisible = Visible();
    switch (w) {
    case Word::Par:
        if (!EndsLines()) return true;
        if (s.fInTable) return !fVisible || Char(' '); // paragraphs of a cell stay in its row
        return EndLine();
    case Word::Line:
    case Word::Sect:
    case Word::Page: return !EndsLines() || EndLine();
    case Word::Row:
        if (!EndsLines()) return true;
        if (!FlushBytes(true)) return false;
        m_line.TrimEnd(true);
        return m_line.Emit();
    case Word::Cell:
    case Word::NestCell:
        if (!EndsLines()) return true;
        if (!FlushBytes(true)) return false;
        m_line.TrimEnd();
        return m_line.Append("\t");
    case Word::Tab: return !fVisible || Char('\t');
    case Word::EmDash: return !fVisible || Char(0x2014);
    case Word::EnDash: return !fVisible || Char(0x2013);
    case Word::EmSpace:
    case Word::EnSpace:
    case Word::QmSpace: return !fVisible || Char(' ');
    case Word::Bullet: return !fVisible || Char(0x2022);
    case Word::LQuote: return !fVisible || Char(0x2018);
    case Word::RQuote: return !fVisible || Char(0x2019);
    case Word::LDblQuote: return !fVisible || Char(0x201C);
    case Word::RDblQuote: return !fVisible || Char(0x201D);
    default: return true;
    }
}

DocOutcome CRtfReader::ReadPass(Pass pass) {
    Reset();
    m_pass = pass;
    // "{\rtf" opens every RTF document (white space before it is let pass).
    int c = Get();
    while (c == ' ' || c == '\r' || c == '\n' || c == '\t') c = Get();
    bool fRtf = c == '{' && Get() == '\\';
    if (fRtf) {
        std::string_view name;
        bool fParam;
        int32_t param;
        ReadWord(Get(), name, fParam, param);
        fRtf = name == "rtf";
    }
    if (!fRtf) {
        if (m_fReadFailed) return {DocResult::Failed, "a read error"};
        if (m_fStop) return {DocResult::Stopped, "stopped"};
        return {DocResult::Corrupt, "not an RTF document"};
    }
    m_stack.reserve(64);
    m_stack.push_back(State{});
    bool ok = true;
    while (ok) {
        c = Get();
        if (c < 0) break;
        if (c == '{') {
            if (m_stack.size() >= kMaxGroupDepth)
                return {DocResult::TooLarge, "groups nested deeper than " + std::to_string(kMaxGroupDepth)};
            m_stack.push_back(m_stack.back());
            m_skip = 0;
            m_fIgnorable = false;
        } else if (c == '}') {
            m_skip = 0;
            m_fIgnorable = false;
            m_stack.pop_back();
            if (m_stack.empty()) break; // the document's end
        } else if (c == '\\') {
            const int d = Get();
            if (d < 0) break;
            if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) {
                std::string_view name;
                bool fParam;
                int32_t param;
                ReadWord(d, name, fParam, param);
                ok = DoWord(WordOf(name), fParam, param);
                if (m_stack.empty()) break; // a skipped destination was the document itself
            } else if (d == '*') {
                m_fIgnorable = true;
            } else if (m_skip > 0) {
                if (d == '\'') HexByte();
                --m_skip;
            } else if (d == '\'') {
                const int b = HexByte();
                if (b >= 0 && Visible()) TextByte((BYTE)b);
            } else if (d == '\r' || d == '\n') {
                ok = DoWord(Word::Par, false, 0);
            } else if (Visible()) {
                switch (d) {
                case '~': ok = Char(' '); break;    // a no-break space
                case '_': ok = Char(0x2011); break; // a no-break hyphen
                case '-': break;                    // an optional hyphen
                case '\\': case '{': case '}': TextByte((BYTE)d); break;
                default: break;                     // \| \: and the like
                }
            }
        } else if (c == '\r' || c == '\n') {
            // Line breaks in the source are no text.
        } else if (m_skip > 0) {
            --m_skip;
        } else if (Visible()) {
            if (c == '\t') ok = Char('\t');
            else TextByte((BYTE)c);
        }
    }
    if (ok && !m_fStop) ok = EndLine();
    if (!ok) return m_line.Result();
    if (m_fStop) return {DocResult::Stopped, "stopped"};
    if (m_fReadFailed) return {DocResult::Failed, "a read error"};
    if (!m_stack.empty()) return {DocResult::Corrupt, "the document ends inside a group"};
    return {};
}

DocOutcome CRtfReader::Run() {
    DocOutcome out = ReadPass(Pass::Body);
    if (out.result != DocResult::Ok || !m_fHasExtra) return out;
    return ReadPass(Pass::Extra);
}

} // namespace

DocOutcome ReadRtf(int fd, const DocLimits& limits, CDocSink& sink) {
    return CRtfReader(fd, limits, sink).Run();
}
