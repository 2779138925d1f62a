// SPDX-License-Identifier: GPL-3.0-or-later
// The grep engine: decides, file by file, whether the text read through the
// search run's buffer satisfies the keyword of the current search, and hands
// the hit file and every hit position to the result list.
//
// Plain mode searches one literal pattern; logic mode searches every segment
// of a compiled keyword expression (CKeyOutLogic) with one shared skip table
// and asks the expression after every attempt what to try next. Matching is
// byte-oriented over Shift-JIS text, compared backwards from the end of each
// candidate, and in double-byte mode a hit is accepted only where every
// pattern character matched whole characters of the text.
#pragma once
#include <cstdint>
#include <vector>
#include "platform/object.h"
#include "platform/types.h"
#include "search/greppat.h"
#include "search/metachar.h"
#include "search/strspec.h"
#include "text/dstring.h"

class CFindFile;

// Where the engine reads the text of a file and where it hands on what it
// finds. In a search run this is the run's read buffer and the result list
// (CGrep::Init installs that); the command line or a test may put any other
// text source and recorder in their place. After ReadBuffer the buffer
// fields describe the block just read, which is followed by a NUL byte.
class CGrepIO {
public:
    virtual ~CGrepIO() = default;
    // The next block: its byte count (> 0), 0 at the end of the file, -1
    // after a read error.
    virtual int32_t ReadBuffer() = 0;
    virtual const char* BufStart() const = 0;
    // Bytes at the start of the block that repeat the end of the previous one.
    virtual int32_t BufKeep() const = 0;
    // File offset of the block's first byte.
    virtual int64_t BufPos() const = 0;
    // How many bytes a following block repeats of the current one.
    virtual int32_t NextKeep() const = 0;
    // Nonzero when the search must stop (the user's poll on the run's thread,
    // the pool's stop flag on a worker).
    virtual BOOL FStopRequested() = 0;
    // The file being scanned: listed (RL_TRUE) or pending (RL_NEUTRAL).
    virtual BOOL FAddFile(ReturnLogic rl) = 0;
    // One hit at file offset lPos; pHit addresses its first byte in the block.
    // lEnd: the offset after the match's last byte, so that a display can
    // mark it; lPos for a match of a keyword that counts against the file
    // (under NOT), which is not marked.
    virtual BOOL FAddHit(int64_t lPos, int64_t lEnd, const char* pHit, ReturnLogic rl) = 0;
    // The file's verdict: RL_TRUE lists the pending rows, anything else drops them.
    virtual BOOL FAddListFromTempList(ReturnLogic rl) = 0;
    // Drops the newest pending row.
    virtual void DeleteLastOneOfList() = 0;
};

// What an engine is built from: the find dialog's keyword, its metacharacter
// switch and hit-position pair, the search method in effect, the
// metacharacter set of the options and the compiled expression. The
// pointers are not owned and must outlive the engine.
struct GREP_REQUEST {
    CDString strKeyword;
    BOOL fMetaChars = FALSE;
    int16_t iHitPos = 1;
    int16_t fHitLine = 1;
    const STRSPEC_ATTR* pAttr = nullptr;
    const STRSPEC_METACHARS* pMetaChars = nullptr;
    CKeyOutLogic* pKeyLogic = nullptr;
};

// The abstract engine: the state read from the find dialog, the search
// method and the options, shared by every concrete engine.
class CGrepEngin : public CObject {
public:
    CGrepEngin();
    ~CGrepEngin() override;
    CGrepEngin(const CGrepEngin&) = delete;
    CGrepEngin& operator=(const CGrepEngin&) = delete;

    // Reads the request, compiles every pattern and builds the skip table.
    // 0 when a pattern cannot be compiled.
    virtual int InitEngin() = 0;
    // Compiles one pattern with the engine's flags; 0 on failure.
    virtual int InitPattern(CGrepPattern* pPattern) = 0;
    // Scans the file now open in the text source. 1: scanned to a verdict;
    // 0: abandoned (Esc, read error, or a refused list addition).
    virtual int FDoGrep() = 0;

