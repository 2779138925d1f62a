// SPDX-License-Identifier: GPL-3.0-or-later
#include "doctext/mailtext.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <vector>
#include "platform/codepage.h"

namespace {

const char kGeta[] = "\xE3\x80\x93"; // 〓, as the converters write for what does not decode

std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return r;
}

// The Japanese charsets by their MIME names and aliases; false for others.
bool JapaneseCode(const std::string& name, JCode& code) {
    static const struct {
        const char* name;
        JCode code;
    } names[] = {
        {"iso-2022-jp", JCode::Jis},   {"iso-2022-jp-1", JCode::Jis},    {"iso-2022-jp-2", JCode::Jis},
        {"iso-2022-jp-3", JCode::Jis}, {"csiso2022jp", JCode::Jis},      {"shift_jis", JCode::Sjis},
        {"shift-jis", JCode::Sjis},    {"sjis", JCode::Sjis},            {"x-sjis", JCode::Sjis},
        {"cp932", JCode::Sjis},        {"windows-31j", JCode::Sjis},     {"ms_kanji", JCode::Sjis},
        {"csshiftjis", JCode::Sjis},   {"x-ms-cp932", JCode::Sjis},      {"euc-jp", JCode::EucJp},
        {"x-euc-jp", JCode::EucJp},    {"eucjp", JCode::EucJp},          {"cseucpkdfmtjapanese", JCode::EucJp},
        {"us-ascii", JCode::Auto},     {"ascii", JCode::Auto},           {"", JCode::Auto},
    };
    for (const auto& n : names)
        if (name == n.name) {
            code = n.code;
            return true;
        }
    return false;
}

// Appends iconv's UTF-8, checked: it passes values past U+10FFFF from a
// source it takes for UTF-8, and they must not reach a line.
void AppendChecked(std::string& out, const char* p, size_t n) {
    const BYTE* s = reinterpret_cast<const BYTE*>(p);
    for (size_t i = 0; i < n;) {
        char32_t ch;
        const size_t len = s[i] < 0x80 ? 1 : JUtf8Decode(s + i, n - i, ch);
        if (len) out.append(p + i, len);
        else out += kGeta;
        i += len ? len : 1;
    }
}

} // namespace

CMailCharset::CMailCharset() = default;

CMailCharset::~CMailCharset() {
    if (m_iconv) iconv_close((iconv_t)m_iconv);
}

void CMailCharset::Start(const char* charset) {
    std::string name = Lower(charset ? charset : "");
    // RFC 2231 lets a language follow the charset ("iso-2022-jp*ja").
    if (size_t star = name.find('*'); star != std::string::npos) name.resize(star);
    m_carry.clear();
    JCode code = JCode::Auto;
    if (name == "utf-8" || name == "utf8") {
        m_path = Path::Utf8;
        return;
    }
    if (!JapaneseCode(name, code)) {
        if (m_iconv && m_iconvName == name) {
            iconv((iconv_t)m_iconv, nullptr, nullptr, nullptr, nullptr);
            m_path = Path::Iconv;
            return;
        }
        if (m_iconv) iconv_close((iconv_t)m_iconv);
        m_iconv = nullptr;
        iconv_t cd = iconv_open("UTF-8", name.c_str());
        if (cd != (iconv_t)-1) {
            m_iconv = cd;
            m_iconvName = name;
            m_path = Path::Iconv;
            return;
        }
        code = JCode::Auto; // a charset nobody knows: read as undeclared text
    }
    m_path = Path::Japanese;
    m_conv.Start(code, nullptr);
}

void CMailCharset::Feed(const char* p, size_t n, bool fEnd, std::string& out) {
    switch (m_path) {
    case Path::Japanese: FeedJapanese(p, n, fEnd, out); break;
    case Path::Utf8: FeedUtf8(p, n, fEnd, out); break;
    case Path::Iconv: FeedIconv(p, n, fEnd, out); break;
    }
}

