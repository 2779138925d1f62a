// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/codepage.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include "platform/hostpath.h"
#include "platform/standin.h"

namespace {

// One open descriptor per direction and thread, reset before each use:
// opening iconv costs far more than a short conversion.
struct Converter {
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Converter() {
        if (cd != (iconv_t)-1) iconv_close(cd);
    }
    iconv_t cd;
};

// One conversion from a clean state; false on any invalid or unconvertible
// sequence.
bool convert(iconv_t cd, const std::string& in, std::string& out) {
    out.clear();
    if (in.empty()) return true;
    if (cd == (iconv_t)-1) return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string buf(in.size() * 4 + 8, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = buf.data();
    size_t dstLeft = buf.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    bool ok = r != (size_t)-1 && srcLeft == 0;
    if (ok) ok = iconv(cd, nullptr, nullptr, &dst, &dstLeft) != (size_t)-1;
    if (!ok) return false;
    buf.resize(buf.size() - dstLeft);
    out.swap(buf);
    return true;
}

} // namespace

namespace {
iconv_t ToUtf8() {
    static thread_local Converter c("UTF-8", "CP932");
    return c.cd;
}
} // namespace

namespace {
// ASCII is its own form in both CP932 and UTF-8 (0x5C and 0x7E included):
// the usual path or name needs no conversion call either way.
bool IsAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char ch) { return (unsigned char)ch < 0x80; });
}

bool toUtf8(const std::string& in, std::string& out, bool fHostName) {
    if (IsAscii(in)) {
        out = in;
        return true;
    }
    if (convert(ToUtf8(), in, out)) return true;
    // Stand-in codes are no CP932 of iconv's: the program folder's table
    // reads them.
    const std::shared_ptr<CStandinTable> table = ProgramStandinTable();
    return table && Cp932ToUtf8Standin(in, out, *table->Snapshot(), fHostName);
}
} // namespace

bool Cp932ToUtf8(const std::string& in, std::string& out) { return toUtf8(in, out, false); }

bool Cp932ToHostName(const std::string& in, std::string& out) { return toUtf8(in, out, true); }

bool Utf8ToCp932(const std::string& in, std::string& out) {
    if (IsAscii(in)) {
        out = in;
        return true;
    }
    static thread_local Converter c("CP932", "UTF-8");
    // A character whose CP932 form reads back as another (¥ becomes a
    // backslash) takes a stand-in code as one without a form does.
    std::string back;
    if (convert(c.cd, in, out) && convert(ToUtf8(), out, back) && back == in) return true;
    // A thread kept from giving new codes (one working ahead of the walk)
    // refuses a text that would need one, and notes it.
    const std::shared_ptr<CStandinTable> table = ProgramStandinTable();
    const bool fAdd = FStandinAdditionsAllowed();
    if (table && Utf8ToCp932Standin(in, out, *table, fAdd)) return true;
    if (table && !fAdd) NoteStandinRefused();
    return false;
}

std::string Cp932ToUtf8Lossy(const std::string& in) {
    std::string out, piece;
    if (Cp932ToUtf8(in, out)) return out; // the usual case, in one call
    for (size_t i = 0; i < in.size();) {
        size_t n = (IsDBCSLeadByte((BYTE)in[i]) && i + 1 < in.size()) ? 2 : 1;
        if (Cp932ToUtf8(in.substr(i, n), piece)) out += piece;
        else out += '?';
        i += n;
    }
    return out;
}
