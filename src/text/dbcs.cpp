// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/dbcs.h"

#include <array>
#include <cstring>

#include "platform/codepage.h"

namespace {

inline bool Lead(BYTE b) { return IsDBCSLeadByte(b) != 0; }

// Full-width forms of the single bytes 0x20-0x7E.
constexpr WORD kDoubleAscii[0x7F - 0x20] = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166, // 20-27  !"#$%&'
    0x8169, 0x816A, 0x8196, 0x817B, 0x8143, 0x817C, 0x8144, 0x815E, // 28-2F ()*+,-./
    0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256, // 30-37 0-7
    0x8257, 0x8258, 0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148, // 38-3F 89:;<=>?
    0x8197, 0x8260, 0x8261, 0x8262, 0x8263, 0x8264, 0x8265, 0x8266, // 40-47 @A-G
    0x8267, 0x8268, 0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E, // 48-4F H-O
    0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276, // 50-57 P-W
    0x8277, 0x8278, 0x8279, 0x816D, 0x818F, 0x816E, 0x814F, 0x8151, // 58-5F XYZ[\]^_
    0x8165, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287, // 60-67 `a-g
    0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F, // 68-6F h-o
    0x8290, 0x8291, 0x8292, 0x8293, 0x8294, 0x8295, 0x8296, 0x8297, // 70-77 p-w
    0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8150,         // 78-7E xyz{|}~
};

// Full-width forms of the half-width punctuation and katakana 0xA1-0xDF.
constexpr WORD kDoubleKana[0xE0 - 0xA1] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340,         // A1-A7 。「」、・ヲァ
    0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385, 0x8387, 0x8362, // A8-AF ィゥェォャュョッ
    0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, // B0-B7 ーアイウエオカキ
    0x834E, 0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, // B8-BF クケコサシスセソ
    0x835E, 0x8360, 0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B, // C0-C7 タチツテトナニヌ
    0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D, // C8-CF ネノハヒフヘホマ
    0x837E, 0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389, // D0-D7 ミムメモヤユヨラ
    0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B, // D8-DF リルレロワン゛゜
};

// Voiced forms of ｶ-ﾄ (0xB6-0xC4) with ﾞ.
constexpr WORD kVoicedKaTo[0xC5 - 0xB6] = {
    0x834B, 0x834D, 0x834F, 0x8351, 0x8353, // ガギグゲゴ
    0x8355, 0x8357, 0x8359, 0x835B, 0x835D, // ザジズゼゾ
    0x835F, 0x8361, 0x8364, 0x8366, 0x8368, // ダヂヅデド
};
// Voiced (ﾞ) and semi-voiced (ﾟ) forms of ﾊ-ﾎ (0xCA-0xCE).
constexpr WORD kVoicedHa[5] = {0x836F, 0x8372, 0x8375, 0x8378, 0x837B};     // バビブベボ
constexpr WORD kSemiVoicedHa[5] = {0x8370, 0x8373, 0x8376, 0x8379, 0x837C}; // パピプペポ
constexpr WORD kVu = 0x8394;                                                 // ヴ

constexpr BYTE kDakuten = 0xDE;
constexpr BYTE kHandakuten = 0xDF;

// Half-width forms of 0x8140-0x8396 (0: none): the inverse of the two tables
// above, without the opening single quotation mark, plus a few look-alikes.
constexpr WORD kSingleFirst = 0x8140;
// The range spans 0x257 slots, including codes that no table entry fills; those stay 0, which
// WchSingle reads as "no half-width form".
constexpr WORD kSingleLast = 0x8396;

constexpr std::array<BYTE, kSingleLast - kSingleFirst + 1> MakeSingleTable() {
    std::array<BYTE, kSingleLast - kSingleFirst + 1> t{};
    // Inverts the forward tables: 0x41 maps to 0x8260, so slot 0x8260 - 0x8140 = 0x120 receives
    // 0x41. The overrides below must follow the loops, since the one for 0x8165 erases an entry
    // made here.
    for (int b = 0x20; b <= 0x7E; ++b) t[kDoubleAscii[b - 0x20] - kSingleFirst] = BYTE(b);
    for (int b = 0xA1; b <= 0xDF; ++b) t[kDoubleKana[b - 0xA1] - kSingleFirst] = BYTE(b);
    t[0x8165 - kSingleFirst] = 0; // ‘ has no half-width form
    t[0x815C - kSingleFirst] = 0xB0; // ―
    t[0x8171 - kSingleFirst] = 0x3C; // 〈
    t[0x8172 - kSingleFirst] = 0x3E; // 〉
    t[0x818C - kSingleFirst] = 0x27; // ′
    t[0x818D - kSingleFirst] = 0x22; // ″
    t[0x81F2 - kSingleFirst] = 0x23; // ♯
    return t;
}
constexpr auto kSingle = MakeSingleTable();