void CMailCharset::FeedJapanese(const char* p, size_t n, bool fEnd, std::string& out) {
    std::string src = std::move(m_carry);
    m_carry.clear();
    src.append(p, n);
    const BYTE* s = reinterpret_cast<const BYTE*>(src.data());
    size_t i = 0;
    // Each source byte gives at most two CP932 bytes (〓 for one that does not decode).
    m_cp932.resize(2 * src.size() + 2);
    while (i < src.size()) {
        size_t consumed = 0;
        const size_t w = m_conv.Convert(s + i, src.size() - i, reinterpret_cast<BYTE*>(m_cp932.data()),
                                        m_cp932.size(), fEnd, consumed);
        if (w) out += Cp932ToUtf8Lossy(m_cp932.substr(0, w));
        i += consumed;
        if (!m_conv.NeedsDecision()) break;
        // Undeclared text: decide as a plain file does, from a window at the
        // first byte that needs it; a short window waits for more bytes.
        const size_t left = src.size() - i;
        JCode code = JCode::Auto;
        if (!fEnd && left < kJDetectWindow && !JDetectSettled(s + i, left, code)) break;
        if (fEnd || left >= kJDetectWindow) code = JDetectWindow(s + i, std::min(left, kJDetectWindow), fEnd);
        if (code == JCode::Utf8) {
            m_path = Path::Utf8;
            FeedUtf8(src.data() + i, left, fEnd, out);
            return;
        }
        m_conv.Switch(code);
    }
    if (i < src.size() && !fEnd) m_carry.assign(src, i, std::string::npos);
}

void CMailCharset::FeedUtf8(const char* p, size_t n, bool fEnd, std::string& out) {
    std::string src = std::move(m_carry);
    m_carry.clear();
    src.append(p, n);
    const BYTE* s = reinterpret_cast<const BYTE*>(src.data());
    size_t i = 0;
    while (i < src.size()) {
        size_t j = i;
        while (j < src.size() && s[j] < 0x80) ++j;
        out.append(src, i, j - i);
        i = j;
        if (i == src.size()) break;
        char32_t ch;
        const size_t len = JUtf8Decode(s + i, src.size() - i, ch);
        if (len) {
            out.append(src, i, len);
            i += len;
            continue;
        }
        // A sequence cut by the end of the piece waits for the rest.
        if (!fEnd && src.size() - i < 4) {
            const BYTE b = s[i];
            const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 1;
            bool prefix = need > src.size() - i;
            for (size_t k = i + 1; prefix && k < src.size(); ++k) prefix = (s[k] & 0xC0) == 0x80;
            if (prefix) {
                m_carry.assign(src, i, std::string::npos);
                return;
            }
        }
        out += kGeta;
        ++i;
    }
}

void CMailCharset::FeedIconv(const char* p, size_t n, bool fEnd, std::string& out) {
    std::string src = std::move(m_carry);
    m_carry.clear();
    src.append(p, n);
    char* in = src.data();
    size_t inLeft = src.size();
    char buf[4096];
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        const size_t r = iconv((iconv_t)m_iconv, &in, &inLeft, &o, &oLeft);
        AppendChecked(out, buf, (size_t)(o - buf));
        if (r != (size_t)-1) break;
        if (errno == E2BIG) continue;
        if (errno == EINVAL && !fEnd) {
            m_carry.assign(in, inLeft);
            return;
        }
        // A byte that does not decode (or a character cut by the end).
        out += kGeta;
        ++in;
        --inLeft;
    }
    if (fEnd) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        iconv((iconv_t)m_iconv, nullptr, nullptr, &o, &oLeft);
        AppendChecked(out, buf, (size_t)(o - buf));
    }
}

bool CMailLines::Add(std::string_view utf8) {
    while (!utf8.empty()) {
        const size_t lf = utf8.find('\n');
        const std::string_view piece = utf8.substr(0, lf);
        size_t take = std::min(piece.size(), kMaxLine - m_line.size());
        // Cut an over-long line between characters.
        if (take < piece.size())
            while (take > 0 && ((BYTE)piece[take] & 0xC0) == 0x80) --take;
        m_line.append(piece.substr(0, take));
        if (take < piece.size()) {
            if (!Emit()) return false;
            utf8.remove_prefix(take);
            continue;
        }
        if (lf == std::string_view::npos) break;
        if (!m_line.empty() && m_line.back() == '\r') m_line.pop_back();
        if (!Emit()) return false;
        utf8.remove_prefix(lf + 1);
    }
    return true;
}

