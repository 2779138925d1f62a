// SPDX-License-Identifier: GPL-3.0-or-later
// Metacharacter sets: the 13 written forms of the special characters of the
// keyword language, one per role (slot), with the level at which each slot
// is recognised. Whatever the user's spelling, expressions are held inside in
// the canonical characters of METACHARSINI. The set in effect belongs to the
// program options; a missing or invalid stored set falls back to the
// standard one.
#pragma once
#include <cstdint>
#include "platform/object.h"
#include "platform/profile.h"
#include "platform/pstring.h"
#include "platform/types.h"

// The roles of a metacharacter set, in slot order.
enum MetaCharSlot {
    MC_ANYCHAR = 0,    // any one character inside a keyword
    MC_ANYSTR = 1,     // any string of zero or more characters
    MC_AND = 2,        // between keywords: A and B
    MC_OR = 3,         // A or B
    MC_XOR = 4,        // exactly one of A and B
    MC_NOT = 5,        // A does not occur
    MC_OPEN = 6,       // opening bracket between keywords
    MC_CLOSE = 7,      // closing bracket between keywords
    MC_PREFIX = 8,     // escape prefix
    MC_BLOCKOPEN = 9,  // opening bracket of a block inside a keyword
    MC_BLOCKCLOSE = 10, // closing bracket of a block
    MC_BLOCKOR = 11,   // alternative inside a block
    MC_BLOCKNOT = 12,  // negation inside a block
    MC_MAX = 13        // number of slots
};

// The level at which a metacharacter acts: wildcards and the escape (none),
// between keywords, inside one keyword.
enum MetaCharCheckFlag { MCF_NONE = 0, MCF_BETWEEN = 1, MCF_INSIDE = 2 };

// The canonical character of every slot, in slot order, NUL-terminated:
// "?*&|%!()\[]|^".
extern const char METACHARSINI[MC_MAX + 1];

// The fixed properties of a slot (0 to 12): its longest allowed form in
// characters (1 or 3) and its level.
int MetaCharMaxLen(int slot);
MetaCharCheckFlag MetaCharLevel(int slot);

// One metacharacter set: the written form of each slot and its level
// (MetaCharCheckFlag values). A plain copyable record; assignment copies
// both arrays.
struct STRSPEC_METACHARS {
    CString strings[MC_MAX];
    int16_t levels[MC_MAX] = {};
};

// The standard set: every slot its canonical character, then "&&" and "||"
// for and / or; levels from the slot table.
void MetaCharsDataIni(STRSPEC_METACHARS& meta);
// The basic-like set: the standard set with "AND", "OR", "XOR", "NOT".
void MetaCharsDataIni2(STRSPEC_METACHARS& meta);
// Copies the 13 strings (not the levels) from src to dst.
void MetaCharsDataCopy(const STRSPEC_METACHARS& src, STRSPEC_METACHARS& dst);
// 0 when the set is valid, else the number (slot + 1) of the first invalid
// slot. Rewrites the levels of the slots it has checked.
int MetaCharsDataCheck(STRSPEC_METACHARS& meta);
// The same check; when it fails and fReset is set, the set becomes the
// standard one. Answers the check's result.
int MetaCharsDataCheck(STRSPEC_METACHARS& meta, int fReset);
// 1 when b is a symbol character: 0x21-0x2F, 0x3A-0x40, 0x5B-0x60,
// 0x7B-0x7E, 0xA2 or 0xA3 (the half-width corner brackets).
int FSymboleCh(unsigned char b);

// The set in effect: the program options' set, or the standard set while no
// options object exists. The reference stays valid until the options object
// is destroyed.
const STRSPEC_METACHARS& MetaCharsInEffect();

// A metacharacter set with its profile entries: keys "MetaChar0" to
// "MetaChar12" of section "FindOption" in KORVEL.INI. Construction reads
// them; a missing or invalid set becomes the standard set.
class CMetaChars : public STRSPEC_METACHARS {
public:
    CMetaChars();
    // fRead nonzero: load the 13 keys, then validate with reset; zero: store
    // the 13 strings. Answers 0 when a write failed.
    BOOL ReadWriteProfile(int fRead);

private:
    CProfileBaseline m_profile; // what was read: only changed keys are written
};

// A syntax error of the keyword language or a bad named-keyword reference.
// Thrown by value; m_code carries a message id for the catcher to show
// (0 when the catcher chooses the message itself).
class CMacroException : public CException {
public:
    explicit CMacroException(int16_t code = 0) : m_code(code) {}
    const char* What() const override { return "keyword syntax error"; }
    static const char* GetRuntimeClassName() { return "CMacroException"; }
    int16_t m_code;
};

// Throws CMacroException(code).
[[noreturn]] void TrowMacroException(int code);
