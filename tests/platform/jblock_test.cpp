// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include "platform/jblock.h"
#include "testutil/jcodeutil.h"
#include "testutil/testutil.h"

namespace {

std::string Iconv(const char* to, const char* from, const std::string& in) {
    std::string out;
    EXPECT_TRUE(testutil::iconvText(to, from, in, out)) << from << " -> " << to;
    return out;
}

using testutil::BlockSeen;

// Every block of a file as the read buffer asks for them, each checked
// against the whole converted text of a reader and its positions.
std::vector<BlockSeen> Blocks(const std::string& file, JCode code, int32_t size, JCode* pCode = nullptr) {
    std::vector<BlockSeen> blocks;
    JCode got = JCode::Auto;
    EXPECT_EQ("", testutil::checkBlocks(file, code, nullptr, size, 256, blocks, got))
        << JCodeName(code) << " size " << size << " file of " << file.size();
    if (pCode) *pCode = got;
    return blocks;
}

} // namespace

// Blocks of 20,480 bytes read 20,479 at a time; each after the first starts
// 256 bytes before the end of the one before; the last is short.
TEST(JBlock, BlocksOfAShiftJisFileAreTheFileItself) {
    std::string sjis;
    const std::string line = Iconv("CP932", "UTF-8", "表示のテスト、ソフト\r\n");
    while (sjis.size() < 50000) sjis += line;
    sjis.resize(50000);
    JCode code;
    const std::vector<BlockSeen> b = Blocks(sjis, JCode::Auto, 20480, &code);
    ASSERT_EQ(3u, b.size());
    EXPECT_EQ(0, b[0].pos);
    EXPECT_EQ(20223, b[1].pos);
    EXPECT_EQ(40446, b[2].pos);
    EXPECT_EQ(sjis.substr(40446), b[2].bytes);
    EXPECT_EQ(JCode::Sjis, code);
    // A file that ends at a block's end gives one more block of the repeated bytes.
    const std::vector<BlockSeen> exact = Blocks(sjis.substr(0, 20479), JCode::Sjis, 20480);
    ASSERT_EQ(2u, exact.size());
    EXPECT_EQ(256u, exact[1].bytes.size());
    EXPECT_TRUE(Blocks("", JCode::Auto, 1024).empty());
}

// The first byte that needs a decision anywhere around the block
// boundaries, in each encoding: the blocks are the reader's text.
TEST(JBlock, TheDecisionFallsAnywhereInTheBlocks) {
    const std::string jp = "日本語のテキストです。検索の対象、ｶﾀｶﾅも。\n第二行\n";
    std::string body;
    for (int r = 0; r < 60; ++r) body += jp;
    const std::string sjis = Iconv("CP932", "UTF-8", body);
    struct Enc {
        std::string text;
        JCode want;
    } encs[] = {{body, JCode::Utf8},
                {sjis, JCode::Sjis},
                {Iconv("EUC-JP-MS", "CP932", sjis), JCode::EucJp},
                {Iconv("ISO-2022-JP-3", "UTF-8", body), JCode::Jis}};
    for (const Enc& e : encs) {
        for (size_t k : {0, 1, 500, 1000, 1020, 1021, 1022, 1023, 1024, 1100, 1790, 1791, 1792, 3000}) {
            for (int32_t size : {1024, 4096}) {
                JCode code;
                Blocks(std::string(k, 'a') + e.text, JCode::Auto, size, &code);
                EXPECT_EQ(JCodeName(e.want), std::string(JCodeName(code))) << k << " " << size;
            }
        }
    }
}

TEST(JBlock, MarksForcedEncodingsAndAsciiOnly) {
    const std::string jp = "日本語のテキスト\n";
    std::string text;
    for (int r = 0; r < 300; ++r) text += jp;
    struct Case {
        std::string file;
        JCode code;
    } cases[] = {
        {"\xEF\xBB\xBF" + text, JCode::Auto},
        {"\xFF\xFE" + Iconv("UTF-16LE", "UTF-8", text), JCode::Auto},
        {Iconv("UTF-16BE", "UTF-8", "line one\nline two\n" + text), JCode::Auto},
        {std::string(5000, 'x'), JCode::Auto},
        {text, JCode::EucJp}, // forced: whatever it reads as
        {text, JCode::Sjis},
        {"\xEF\xBB\xBF" + text, JCode::Utf8},
        {std::string(1022, 'a') + "\x1B$B\x24\x22\x1B(B", JCode::Auto}, // an escape across the boundary
    };
    for (const Case& c : cases)
        for (int32_t size : {1024, 2048, 20480}) Blocks(c.file, c.code, size);
}

// A Shift-JIS file whose first Japanese character comes in the last
// kilobyte of the first block (or straddles its end) is decided in the
// block and read raw to its end, without a converter; an EUC-JP file laid
// out the same way is converted. Both give the reader's text (Blocks checks).
TEST(JBlock, ShiftJisDecidedAtTheEndOfTheFirstBlockStaysRaw) {
    std::string body;
    for (int r = 0; r < 400; ++r) body += "表示のテスト、ソフトの予定。\n";
    const std::string sjis = Iconv("CP932", "UTF-8", body);
    const std::string euc = Iconv("EUC-JP-MS", "CP932", sjis);
    for (int32_t size : {1024, 20480}) {
        for (size_t back : {1, 2, 3, 40, 500, 1000}) {
            const std::string lead(size - 1 - std::min<size_t>(back, size - 2), 'a');
            for (const auto& [text, want] : {std::pair{sjis, JCode::Sjis}, std::pair{euc, JCode::EucJp}}) {
                const std::string file = lead + text;
                JCode code;
                Blocks(file, JCode::Auto, size, &code);
                EXPECT_EQ(JCodeName(want), std::string(JCodeName(code))) << size << " " << back;
                CJBlockReader reader;
                size_t at = 0;
                reader.Start(JCode::Auto, nullptr, [&](void* p, size_t n) {
                    const size_t k = std::min(n, file.size() - at);
                    std::memcpy(p, file.data() + at, k);
                    at += k;
                    return k;
                });
                std::vector<char> buf(size);
                int64_t pos = 0;
                while (reader.NextBlock(buf.data(), size, 256, pos) > 0) {}
                // One byte is too little to tell Shift-JIS from EUC-JP: a
                // reader reads on then, as before.
                if (back > 1) {
                    EXPECT_EQ(want != JCode::Sjis, reader.Converting()) << size << " " << back;
                }
            }
        }
    }
}