// The pair (katakana << 8 | mark) of a voiced full-width katakana, or 0.
WORD VoicedPairOf(WORD wch) {
    // ヴ stands outside both voiced tables, so it is matched on its own; the result is 0xB3DE.
    if (wch == kVu) return WORD(0xB3 << 8 | kDakuten);
    for (int i = 0; i < 0xC5 - 0xB6; ++i)
        if (kVoicedKaTo[i] == wch) return WORD((0xB6 + i) << 8 | kDakuten);
    // The index in the table is also the distance from ﾊ: パ 0x8370 is found at i = 0 and gives
    // 0xCADF.
    for (int i = 0; i < 5; ++i) {
        if (kVoicedHa[i] == wch) return WORD((0xCA + i) << 8 | kDakuten);
        if (kSemiVoicedHa[i] == wch) return WORD((0xCA + i) << 8 | kHandakuten);
    }
    // 0 is free to mean "not voiced" because a real pair has a nonzero high byte.
    return 0;
}

} // namespace

// ---- Classification ----------------------------------------------------------

BOOL FUpperWch(WORD w) { return (w >= 0x41 && w <= 0x5A) || (w >= 0x8260 && w <= 0x8279); }
BOOL FLowerWch(WORD w) { return (w >= 0x61 && w <= 0x7A) || (w >= 0x8281 && w <= 0x829A); }
BOOL FDigitWch(WORD w) { return (w >= 0x30 && w <= 0x39) || (w >= 0x824F && w <= 0x8258); }
BOOL FAlphaWch(WORD w) { return FUpperWch(w) || FLowerWch(w); }
BOOL FKanjiWch(WORD w) { return w >= 0x889F; }
BOOL FHiraganaWch(WORD w) { return w >= 0x829F && w <= 0x82F1; }
BOOL FSbcsKatakanaWch(WORD w) { BYTE b = BYTE(w); return b >= 0xA1 && b <= 0xDF; }
BOOL FSbcsKatakanaCharWch(WORD w) { BYTE b = BYTE(w); return b >= 0xA6 && b <= 0xDD; }
// The single-byte test looks at the low 8 bits alone, so the width must be checked first.
// Otherwise a double-byte character such as 0x88B1 would pass on its trail byte 0xB1.
BOOL FKatakanaWch(WORD w) { return w < 0x100 ? FSbcsKatakanaWch(w) : (w >= 0x8340 && w <= 0x8396); }
BOOL FKatakanaCharWch(WORD w) { return w < 0x100 ? FSbcsKatakanaCharWch(w) : (w >= 0x8340 && w <= 0x8396); }
BOOL FDakutenWch(WORD w) { return w == kDakuten; }
BOOL FHandakutenWch(WORD w) { return w == kHandakuten; }

// ---- Conversions ---------------------------------------------------------------

WORD WchUpper(WORD w) {
    // The full-width cases lie 0x21 apart, not 0x20 as in ASCII: ａ 0x8281 becomes Ａ 0x8260.
    if (w >= 0x8281 && w <= 0x829A) return WORD(w - 0x21);
    if (w >= 0x61 && w <= 0x7A) return WORD(w - 0x20);
    return w;
}

WORD WchLower(WORD w) {
    if (w >= 0x8260 && w <= 0x8279) return WORD(w + 0x21);
    if (w >= 0x41 && w <= 0x5A) return WORD(w + 0x20);
    return w;
}

WORD WchChangeCase(WORD w) {
    if (FLowerWch(w)) return WchUpper(w);
    if (FUpperWch(w)) return WchLower(w);
    return w;
}

WORD WchDouble(WORD w) {
    // The katakana bytes tested here are not Shift-JIS lead bytes, so a real double-byte character
    // that happens to end in 0xDE or 0xDF falls through and is returned as it is.
    if (w >= 0x100) {
        BYTE kana = BYTE(w >> 8), mark = BYTE(w);
        if (mark == kDakuten) {
            if (kana >= 0xB6 && kana <= 0xC4) return kVoicedKaTo[kana - 0xB6];
            if (kana >= 0xCA && kana <= 0xCE) return kVoicedHa[kana - 0xCA];
            if (kana == 0xB3) return kVu;
        } else if (mark == kHandakuten) {
            if (kana >= 0xCA && kana <= 0xCE) return kSemiVoicedHa[kana - 0xCA];
        }
        return w;
    }
    if (w >= 0x20 && w <= 0x7E) return kDoubleAscii[w - 0x20];
    if (w >= 0xA1 && w <= 0xDF) return kDoubleKana[w - 0xA1];
    return w;
}

