// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include "platform/codepage.h"
#include "platform/jcode.h"
#include "platform/jtables.h"
#include "testutil/jcodeutil.h"
#include "testutil/testutil.h"

using testutil::convertInPieces;
using testutil::iconvText;
using testutil::readAll;

namespace {

std::string U32(char32_t ch) {
    return std::string(reinterpret_cast<const char*>(&ch), 4);
}

// The CP932 code iconv gives a character when it reads back as the same
// character; 0 when there is none.
uint16_t OracleCp932(char32_t ch) {
    std::string cp, back;
    if (!iconvText("CP932", "UTF-32LE", U32(ch), cp) || cp.empty() || cp.size() > 2) return 0;
    if (!iconvText("UTF-32LE", "CP932", cp, back) || back != U32(ch)) return 0;
    return cp.size() == 1 ? (BYTE)cp[0] : (uint16_t)((BYTE)cp[0] << 8 | (BYTE)cp[1]);
}

// iconv's double-byte code of a character whose code reads back as another
// (the JIS forms of CP932's characters: U+301C WAVE DASH as 0x8160); 0 for
// every other character.
uint16_t OracleVariant(char32_t ch) {
    std::string cp;
    if (OracleCp932(ch) || !iconvText("CP932", "UTF-32LE", U32(ch), cp) || cp.size() != 2) return 0;
    return (uint16_t)((BYTE)cp[0] << 8 | (BYTE)cp[1]);
}

std::string CodeBytes(uint16_t code) {
    if (code < 0x100) return std::string(1, (char)code);
    return std::string{(char)(code >> 8), (char)code};
}

// Gives every character asked for the same free code and remembers them.
struct RecordingStandin : IJStandin {
    mutable std::vector<char32_t> asked;
    uint16_t StandinOf(char32_t ch) const override {
        asked.push_back(ch);
        return 0x8540;
    }
};

std::string Convert(JCode code, const std::string& src, const IJStandin* standin = nullptr,
                    CJConverter* out = nullptr) {
    CJConverter local;
    CJConverter& conv = out ? *out : local;
    return convertInPieces(conv, code, standin, src, {});
}

std::string Iconv(const char* to, const char* from, const std::string& in) {
    std::string out;
    EXPECT_TRUE(iconvText(to, from, in, out)) << from << " -> " << to;
    return out;
}

const char* kMixed = "日本語のテキスト、abc ｶﾀｶﾅ①№∵\r\n表示〜ソ予定 − ＼ ∥ 髙﨑\n\n末尾";

} // namespace

// Every Unicode character of the basic plane, through UTF-8 and UTF-16 both
// ways round: the converter's code is iconv's where that reads back as the
// same character or is a double-byte code of the character's CP932 twin
// (WAVE DASH), else 〓 (no stand-in table here).
TEST(JCode, EveryBasicPlaneCharacterAsIconvHasIt) {
    std::string utf32, expected;
    for (char32_t ch = 1; ch < 0x10000; ++ch) {
        if (ch >= 0xD800 && ch <= 0xDFFF) continue;
        utf32 += U32(ch);
        const uint16_t code = OracleCp932(ch) ? OracleCp932(ch) : OracleVariant(ch);
        expected += CodeBytes(code ? code : kJGeta);
    }
    const std::string utf8 = Iconv("UTF-8", "UTF-32LE", utf32);
    struct Case {
        JCode code;
        std::string text;
    } cases[] = {{JCode::Utf8, utf8},
                 {JCode::Utf16LE, Iconv("UTF-16LE", "UTF-32LE", utf32)},
                 {JCode::Utf16BE, Iconv("UTF-16BE", "UTF-32LE", utf32)}};
    for (const Case& c : cases) {
        CJConverter conv;
        EXPECT_EQ(expected, Convert(c.code, c.text, nullptr, &conv)) << JCodeName(c.code);
        EXPECT_TRUE(conv.Unmapped());
        EXPECT_FALSE(conv.Invalid());
    }
    // Stand-ins are asked for exactly the characters without a form.
    RecordingStandin rec;
    Convert(JCode::Utf8, utf8, &rec);
    size_t without = 0;
    for (char32_t ch = 0x80; ch < 0x10000; ++ch)
        if ((ch < 0xD800 || ch > 0xDFFF) && !OracleCp932(ch) && !OracleVariant(ch)) ++without;
    EXPECT_EQ(without, rec.asked.size());
    EXPECT_EQ(std::count(rec.asked.begin(), rec.asked.end(), U'\u301C'), 0);
    EXPECT_EQ(std::count(rec.asked.begin(), rec.asked.end(), U'\u00A5'), 1);
}

