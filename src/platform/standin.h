// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in code table: a CP932 code for each character that has no CP932
// form of its own (é, U+301C, U+00A5 whose CP932 form reads back as a
// backslash, emoji, JIS X 0213 kanji), so that names and typed text survive
// the trip through CP932 and back.
//
// The codes come only from the 1,676 double-byte codes CP932 leaves
// unassigned; its user-defined area (0xF040-0xF9FC) is not free, since real
// Shift-JIS files use it. The table lives in one file in the program folder
// (STANDIN.TXT, UTF-8, one "code U+hex character" line per entry) so that a
// code given today means the same character tomorrow. Several processes may
// add to it (the desktop and korvel-find): an addition locks the file, reads
// it again and only appends; a code once given is never given to another
// character, and a full table is reported, never overwritten.
//
// CStandinTable is one process's view of the file, safe to use from several
// threads. A search run takes a CStandinSnapshot when it begins (the table as
// it stood then, plus the keyword's characters) and converts every file with
// that, so its result does not depend on the order the files are read in.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>
#include "platform/jcode.h"

// The table as it stood at one moment; immutable, shared between threads.
class CStandinSnapshot : public IJStandin {
public:
    uint16_t StandinOf(char32_t ch) const override;
    // The character of a stand-in code, 0 when the code is not given.
    char32_t CharOf(uint16_t code) const;
    size_t Size() const { return m_codeOf.size(); }

private:
    friend class CStandinTable;
    std::unordered_map<char32_t, uint16_t> m_codeOf;
    std::vector<char32_t> m_charOf; // by the code's place among the free codes
};

class CStandinTable {
public:
    // Codes CP932 leaves unassigned outside its user-defined area.
    static constexpr size_t kCapacity = 1676;
    // Whether code is one of them, and the place of a free code (0 to
    // kCapacity - 1) or -1.
    static bool IsFreeCode(uint16_t code) { return FreeIndex(code) >= 0; }
    static int FreeIndex(uint16_t code);
    static uint16_t FreeCode(size_t index);
    // Whether a character needs a stand-in code: a valid character outside
    // ASCII with no CP932 form that reads back as itself.
    static bool NeedsCode(char32_t ch);
    // Whether a character of a host name needs one: those above, and the
    // backslash, which inside a DOS path would read as a separator.
    static bool NeedsNameCode(char32_t ch) { return NeedsCode(ch) || ch == U'\\'; }

    // The table kept in hostPath; an empty path keeps it in memory only.
    explicit CStandinTable(std::string hostPath);
    const std::string& Path() const { return m_path; }

    // Reads the file again for entries other processes appended. False when
    // the file exists but cannot be read (the entries known stay).
    bool Reload();
    // Gives a code to every character in chars that needs one and has none:
    // under the file's lock, reads it again and appends the new entries.
    // False when the table is full or the file cannot be written; the codes
    // that could be given are given all the same. With fHostName the chars
    // come from a host name, whose backslashes take a code too.
    bool Add(const std::u32string& chars, bool fHostName = false);
    // The table's codes for characters another table gave the codes of
    // entries (code, character) to (a tag file written under another
    // program folder, or before this table was lost): a character the table
    // knows keeps its own code; one it lacks is added, with the code it
    // brings when that code is free here, else with the next free one.
    // codes[i] is the code of entries[i], 0 when it could get none; false
    // then (the table full or its file not writable).
    bool Take(const std::vector<std::pair<uint16_t, char32_t>>& entries, std::vector<uint16_t>& codes);

    uint16_t CodeOf(char32_t ch) const;
    char32_t CharOf(uint16_t code) const;
    size_t Size() const;
    // The table as it stands now.
    std::shared_ptr<const CStandinSnapshot> Snapshot() const;
    // What a run begins with: the file read again, the characters given
    // (keyword, patterns, area) added, then the snapshot. fFull is set when
    // some of them found no code.
    std::shared_ptr<const CStandinSnapshot> SnapshotForRun(const std::u32string& chars, bool& fFull);

private:
    // Takes the entries of a file's text; the caller holds m_lock.
    void Parse(const std::string& text);
    void Insert(uint16_t code, char32_t ch);
    // prefer, when given, holds a wished code for each missing character.
    bool AddLocked(const std::vector<char32_t>& missing, const std::vector<uint16_t>* prefer = nullptr);

    std::string m_path;
    mutable std::mutex m_lock;
    std::shared_ptr<CStandinSnapshot> m_now; // replaced, never changed, once shared
    size_t m_nextFree = 0; // free codes below this place are all given
};

// The table of the program folder (GetProgramDir(), file STANDIN.TXT), made
// again when the program folder changed since the last call. Null when no
// program folder is known.
std::shared_ptr<CStandinTable> ProgramStandinTable();

// A host name may hold bytes that are no UTF-8 (a Latin-1 "caf\xe9"). Each
// such byte 0x80-0xFF stands for the pseudo character U+DC00 + byte, which
// takes a stand-in code like any character without a CP932 form; only host
// names are read so, never typed text or file content.
constexpr char32_t kEscapedByteBase = 0xDC00;
inline bool IsEscapedByte(char32_t ch) { return ch >= kEscapedByteBase + 0x80 && ch <= kEscapedByteBase + 0xFF; }

// UTF-8 to CP932 with stand-in codes: characters without a CP932 form take
// their code from the table, and with fAdd get one when they have none yet.
// With fHostName (one component of a host path), bytes that are no UTF-8 are
// escaped bytes (above) instead of a failure, and a backslash takes a code. False (out empty) for invalid UTF-8, a NUL, or a character
// left without a code (fAdd off, or the table full).
bool Utf8ToCp932Standin(const std::string& in, std::string& out, CStandinTable& table, bool fAdd,
                        bool fHostName = false);
// Search text (a keyword pattern): a stand-in code of a character that file
// text takes a CP932 code for (U+301C WAVE DASH typed on a Linux desktop:
// 0x8160, see JTextVariantOf) becomes that code, so that the keyword finds
// the character in Shift-JIS, EUC-JP and UTF-8 files alike. Every other
// byte stays.
void FoldTextVariants(std::string& cp932);
// CP932 to UTF-8, stand-in codes read through the snapshot. An escaped byte
// becomes the byte itself with fHostName (the name on the disk), otherwise
// the visible text U+FFFD and the byte in two hex digits ("caf\uFFFDE9.txt").
// False (out empty) for a byte sequence that is neither CP932 nor a given
// code.
bool Cp932ToUtf8Standin(const std::string& in, std::string& out, const CStandinSnapshot& snap,
                        bool fHostName = false);
