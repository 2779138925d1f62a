// SPDX-License-Identifier: GPL-3.0-or-later
// The raw look before a conversion: the source strings of a CP932 code are
// exactly the texts the converter turns into it, the check of clean decoding
// agrees with the converter's verdict, and the look finds a pattern or a
// fault wherever it lies.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/jneedle.h"
#include "platform/standin.h"
#include "testutil/jcodeutil.h"
#include "testutil/testutil.h"

namespace {

std::string Utf8(char32_t ch) {
    std::string s;
    JUtf8Append(s, ch);
    return s;
}

// The converter's text and verdict for a whole source.
std::string Convert(JCode code, const IJStandin* standin, const std::string& src, bool* pInvalid = nullptr) {
    CJConverter conv;
    const std::string out = testutil::convertInPieces(conv, code, standin, src, {});
    if (pInvalid) *pInvalid = conv.Invalid();
    return out;
}

std::shared_ptr<const CStandinSnapshot> Snapshot() {
    static CStandinTable table("");
    table.Add(U"é😀");
    return table.Snapshot();
}

TEST(JNeedle, SourcesAreExactlyTheTextsTheConverterTurnsIntoTheCode) {
    const auto snap = Snapshot();
    const uint16_t e = snap->StandinOf(U'é'), emoji = snap->StandinOf(U'😀');
    ASSERT_TRUE(e && emoji);
    const std::vector<std::string> codes = {
        "A",
        "\\",
        testutil::sj("〜"),
        testutil::sj("鰻"),
        testutil::sj("ｶ"),
        testutil::sj("表"),
        testutil::sj("∵"),
        testutil::sj("①"),
        testutil::sj("髙"),
        std::string{(char)(e >> 8), (char)e},
        std::string{(char)(emoji >> 8), (char)emoji},
    };
    // Every character one at a time through the converter itself.
    std::map<std::string, std::set<std::string>> utf8, euc;
    for (char32_t ch = 0; ch <= 0x10FFFF; ++ch) {
        if (ch >= 0xD800 && ch <= 0xDFFF) continue;
        const std::string src = Utf8(ch);
        bool invalid = false;
        const std::string out = Convert(JCode::Utf8, snap.get(), src, &invalid);
        if (!invalid) utf8[out].insert(src);
    }
    for (int a = 0; a < 0x100; ++a) {
        for (int b = 0; b < 0x100; ++b) {
            for (int c = -1; c < (a == 0x8F ? 0x100 : 0); ++c) {
                std::string src{(char)a, (char)b};
                if (c >= 0) src += (char)c;
                if (a < 0x80) src.resize(1);
                bool invalid = false;
                const std::string out = Convert(JCode::EucJp, snap.get(), src, &invalid);
                if (!invalid && (a < 0x80 || out.size() <= 2)) euc[out].insert(src);
            }
        }
    }
    for (const std::string& code : codes) {
        SCOPED_TRACE(testing::PrintToString(code));
        for (auto [jc, oracle] : {std::pair{JCode::Utf8, &utf8}, std::pair{JCode::EucJp, &euc}}) {
            const std::vector<std::string> got = CJNeedles::SourcesOf(jc, code, snap.get());
            EXPECT_EQ((*oracle)[code], std::set<std::string>(got.begin(), got.end())) << JCodeName(jc);
        }
    }
    // The wave dash comes from both its forms.
    EXPECT_EQ((std::set<std::string>{Utf8(0x301C), Utf8(0xFF5E)}), utf8[testutil::sj("〜")]);
}

// The check fed in pieces the way the look feeds it: the bytes it leaves
// come again in front of the next piece.
bool CheckInPieces(JCode code, const std::string& s, std::mt19937& rng) {
    CJRawCheck check(code);
    std::string pending;
    size_t at = 0;
    for (;;) {
        const size_t k = std::min(s.size() - at, (size_t)(rng() % 80));
        pending.append(s, at, k);
        at += k;
        const bool fEnd = at == s.size();
        const size_t took = check.Take(reinterpret_cast<const BYTE*>(pending.data()), pending.size(), fEnd);
        pending.erase(0, took);
        if (fEnd || !check.Valid()) return check.Valid();
    }
}

// Random text of valid characters and faults of every kind.
std::string RandomText(JCode code, std::mt19937& rng, const std::vector<std::string>& eucChars) {
    std::string s;
    const int n = (int)(rng() % (rng() % 4 == 0 ? 400 : 120)); // some over many vector blocks
    const bool fFaulty = rng() % 3 == 0;
    for (int k = 0; k < n; ++k) {
        const unsigned r = rng() % 100;
        if (r < 40) s += (char)(0x20 + rng() % 0x5F);
        else if (code == JCode::Utf8 && r < 95) {
            static const char32_t ranges[][2] = {{0x80, 0x7FF},       {0x800, 0xD7FF},  {0xE000, 0xFFFF},
                                                 {0x10000, 0x10FFFF}, {0x3040, 0x30FF}, {0x4E00, 0x9FFF}};
            const auto& rg = ranges[rng() % 6];
            s += Utf8(rg[0] + rng() % (rg[1] - rg[0] + 1));
        } else if (code == JCode::EucJp && r < 95) {
            s += eucChars[rng() % eucChars.size()];
        } else if (fFaulty) {
            static const char* const utf8Faults[] = {
                "\x80", "\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                "\xF8", "\xE3\x81", "\xFF",         "\xC3"};
            static const char* const eucFaults[] = {"\x80", "\xA9\xA1", "\x8E\xE0", "\x8F\xA1",
                                                    "\xA4", "\xFF\xA1", "\xA1\x41", "\xCF\xFE"};
            s += code == JCode::Utf8 ? utf8Faults[rng() % 9] : eucFaults[rng() % 8];
        }
    }
    return s;
}

// EUC-JP of ASCII and two-byte characters only, where the vector check
// runs, with at most one pair of plane bytes that holds no character (in a
// row that is not full, or a kana past its row's end) anywhere in it.
std::string PlaneText(std::mt19937& rng, const std::vector<std::string>& chars, const std::vector<std::string>& gaps) {
    std::string s;
    const size_t n = 20 + rng() % 200;
    const size_t gapAt = rng() % 2 ? rng() % n : n;
    for (size_t k = 0; k < n; ++k) {
        if (k == gapAt) s += gaps[rng() % gaps.size()];
        else if (rng() % 4 == 0) s += (char)(0x20 + rng() % 0x5F);
        else s += chars[rng() % chars.size()];
    }
    return s;
}

TEST(JNeedle, CleanDecodingIsTheConvertersVerdict) {
    std::vector<std::string> eucChars, planeChars, planeGaps;
    JEachEucChar(nullptr, [&](const BYTE* seq, size_t len, uint16_t) {
        eucChars.emplace_back(reinterpret_cast<const char*>(seq), len);
        if (len == 2 && seq[0] != 0x8E) planeChars.push_back(eucChars.back());
    });
    for (int b1 = 0xA1; b1 <= 0xFE; ++b1)
        for (int b2 = 0xA1; b2 <= 0xFE; ++b2)
            if (!JEucHoldsChar((BYTE)b1, (BYTE)b2, 0)) planeGaps.push_back({(char)b1, (char)b2});
    ASSERT_FALSE(planeGaps.empty());
    std::mt19937 rng(12);
    for (JCode code : {JCode::Utf8, JCode::EucJp}) {
        SCOPED_TRACE(JCodeName(code));
        std::vector<std::string> texts = {"",         "plain ASCII",  "\xE6\xBC\xA2", "\xE6\xBC", "abc\xF0\x9F\x98",
                                          "\xA4\xA2", "\xA4\xA2\xA4", "\x8F\xB0\xA1", "\x8F\xB0"};
        // A sequence cut at every place around the vector loop's ends.
        for (size_t pad = 28; pad < 40; ++pad) {
            texts.push_back(std::string(pad, 'x') + (code == JCode::Utf8 ? "\xE6\xBC\xA2" : "\xB4\xC1") + "tail");
            texts.push_back(std::string(pad, 'x') + (code == JCode::Utf8 ? "\xE6\xBC" : "\xB4"));
        }
        for (int k = 0; k < 20000; ++k) texts.push_back(RandomText(code, rng, eucChars));
        if (code == JCode::EucJp)
            for (int k = 0; k < 5000; ++k) texts.push_back(PlaneText(rng, planeChars, planeGaps));
        for (const std::string& t : texts) {
            bool invalid = false;
            Convert(code, nullptr, t, &invalid);
            CJRawCheck whole(code);
            whole.Take(reinterpret_cast<const BYTE*>(t.data()), t.size(), true);
            // Both checks are exact; the look needs only that a clean answer is right.
            ASSERT_EQ(!invalid, whole.Valid()) << testing::PrintToString(t);
            ASSERT_EQ(!invalid, CheckInPieces(code, t, rng)) << testing::PrintToString(t);
        }
    }
}

// The look over a file held in memory: its first headLen bytes at hand (as
// the first block is), the rest read in pieces; the read ends at stopAt.
bool LookOnce(const CJRawNeedles& raw, const std::string& file, size_t headLen, size_t stopAt) {
    std::vector<BYTE> scratch;
    const size_t end = std::min(file.size(), stopAt);
    headLen = std::min(headLen, end);
    size_t at = headLen;
    return JRawMayHit(
        raw, reinterpret_cast<const BYTE*>(file.data()), headLen, headLen == file.size(),
        [&](void* p, size_t n) {
            const size_t k = std::min(n, end - at);
            std::memcpy(p, file.data() + at, k);
            at += k;
            return k;
        },
        scratch);
}

// The same answer whatever part of the file is at hand first.
bool Look(const CJRawNeedles& raw, const std::string& file, size_t stopAt = std::string::npos) {
    const bool fMay = LookOnce(raw, file, 0, stopAt);
    for (size_t head : {(size_t)1, (size_t)1000, (size_t)65537, file.size()})
        EXPECT_EQ(fMay, LookOnce(raw, file, head, stopAt)) << head;
    return fMay;
}

TEST(JNeedle, TheLookFindsAPatternOrAFaultWhereverItLies) {
    const std::vector<JNeedleRun> keywords = {{{testutil::sj("鰻")}, {testutil::sj("重")}}, {{"z", "Z"}, {"q", "Q"}}};
    const auto needles = CJNeedles::Make(keywords, nullptr);
    ASSERT_TRUE(needles);
    struct Case {
        const char* what;
        std::string text;  // UTF-8
        size_t at;         // where the planted text begins
        std::string plant; // UTF-8, or raw bytes when raw
        bool fRaw;
        bool fMay;
    };
    const std::string body(200000, 'a');
    const std::vector<Case> cases = {
        {"nothing", body, 0, "", false, false},
        {"a keyword at the start", body, 0, "鰻重", false, true},
        {"across the first piece's end", body, 65535, "鰻重", false, true},
        {"at the very end", body, body.size(), "鰻重", false, true},
        {"folded case", body, 100000, "Zq", false, true},
        {"only one character of the run", body, 1000, "鰻 重", false, false},
        {"other Japanese", body, 1000, "重箱の鰻", false, false},
        {"a fault at the end", body, body.size(), "\x80", true, true},
        {"a cut character at the end", body, body.size(), "\xE9\xB0", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string utf8 = c.text.substr(0, c.at) + c.plant + c.text.substr(c.at);
        EXPECT_EQ(c.fMay, Look(*needles->For(JCode::Utf8), utf8));
        if (c.fRaw) continue; // the faults above are UTF-8 ones
        std::string euc;
        ASSERT_TRUE(testutil::iconvText("EUC-JP", "UTF-8", utf8, euc));
        EXPECT_EQ(c.fMay, Look(*needles->For(JCode::EucJp), euc));
    }
    // A file cut short while it is read ends the look, where it ends.
    const std::string late = body + "鰻重";
    EXPECT_FALSE(Look(*needles->For(JCode::Utf8), late, 70000));
    EXPECT_TRUE(Look(*needles->For(JCode::Utf8), late));
}

TEST(JNeedle, CharactersWithoutASourceAndTheGetaMark) {
    // A character that no EUC-JP text converts into (an emoji's stand-in
    // code): no EUC-JP file holds the keyword, so every clean one may be
    // passed; in UTF-8 it is looked for.
    const auto snap = Snapshot();
    const uint16_t emoji = snap->StandinOf(U'😀');
    const auto needles = CJNeedles::Make({{{std::string{(char)(emoji >> 8), (char)emoji}}}}, snap);
    ASSERT_TRUE(needles);
    EXPECT_TRUE(needles->For(JCode::EucJp)->Patterns().empty());
    EXPECT_FALSE(Look(*needles->For(JCode::EucJp), "\xA4\xA2 abc"));
    EXPECT_TRUE(Look(*needles->For(JCode::Utf8), "x " + Utf8(U'😀') + " y"));
    EXPECT_FALSE(Look(*needles->For(JCode::Utf8), "x " + Utf8(U'😁') + " y"));
    // 〓 is what every byte that does not decode becomes: no look then.
    EXPECT_FALSE(CJNeedles::Make({{{testutil::sj("〓")}}}, nullptr));
    EXPECT_FALSE(CJNeedles::Make({}, nullptr));
}

} // namespace
