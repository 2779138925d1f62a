// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the encoding converters the way a reader does, for the converter
// tests and the fuzz target: the source in pieces cut at given offsets, the
// output in pieces of given sizes.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "platform/jblock.h"
#include "platform/jcode.h"

namespace testutil {

// Converts src with the converter (started with code), handing the source
// over cut at the offsets in cuts (ascending) and unconsumed bytes again in
// front of the next piece. Returns the CP932 text.
inline std::string convertInPieces(CJConverter& conv, JCode code, const IJStandin* standin, const std::string& src,
                                   const std::vector<size_t>& cuts) {
    conv.Start(code, standin);
    std::string out, pending;
    std::vector<size_t> ends(cuts);
    ends.push_back(src.size());
    size_t from = 0;
    BYTE buf[64];
    for (size_t e : ends) {
        if (e < from) continue;
        pending.append(src, from, e - from);
        from = e;
        const bool last = e == src.size();
        for (;;) {
            size_t used = 0;
            const size_t w = conv.Convert(reinterpret_cast<const BYTE*>(pending.data()), pending.size(), buf,
                                          sizeof buf, last, used);
            out.append(reinterpret_cast<char*>(buf), w);
            pending.erase(0, used);
            if (conv.NeedsDecision()) {
                conv.Switch(JDetectWindow(reinterpret_cast<const BYTE*>(pending.data()), pending.size(), last));
                continue;
            }
            if (used == 0 && w == 0) break;
        }
    }
    return out;
}

// Reads a whole text through a CJReader whose source hands over src (the file
// from offset start on, converted from the same position); reads ask for the
// sizes in sizes in turn (cycled).
inline std::string readAll(CJReader& reader, JCode code, const IJStandin* standin, const std::string& src,
                           const std::vector<size_t>& sizes, int64_t start = 0) {
    size_t at = 0;
    reader.Start(
        code, standin,
        [&src, &at](void* p, size_t n) {
            const size_t k = std::min(n, src.size() - at);
            std::copy(src.data() + at, src.data() + at + k, static_cast<char*>(p));
            at += k;
            return k;
        },
        start, start);
    std::string out;
    std::vector<char> buf;
    for (size_t turn = 0;; ++turn) {
        const size_t want = sizes[turn % sizes.size()];
        buf.resize(want + 1);
        const size_t got = reader.Read(buf.data(), want);
        out.append(buf.data(), got);
        if (got < want) break;
    }
    return out;
}

// Reads a file through a CJBlockReader in blocks of size bytes that repeat
// keep bytes, as the read buffer asks for them, and checks every block
// against the whole text of a CJReader (content, position, the positions'
// file offsets, every step-th byte) and the end (encoding, bad bytes).
// Returns the first difference in words, empty when there is none; the
// blocks in blocks and the encoding in code.
struct BlockSeen {
    int64_t pos;
    std::string bytes;
};
inline std::string checkBlocks(const std::string& file, JCode request, const IJStandin* standin, int32_t size,
                               int32_t keep, std::vector<BlockSeen>& blocks, JCode& code, int step = 1) {
    blocks.clear();
    CJReader ref;
    const std::string whole = readAll(ref, request, standin, file, {4 * file.size() + 8});
    CJBlockReader reader;
    size_t at = 0;
    reader.Start(request, standin, [&](void* p, size_t n) {
        const size_t k = std::min(n, file.size() - at);
        std::memcpy(p, file.data() + at, k);
        at += k;
        return k;
    });
    std::vector<char> buf((size_t)size);
    int64_t expectPos = 0;
    const auto where = [](int64_t p) { return " at " + std::to_string(p); };
    for (;;) {
        int64_t pos = -1;
        const int32_t len = reader.NextBlock(buf.data(), size, keep, pos);
        if (len == 0) break;
        if (pos != expectPos) return "block position" + where(pos);
        if (buf[(size_t)len] != 0) return "no NUL behind the block" + where(pos);
        std::string bytes(buf.data(), (size_t)len);
        if (bytes != whole.substr((size_t)pos, (size_t)(size - 1))) return "block text" + where(pos);
        for (int64_t p = pos; p < pos + len; p += step)
            if (ref.FileOffset(p) != reader.FileOffset(p)) return "file offset" + where(p);
        blocks.push_back(BlockSeen{pos, std::move(bytes)});
        expectPos = pos + len - keep;
    }
    const int64_t end = blocks.empty() ? 0 : blocks.back().pos + (int64_t)blocks.back().bytes.size();
    if (end != (int64_t)whole.size()) return "text ends" + where(end);
    if (ref.Code() != reader.Code()) return std::string("encoding ") + JCodeName(reader.Code());
    if (ref.Invalid() != reader.Invalid() || ref.Unmapped() != reader.Unmapped()) return "reports";
    code = reader.Code();
    return {};
}

} // namespace testutil