bool CMailLines::Finish() {
    if (m_line.empty()) return true;
    if (m_line.back() == '\r') m_line.pop_back();
    return Emit();
}

bool CMailLines::Line(std::string_view utf8) {
    // A line break decoded from an encoded word does not end the line.
    std::string one(utf8);
    std::replace(one.begin(), one.end(), '\n', ' ');
    return Add(one) && Add("\n");
}

bool CMailLines::Emit() {
    for (char& c : m_line)
        if (((BYTE)c < 0x20 && c != '\t') || c == 0x7F) c = ' ';
    if (m_line.size() > m_cbLeft) {
        m_fOver = true;
        m_line.clear();
        return false;
    }
    m_cbLeft -= m_line.size();
    const bool go = m_sink.Line(m_line, m_label);
    m_line.clear();
    if (!go) m_fStopped = true;
    return go;
}

namespace {

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void DecodeB(std::string_view t, std::string& out) {
    uint32_t acc = 0;
    int bits = 0;
    for (char c : t) {
        if (c == '=') break;
        const int v = Base64Value(c);
        if (v < 0) continue;
        acc = acc << 6 | (uint32_t)v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += (char)(acc >> bits & 0xFF);
        }
    }
}

void DecodeQ(std::string_view t, std::string& out) {
    for (size_t i = 0; i < t.size(); ++i) {
        int hi, lo;
        if (t[i] == '_') out += ' ';
        else if (t[i] == '=' && i + 2 < t.size() && (hi = HexValue(t[i + 1])) >= 0 && (lo = HexValue(t[i + 2])) >= 0) {
            out += (char)(hi << 4 | lo);
            i += 2;
        } else out += t[i];
    }
}

// An encoded word "=?charset?B?text?=" at s[i]: its end, charset and bytes.
bool EncodedWord(std::string_view s, size_t i, size_t& end, std::string& charset, std::string& bytes) {
    if (s.compare(i, 2, "=?") != 0) return false;
    const size_t q1 = s.find('?', i + 2);
    if (q1 == std::string_view::npos || q1 + 2 >= s.size() || s[q1 + 2] != '?') return false;
    const char enc = s[q1 + 1];
    if (enc != 'B' && enc != 'b' && enc != 'Q' && enc != 'q') return false;
    const size_t close = s.find("?=", q1 + 3);
    if (close == std::string_view::npos) return false;
    const std::string_view text = s.substr(q1 + 3, close - q1 - 3);
    if (text.find_first_of(" \t") != std::string_view::npos) return false;
    charset = Lower(s.substr(i + 2, q1 - i - 2));
    if (size_t star = charset.find('*'); star != std::string::npos) charset.resize(star);
    bytes.clear();
    if (enc == 'B' || enc == 'b') DecodeB(text, bytes);
    else DecodeQ(text, bytes);
    end = close + 2;
    return true;
}

} // namespace

std::string DecodeMailHeader(std::string_view raw) {
    // Unfold: a line break and the blank after it are one blank.
    std::string s;
    s.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' || raw[i] == '\n') continue;
        s += raw[i];
    }
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    s = s.substr(b, s.find_last_not_of(" \t") - b + 1);

    std::string out, pendCharset, pendBytes, charset, bytes;
    CMailCharset conv;
    auto flushWords = [&]() {
        if (pendBytes.empty() && pendCharset.empty()) return;
        conv.Start(pendCharset.c_str());
        conv.Feed(pendBytes.data(), pendBytes.size(), true, out);
        pendBytes.clear();
        pendCharset.clear();
    };
    bool fAfterWord = false;
    size_t i = 0, rawStart = 0;
    auto flushRaw = [&](size_t end) {
        if (end <= rawStart) return;
        const std::string_view text = std::string_view(s).substr(rawStart, end - rawStart);
        // Blanks between two encoded words are not text.
        if (fAfterWord && text.find_first_not_of(" \t") == std::string_view::npos) return;
        flushWords();
        conv.Start(nullptr);
        conv.Feed(text.data(), text.size(), true, out);
        fAfterWord = false;
    };
    while (i < s.size()) {
        size_t end;
        if (s[i] == '=' && EncodedWord(s, i, end, charset, bytes)) {
            const bool blanks = s.find_first_not_of(" \t", rawStart) >= i;
            if (!(fAfterWord && blanks)) {
                flushRaw(i);
                flushWords();
            } else if (charset != pendCharset) flushWords();
            pendCharset = charset;
            pendBytes += bytes;
            fAfterWord = true;
            i = rawStart = end;
            continue;
        }
        ++i;
    }
    flushRaw(s.size());
    flushWords();
    return out;
}