    // What the next InitEngin builds from, and where FDoGrep reads and
    // reports (not owned).
    void SetRequest(const GREP_REQUEST& req) { m_req = req; }
    void SetIO(CGrepIO* pIO) { m_pIO = pIO; }
    CGrepIO* IO() const { return m_pIO; }
    // What the engine was built from (for building more of its kind).
    const GREP_REQUEST& Request() const { return m_req; }

    CFindFile* m_pFindFile;              // the run whose buffer is scanned; not owned
    const STRSPEC_ATTR* m_pAttr;         // the search method in effect; not owned
    const STRSPEC_METACHARS* m_pMetaChars; // set of the options in logic mode, else null
    int16_t m_fLogic;                    // logic mode
    int16_t m_fDbcs;                     // double-byte aware matching
    int16_t m_fIgnoreCase;
    int16_t m_fIgnoreWidth;              // full-width / half-width folding (double-byte only)
    int16_t m_fLatinCase;                // Latin-1 upper-case folding: always 0
    int16_t m_fIgnoreSpace;              // spaces, tabs (and the full-width space) ignorable
    int16_t m_fIgnoreLineBreak;          // CR and LF ignorable
    int16_t m_fNonBreaking;              // always 0
    int16_t m_fWord;                     // whole-word test
    CKeyOutLogic* m_pKeyLogic;           // the compiled expression; not owned
    CGrepPattern* m_pPattern;            // the pattern of plain mode; owned

protected:
    GREP_REQUEST m_req;
    CGrepIO* m_pIO;
    CDString m_strKeyword;               // the keyword text of the run
    int16_t m_iHitPos;                   // the find dialog's hit-position pair
    int16_t m_fHitLine;
};

// The engine: a Boyer-Moore scan with one 256-entry skip table for every
// pattern, byte compare with case, width and ignorable-character rules, and
// the keyword-logic iteration. Assumes the text source delivers blocks that
// overlap by NextKeep() bytes and end with a NUL byte.
class CGrepEngin_SIMPLE : public CGrepEngin {
public:
    CGrepEngin_SIMPLE();
    ~CGrepEngin_SIMPLE() override;

    int InitEngin() override;
    int InitPattern(CGrepPattern* pPattern) override;
    int FDoGrep() override;

    // With fOn clear the scan takes neither of its two shortcuts (jumping
    // between the bytes that end a pattern, replaying the failed attempts
    // of a candidate); results are the same either way. Takes effect at the
    // next InitEngin.
    void SetShortcuts(bool fOn) { m_fShortcuts = fOn; }

    // Enters one pattern's tail into the skip table. iOffset: the bytes that
    // follow the pattern up to the end of its keyword. Returns iOffset plus
    // the pattern's tail length.
    int InitBMTble(CGrepPattern* pPattern, int iOffset);

    // The skip table: how far the scan may move on when a byte lies under
    // the end of the candidate; 0 where some pattern ends with that byte.
    BYTE m_abSkip[256];

private:
    // Outcome of comparing one text byte with one pattern unit.
    enum MatchResult { MR_NONE = 0, MR_UNIT = 1, MR_IGNORE = 2 };

    // Compares the byte at index t of the block (or, for a two-byte form or
    // ignorable character, the two bytes ending there) with unit u of p.
    // On a two-byte hit t moves back by one and M grows by one.
    MatchResult FMatchCh(const BYTE* pb, int32_t& t, int32_t& M, const CGrepPattern* p, int u) const;
    // True when the byte at index t is the trail byte of a double-byte
    // character (the kind of the block's first byte is m_fTrail0).
    bool FTrailAt(const BYTE* pb, int32_t t) const;
    // In double-byte mode: true when the match of p that starts at index
    // tFirst covers whole characters only (from the unit positions noted by
    // the compare).
    bool FWholeChars(const BYTE* pb, int32_t tFirst, const CGrepPattern* p) const;
    // The whole-word test of a match [t, t + M) in a block of which kept
    // bytes were repeated.
    bool FWordBounds(const BYTE* pb, int32_t t, int32_t M, int32_t keep) const;
    // Whether a complete match of p at [t, t + M) stands: whole characters
    // in double-byte mode, word ends with the whole-word test.
    bool FAccept(const BYTE* pb, int32_t t, int32_t M, int32_t keep, const CGrepPattern* p) const;
    void LowerSkip(int b, int v) {
        if (v >= 0 && m_abSkip[b] > v) m_abSkip[b] = (BYTE)v;
    }
    void BuildIgnoreTables();
    // Whether the skip table stops close enough to every ignorable byte for
    // it to be compared: a single one, and the second byte of a double-byte
    // one, at most one byte on; the first byte of a double-byte one at most
    // two (checked after set-up).
    bool FIgnorablesStop() const;
    // Over rigid keywords: moves the stop bytes to the rarest unit of each.
    void ChooseRareStops();
    void NoteUnitCount(const CGrepPattern* p);

