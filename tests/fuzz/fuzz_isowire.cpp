// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes as a document helper's answer: the frames parsed from
// the bytes cut at any place must be those parsed from them whole, each
// frame must lie inside the bytes, and every text the caller hands on must
// be valid UTF-8 without a control character but the tab. The first byte
// picks the cut.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "doctext/isowire.h"
#include "platform/jcode.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

void RequireClean(const std::string& s) {
    const BYTE* p = reinterpret_cast<const BYTE*>(s.data());
    size_t n = s.size();
    while (n > 0) {
        char32_t ch = 0;
        const size_t len = JUtf8Decode(p, n, ch);
        Require(len > 0);
        Require(ch == '\t' || (ch >= 0x20 && ch != 0x7F && (ch < 0x80 || ch >= 0xA0)));
        p += len;
        n -= len;
    }
}

// The frames of the bytes, fed in two pieces cut at `cut`, as the caller
// buffers them; each as type, a, cleaned texts.
std::vector<std::string> Frames(std::string_view bytes, size_t cut) {
    std::vector<std::string> out;
    std::string buf;
    std::string clean;
    for (std::string_view piece : {bytes.substr(0, cut), bytes.substr(cut)}) {
        buf.append(piece);
        size_t used = 0;
        for (;;) {
            IsoFrame f;
            const IsoParse r = IsoParseFrame(std::string_view(buf).substr(used), 1 << 16, f);
            if (r == IsoParse::Bad) {
                out.push_back("bad");
                return out;
            }
            if (r == IsoParse::Partial) break;
            Require(f.cb <= buf.size() - used && f.first.size() + f.second.size() < f.cb);
            std::string rec(1, static_cast<char>(f.type));
            rec += std::to_string(f.a) + ':';
            IsoCleanText(f.first, clean);
            RequireClean(clean);
            rec += clean + '|';
            IsoCleanText(f.second, clean);
            RequireClean(clean);
            rec += clean;
            out.push_back(rec);
            used += f.cb;
        }
        buf.erase(0, used);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t cut = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
    Require(Frames(bytes, cut) == Frames(bytes, bytes.size()));
    return 0;
}