std::string MailFileName(std::string_view raw, std::string_view param) {
    // The parameters after the value's first ";", quoted strings kept whole.
    struct Piece {
        int index;     // RFC 2231 continuation number, -1 for none
        bool extended; // "*=": charset'language'percent-escaped
        std::string value;
    };
    std::vector<Piece> pieces;
    size_t i = raw.find(';');
    while (i != std::string_view::npos && i < raw.size()) {
        ++i;
        while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t' || raw[i] == '\r' || raw[i] == '\n')) ++i;
        const size_t eq = raw.find_first_of("=;", i);
        if (eq == std::string_view::npos || raw[eq] == ';') {
            i = eq;
            continue;
        }
        std::string name = Lower(raw.substr(i, eq - i));
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        std::string value;
        size_t j = eq + 1;
        while (j < raw.size() && (raw[j] == ' ' || raw[j] == '\t')) ++j;
        if (j < raw.size() && raw[j] == '"') {
            for (++j; j < raw.size() && raw[j] != '"'; ++j) {
                if (raw[j] == '\\' && j + 1 < raw.size()) ++j;
                if (raw[j] != '\r' && raw[j] != '\n') value += raw[j];
            }
            i = raw.find(';', j);
        } else {
            const size_t end = raw.find(';', j);
            value = std::string(raw.substr(j, end == std::string_view::npos ? std::string_view::npos : end - j));
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' || value.back() == '\n'))
                value.pop_back();
            i = end;
        }
        if (name.compare(0, param.size(), param) != 0) continue;
        std::string_view rest = std::string_view(name).substr(param.size());
        Piece p{-1, false, std::move(value)};
        if (!rest.empty() && rest.back() == '*') {
            p.extended = true;
            rest.remove_suffix(1);
        }
        if (!rest.empty()) {
            if (rest[0] != '*' || rest.size() < 2 || rest.size() > 4) continue;
            p.index = 0;
            for (char c : rest.substr(1)) {
                if (c < '0' || c > '9') {
                    p.index = -2;
                    break;
                }
                p.index = p.index * 10 + (c - '0');
            }
            if (p.index < 0) continue;
        }
        pieces.push_back(std::move(p));
    }
    if (pieces.empty()) return {};
    // A plain value: encoded words or raw bytes.
    for (const Piece& p : pieces)
        if (p.index < 0 && !p.extended) {
            bool any2231 = false;
            for (const Piece& q : pieces) any2231 = any2231 || q.extended || q.index >= 0;
            if (!any2231) return DecodeMailHeader(p.value);
        }
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.index < b.index; });
    std::string charset, bytes;
    bool first = true;
    for (const Piece& p : pieces) {
        if (p.index < 0 && !p.extended) continue;
        std::string_view v = p.value;
        if (p.extended && first) {
            const size_t q1 = v.find('\''), q2 = q1 == std::string_view::npos ? q1 : v.find('\'', q1 + 1);
            if (q2 != std::string_view::npos) {
                charset = std::string(v.substr(0, q1));
                v.remove_prefix(q2 + 1);
            }
        }
        first = false;
        for (size_t k = 0; k < v.size(); ++k) {
            int hi, lo;
            if (p.extended && v[k] == '%' && k + 2 < v.size() && (hi = HexValue(v[k + 1])) >= 0 && (lo = HexValue(v[k + 2])) >= 0) {
                bytes += (char)(hi << 4 | lo);
                k += 2;
            } else bytes += v[k];
        }
    }
    if (charset.empty()) return DecodeMailHeader(bytes);
    std::string out;
    CMailCharset conv;
    conv.Start(charset.c_str());
    conv.Feed(bytes.data(), bytes.size(), true, out);
    return out;
}