    // Ignorable bytes: single bytes, and the second bytes of the double-byte
    // ignorable characters (m_awIgnore2, text order: first byte low).
    bool m_afIgnore1[256];
    bool m_afIgnoreEnd2[256];
    std::vector<WORD> m_awIgnore2;
    // Per unit of the pattern being compared: where its bytes begin and end
    // (block indexes), noted for the whole-character test.
    std::vector<int32_t> m_aiUnitStart;
    std::vector<int32_t> m_aiUnitEnd;
    // Whether the first byte of the current block is a trail byte.
    bool m_fTrail0;
    // Plain mode: the bytes that end the pattern (skip 0) when there are at
    // most kMaxStops of them. Every candidate the skip loop would stop at
    // is one of their occurrences, so the scan may jump from one occurrence
    // to the next instead, with the same hits.
    // In logic mode this holds only when no keyword can turn true without
    // a match of its own ('[^J]' alone), since such a keyword would see the
    // extra candidates.
    // Where every match of a keyword lies byte for byte over one pattern
    // (no width folding, no ignorable characters, no wildcards, no blocks),
    // the bytes of the pattern's unit that is rarest in ordinary text serve
    // instead of its last unit's, and a candidate ends m_aiStopBack[k]
    // bytes after each occurrence of stop k.
    static constexpr int kMaxStops = 4;
    BYTE m_abStop[kMaxStops];
    int32_t m_aiStopBack[kMaxStops];
    int m_cStop;
    // Logic mode: the patterns the expression tried in turn at a candidate
    // where each failed and it moved on to the next keyword; room for every
    // pattern once.
    std::vector<CGrepPattern*> m_apFailed;
    bool m_fShortcuts;
    // Logic mode: the hits found and not yet handed to the list (file
    // offsets of their first byte and of the byte after the part to mark),
    // in ascending order. Several keywords tried at one candidate, and
    // a longer keyword at a later candidate, can find hits that begin in
    // front of one found before; the list takes the hits of a file in
    // ascending order, so they wait here until no hit in front of them can
    // be found any more. Kept for the next file, so that its room is reused.
    struct Pending {
        int64_t lStart;
        int64_t lEnd;
    };
    std::vector<Pending> m_alPending;
    // Logic mode: per character of the expression, whether an operand there
    // stands under an odd number of NOTs (its matches count against the file).
    std::vector<bool> m_afNegated;
    // Logic mode: whether a match may hold a line feed.
    bool m_fSpansLines = false;
    // How many hits of the file went to the list, and where the last began.
    int64_t m_cHanded = 0;
    int64_t m_lHanded = -1;

    // --- the scan of one file (FDoGrep), one function per mode and the
    // parts both use.

    // The block in hand, and what the block after it needs to know of it.
    struct Block {
        const BYTE* pb = nullptr;
        int32_t n = 0;         // bytes in the block; a NUL follows them
        int32_t keep = 0;      // bytes repeated from the previous block
        int64_t pos = 0;       // file offset of the block's first byte
        int64_t nextPos = -1;  // file offset where the next block starts, or -1
        bool fNextTrail = false; // whether the byte there is a trail byte
        int32_t nextKeep = 0;  // what the next block repeats of this one
    };
    enum BlockRead { BR_NEW, BR_NOTHING_NEW, BR_END, BR_STOP };
    // Reads the next block into b. BR_NEW: it holds bytes not scanned yet,
    // from b.keep on; BR_NOTHING_NEW: it only repeats the previous block;
    // BR_END: the end of the file; BR_STOP: Esc or a read error.
    BlockRead ReadBlock(CGrepIO* io, Block& b);

