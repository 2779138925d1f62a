#include "platform/codepage.h"

#include <cerrno>
#include <iconv.h>

namespace {

// One conversion with a fresh iconv state; false on any invalid or
// unconvertible sequence.
bool convert(const char* to, const char* from, const std::string& in, std::string& out) {
    out.clear();
    if (in.empty()) return true;
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) return false;
    std::string buf(in.size() * 4 + 8, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = buf.data();
    size_t dstLeft = buf.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    bool ok = r != (size_t)-1 && srcLeft == 0;
    // A stateless target, but flush for form's sake.
    if (ok) ok = iconv(cd, nullptr, nullptr, &dst, &dstLeft) != (size_t)-1;
    iconv_close(cd);
    if (!ok) return false;
    buf.resize(buf.size() - dstLeft);
    out.swap(buf);
    return true;
}

} // namespace

bool Cp932ToUtf8(const std::string& in, std::string& out) { return convert("UTF-8", "CP932", in, out); }

bool Utf8ToCp932(const std::string& in, std::string& out) { return convert("CP932", "UTF-8", in, out); }

std::string Cp932ToUtf8Lossy(const std::string& in) {
    std::string out, piece;
    for (size_t i = 0; i < in.size();) {
        size_t n = (IsDBCSLeadByte((BYTE)in[i]) && i + 1 < in.size()) ? 2 : 1;
        if (Cp932ToUtf8(in.substr(i, n), piece)) out += piece;
        else out += '?';
        i += n;
    }
    return out;
}