WORD WchSingle(WORD w) {
    if (w < kSingleFirst || w > kSingleLast) return w;
    // Voiced katakana must be tried before the table, whose slots for them are 0; without this
    // step ガ would come back unchanged instead of as 0xB6DE.
    if (WORD pair = VoicedPairOf(w)) return pair;
    BYTE b = kSingle[w - kSingleFirst];
    return b ? WORD(b) : w;
}

tagCT CtOfDbcsPch(const char* pStart, const char* p) {
    // A lead byte value can also occur as a trail byte, so one byte in front of p settles nothing.
    // The run of lead values before p starts on a character boundary, because the byte ahead of
    // the run cannot open a pair. The run then pairs off from its start, and an odd count leaves p
    // as the second half. With 0x83 0x83 0x41, position 1 sees one lead and is a trail byte;
    // position 2 sees two and is a single 0x41.
    if (p > pStart) {
        int nLead = 0;
        for (const char* q = p; q > pStart && Lead(BYTE(q[-1])); --q) ++nLead;
        if (nLead & 1) return CT_TRAIL;
    }
    return Lead(BYTE(*p)) ? CT_LEAD : CT_SINGLE;
}

// ---- Text routines ---------------------------------------------------------------

size_t MbsLen(const char* psz) {
    size_t n = 0;
    for (const char* p = psz; *p; p = MbsInc(p)) ++n;
    return n;
}

size_t MbsCountChars(const char* psz, size_t nBytes) {
    size_t n = 0;
    // The limit is tested at the start of a character, which is why a straddling one counts: for
    // 0x41 0x83 0x41 and nBytes 2, the characters at offsets 0 and 1 both qualify, giving 2.
    for (const char* p = psz; *p && size_t(p - psz) < nBytes; p = MbsInc(p)) ++n;
    return n;
}

size_t MbsNbCnt(const char* psz, size_t nChars) {
    const char* p = psz;
    // A count beyond the end of the text yields its full byte length, so the result can be added
    // to psz without passing the terminator.
    for (; nChars && *p; --nChars) p = MbsInc(p);
    return size_t(p - psz);
}

const char* MbsStr(const char* psz, const char* sub) {
    size_t n = std::strlen(sub);
    if (n == 0) return psz;
    for (const char* p = psz; *p; p = MbsInc(p))
        if (*p == *sub && std::strncmp(p, sub, n) == 0) return p;
    return nullptr;
}

const char* MbsChr(const char* psz, WORD wch) {
    if (wch == 0) return nullptr;
    for (const char* p = psz; *p; p = MbsInc(p))
        if (MbsCharAt(p) == wch) return p;
    return nullptr;
}

const char* MbsRChr(const char* psz, WORD wch) {
    const char* last = nullptr;
    if (wch == 0) return nullptr;
    // Runs forward over the whole text and keeps the latest hit, since character boundaries are
    // established from the left.
    for (const char* p = psz; *p; p = MbsInc(p))
        if (MbsCharAt(p) == wch) last = p;
    return last;
}

namespace {
int CompareChars(const char* a, const char* b, bool foldCase) {
    for (;;) {
        WORD ca = MbsCharAt(a), cb = MbsCharAt(b);
        if (foldCase) {
            // Folding works on the assembled character, so a trail byte in the A-Z range is not
            // touched. Both sides fold to lower case, which also decides how letters order against
            // the characters between Z and a.
            if (ca >= 'A' && ca <= 'Z') ca = WORD(ca + 0x20);
            if (cb >= 'A' && cb <= 'Z') cb = WORD(cb + 0x20);
        }
        // The terminator reads as 0, below every other character, so a text that is a prefix of
        // the other compares as less.
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
        a = MbsInc(a);
        b = MbsInc(b);
    }
}

char* CaseSingleBytes(char* psz, bool upper) {
    for (char* p = psz; *p; p = MbsInc(p)) {
        // Trail bytes overlap the ASCII letters: ヂ is 0x8361, and upper-casing its 0x61 would turn
        // it into ア 0x8341.
        if (MbsCharWidth(p) != 1) continue;
        if (upper && *p >= 'a' && *p <= 'z') *p = char(*p - 0x20);
        if (!upper && *p >= 'A' && *p <= 'Z') *p = char(*p + 0x20);
    }
    return psz;
}
} // namespace

int MbsCmp(const char* a, const char* b) { return CompareChars(a, b, false); }
int MbsICmp(const char* a, const char* b) { return CompareChars(a, b, true); }
char* MbsUpper(char* psz) { return CaseSingleBytes(psz, true); }
char* MbsLower(char* psz) { return CaseSingleBytes(psz, false); }
