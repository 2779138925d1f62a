// The tag file: the saved form of a finished search (extension "tax"). It
// holds the four counters, the whole result table with its fold and rank
// state, the search log and the find dialog's search definition, field by
// field in a fixed little-endian order with no header beyond a 16-bit
// version (170 written, 151 to 170 read). Reading goes into fresh objects
// and changes the loaded result and search only when the whole file was
// read, so a damaged file leaves everything as it was.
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
    };

    // The document's serialisation. Storing: version 170, the result list,
    // the find part. Loading: the version check (message 660 and
    // CArchiveException badSchema outside 151 to 170), then everything into
    // fresh objects; only when all was read are the list (counters, table,
    // log; then its visible rows rebuilt) and the find part replaced. A
    // failure throws and changes nothing.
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
