// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target over the XML container readers. The first byte picks
// the reader (Word, Excel, PowerPoint, the three OpenDocument kinds, EPUB)
// and whether the rest is the file itself or, more often, the members of a
// ZIP the target writes: "name\n" then the member's bytes, members split by
// a line "--". Every line the readers write must be UTF-8 without control
// characters other than tabs, and the text must keep within its limit.
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "doctext/xmldoc.h"
#include "doctext/zipfixture.h"

namespace {

bool ValidLine(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
            i++;
            continue;
        }
        const size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
        if (!n || c > 0xf4 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; k++)
            if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
        i += n;
    }
    return true;
}

class CheckSink : public CDocSink {
public:
    bool Line(std::string_view utf8, std::string_view location) override {
        if (utf8.empty() || !ValidLine(utf8) || !ValidLine(location)) std::abort();
        m_cb += utf8.size();
        return true;
    }
    uint64_t m_cb = 0;
};

std::vector<zipfixture::Member> Members(std::string_view rest) {
    std::vector<zipfixture::Member> out;
    while (!rest.empty() && out.size() < 64) {
        const size_t end = rest.find("\n--\n");
        std::string_view one = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 4);
        const size_t nl = one.find('\n');
        out.push_back({std::string(one.substr(0, nl)), nl == std::string_view::npos ? "" : std::string(one.substr(nl + 1))});
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const DocKind kKinds[] = {DocKind::Word,    DocKind::Sheet,    DocKind::Slides,   DocKind::OdfText,
                                     DocKind::OdfSheet, DocKind::OdfSlides, DocKind::Epub};
    const DocKind kind = kKinds[data[0] % 7];
    const bool fRaw = (data[0] / 7) % 4 == 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string file = fRaw ? std::string(rest) : zipfixture::Zip(Members(rest), (data[0] / 28) & 1);

    const int fd = memfd_create("fuzz_xmldoc", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    if (!file.empty() && write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) std::abort();
    DocLimits limits;
    limits.cbMaxText = 1 << 16;
    limits.cbMaxPart = 1 << 20;
    limits.cbMaxPartsTotal = 4 << 20;
    limits.nMaxPages = 64;
    limits.nMaxParts = 128;
    CheckSink sink;
    DocOutcome out;
    switch (kind) {
    case DocKind::Word:
    case DocKind::Sheet:
    case DocKind::Slides: out = ReadOoxml(fd, kind, limits, sink); break;
    case DocKind::Epub: out = ReadEpub(fd, limits, sink); break;
    default: out = ReadOdf(fd, kind, limits, sink); break;
    }
    close(fd);
    if (sink.m_cb > limits.cbMaxText) std::abort();
    if (out.result != DocResult::Ok && out.detail.empty()) std::abort();
    return 0;
}
