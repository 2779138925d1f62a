// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "testutil/testutil.h"
#include "text/dbcs.h"

using testutil::sj;

namespace {

// The wide characters of a CP932 text, one per character.
std::vector<WORD> Wide(const std::string& cp932) {
    std::vector<WORD> out;
    for (size_t i = 0; i < cp932.size();) {
        BYTE b = (BYTE)cp932[i];
        if (IsDBCSLeadByte(b)) {
            out.push_back(WORD(b << 8 | (BYTE)cp932[i + 1]));
            i += 2;
        } else {
            out.push_back(b);
            ++i;
        }
    }
    return out;
}

// Pairs half-width (one value: a byte, or katakana and mark) -> full-width,
// written out character by character in UTF-8.
struct WidthPairs {
    std::map<WORD, WORD> toDouble; // half -> full
    std::map<WORD, WORD> toSingle; // full -> half
};

WidthPairs Pairs() {
    WidthPairs p;
    auto zip = [&](const std::string& half, const std::string& full, bool bothWays) {
        std::vector<WORD> h = Wide(sj(half)), f = Wide(sj(full));
        EXPECT_EQ(h.size(), f.size()) << half;
        for (size_t i = 0; i < h.size() && i < f.size(); ++i) {
            p.toDouble[h[i]] = f[i];
            if (bothWays) p.toSingle[f[i]] = h[i];
        }
    };
    // Space, symbols, digits and letters. The quotes become the closing
    // quotation marks, the grave accent the opening single quotation mark,
    // the backslash the yen sign and the tilde the overline.
    zip(" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_",
        "　！”＃＄％＆’（）＊＋，－．／０１２３４５６７８９：；＜＝＞？＠"
        "ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ［￥］＾＿",
        true);
    zip("abcdefghijklmnopqrstuvwxyz{|}~", "ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ｛｜｝￣", true);
    zip("`", "‘", false); // no way back
    // Half-width punctuation and katakana, then the voiced pairs.
    zip("｡｢｣､･ｦｧｨｩｪｫｬｭｮｯｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ",
        "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜",
        true);
    auto zipPairs = [&](const std::string& half, const std::string& full) {
        std::vector<WORD> h = Wide(sj(half)), f = Wide(sj(full));
        ASSERT_EQ(h.size(), 2 * f.size()) << half;
        for (size_t i = 0; i < f.size(); ++i) {
            WORD pair = WORD(h[2 * i] << 8 | h[2 * i + 1]);
            p.toDouble[pair] = f[i];
            p.toSingle[f[i]] = pair;
        }
    };
    zipPairs("ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞｳﾞ", "ガギグゲゴザジズゼゾダヂヅデドバビブベボヴ");
    zipPairs("ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ", "パピプペポ");
    // Full-width look-alikes that only go one way.
    std::vector<WORD> extra = Wide(sj("―〈〉′″♯"));
    const WORD extraHalf[] = {0xB0, '<', '>', '\'', '"', '#'};
    for (size_t i = 0; i < extra.size(); ++i) p.toSingle[extra[i]] = extraHalf[i];
    return p;
}

} // namespace

TEST(WidthConversion, EverySingleByteAndEveryPair) {
    const WidthPairs p = Pairs();
    ASSERT_EQ(95u + 63u + 26u, p.toDouble.size());
    // Every single byte: the table value or itself (0x00-0x1F, 0x7F-0xA0, 0xE0-0xFF).
    for (int b = 0; b < 0x100; ++b) {
        auto it = p.toDouble.find(WORD(b));
        EXPECT_EQ(it == p.toDouble.end() ? WORD(b) : it->second, WchDouble(WORD(b))) << std::hex << b;
    }
    // Every half-width kana followed by either mark: voiced form or unchanged
    // (ﾅﾞ, ｶﾟ, ﾞﾞ ...); any other low byte leaves the value alone too.
    for (int k = 0xA1; k <= 0xDF; ++k) {
        for (int mark : {0xDE, 0xDF, 0x41}) {
            WORD pair = WORD(k << 8 | mark);
            auto it = p.toDouble.find(pair);
            EXPECT_EQ(it == p.toDouble.end() ? pair : it->second, WchDouble(pair)) << std::hex << pair;
        }
    }
    EXPECT_EQ(0xC5DE, WchDouble(0xC5DE));
    EXPECT_EQ(0x8260, WchDouble(0x8260)); // already full-width
}