// Every position of the EUC-JP two-byte plane and of JIS X 0212, in EUC-JP
// and in ISO-2022-JP: iconv's EUC-JP-MS reading where it has a CP932 form;
// JIS X 0213 positions ask for a stand-in as EUC-JISX0213 reads them.
TEST(JCode, EveryEucAndJisPositionAsIconvHasIt) {
    for (int plane = 0; plane < 2; ++plane) {
        std::string euc, jis = plane ? "\x1B$(D" : "\x1B$B", expected;
        std::vector<char32_t> standins;
        for (int a = 0xA1; a <= 0xFE; ++a) {
            for (int b = 0xA1; b <= 0xFE; ++b) {
                std::string one = plane ? std::string{(char)0x8F, (char)a, (char)b} : std::string{(char)a, (char)b};
                euc += one;
                jis += std::string{(char)(a & 0x7F), (char)(b & 0x7F)};
                // One character as EUC-JP-MS reads it, else (two-byte
                // plane only) as EUC-JISX0213 does.
                std::string u;
                uint16_t code = 0;
                if ((iconvText("UTF-32LE", "EUC-JP-MS", one, u) && u.size() == 4) ||
                    (!plane && iconvText("UTF-32LE", "EUC-JISX0213", one, u) && u.size() == 4)) {
                    char32_t ch;
                    std::memcpy(&ch, u.data(), 4);
                    code = OracleCp932(ch);
                    if (!code) {
                        standins.push_back(ch);
                        code = 0x8540;
                    }
                }
                expected += CodeBytes(code ? code : kJGeta);
            }
        }
        for (JCode code : {JCode::EucJp, JCode::Jis}) {
            RecordingStandin rec;
            const std::string& src = code == JCode::EucJp ? euc : jis;
            // The recording table gives every character it is asked for 0x8540.
            EXPECT_EQ(expected, Convert(code, src, &rec)) << JCodeName(code) << " plane " << plane;
            EXPECT_EQ(standins, rec.asked) << JCodeName(code) << " plane " << plane;
        }
    }
}

TEST(JCode, HalfWidthKanaAndEscapesAgreeWithIconv) {
    std::string euc, sjis;
    for (int b = 0xA1; b <= 0xDF; ++b) {
        euc += std::string{(char)0x8E, (char)b};
        sjis += (char)b;
    }
    EXPECT_EQ(sjis, Convert(JCode::EucJp, euc));
    // ISO-2022-JP as iconv writes it (kana through ESC ( I is glibc's ISO-2022-JP-3).
    const std::string utf8 = "かな漢字とASCII\nｶﾀｶﾅ 半角\n";
    const std::string jis = Iconv("ISO-2022-JP-3", "UTF-8", utf8);
    EXPECT_NE(std::string::npos, jis.find("\x1B(I"));
    EXPECT_EQ(Iconv("CP932", "UTF-8", utf8), Convert(JCode::Jis, jis));
    // SO / SI select the kana set; ESC & @ announces and changes nothing;
    // an unknown escape passes as bytes.
    EXPECT_EQ("a\xB1\xB2" "b\x82\xA0", Convert(JCode::Jis, "a\x0E\x31\x32\x0F" "b\x1B&@\x1B$B\x24\x22\x1B(B"));
    EXPECT_EQ("\x1B[1mx", Convert(JCode::Jis, "\x1B[1mx"));
    // Line feeds inside the double-byte set stay line feeds.
    EXPECT_EQ("\x82\xA0\n\x82\xA2", Convert(JCode::Jis, "\x1B$B\x24\x22\n\x24\x24"));
}

