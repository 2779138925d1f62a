// SPDX-License-Identifier: GPL-3.0-or-later
// The tag file: the saved form of a finished search (extension "tax"). It
// holds the four counters, the whole result table with its fold and rank
// state, the search log and the find dialog's search definition, field by
// field in a fixed little-endian order with no header beyond a 16-bit
// version (170 written, 151 to 170 read). Reading goes into fresh objects
// and changes the loaded result and search only when the whole file was
// read, so a damaged file leaves everything as it was.
//
// The trailer. Readers of the version-170 layout stop after the find part
// and ignore what follows, so what a tag file carries beyond that layout
// goes behind it, and the version stays 170:
//
//   mark      8 bytes   89 'K' 'T' 'A' 'X' 0D 0A 1A
//   length    32-bit    bytes of the records that follow
//   records   each: kind 16-bit, length 32-bit, then that many bytes
//
// A reader skips a record of a kind it does not know by its length; bytes
// after the records are ignored, as bytes after the find part are when no
// mark begins them. Malformed records (a length past the list, a record of
// a known kind that breaks its form) make the file corrupt.
//
// Record kinds:
//   1  stand-in codes: entries of a 16-bit code and a 32-bit character
//      (U+ value), one for each stand-in code the file's texts hold, with
//      the character it stood for when the file was written. Each code and
//      each character appears once; every code is one of the table's free
//      codes and every character one that needs a code.
//
// The trailer is written only when it has a record: a result whose texts
// hold no stand-in code is written byte for byte in the 170 layout. A file
// whose stand-in codes mean other characters in this program folder's table
// (lost, rebuilt in another order, another profile) is read with its own
// meanings: the characters it brings are taken into the table (with their
// codes when those are free) and its texts are written with the table's
// codes for them. A file without a trailer is read as the table says.
//
// A file row's name is a name, never a path: see FIsRowName.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "files/dfile.h"
#include "platform/archive.h"
#include "platform/types.h"
#include "search/findstate.h"
#include "text/dstring.h"

class CFindList;

// Whether a file row's stored name (CP932) names a file in its path row's
// folder, or a member of one: split at ";" (the chain of an archive and its
// members, "b.lzh;sub\hit.txt"), the first part holds no "\" or "/"; no
// part is a drive ("c:..."), begins with "\" or "/", or has "." or ".." as
// a component; no member part holds a control byte. (The first part is the
// host's own name, which may hold any byte but "/": the search lists such
// names, and a tag file keeps them.)
bool FIsRowName(const char* pszName);

// The find dialog's part of a tag file: keyword, patterns, area, then the
// three 16-bit flags subdirectories, file-name-only, archive search.
class CTagFindPart {
public:
    virtual ~CTagFindPart() = default;
    virtual void Serialize(CArchive& ar) = 0;
};

// That part as plain fields. Reading drops the stored archive flag.
class CTagFindDef : public CTagFindPart {
public:
    void Serialize(CArchive& ar) override;

    CDString m_strKeyword;
    CDString m_FindSpec;
    CDString m_Path;
    int16_t m_fSubDir = 0;
    int16_t m_fNoKeyword = 0;
    int16_t m_fArc = 0;
};

// The find dialog's search state as the find part (its own Serialize rebuilds
// the pattern history on reading).
class CFindDlgTagPart : public CTagFindPart {
public:
    explicit CFindDlgTagPart(CFindDlg& dlg) : m_dlg(dlg) {}
    void Serialize(CArchive& ar) override { m_dlg.Serialize(ar); }

private:
    CFindDlg& m_dlg;
};

class CTagFile {
public:
    static constexpr WORD kVersion = 170;
    static constexpr WORD kOldestVersion = 151;
    // Larger files are not tag files (a full table is far smaller).
    static constexpr size_t kMaxFileBytes = size_t(64) << 20;

    // Outcomes of loading and saving.
    enum Result {
        TAG_OK = 0,
        TAG_OPEN,     // the file cannot be opened or read
        TAG_VERSION,  // another version (message 660 was shown)
        TAG_FORM,     // truncated or malformed
        TAG_TOOLARGE, // too many rows, or a file too large
        TAG_WRITE,    // the file cannot be written
        TAG_DENIED,   // the user may not write the file (or it has no write bit)
        TAG_STANDIN,  // its characters found no stand-in code here (message 710 was shown)
    };
    // The trailer's mark and record kinds (layout above).
    static constexpr BYTE kTrailerMark[8] = {0x89, 'K', 'T', 'A', 'X', 0x0D, 0x0A, 0x1A};
    enum RecordKind : WORD { REC_STANDIN = 1 };

    // The document's serialisation. Storing: version 170, the result list,
    // the find part. Loading: the version check (message 660 and
    // CArchiveException badSchema outside 151 to 170), then everything into
    // fresh objects, the rows' names checked (FIsRowName) and the stand-in
    // codes of the trailer taken into the program folder's table; only when
    // all was read are the list (counters, table, log; then its visible rows
    // rebuilt) and the find part replaced. A failure throws and changes
    // nothing (a character taken into the table stays there).
    static void Serialize(CArchive& ar, CFindList& list, CTagFindPart& find);

    // Loading from bytes and from a file (DOS path); the exceptions become
    // results. Saving writes a new file beside the old one and puts it in
    // place only when it is complete (ReplaceHostFile: through a symbolic
    // link, keeping the mode, refusing a file the user may not write); on
    // failure nothing is left behind and an existing file stays as it was.
    static Result Load(const BYTE* data, size_t n, CFindList& list, CTagFindPart& find);
    static Result LoadFile(const char* pszDosPath, CFindList& list, CTagFindPart& find);
    static Result SaveFile(const char* pszDosPath, CFindList& list, CTagFindPart& find);
    // The bytes of a tag file for the current state.
    static std::string Store(CFindList& list, CTagFindPart& find);

    // Save or Save As: a document without a path, or one opened from the
    // automatic tag file, is saved under a new name (the automatic file is
    // written only at exit). Paths compare lower-cased.
    static BOOL FSaveNeedsNewName(const char* pszDocPath, const CDFile& autoTagFile);

    // The automatic tag file: "_auto_.tax" in the program's directory (a DOS
    // directory, taken in its own case).
    static void SetDefaultTagFile(CDFile& tagFile, const char* pszDefaultPath);
};
