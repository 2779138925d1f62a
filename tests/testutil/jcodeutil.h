// Drives the encoding converters the way a reader does, for the converter
// tests and the fuzz target: the source in pieces cut at given offsets, the
// output in pieces of given sizes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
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

} // namespace testutil