TEST(WidthConversion, EveryFullWidthValue) {
    const WidthPairs p = Pairs();
    ASSERT_EQ(94u + 63u + 26u + 6u, p.toSingle.size());
    // Over the whole table range and a margin either side: the half-width
    // form, or the value itself (‘, kanji, hiragana, ...).
    for (int w = 0x8000; w <= 0x8500; ++w) {
        auto it = p.toSingle.find(WORD(w));
        EXPECT_EQ(it == p.toSingle.end() ? WORD(w) : it->second, WchSingle(WORD(w))) << std::hex << w;
    }
    for (WORD w : {WORD(0x27), WORD(0xB6), WORD(0x889F), WORD(0xFFFF), WORD(0)}) EXPECT_EQ(w, WchSingle(w));
    // The two directions agree wherever both exist.
    for (auto [half, full] : p.toDouble)
        if (half != 0x60) {
            EXPECT_EQ(half, WchSingle(full)) << std::hex << half;
        }
}

TEST(CaseConversion, LettersOfBothWidthsOnly) {
    std::vector<WORD> upper = Wide("ABCDEFGHIJKLMNOPQRSTUVWXYZ" + sj("ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ"));
    std::vector<WORD> lower = Wide("abcdefghijklmnopqrstuvwxyz" + sj("ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ"));
    ASSERT_EQ(52u, upper.size());
    std::map<WORD, WORD> up, down;
    for (size_t i = 0; i < upper.size(); ++i) {
        up[lower[i]] = upper[i];
        down[upper[i]] = lower[i];
    }
    for (int w = 0; w <= 0xFFFF; ++w) {
        WORD c = WORD(w);
        bool isUpper = down.count(c), isLower = up.count(c);
        ASSERT_EQ(isUpper, (bool)FUpperWch(c)) << std::hex << w;
        ASSERT_EQ(isLower, (bool)FLowerWch(c)) << std::hex << w;
        ASSERT_EQ(isUpper || isLower, (bool)FAlphaWch(c)) << std::hex << w;
        ASSERT_EQ(isLower ? up[c] : c, WchUpper(c)) << std::hex << w;
        ASSERT_EQ(isUpper ? down[c] : c, WchLower(c)) << std::hex << w;
        ASSERT_EQ(isLower ? up[c] : isUpper ? down[c] : c, WchChangeCase(c)) << std::hex << w;
    }
}

TEST(CharacterClass, RangeEnds) {
    struct Range { WORD lo, hi; };
    struct Case { const char* name; BOOL (*fn)(WORD); std::vector<Range> in; };
    const std::vector<Case> cases = {
        {"digit", FDigitWch, {{0x30, 0x39}, {0x824F, 0x8258}}},
        {"kanji", FKanjiWch, {{0x889F, 0xFFFF}}},
        {"hiragana", FHiraganaWch, {{0x829F, 0x82F1}}},
        {"katakana", FKatakanaWch, {{0xA1, 0xDF}, {0x8340, 0x8396}}},
        {"katakana letter", FKatakanaCharWch, {{0xA6, 0xDD}, {0x8340, 0x8396}}},
        {"half-width katakana", FSbcsKatakanaWch, {{0xA1, 0xDF}}},
        {"half-width katakana letter", FSbcsKatakanaCharWch, {{0xA6, 0xDD}}},
        {"dakuten", FDakutenWch, {{0xDE, 0xDE}}},
        {"handakuten", FHandakutenWch, {{0xDF, 0xDF}}},
    };
    for (const Case& c : cases) {
        auto inside = [&](int w) {
            for (const Range& r : c.in)
                if (w >= r.lo && w <= r.hi) return true;
            return false;
        };
        for (const Range& r : c.in) {
            for (int w : {r.lo - 1, (int)r.lo, (r.lo + r.hi) / 2, (int)r.hi, r.hi + 1}) {
                if (w < 0 || w > 0xFFFF) continue;
                EXPECT_EQ(inside(w), (bool)c.fn(WORD(w))) << c.name << " " << std::hex << w;
            }
        }
    }
    // The kana classes against real text.
    for (WORD w : Wide(sj("ぁあをん"))) EXPECT_TRUE(FHiraganaWch(w)) << std::hex << w;
    for (WORD w : Wide(sj("ァアヴヵヶｦｱﾝ"))) EXPECT_TRUE(FKatakanaCharWch(w)) << std::hex << w;
    for (WORD w : Wide(sj("｡｢､･ﾞﾟ"))) {
        EXPECT_TRUE(FKatakanaWch(w)) << std::hex << w;
        EXPECT_FALSE(FKatakanaCharWch(w)) << std::hex << w;
    }
    for (WORD w : Wide(sj("亜漢熙"))) EXPECT_TRUE(FKanjiWch(w)) << std::hex << w;
    for (WORD w : Wide(sj("ー・ａ１"))) EXPECT_FALSE(FKanjiWch(w) || FKatakanaWch(w) || FHiraganaWch(w)) << std::hex << w;
    // The half-width tests look at the low byte only; the combined ones do not.
    EXPECT_TRUE(FSbcsKatakanaWch(0x82B1));
    EXPECT_TRUE(FSbcsKatakanaCharWch(0x82B1));
    EXPECT_FALSE(FKatakanaWch(0x82B1));
    EXPECT_FALSE(FKatakanaCharWch(0x82B1));
}

