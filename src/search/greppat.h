// SPDX-License-Identifier: GPL-3.0-or-later
// The keyword language: compiled keyword patterns (CGrepPattern), the
// operands of an expression (CKeyBlock), and the three-valued keyword logic
// between keywords (CKeyOutLogic, the global vpKeyOutLogic) and inside one
// keyword (CKeyInLogic).
//
// An expression such as 'a && M[J|K]' is cut into keywords and each keyword
// into segments; every segment is one CGrepPattern that the grep engine
// compares backwards against the file text. The logic objects hold the
// expression in its canonical form (one character per operand, "0", "1" or
// "2" for its current value, and one per operator), iterate over the
// patterns for the engine, and judge after every attempt which pattern comes
// next and whether the file's verdict is already known.
//
// Text is CP932 throughout. The metacharacters come from a
// STRSPEC_METACHARS set (the set in effect unless a logic object is given
// another one).
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "platform/object.h"
#include "platform/pstring.h"
#include "platform/types.h"
#include "search/metachar.h"
#include "text/dstring.h"

class CMetaStringArray;
class CKeyInLogic;

// The three-valued result of keyword logic. As a character of a logic string
// a value v is written as '0' + v.
enum ReturnLogic { RL_ERROR = -1, RL_FALSE = 0, RL_TRUE = 1, RL_NEUTRAL = 2 };

// What the iterator answers the grep engine.
enum ScanLogic {
    SL_INWORD = 0,   // the next pattern is another segment of the same keyword;
                     // it must end just before the part already matched
    SL_NEXTWORD = 1, // the next pattern begins another keyword at the same candidate
    SL_END = 2,      // no keyword is left for this candidate
    SL_DECIDED = 3   // the expression is false for this file: stop scanning it
};

// Type codes of a pattern unit (high byte of its type word; the low byte is
// the source byte).
enum : WORD {
    GPT_ANYCHAR = 0x5000, // "?": any one character
    GPT_ANYSTR = 0x4000,  // "*": any string, possibly empty
    GPT_NEWLINE = 0x3000, // the newline escape; its whole word is 0x300A
    GPT_TYPEMASK = 0xFF00
};

// ---------------------------------------------------------------------------
// CGrepPattern: one segment of a keyword, compiled into units that the grep
// engine compares from the last towards the first. Compiled by InitGrepPattern
// once per search run; until then the arrays are null.
//
// Units: without width folding one unit per byte (a double-byte character is
// two units, lead then trail), rows 0 and 1 (row 1: the other-case byte, or
// CR for the newline unit). With width folding (double-byte mode only) one
// unit per character and rows 0 to 3 of forms; a form is one byte (high byte
// 0) or two bytes in text order (first byte low, second byte high); 0 means
// no form in that row.
class CGrepPattern : public CObject {
public:
    CGrepPattern();
    ~CGrepPattern() override;
    CGrepPattern(const CGrepPattern&) = delete;
    CGrepPattern& operator=(const CGrepPattern&) = delete;

    // Sets the segment text; nothing is compiled.
    void Initialize(const char* psz);

    // Type word of unit i: 0 for an ordinary unit, else GPT_* | source byte.
    WORD Type(int i) const { return m_pwType[i]; }
    // Form of unit i in row r (0 for none).
    WORD Form(int r, int i) const { return m_pwForm[r * m_cbText + i]; }
    // Number of form rows: 4 when compiled with width folding, else 2.
    int Rows() const { return m_fWidth ? 4 : 2; }
    BOOL FCompiled() const { return m_pwType != nullptr; }

    CDString m_strPattern; // segment text (trimmed by the compilation in logic mode)
    WORD* m_pwType;        // m_cbText + 1 type words, one per unit; owned
    WORD* m_pwForm;        // Rows() rows of m_cbText forms; owned
    int16_t m_cbText;      // byte length of the text at compile time; row length
    int16_t m_cUnits;      // number of units
    int16_t m_cbTail;      // bytes after the last wildcard (all when none)
    int16_t m_iLastWild;   // index of the last wildcard unit, -1 when none
    BOOL m_fWidth;         // compiled with width folding (four rows, unit = character)

    void FreeArrays();
};

// Compiles one pattern with the grep engine's flags: logic mode (wildcards,
// escapes, trimming; metacharacters from pMeta, or the set in effect when
// null), double-byte mode, case folding and width folding (used only in
// double-byte mode). Returns 1 when usable, 0 when an array cannot be
// allocated or the text is empty or too long (the pattern is then unusable).
// Arrays of an earlier compilation are freed.
int InitGrepPattern(CGrepPattern* pPattern, int fLogic, int fDbcs, int fIgnoreCase,
                    int fIgnoreWidth, const STRSPEC_METACHARS* pMeta);

