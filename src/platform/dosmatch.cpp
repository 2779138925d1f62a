// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dosmatch.h"

#include <cstring>
#include "platform/codepage.h"

namespace {

char LowerByte(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

// Bytes of the character at p (never past the terminator).
size_t CharLen(const char* p, DosTextCode code) {
    const unsigned char c = (unsigned char)*p;
    if (code == DosTextCode::Cp932) return IsDBCSLeadByte(c) && p[1] ? 2 : 1;
    size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    size_t i = 1;
    while (i < n && ((unsigned char)p[i] & 0xC0) == 0x80) ++i;
    return i;
}

// The last dot of [p, e), or null. A dot is never part of a double-byte
// character in either code, so a plain search serves.
const char* LastDot(const char* p, const char* e) {
    for (const char* q = e; q > p;)
        if (*--q == '.') return q;
    return nullptr;
}

} // namespace

bool DosPatternMatch(const char* pat, const char* patEnd, const char* name, DosTextCode code) {
    const char* const patDot = LastDot(pat, patEnd);
    const char* const nameDot = std::strrchr(name, '.');
    const char* p = pat;  // null: "none", past a "*" with no dot behind it
    const char* n = name; // null: "none", past a "*" in a name with no dot left
    bool fTrail = false;  // the pattern byte under p is the trail byte of a character
    bool fHalf = false;   // a "?" took the lead byte of the name's character under n
    while (p && p != patEnd) {
        const char c = *p;
        if (c == '*' && !fTrail) {
            p = patDot && patDot > p ? patDot : nullptr;
            n = n && nameDot && nameDot >= n ? nameDot : nullptr;
            if (p) ++p;
            if (n) ++n;
            fHalf = false;
            continue;
        }
        if (c == '?' && !fTrail) {
            if (n && *n == '\0') return false;
            ++p;
            if (!n) continue;
            // One byte, as DOS takes it: "??" takes a double-byte character.
            // A UTF-8 name has no such bytes to count, so there "?" takes a
            // character.
            if (code == DosTextCode::Utf8) {
                n += CharLen(n, code);
            } else {
                fHalf = !fHalf && CharLen(n, code) == 2;
                ++n;
            }
            continue;
        }
        if (!n || *n == '\0') return false;
        // A character of the pattern never meets the second half of one of
        // the name (a letter is no kanji's trail byte).
        if (fHalf && !fTrail) return false;
        fHalf = false;
        // Bytes of a character in the pattern meet the bytes of one in the
        // name (the cursors move in step), so a trail byte is never lowered.
        const bool fLead = !fTrail && code == DosTextCode::Cp932 && IsDBCSLeadByte((unsigned char)c);
        if ((fTrail || (unsigned char)c >= 0x80) ? c != *n : c != LowerByte(*n)) return false;
        fTrail = fLead;
        ++p;
        ++n;
    }
    if (p) return n && *n == '\0';
    return n == nullptr;
}