// Splits at every offset, and output room of every size, give the text of
// one piece; the position map gives every character its source offset.
TEST(JCode, EveryCutGivesTheTextOfOnePiece) {
    const std::string sjis = Iconv("CP932", "UTF-8", kMixed);
    struct Case {
        JCode code;
        std::string text;
    } cases[] = {
        {JCode::Utf8, kMixed},
        {JCode::Utf8, std::string(kMixed) + "\xE3\x81" + "x\xF0\x9F\x98\x80\xC3"},
        {JCode::Utf16LE, Iconv("UTF-16LE", "CP932", sjis) + "\x3D\xD8" "a"},
        {JCode::Utf16BE, Iconv("UTF-16BE", "CP932", sjis) + "\xD8"},
        {JCode::EucJp, Iconv("EUC-JP-MS", "CP932", sjis) + "\x8F\xA1"},
        {JCode::Jis, "a\x1B$B\x46\x7C\x4B\x5C\x1B(I\x31\x1B(Bz\x1B$"},
        {JCode::Sjis, sjis},
    };
    for (const Case& c : cases) {
        CJConverter whole;
        const std::string one = Convert(c.code, c.text, nullptr, &whole);
        for (size_t cut = 0; cut <= c.text.size(); ++cut) {
            CJConverter conv;
            ASSERT_EQ(one, convertInPieces(conv, c.code, nullptr, c.text, {cut})) << JCodeName(c.code) << cut;
            ASSERT_EQ(whole.Invalid(), conv.Invalid());
        }
        for (size_t room : {1, 2, 3, 5, 7, 4096}) {
            CJReader reader(4096);
            ASSERT_EQ(one, readAll(reader, c.code, nullptr, c.text, {room})) << JCodeName(c.code) << room;
        }
    }
    // Forced to Shift-JIS the converter is the identity.
    EXPECT_EQ(sjis, Convert(JCode::Sjis, sjis));
}

TEST(JCode, PositionsMapBackToTheFileAndLinesStay) {
    const std::string sjis = Iconv("CP932", "UTF-8", kMixed);
    const JCode codes[] = {JCode::Utf8, JCode::Utf16LE, JCode::Utf16BE, JCode::EucJp, JCode::Sjis};
    const char* sets[] = {"UTF-8", "UTF-16LE", "UTF-16BE", "EUC-JP-MS", "CP932"};
    for (size_t k = 0; k < 5; ++k) {
        // Many copies so that the map runs through many reads and refills.
        std::string file;
        std::string piece = Iconv(sets[k], "CP932", sjis);
        for (int r = 0; r < 400; ++r) file += piece;
        CJReader reader(4096);
        const std::string out = readAll(reader, codes[k], nullptr, file, {1000});
        const size_t lines = std::count(sjis.begin(), sjis.end(), '\n') * 400;
        ASSERT_EQ(lines, (size_t)std::count(out.begin(), out.end(), '\n'));
        // Walk the converted text and the file character by character.
        size_t s = 0;
        for (size_t c = 0; c < out.size();) {
            const size_t clen = IsDBCSLeadByte((BYTE)out[c]) ? 2 : 1;
            ASSERT_EQ((int64_t)s, reader.FileOffset((int64_t)c)) << sets[k] << " at " << c;
            // The source length of this character, from iconv.
            std::string u8;
            ASSERT_TRUE(iconvText(sets[k], "CP932", out.substr(c, clen), u8));
            s += u8.size();
            c += clen;
        }
        EXPECT_EQ(file.size(), s);
    }
}