// The longest segment text a pattern accepts, in bytes. Longer keywords are
// refused by the expression compiler.
constexpr int kMaxPatternBytes = 0x7FFF;

// Escape parsing helpers.
BOOL FIsDigit(BYTE b);  // '0'-'9'
BOOL FIsDigitO(BYTE b); // '0'-'7'
BOOL FIsDigitX(BYTE b); // '0'-'9', 'a'-'f', 'A'-'F'
// Reads the number at psz[i] in the radix (10, 8 or 16): at most 3 digits in
// radix 10 or 8, at most 2 in radix 16, the first a decimal digit, each valid
// for the radix; the value is kept modulo 256. Returns the digits used (0
// when none) and the value in chResult.
int CchChFromAnsiOrOem(const char* psz, int i, BYTE& chResult, int radix);
// The byte converted from the OEM to the ANSI character set. Both are code
// page 932 here, so the byte is returned unchanged.
BYTE ChAnsiFromOem(BYTE b);

// ---------------------------------------------------------------------------
// CKeyBlock: one operand of a logic expression: a pattern, a nested
// in-keyword logic, or nothing (an operator's place). Owns its object.
enum KeyBlock_Type { KB_PATTERN = 0, KB_LOGIC = 1, KB_EMPTY = 2 };

class CKeyBlock : public CObject {
public:
    CKeyBlock();
    ~CKeyBlock() override;
    CKeyBlock(const CKeyBlock&) = delete;
    CKeyBlock& operator=(const CKeyBlock&) = delete;

    // Deletes the object; the block becomes empty.
    void Clear();
    // Clears, then builds the object of the type from the text: a pattern
    // (not compiled), or a nested logic that must compile to the undecided
    // state. pMeta: the metacharacter set for a nested logic (null: the set
    // in effect). 0 on failure.
    int Initialize(KeyBlock_Type type, const char* psz, const STRSPEC_METACHARS* pMeta = nullptr);

    CGrepPattern* Pattern() const { return m_nType == KB_PATTERN ? static_cast<CGrepPattern*>(m_pObject) : nullptr; }
    CKeyInLogic* Logic() const;

    KeyBlock_Type m_nType;
    CObject* m_pObject; // CGrepPattern or CKeyInLogic; owned; null when empty
};

// ---------------------------------------------------------------------------
// CKeyLogic: the common part of the logic between keywords and inside one
// keyword: the canonical expression, the block of every character, the
// parser and evaluation, the selection that iterates over the operands.
// Canonical characters: between keywords & | % ! ( ); inside a keyword
// [ ] | ^; operands '0', '1', '2'.
class CKeyLogic : public CObject {
public:
    CKeyLogic();
    ~CKeyLogic() override;
    CKeyLogic(const CKeyLogic&) = delete;
    CKeyLogic& operator=(const CKeyLogic&) = delete;

    virtual ReturnLogic term() = 0;
    virtual ReturnLogic fact() = 0;
    virtual ReturnLogic Xor(ReturnLogic a, ReturnLogic b) = 0;

    // Empties the expression, deletes the blocks, frees m_pwPos.
    void Clear();
    // Appends one word of an expression at the level; RL_NEUTRAL on success,
    // RL_ERROR when a block cannot be made.
    ReturnLogic SetLogicPatternForWord(MetaCharCheckFlag level, const char* psz);
    // Expands the named-keyword references ('[[name]]' with the default
    // set) of the text with the list (null: vpMetaStringArray). Throws
    // CMacroException(656) for a missing or self-containing name or an
    // expansion that grows too deep, CDStringException(1) when the result
    // would pass the string limit.
    CDString TransFromEntryMetaString(const char* psz, int fTop, CMetaStringArray* pList);
    int FCheckLogical(MetaCharCheckFlag, const char*) { return 1; }

    // Evaluates the expression (cached while decided).
    ReturnLogic CheckLogic();
    static ReturnLogic And(ReturnLogic a, ReturnLogic b);
    static ReturnLogic Or(ReturnLogic a, ReturnLogic b);
    static ReturnLogic Not(ReturnLogic a);

    // Parser steps over m_strLogic.
    void advance(int fContinue);
    void eat(char c);
    static int FStrCh(char c) { return c == '0' || c == '1' || c == '2'; }

    // Operand states and selection.
    void SetRlOne(ReturnLogic v);
    void SetNutral();
    void SetNutralForSub();
    void SetNutralForAll();
    void SetFalseForAllNutral();
    void ResetBlockIndex();
    void InitSelToStr();
    int SetNextIndexLogicSimple();
    ScanLogic GetSelGrepPatternFlow(CGrepPattern*& p);

    // The metacharacter set used to cut words; null means the set in effect.
    void SetMetaChars(const STRSPEC_METACHARS* pMeta) { m_pMetaChars = pMeta; }
    const STRSPEC_METACHARS& MetaChars() const;

