// SPDX-License-Identifier: GPL-3.0-or-later
#include "doctext/isowire.h"

#include <cstring>
#include "platform/jcode.h"

void IsoAppendFrame(std::string& out, uint8_t type, uint32_t a, std::string_view first, std::string_view second) {
    IsoFrameHead head{};
    head.type = type;
    head.a = a;
    head.b = static_cast<uint32_t>(second.size());
    if (type == kIsoLine) head.a = static_cast<uint32_t>(first.size());
    out.append(reinterpret_cast<const char*>(&head), sizeof head);
    if (type == kIsoLine) out.append(first);
    out.append(second);
}

IsoParse IsoParseFrame(std::string_view buffered, uint64_t cbMaxLine, IsoFrame& frame) {
    if (buffered.size() < sizeof(IsoFrameHead)) return IsoParse::Partial;
    IsoFrameHead head;
    memcpy(&head, buffered.data(), sizeof head);
    uint64_t cbFirst = 0;
    if (head.type == kIsoLine) {
        if (head.a > cbMaxLine || head.b > kIsoMaxLabel) return IsoParse::Bad;
        cbFirst = head.a;
    } else if (head.type == kIsoEnd) {
        if (head.a > static_cast<uint32_t>(DocResult::Failed) || head.b > kIsoMaxDetail) return IsoParse::Bad;
    } else {
        return IsoParse::Bad;
    }
    const uint64_t cb = sizeof head + cbFirst + head.b;
    if (buffered.size() < cb) return IsoParse::Partial;
    frame.type = head.type;
    frame.a = head.a;
    frame.first = buffered.substr(sizeof head, cbFirst);
    frame.second = buffered.substr(sizeof head + cbFirst, head.b);
    frame.cb = cb;
    return IsoParse::Complete;
}

void IsoCleanText(std::string_view text, std::string& out) {
    out.clear();
    const BYTE* p = reinterpret_cast<const BYTE*>(text.data());
    size_t n = text.size();
    while (n > 0) {
        if (*p < 0x80) {
            out += (*p < 0x20 && *p != '\t') || *p == 0x7F ? ' ' : static_cast<char>(*p);
            ++p;
            --n;
            continue;
        }
        char32_t ch = 0;
        const size_t len = JUtf8Decode(p, n, ch);
        if (len == 0) {
            JUtf8Append(out, 0xFFFD);
            ++p;
            --n;
            continue;
        }
        if (ch < 0xA0 || ch == 0x2028 || ch == 0x2029) // C1 controls, line and paragraph separators
            out += ' ';
        else
            out.append(reinterpret_cast<const char*>(p), len);
        p += len;
        n -= len;
    }
}