TEST(JCode, PositionsAfterMarksEscapesAndBadBytes) {
    struct Case {
        JCode code;
        std::string text;
        std::vector<std::pair<int64_t, int64_t>> convToFile;
    } cases[] = {
        // The mark is skipped: converted 0 is file offset 3.
        {JCode::Auto, "\xEF\xBB\xBF" "ab\xE3\x81\x82" "c", {{0, 3}, {2, 5}, {3, 5}, {4, 8}, {5, 9}}},
        // An escape produces nothing.
        {JCode::Jis, "a\x1B$B\x24\x22\x1B(Bb", {{0, 0}, {1, 4}, {3, 9}}},
        // Each bad byte is a 〓 of its own.
        {JCode::Utf8, "\xFF\xFEz", {{0, 0}, {2, 1}, {4, 2}}},
        {JCode::Utf16LE, std::string("a\0\x3D\xD8" "b\0", 6), {{0, 0}, {1, 2}, {3, 4}}},
    };
    for (const Case& c : cases) {
        CJReader reader;
        readAll(reader, c.code, nullptr, c.text, {4096});
        for (auto [conv, file] : c.convToFile) EXPECT_EQ(file, reader.FileOffset(conv)) << c.text << " " << conv;
    }
}

// A caller that read the ASCII beginning of a file itself starts the reader
// where the decision is due, and gets the same text and positions.
TEST(JCode, AReaderStartedWhereTheDecisionIsDue) {
    const std::string text = std::string(3000, 'a') + "\n" + kMixed + "\n";
    CJReader fromStart;
    const std::string whole = readAll(fromStart, JCode::Auto, nullptr, text, {4096});
    const size_t k = JAsciiPrefix(reinterpret_cast<const BYTE*>(text.data()), text.size());
    ASSERT_EQ(3001u, k);
    CJReader later;
    const std::string rest = readAll(later, JCode::Auto, nullptr, text.substr(k), {4096}, (int64_t)k);
    EXPECT_EQ(whole, text.substr(0, k) + rest);
    EXPECT_EQ(JCode::Utf8, later.Code());
    EXPECT_EQ((int64_t)whole.size(), later.ConvPos());
    for (int64_t p = 0; p <= (int64_t)whole.size(); p += 7) EXPECT_EQ(fromStart.FileOffset(p), later.FileOffset(p)) << p;

    struct Case {
        const char* text;
        size_t want;
    } cases[] = {{"ab\x1B$Bxx", 2}, {"ab\x1B[0m\xE3\x81", 6}, {"abc", 3}, {"ab\x1B$", 4}, {"\xFF", 0}, {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.want, JAsciiPrefix(reinterpret_cast<const BYTE*>(c.text), std::strlen(c.text))) << c.text;
}

TEST(JCode, DetectionFromTheFirstBytes) {
    const std::string jp = "日本語のテキストです。検索の対象になります。\n";
    const std::string sjis = Iconv("CP932", "UTF-8", jp);
    const std::string ascii(3000, 'a');
    std::string hwk = Iconv("CP932", "UTF-8", "ｶﾀｶﾅﾃﾞｽ ｱｲｳｴｵ\n");
    struct Case {
        std::string text;
        JCode want;
    } cases[] = {
        {"\xEF\xBB\xBF" + sjis, JCode::Utf8},           // a mark wins over what follows
        {"\xFF\xFE" + Iconv("UTF-16LE", "UTF-8", jp), JCode::Utf16LE},
        {"\xFE\xFF" + Iconv("UTF-16BE", "UTF-8", jp), JCode::Utf16BE},
        {Iconv("UTF-16LE", "UTF-8", "plain text\nline 2 " + jp), JCode::Utf16LE},
        {Iconv("UTF-16BE", "UTF-8", "plain text\nline 2 " + jp), JCode::Utf16BE},
        {ascii + jp, JCode::Utf8},
        {ascii + sjis, JCode::Sjis},
        {ascii + Iconv("EUC-JP", "UTF-8", jp), JCode::EucJp},
        {Iconv("ISO-2022-JP", "UTF-8", jp), JCode::Jis},
        {"caf\xC3\xA9\n", JCode::Utf8},
        {hwk, JCode::Sjis},
        {Iconv("EUC-JP", "UTF-8", "ひらがな"), JCode::EucJp},
        {"only ascii\x1B[0m\n", JCode::Auto},
        {std::string("bin\0\0\x01\x02\xFF\x00\x10", 11), JCode::Sjis},
    };
    for (const Case& c : cases) {
        CJReader reader;
        readAll(reader, JCode::Auto, nullptr, c.text, {100});
        EXPECT_EQ(JCodeName(c.want), std::string(JCodeName(reader.Code()))) << c.text;
    }
}

TEST(JCode, BadInputIsReportedAndTheRestConverts) {
    CJConverter conv;
    // A truncated sequence, a stray continuation, an overlong form, a
    // surrogate: each byte becomes 〓 and the ASCII around them stays.
    EXPECT_EQ("a\x81\xAC" "b\x81\xAC\x81\xAC\x81\xAC" "c\x81\xAC\x81\xAC\x81\xAC",
              Convert(JCode::Utf8, "a\xE3" "b\xC0\xAF\x80" "c\xED\xA0\x80", nullptr, &conv));
    EXPECT_TRUE(conv.Invalid());
    // A character without a form and without a stand-in: 〓, reported apart.
    CJConverter conv2;
    EXPECT_EQ("\x81\xAC", Convert(JCode::Utf8, "\xF0\x9F\x98\x80", nullptr, &conv2));
    EXPECT_FALSE(conv2.Invalid());
    EXPECT_TRUE(conv2.Unmapped());
    // With a stand-in it takes the code.
    RecordingStandin rec;
    EXPECT_EQ("\x85\x40" "x", Convert(JCode::Utf8, "\xF0\x9F\x98\x80x", &rec));
    // EUC-JP: a lead byte before a line feed keeps the line feed.
    EXPECT_EQ("\x81\xAC\n", Convert(JCode::EucJp, "\xA4\n"));
    // A mark followed by something else goes on, byte by byte.
    CJReader reader;
    EXPECT_EQ("\x81\xAC\x81\xAC" "ok\n", readAll(reader, JCode::Auto, nullptr, "\xEF\xBB\xBF\x82\xA0ok\n", {10}));
    EXPECT_TRUE(reader.Invalid());
}

TEST(JCode, RandomByteSoupsConvertAlikeInAnyPieces) {
    std::mt19937 rng(12345);
    const JCode codes[] = {JCode::Utf8, JCode::Utf16LE, JCode::Utf16BE, JCode::EucJp, JCode::Jis, JCode::Sjis};
    const char* alphabet = "\x1B$B(DI@J\x0E\x0F\n\xA1\xA4\xFE\x8E\x8F\xE3\x81\x82\xF0\x9F\xD8\xDC\x00\x80\xC3";
    for (int round = 0; round < 300; ++round) {
        std::string soup;
        const size_t len = rng() % 200;
        for (size_t i = 0; i < len; ++i) soup += rng() % 3 ? alphabet[rng() % 27] : (char)(rng() % 256);
        std::vector<size_t> cuts;
        for (size_t c = rng() % 5; c > 0; --c) cuts.push_back(len ? rng() % len : 0);
        std::sort(cuts.begin(), cuts.end());
        for (JCode code : codes) {
            CJConverter a, b;
            const std::string one = convertInPieces(a, code, nullptr, soup, {});
            ASSERT_EQ(one, convertInPieces(b, code, nullptr, soup, cuts)) << JCodeName(code) << round;
            // Positions never go back and stay inside the file.
            int64_t last = 0;
            for (int64_t p = 0; p <= (int64_t)one.size(); ++p) {
                const int64_t f = a.Map().SourceOf(p);
                ASSERT_LE(last, f);
                ASSERT_LE(f, (int64_t)soup.size());
                last = f;
            }
        }
        // Where iconv decodes the soup cleanly, the text agrees with it.
        std::string viaIconv, u8;
        if (iconvText("UTF-8", "UTF-8", soup, u8) && iconvText("CP932", "UTF-8", soup, viaIconv)) {
            std::string back;
            if (iconvText("UTF-8", "CP932", viaIconv, back) && back == soup) {
                EXPECT_EQ(viaIconv, Convert(JCode::Utf8, soup));
            }
        }
    }
}

TEST(JCode, Names) {
    for (JCode c : {JCode::Auto, JCode::Sjis, JCode::Utf8, JCode::Utf16LE, JCode::Utf16BE, JCode::EucJp, JCode::Jis}) {
        JCode back = JCode::Auto;
        ASSERT_TRUE(JCodeOfName(JCodeName(c), back));
        EXPECT_EQ(c, back);
    }
    JCode x;
    EXPECT_FALSE(JCodeOfName("latin1", x));
}

// The quick reading of a window as plain Japanese EUC-JP, 64 bytes a step,
// against one character at a time, on texts whose runs of bytes from 0x80
// on cross the steps' ends at every place.
TEST(JCode, PlainJapaneseEucAsCharacterByCharacter) {
    auto byChars = [](const std::string& s) {
        bool fUpper = false;
        for (size_t i = 0; i < s.size();) {
            const BYTE b = (BYTE)s[i];
            if (b < 0x80) {
                ++i;
                continue;
            }
            if (i + 2 > s.size()) break; // cut by the end
            const BYTE t = (BYTE)s[i + 1];
            if (b < 0xA1 || b > 0xFE || t < 0xA1 || t > 0xFE) return false;
            fUpper = fUpper || b >= 0xE0 || t >= 0xE0;
            i += 2;
        }
        return fUpper;
    };
    const BYTE bytes[] = {'a', ' ', 0xA4, 0xA2, 0xB0, 0xE0, 0xFE, 0xA1, 0xE5, 0x8E, 0x8F, 0xA0, 0xFF, 0x80};
    std::mt19937 rng(5);
    for (int k = 0; k < 30000; ++k) {
        std::string s(rng() % 200, 'x');
        const int kinds = k % 3 == 0 ? 14 : 9; // most without bytes that break it
        const size_t asciiEvery = 2 + rng() % 40;
        for (char& c : s) c = rng() % asciiEvery == 0 ? 'a' : (char)bytes[2 + rng() % (kinds - 2)];
        // Runs of even length, mostly.
        std::string t;
        for (size_t i = 0; i < s.size(); ++i) {
            t += s[i];
            if ((BYTE)s[i] >= 0x80 && rng() % 8) t += (char)bytes[2 + rng() % (kinds - 2)];
        }
        // Now and then one byte from 0xE0 on only, anywhere.
        if (k % 4 == 1) {
            std::vector<size_t> high;
            for (size_t i = 0; i < t.size(); ++i)
                if ((BYTE)t[i] >= 0x80) {
                    high.push_back(i);
                    if ((BYTE)t[i] >= 0xE0) t[i] = (char)0xB0;
                }
            if (!high.empty()) t[high[rng() % high.size()]] = (char)0xE5;
        }
        // Where a byte that breaks it may come last, cut, the quick reading
        // may leave the answer to the slow one; it never says yes wrongly.
        const bool fQuick = JEucPlainJapanese(reinterpret_cast<const BYTE*>(t.data()), t.size());
        if (kinds == 14) ASSERT_TRUE(!fQuick || byChars(t)) << testing::PrintToString(t);
        else ASSERT_EQ(byChars(t), fQuick) << testing::PrintToString(t);
    }
}

// Short Japanese texts of every make-up, each alone in a file after some
// ASCII: detection names the encoding they were saved in.
TEST(JCode, DetectionOfShortJapaneseTexts) {
    const char* lines[] = {
        "ひらがなだけのぶんしょうです。",
        "漢字検索機能",
        "カタカナノテキスト",
        "ｶﾀｶﾅﾃﾞｽ",
        "半角ｶﾅと全角カナの混在",
        "「引用」と（括弧）、句読点。",
        "第１章　概要",
        "①②③ と ㈱ と ～",
        "表示 ソフト 予定",
        "東京都千代田区丸の内一丁目",
        "ファイルを開けませんでした。",
        "これは、とても長い一文であり、さまざまな文字種を含んでいます。漢字、ひらがな、カタカナ、そして句読点。",
        // Valid both ways, no kana rows and no byte from 0xE0 on in EUC-JP:
        // several runs of kanji, against half-width katakana with voicing
        // marks, or in a single run.
        "能力\n\n十分\n\nア c:\\work 表示",
        "十分 alpha 表\\ﾃｽﾄ 表示",
        "ﾃｽﾄｶﾞｲﾄﾞ x ﾃｽﾄｶﾞｲﾄﾞ",
        "ﾊﾟｽ ﾊﾟｽﾜｰﾄﾞ",
        "ﾃｽﾄﾃｽﾄ",
        // One symbol in a long ASCII text: ×, in Shift-JIS a voicing mark
        // behind a full stop.
        "MULTIPLICATION SIGN \xC3\x97 is the only one",
    };
    for (const char* utf8 : lines) {
        const std::string sjis = Iconv("CP932", "UTF-8", utf8);
        const std::pair<std::string, JCode> files[] = {{utf8, JCode::Utf8},
                                                       {sjis, JCode::Sjis},
                                                       {Iconv("EUC-JP-MS", "CP932", sjis), JCode::EucJp}};
        for (const auto& [text, want] : files) {
            CJReader reader;
            readAll(reader, JCode::Auto, nullptr, "Subject: x\n" + text + "\n", {256});
            EXPECT_EQ(JCodeName(want), std::string(JCodeName(reader.Code()))) << utf8;
        }
    }
}

// A window cut short settles only when the rest cannot change the answer:
// for every cut of texts in each encoding (among them texts valid both as
// Shift-JIS and EUC-JP, and UTF-8 broken after its first characters), a
// settled answer is the whole window's. Shift-JIS Japanese settles at its
// first character; UTF-8 only after a long valid stretch.
TEST(JCode, ASettledWindowIsTheWholeWindowsAnswer) {
    const std::string jp = "日本語のテキストです。検索の対象、ｶﾀｶﾅも。\n第二行 abc\n";
    std::string body;
    for (int r = 0; r < 30; ++r) body += jp;
    const std::string sjis = Iconv("CP932", "UTF-8", body);
    const std::string texts[] = {
        body,
        sjis,
        Iconv("EUC-JP-MS", "CP932", sjis),
        Iconv("ISO-2022-JP-3", "UTF-8", body),
        Iconv("CP932", "UTF-8", "ﾃｽﾄｶﾞｲﾄﾞ x ﾃｽﾄｶﾞｲﾄﾞ ﾊﾟｽ 能力 十分 ") + sjis,
        Iconv("EUC-JP-MS", "CP932", Iconv("CP932", "UTF-8", "能力\n\n十分\n\n")) + sjis,
        "\xC3\x97 " + body.substr(0, 90) + Iconv("CP932", "UTF-8", "表示ソフト") + body,
    };
    for (const std::string& t : texts) {
        const BYTE* p = reinterpret_cast<const BYTE*>(t.data());
        const size_t whole = std::min(t.size(), kJDetectWindow);
        const JCode want = JDetectWindow(p, whole, whole == t.size());
        for (size_t n = 0; n < whole; ++n) {
            JCode code = JCode::Auto;
            if (JDetectSettled(p, n, code)) {
                EXPECT_EQ(JCodeName(want), std::string(JCodeName(code))) << "cut at " << n << " of " << t.substr(0, 40);
            }
        }
    }
    JCode code = JCode::Auto;
    const BYTE* p = reinterpret_cast<const BYTE*>(sjis.data());
    EXPECT_TRUE(JDetectSettled(p, 2, code));
    EXPECT_EQ(JCode::Sjis, code);
    EXPECT_FALSE(JDetectSettled(reinterpret_cast<const BYTE*>(body.data()), 30, code));
    EXPECT_TRUE(JDetectSettled(reinterpret_cast<const BYTE*>(body.data()), 400, code));
    EXPECT_EQ(JCode::Utf8, code);
}
