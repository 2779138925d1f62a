// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the encoding converters. The first byte picks the
// encoding (or detection), the next two the places of the cuts and the read
// sizes; the rest is the text. The text converted in pieces must equal the
// text converted in one piece, through the converter, the reader and the
// read buffer's blocks; positions must map back in order and inside the
// text; and where iconv decodes the text cleanly and back the converter must
// agree with it; the raw look's check of clean decoding agrees with the
// converter's verdict.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/jcode.h"
#include "platform/jneedle.h"
#include "testutil/jcodeutil.h"
#include "testutil/testutil.h"

namespace {

// A few stand-in codes, as a run would have them.
struct Standins : IJStandin {
    uint16_t StandinOf(char32_t ch) const override {
        switch (ch) {
        case U'é': return 0x8540;
        case U'\u301C': return 0x8541;
        case U'\U0001F600': return 0x8542;
        default: return 0;
        }
    }
};

void Require(bool ok) {
    if (!ok) std::abort();
}

const JCode kCodes[] = {JCode::Auto, JCode::Sjis, JCode::Utf8, JCode::Utf16LE, JCode::Utf16BE, JCode::EucJp, JCode::Jis};
const char* const kIconvNames[] = {nullptr, nullptr, "UTF-8", "UTF-16LE", "UTF-16BE", "EUC-JP-MS", nullptr};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const size_t pick = data[0] % 7;
    const JCode code = kCodes[pick];
    const unsigned cutSeed = data[1], sizeSeed = data[2];
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    static const Standins standins;

    // The reader in one large read, then in small reads of varying sizes.
    CJReader whole(4096), pieces(4096);
    const std::string one = testutil::readAll(whole, code, &standins, text, {4 * text.size() + 8});
    std::vector<size_t> sizes;
    for (unsigned k = 0; k < 4; ++k) sizes.push_back(1 + ((sizeSeed >> (2 * k)) & 3) * (1 + cutSeed % 37));
    Require(one == testutil::readAll(pieces, code, &standins, text, sizes));
    Require(whole.Code() == pieces.Code() && whole.Invalid() == pieces.Invalid());
    int64_t last = 0;
    for (int64_t p = 0; p <= (int64_t)one.size(); p += 3) {
        const int64_t f = whole.FileOffset(p);
        Require(f >= last && f <= (int64_t)text.size());
        last = f;
    }
    // Line feeds stay line feeds (none is made from anything else either,
    // but for UTF-16 a unit 0x000A is one line feed of two bytes).
    if (code != JCode::Utf16LE && code != JCode::Utf16BE && whole.Code() != JCode::Utf16LE &&
        whole.Code() != JCode::Utf16BE) {
        size_t lf = 0, lfOut = 0;
        for (char c : text) lf += c == '\n';
        for (char c : one) lfOut += c == '\n';
        Require(lf == lfOut);
    }
    // The read buffer's blocks of the text after an ASCII run and repeated
    // to a few blocks' length, so that the decision and the characters fall
    // anywhere around the block boundaries.
    std::string file(cutSeed * 5u, 'a');
    for (file += text; !text.empty() && file.size() < 1600;) file += text;
    std::vector<testutil::BlockSeen> blocks;
    JCode blockCode;
    Require(testutil::checkBlocks(file, code, &standins, (int32_t)(513 + sizeSeed * 7 % 700),
                                  (int32_t)(16 + cutSeed % 240), blocks, blockCode, 5)
                .empty());

    size_t mark = 0;
    const JCode found = JDetectStart(reinterpret_cast<const BYTE*>(text.data()), text.size(), mark);
    if (code == JCode::Auto) {
        // A reader started behind an ASCII beginning the caller passed itself.
        if (found != JCode::Auto) return 0;
        const size_t k = JAsciiPrefix(reinterpret_cast<const BYTE*>(text.data()), text.size());
        CJReader later(4096);
        const std::string rest = testutil::readAll(later, code, &standins, text.substr(k), sizes, (int64_t)k);
        Require(one == text.substr(0, k) + rest);
        for (int64_t p = 0; p <= (int64_t)one.size(); p += 3) Require(whole.FileOffset(p) == later.FileOffset(p));
        return 0;
    }

    // The converter with the source cut at places taken from the input.
    std::vector<size_t> cuts;
    for (size_t at = cutSeed % 7; at < text.size(); at += 1 + (cutSeed + at) % 11) cuts.push_back(at);
    CJConverter a, b;
    const std::string once = testutil::convertInPieces(a, code, &standins, text, {});
    Require(once == testutil::convertInPieces(b, code, &standins, text, cuts));
    Require(a.Invalid() == b.Invalid() && a.Unmapped() == b.Unmapped());
    // The raw look's check of clean decoding, in one piece and cut at a
    // place, gives the converter's verdict.
    if (code == JCode::Utf8 || code == JCode::EucJp) {
        const BYTE* p = reinterpret_cast<const BYTE*>(text.data());
        CJRawCheck one(code), two(code);
        one.Take(p, text.size(), true);
        const size_t cut = std::min(text.size(), (size_t)cutSeed);
        const size_t took = two.Take(p, cut, false);
        if (two.Valid()) two.Take(p + took, text.size() - took, true);
        Require(one.Valid() == !a.Invalid() && two.Valid() == one.Valid());
    }
    // The reader forced to this encoding gives the converter's text, less a
    // leading byte-order mark of the encoding.
    if (found != code || mark == 0) Require(one == once);

    // iconv's reading where it decodes cleanly both ways.
    if (const char* name = kIconvNames[pick]) {
        std::string viaIconv, back;
        if (testutil::iconvText("CP932", name, text, viaIconv) && testutil::iconvText(name, "CP932", viaIconv, back) &&
            back == text && !(found == code && mark))
            Require(once == viaIconv);
    }
    return 0;
}