    // Finding candidates by jumping from one stop byte to the next (see
    // m_abStop): where each stop occurs next in the block (-1 not yet looked
    // for), and how many candidates the block has given.
    struct Jump {
        int32_t aNext[kMaxStops];
        int32_t cCandidates;
        int32_t keep;
        bool fOn;
    };
    void StartJump(Jump& j, int32_t keep) const;
    // Moves t to the end of the next candidate at or after t; false when
    // the block of n bytes has none left.
    bool NextCandidate(const BYTE* pb, int32_t n, int32_t& t, Jump& j) const;

    // How one attempt of a pattern ended: a complete match (t its first byte,
    // M its length), a mismatch at the byte t (M bytes matched behind it), or
    // the attempt needs text in front of the block (t is -1).
    enum Attempt { AT_COMPLETE, AT_FAILED, AT_RANOFF };
    // Where the units of the attempt lie: m_aiUnitStart and m_aiUnitEnd,
    // taken once per file.
    struct UnitPlaces {
        int32_t* aStart;
        int32_t* aEnd;
    };
    // Compares p backwards from its last unit, the text from t with M bytes
    // already matched behind t; notes the units' places for FWholeChars.
    Attempt Compare(const BYTE* pb, int32_t& t, int32_t& M, const CGrepPattern* p, const UnitPlaces& at);

    // The scan of the file in plain and in logic mode; the answer is
    // FDoGrep's.
    int FScanPlain(CGrepIO* io);
    int FScanLogic(CGrepIO* io);
    // Logic mode, the end of a file (b the last block): the pending hits go
    // to the list, the keywords not seen are false, and the verdict lists or
    // drops the file's pending rows. 0 when the list refuses.
    int FEndOfFile(CGrepIO* io, const Block& b);

    // A pending hit at file offset lPos whose marked part ends at lEnd, kept
    // in ascending order.
    void AddPending(int64_t lPos, int64_t lEnd);
    // Takes back the pending hit at lPos; false when it is not pending.
    bool FDropPending(int64_t lPos);
    // A pending hit whose fate is watched while it goes to the list: whether
    // it got a row of its own (no earlier hit of the file on its line, as
    // far as the block shows) and how many hits had gone when it went.
    struct Watch {
        int64_t lPos = -1;
        bool fHanded = false;
        bool fOwnRow = false;
        int64_t cAfter = -1;
    };
    struct HitMarker;
    // Hands the pending hits in front of lLimit to the list, in ascending
    // order, with their places in the block b, which holds them. 0 when the
    // list refuses one.
    int FHandPending(CGrepIO* io, const Block& b, int64_t lLimit, Watch* pWatch = nullptr);
};

// Holds the engine of the current run.
class CGrep : public CObject {
public:
    CGrep() = default;
    ~CGrep() override;
    CGrep(const CGrep&) = delete;
    CGrep& operator=(const CGrep&) = delete;

    // Deletes the previous engine and builds a new one for the run from the
    // find dialog (vpFindDlg), the selected search method, the options'
    // metacharacter set and vpKeyOutLogic, reading through the run's buffer
    // and reporting to vpFindList. Nonzero when ready; allocation failure
    // leaves m_pEngin null.
    int Init(CFindFile* pFindFile);
    // The same from an explicit request and text source (not owned).
    int Init(CFindFile* pFindFile, const GREP_REQUEST& req, CGrepIO* pIO);

    CGrepEngin* m_pEngin = nullptr;

private:
    CGrepIO* m_pRunIO = nullptr; // the run's text source made by Init; owned
    void DeleteEngin();
};

extern CGrep* vpcGrep;

// Byte kind at p, walking from pStart (a character boundary): 0 single
// byte, 1 lead byte, 2 trail byte.
int CtByteLp(const char* pStart, const char* p);
// Word class of a byte: 0 letters, digits and "_"; 1 other bytes below 0x80;
// bytes from 0x80: 2 in double-byte mode, else 0.
int CharCategory(BYTE b, BOOL fDbcs);
// 1 when a and b belong to one word: equal classes, or "_" next to a byte of
// class 1.
BOOL FSameCharCategory(BYTE a, BYTE b, BOOL fDbcs);
// Latin-1 upper case: 0x61-0x7A, 0xE0-0xF6 and 0xF8-0xFE lose 0x20.
BYTE ChUpper(BYTE b);