    int Length() const { return m_strLogic.GetLength(); }
    // The nested logic of the block at i (null unless KB_LOGIC).
    CKeyInLogic* SubLogic(int i) const;

    int16_t* m_pwPos;   // Length() + 1 entries: offsets (set-up) or matched counts
    CString m_strLogic; // canonical expression
    CString m_strXor;   // per operand: '2' no provisional hit, '1' one is standing
    ReturnLogic m_rl;   // cached verdict; RL_NEUTRAL: evaluate again
    std::vector<CKeyBlock*> m_aBlocks; // parallel to m_strLogic; owned
    int16_t m_iSel;     // selected operand; Length() when nothing is selected
    char m_ch;          // parser: the current character
    const char* m_pchNext; // parser: the next character

protected:
    // Recursion guard of the parser and the expansion.
    void Enter();
    void Leave() { --m_nDepth; }
    int m_nDepth;
    bool m_fStop; // the inside negation has decided the keyword false
    const STRSPEC_METACHARS* m_pMetaChars;
    std::vector<int> m_chainExpand; // indexes of the names under expansion

private:
    void ExpandInto(std::string& out, const char* psz, CMetaStringArray* pList,
                    std::vector<int>& chain, int depth);
    ReturnLogic CloseSegment(MetaCharCheckFlag level, std::string& seg);
};

// The deepest bracket nesting (and named-keyword nesting) accepted.
constexpr int kMaxLogicDepth = 256;

// ---------------------------------------------------------------------------
// CKeyInLogic: the segments of one keyword with its blocks: optional parts
// '[J]', alternatives '[J|K]', negated parts '[^J]'. Consecutive parts must
// follow one another directly in the text.
class CKeyInLogic : public CKeyLogic {
public:
    // Compiles the keyword text; RL_NEUTRAL when well-formed.
    ReturnLogic Initialize(const char* psz);
    int SetNextIndexLogic(int& iOut, int fStr);
    int GetBeforStrIndex(int i);
    int GetBeforTrueIndex(int i);
    using CKeyLogic::Xor;
    ReturnLogic Xor(ReturnLogic a);
    ReturnLogic term() override;
    ReturnLogic fact() override;
    ReturnLogic Xor(ReturnLogic a, ReturnLogic b) override;
    // True when the keyword holds a negated block.
    BOOL FHasNot() const { return m_strLogic.Find('^') >= 0; }

private:
    int MatchingClose(int iOpen) const;   // index of the ']' of the '[' at iOpen, or -1
    int MatchingOpen(int iInside) const;  // index of the '[' enclosing position iInside, or -1
};

// ---------------------------------------------------------------------------
// CKeyOutLogic: a whole expression: keywords joined by AND, OR, exclusive
// OR, NOT and brackets. Compiled by the find dialog; iterated and consulted
// by the grep engine.
class CKeyOutLogic : public CKeyLogic {
public:
    // Compiles the expression; 1 when usable. Otherwise shows message 613
    // (syntax error), 614 (never hits), 615 (always hits) or 656 (bad named
    // keyword) and answers 0. pList: the named keywords (null:
    // vpMetaStringArray).
    int Initialize(const char* psz, CMetaStringArray* pList = nullptr);
    // The message id of the last failed Initialize (0 after success).
    int LastError() const { return m_idError; }

    // Set-up: every segment of every keyword, last to first. First call with
    // iOffset 0; then with the previous iOffset plus the previous pattern's
    // m_cbTail, until SL_END (p is then null).
    ScanLogic ScanStrNext(CGrepPattern*& p, int& iOffset);
    // Shortest keyword length in bytes after the set-up; 4095 when none.
    int GetMinMatchedForGrep();

    // Matching: the first pattern at a new candidate (null when the
    // expression is empty).
    ScanLogic ScanPatternFirst(CGrepPattern*& p);
    // Records the outcome of an attempt with p and selects the next pattern.
    ScanLogic ScanPatternNext(CGrepPattern*& p, ReturnLogic outcome, int& iCount,
                              ReturnLogic& rlWord, ReturnLogic& rlAll);
    int FResetSXorIndexLogic(int i);

    ReturnLogic term() override;
    ReturnLogic fact() override;
    ReturnLogic Xor(ReturnLogic a, ReturnLogic b) override;

private:
    int m_idError = 0;
};

// The compiled expression of the find dialog; created with the application.
extern CKeyOutLogic* vpKeyOutLogic;

// Message ids of the keyword compiler.
enum : UINT {
    KEYMSG_SYNTAX = 613, // syntax error
    KEYMSG_NEVER = 614,  // no file can hit
    KEYMSG_ALWAYS = 615, // every file hits
    KEYMSG_NAMED = 656   // named keyword missing or endless
};
