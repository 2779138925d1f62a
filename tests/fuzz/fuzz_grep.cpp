// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the grep engine: a keyword (plain or an expression),
// a search method and a text, all from the input, searched once by the
// engine with its scan shortcuts and once without them. Both must make
// exactly the same calls (files, hits, pending rows and their withdrawal),
// every hit must point into the block it was found in, and the lines of the
// hits must come in ascending order.
//
// Input: byte 0 the method flags (bit 0 expression, 1 case, 2 width, 3
// spaces, 4 line breaks, 5 whole words, 6 single-byte text, 7 further
// characters to ignore: "-" and "・"), byte 1 the block size, then the
// keyword up to the first NUL byte, then the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <algorithm>

#include "platform/uihooks.h"
#include "search/grep_fixture.h"

namespace {

struct Blocks {
    int32_t cap, keep;
};
constexpr Blocks kBlocks[] = {{12, 8}, {64, 32}, {300, 256}, {1024, 256}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        SetMessageBoxHook([](const std::string&, const std::string&, UINT) { return IDOK; });
        return true;
    }();
    (void)quiet;
    if (size < 3) return 0;
    const uint8_t flags = data[0];
    const Blocks blk = kBlocks[data[1] % (sizeof kBlocks / sizeof kBlocks[0])];
    const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const size_t nul = rest.find('\0');
    if (nul == std::string::npos || nul == 0 || nul > 200) return 0;
    const std::string keyword = rest.substr(0, nul);
    const std::string text = rest.substr(nul + 1, 4096);

    // Kind, case, width, kana, word, space, tab, line break, non-breaking.
    std::string attr = "100000000";
    if (flags & 0x40) attr[0] = '0';
    if (flags & 0x02) attr[1] = '1';
    if (flags & 0x04) attr[2] = '1';
    if (flags & 0x20) attr[4] = '1';
    if (flags & 0x08) attr[5] = '1';
    if (flags & 0x10) attr[7] = '1';
    if (flags & 0x80) attr += "-・";
    const bool fMeta = flags & 0x01;

    greptest::Search fast(keyword, attr.c_str(), fMeta), slow(keyword, attr.c_str(), fMeta, 1, 1, false);
    if (fast.rcInit != slow.rcInit) {
        fprintf(stderr, "grep check failed: set-up differs\n");
        abort();
    }
    if (fast.rcInit != 1) return 0;
    greptest::MemIO ioFast(text, blk.cap, blk.keep), ioSlow(text, blk.cap, blk.keep);
    const int rcFast = fast.Run(ioFast), rcSlow = slow.Run(ioSlow);
    if (rcFast != rcSlow || ioFast.m_log != ioSlow.m_log) {
        fprintf(stderr, "grep check failed: the scan with shortcuts made other calls (%d, %d)\n", rcFast, rcSlow);
        for (const auto* io : {&ioFast, &ioSlow}) {
            for (const auto& [kind, value] : io->m_log) fprintf(stderr, " %c%lld", kind, (long long)value);
            fprintf(stderr, "\n");
        }
        abort();
    }
    if (ioFast.m_fBadPointer || ioFast.m_fBadDelete || ioFast.m_fBadEnd) {
        fprintf(stderr, "grep check failed: a hit outside its block, a stray withdrawal or a bad match end\n");
        abort();
    }
    if (ioFast.m_ends != ioSlow.m_ends) {
        fprintf(stderr, "grep check failed: the scan with shortcuts ends its matches elsewhere\n");
        abort();
    }
    // The list locates the hits of a file in one pass and lists each line
    // once: the lines of the hits must come in ascending order (a hit may
    // follow a later one only on the same line).
    std::vector<int64_t> lineAt(text.size() + 1, 1);
    for (size_t i = 0; i < text.size(); ++i) lineAt[i + 1] = lineAt[i] + (text[i] == '\n');
    int64_t lLast = 0, lLastLine = 1;
    for (const auto& [kind, value] : ioFast.m_log) {
        if (kind != 'H') continue;
        const int64_t l = value / 4, line = lineAt[(size_t)std::min<int64_t>(l, (int64_t)text.size())];
        if (line < lLastLine) {
            fprintf(stderr, "grep check failed: hit at %lld (line %lld) after one at %lld (line %lld)\n",
                    (long long)l, (long long)line, (long long)lLast, (long long)lLastLine);
            abort();
        }
        lLast = l;
        lLastLine = line;
    }
    return 0;
}
