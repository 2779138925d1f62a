// SPDX-License-Identifier: GPL-3.0-or-later
// Character classes and conversions of Shift-JIS (code page 932) text, and
// the multi-byte-aware library routines the string class and its users build
// on. A character travels as a wide character: lead byte in the high 8 bits,
// trail byte in the low 8 bits, a single byte with a zero high byte (so the
// full-width space is 0x8140). Lead bytes are those of IsDBCSLeadByte.
//
// The text routines take NUL-terminated text that may be malformed: a lead
// byte directly in front of the terminator counts as a one-byte character, so
// no routine ever reads past the terminator.
#pragma once
#include <cstddef>
#include "platform/codepage.h"
#include "platform/types.h"
#include "text/dstring.h"

// ---- Classification of one wide character ----------------------------------

BOOL FUpperWch(WORD wch);           // A-Z, full-width Ａ-Ｚ
BOOL FLowerWch(WORD wch);           // a-z, full-width ａ-ｚ
BOOL FDigitWch(WORD wch);           // 0-9, full-width ０-９
BOOL FAlphaWch(WORD wch);           // upper or lower
BOOL FKanjiWch(WORD wch);           // 0x889F and above
BOOL FHiraganaWch(WORD wch);        // ぁ-ん
BOOL FKatakanaWch(WORD wch);        // half-width 0xA1-0xDF, full-width ァ-ヶ
BOOL FKatakanaCharWch(WORD wch);    // half-width letters ｦ-ﾝ, full-width ァ-ヶ
BOOL FSbcsKatakanaWch(WORD wch);    // 0xA1-0xDF (low 8 bits only)
BOOL FSbcsKatakanaCharWch(WORD wch);// 0xA6-0xDD (low 8 bits only)
BOOL FDakutenWch(WORD wch);         // ﾞ 0xDE
BOOL FHandakutenWch(WORD wch);      // ﾟ 0xDF

// ---- Conversions --------------------------------------------------------------

WORD WchUpper(WORD wch);            // a-z and ａ-ｚ to upper case
WORD WchLower(WORD wch);            // A-Z and Ａ-Ｚ to lower case
WORD WchChangeCase(WORD wch);       // swaps the case of a letter
// Half-width to full-width. A value with a nonzero high byte is taken as a
// half-width katakana (high) followed by a voicing mark (low): ｶﾞ 0xB6DE gives
// ガ 0x834B; pairs without a voiced form come back unchanged.
WORD WchDouble(WORD wch);
// Full-width to half-width; a voiced katakana gives a pair (ガ 0x834B gives
// 0xB6DE). Values without a half-width form come back unchanged.
WORD WchSingle(WORD wch);

// Kind of the byte at p inside the text that starts at pStart. Looks only at
// the bytes in front of p, so it is right for any position of valid text.
tagCT CtOfDbcsPch(const char* pStart, const char* p);

// ---- Multi-byte-aware text routines ------------------------------------------
// Positions are character boundaries: a match never starts on a trail byte.

// Byte width (1 or 2) of the character starting at p; 0 at the terminator.
inline int MbsCharWidth(const char* p) {
    if (*p == 0) return 0;
    return (IsDBCSLeadByte((BYTE)*p) && p[1] != 0) ? 2 : 1;
}
// The character at p as a wide character (0 at the terminator).
inline WORD MbsCharAt(const char* p) {
    return MbsCharWidth(p) == 2 ? WORD(((BYTE)p[0] << 8) | (BYTE)p[1]) : WORD((BYTE)p[0]);
}
// The character behind the one at p (p itself at the terminator).
inline const char* MbsInc(const char* p) { return p + MbsCharWidth(p); }
inline char* MbsInc(char* p) { return p + MbsCharWidth(p); }

// Number of characters of the text.
size_t MbsLen(const char* psz);
// Number of characters in the first nBytes bytes (stopping at a NUL); a
// character that straddles the limit counts.
size_t MbsCountChars(const char* psz, size_t nBytes);
// Bytes taken by the first nChars characters (stopping at a NUL).
size_t MbsNbCnt(const char* psz, size_t nChars);
// First occurrence of sub on a character boundary of psz, or nullptr. An
// empty sub is found at the start.
const char* MbsStr(const char* psz, const char* sub);
// First occurrence of the character wch (single-byte below 0x100, else the
// two bytes high, low) on a character boundary, or nullptr. Trail bytes are
// never taken for a single-byte character; 0 is never found.
const char* MbsChr(const char* psz, WORD wch);
// Last occurrence of wch, as MbsChr; nullptr when absent.
const char* MbsRChr(const char* psz, WORD wch);
// Compares character by character as wide characters: <0, 0, >0.
int MbsCmp(const char* a, const char* b);
// As MbsCmp, but single-byte letters compare without regard to case
// (full-width letters keep their case).
int MbsICmp(const char* a, const char* b);
// In-place casing of the single-byte letters; double-byte characters,
// full-width letters included, and their trail bytes are left alone.
char* MbsUpper(char* psz);
char* MbsLower(char* psz);
