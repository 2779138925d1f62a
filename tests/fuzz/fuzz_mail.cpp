// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target over the mail walk: the first byte picks .eml or mbox and
// how soon the sink says stop, the rest is the file, read from a memory file
// with small limits. Every line must be valid UTF-8 without line breaks or
// control characters, the text and the attachments within the limits, and
// the header and file-name decoders are fed the same bytes.
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <string>
#include "doctext/mail.h"
#include "doctext/mailtext.h"
#include "platform/jcode.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

// Valid UTF-8; with fLine, no control character but the tab either.
bool ValidLine(std::string_view s, bool fLine = true) {
    const BYTE* p = reinterpret_cast<const BYTE*>(s.data());
    for (size_t i = 0; i < s.size();) {
        if (p[i] < 0x80) {
            if (fLine && ((p[i] < 0x20 && p[i] != '\t') || p[i] == 0x7F)) return false;
            ++i;
            continue;
        }
        char32_t ch;
        const size_t n = JUtf8Decode(p + i, s.size() - i, ch);
        if (!n) return false;
        i += n;
    }
    return true;
}

struct Sink : CDocSink {
    const DocLimits& limits;
    size_t nLines = 0, nStop;
    uint64_t cbText = 0;
    explicit Sink(const DocLimits& l, size_t stop) : limits(l), nStop(stop) {}
    bool Line(std::string_view utf8, std::string_view location) override {
        Require(ValidLine(utf8) && ValidLine(location));
        cbText += utf8.size();
        Require(cbText <= limits.cbMaxText);
        return ++nLines < nStop;
    }
    bool Attachment(std::string_view name, std::string_view bytes) override {
        Require(ValidLine(name) && !name.empty() && bytes.size() <= limits.cbMaxPart);
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool fMbox = data[0] & 1;
    const size_t stop = (data[0] >> 1) ? (size_t)(data[0] >> 1) : SIZE_MAX;
    static const int fd = memfd_create("fuzz_mail", MFD_CLOEXEC);
    Require(fd >= 0);
    Require(ftruncate(fd, 0) == 0);
    if (size > 1) Require(pwrite(fd, data + 1, size - 1, 0) == (ssize_t)(size - 1));
    DocLimits limits;
    limits.cbMaxText = 1 << 16;
    limits.cbMaxPart = 1 << 14;
    limits.nMaxParts = 64;
    limits.nMaxDepth = 3;
    Sink sink(limits, stop);
    ReadMail(fd, fMbox ? DocKind::Mbox : DocKind::Mail, limits, sink);

    const std::string_view raw(reinterpret_cast<const char*>(data + 1), size - 1);
    Require(ValidLine(DecodeMailHeader(raw), false));
    Require(ValidLine(MailFileName(raw, "filename"), false));
    return 0;
}
