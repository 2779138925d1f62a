// SPDX-License-Identifier: GPL-3.0-or-later
// The program-wide options: how a search signals its end, the read buffer
// size, file-type presets and editor parameters, how results are shown, how
// archives are handled, where the main window sits, and the metacharacter
// set in effect. Every instance reads KORVEL.INI ("FindOption", "General")
// when it is created and writes it back when it is destroyed; the one the
// program uses is vpFindOption.
#pragma once
#include <cstdint>
#include "platform/profile.h"
#include "platform/pstring.h"
#include "platform/types.h"
#include "search/metachar.h"
#include "text/dstring.h"

class CFindOption {
public:
    // Reads the profile (the metacharacter set reads its own keys), then
    // corrects the read size, iLineLen and OptDispNum.
    CFindOption();
    // Writes the profile, then the metacharacter set's keys.
    ~CFindOption();
    CFindOption(const CFindOption&) = delete;
    CFindOption& operator=(const CFindOption&) = delete;

    // Nonzero reads every key, zero writes it. Answers 0 when a write
    // failed.
    BOOL ReadWriteProfile(int fRead);
    // The tag-jump parameter of an editor program (a file name such as
    // "hidemaru.exe"): the text of the first ExeParam entry for it from its
    // first blank on (" /J"), "" when none matches.
    CString GetExeParam(const char* program) const;
    // Whether archives of a kind (EXT_TYPE) are searched: LZH fFTLha, ZIP
    // fFTZip, the tar family fFTTar, 7z fFT7z, single compressed files
    // fFTComp, any other kind 0.
    BOOL GetCheckExtType(int extType) const;

    BOOL fSound = 1;         // beep when a search ends
    BOOL fToTopWin = 1;      // bring the main window forward when it ends
    BOOL fIcon = 0;          // minimise the main window while searching
    BOOL fMetaHelp = 1;      // open the keyword helper when metacharacters go on
    BOOL fNoErrDsp = 0;      // during a search, log errors instead of showing them
    int32_t lReadSize = 20480; // read buffer size in bytes ("iReadSize" in KB)
    CStringArray2 FindFileEnt; // file-type presets of the find dialog
    CStringArray2 ExeParam;  // "PROGRAM.EXE parameter" entries for tag jumps
    CString Editer;          // the editor program used to open hits
    int16_t fDir = 1;        // show path rows
    int16_t fFile = 1;       // show file rows
    int16_t OptDispNum = 1;  // hit position: 1 line number, 2 byte offset
    int16_t fDispDoc = 1;    // show the hit text
    int16_t iLineLen = 128;  // length limit of a hit line's text; never stored
    int16_t iMaxLines = 1000; // limit of hit lines in the result list
    int16_t fDragServer = 1; // drag-and-drop server on
    int16_t fDefTagAuto = 1; // automatic tag file at exit and start
    int16_t fAlwaysTop = 0;  // main window always on top
    int16_t left = 0;        // main window placement
    int16_t top = 0;
    int16_t width = 487;
    int16_t hight = 360;
    int16_t fFTLha = 1;      // search inside LZH archives
    int16_t fFTZip = 1;      // search inside ZIP archives
    int16_t fFTTar = 1;      // search inside tar archives (also compressed ones)
    int16_t fFT7z = 1;       // search inside 7z archives
    int16_t fFTComp = 1;     // search inside single compressed files (.gz .bz2 .xz .zst)
    int64_t lFTMaxMember = int64_t(1) << 30; // largest member extracted, in bytes
    int64_t lFTWorkBudget = int64_t(1) << 30; // work files of one run together, in bytes
    // What becomes of the work files a search extracts (optFTRemain).
    static constexpr int16_t kRemainNone = 0;     // each goes once searched
    static constexpr int16_t kRemainWithHits = 1; // those whose texts gave rows stay
    static constexpr int16_t kRemainAll = 2;      // all stay
    int16_t optFTRemain = kRemainNone;
    CString strFTWorkPath;   // work directory (DOS path, no trailing backslash)
    // How file content is read ("iEncoding"): 0 each file's encoding is
    // detected, 1 every file is Shift-JIS (as the original program read
    // them), 2 to kEncodingLast every file is in one encoding (the values of
    // JCode: UTF-8, UTF-16 LE, UTF-16 BE, EUC-JP, ISO-2022-JP). Others read as 0.
    int16_t iEncoding = 0;
    static constexpr int16_t kEncodingLast = 6;
    // Worker threads of a content search ("iThreads"): 0 one a processor
    // core, 1 the search on the user-interface thread alone, up to
    // kThreadsMax. Others read as 0.
    int16_t iThreads = 0;
    static constexpr int16_t kThreadsMax = 64;
    CMetaChars MetaChars;    // the metacharacter set in effect
    // Cleared for the options dialog's working copy, which must never reach
    // the profile by being destroyed.
    BOOL m_fSaveAtEnd = TRUE;
    // What ReadWriteProfile read, so that writing writes only what changed.
    CProfileBaseline m_profile;
};

// The program's options, created first at start-up and destroyed last.
extern CFindOption* vpFindOption;
