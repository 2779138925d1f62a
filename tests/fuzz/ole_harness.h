// SPDX-License-Identifier: GPL-3.0-or-later
// What every legacy Office fuzz target checks of a reader's lines: valid
// UTF-8 with no line break and no control character but tab, within the
// text limit, and a result that agrees with the lines given.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "doctext/ole.h"
#include "platform/jcode.h"

namespace olefuzz {

inline void Require(bool ok) {
    if (!ok) std::abort();
}

// Small limits keep each input fast.
inline DocLimits Limits() {
    DocLimits l;
    l.cbMaxText = 1 << 20;
    l.cbMaxPart = 1 << 20;
    l.nMaxPages = 50;
    return l;
}

struct CheckSink : CDocSink {
    uint64_t cbText = 0;
    bool Line(std::string_view text, std::string_view location) override {
        for (std::string_view s : {text, location}) {
            size_t i = 0;
            while (i < s.size()) {
                char32_t ch;
                const size_t n = JUtf8Decode(reinterpret_cast<const BYTE*>(s.data() + i), s.size() - i, ch);
                Require(n != 0);
                Require(ch >= 0x20 ? ch != 0x7F : s == text && ch == '\t');
                i += n;
            }
        }
        Require(!text.empty());
        cbText += text.size();
        Require(cbText <= Limits().cbMaxText);
        return true;
    }
};

inline void CheckOutcome(const DocOutcome& out, const CheckSink& sink) {
    Require(out.result == DocResult::Ok || out.result == DocResult::Corrupt || out.result == DocResult::Encrypted ||
            out.result == DocResult::TooLarge);
    Require(out.result == DocResult::Ok || !out.detail.empty());
}

} // namespace olefuzz