TEST(CtOfDbcsPch, AgreesWithAWalkFromTheStart) {
    // Trail bytes that look like ASCII (0x5C, 0x41) or like lead bytes (0x9F).
    const std::string texts[] = {
        sj("表ソ\\a亜アｶﾞ"),
        sj("ア") + "\x88\x9F\x88\x9F" + "x" + sj("表"),
        "\x95",
        sj("abc"),
    };
    for (const std::string& t : texts) {
        std::vector<tagCT> want;
        for (size_t i = 0; i < t.size();) {
            if (IsDBCSLeadByte((BYTE)t[i]) && i + 1 < t.size()) {
                want.push_back(CT_LEAD);
                want.push_back(CT_TRAIL);
                i += 2;
            } else {
                want.push_back(IsDBCSLeadByte((BYTE)t[i]) ? CT_LEAD : CT_SINGLE);
                ++i;
            }
        }
        for (size_t i = 0; i < t.size(); ++i)
            EXPECT_EQ(want[i], CtOfDbcsPch(t.c_str(), t.c_str() + i)) << i << " in " << t;
    }
    const std::string hyo = sj("表");
    ASSERT_EQ("\x95\x5C", hyo);
    EXPECT_EQ(CT_TRAIL, CtOfDbcsPch(hyo.c_str(), hyo.c_str() + 1));
}

TEST(MbsRoutines, MatchesStartOnlyOnCharacterBoundaries) {
    const std::string t = sj("表ソ\\x") + "\\";     // 95 5C 83 5C 5C 78 5C
    const char* s = t.c_str();
    EXPECT_EQ(s + 4, MbsStr(s, "\\"));
    EXPECT_EQ(s + 4, MbsStr(s, "\\x"));
    EXPECT_EQ(s + 2, MbsStr(s, sj("ソ").c_str()));
    EXPECT_EQ(s, MbsStr(s, ""));
    EXPECT_EQ(nullptr, MbsStr(sj("表ソ").c_str(), "\\"));
    EXPECT_EQ(nullptr, MbsStr("ab", "abc"));
    EXPECT_EQ(s + 4, MbsChr(s, '\\'));
    EXPECT_EQ(s + 6, MbsRChr(s, '\\'));
    EXPECT_EQ(s + 2, MbsChr(s, 0x835C));
    EXPECT_EQ(nullptr, MbsChr(s, 0));
    EXPECT_EQ(nullptr, MbsChr(sj("表").c_str(), '\\'));
    EXPECT_EQ(nullptr, MbsRChr(sj("表").c_str(), '\\'));

    EXPECT_EQ(5u, MbsLen(s));
    EXPECT_EQ(0u, MbsLen(""));
    EXPECT_EQ(2u, MbsLen("a\x95")); // a lone lead byte before the end counts alone
    EXPECT_EQ(4u, MbsNbCnt(s, 2));
    EXPECT_EQ(t.size(), MbsNbCnt(s, 100));
    EXPECT_EQ(2u, MbsNbCnt("a\x95", 5));
    EXPECT_EQ(2u, MbsCountChars(s, 3)); // the character straddling the limit counts
    EXPECT_EQ(2u, MbsCountChars(s, 4));
}

TEST(MbsRoutines, CompareAndCaseSingleByteLettersOnly) {
    struct Case { std::string a, b; int cmp, icmp; };
    const Case cases[] = {
        {"abc", "abc", 0, 0},
        {"abc", "ABC", 1, 0},
        {"ab", "abc", -1, -1},
        {sj("ａ"), sj("Ａ"), 1, 1},             // full-width letters keep their case
        {sj("ｱ"), sj("亜"), -1, -1},            // 0xB1 against 0x889F, as characters
        {sj("ア"), "z", 1, 1},
    };
    for (const Case& c : cases) {
        auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
        EXPECT_EQ(c.cmp, sign(MbsCmp(c.a.c_str(), c.b.c_str()))) << c.a << " " << c.b;
        EXPECT_EQ(-c.cmp, sign(MbsCmp(c.b.c_str(), c.a.c_str()))) << c.a << " " << c.b;
        EXPECT_EQ(c.icmp, sign(MbsICmp(c.a.c_str(), c.b.c_str()))) << c.a << " " << c.b;
    }
    // ヂ is 83 61 and ア 83 41: their trail bytes must not be cased.
    std::string up = sj("ヂaｚ") + "q" + sj("ア");
    MbsUpper(up.data());
    EXPECT_EQ(sj("ヂAｚ") + "Q" + sj("ア"), up);
    std::string down = sj("アAＺ") + "Q" + sj("ヂ");
    MbsLower(down.data());
    EXPECT_EQ(sj("アaＺ") + "q" + sj("ヂ"), down);
}
