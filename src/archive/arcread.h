// SPDX-License-Identifier: GPL-3.0-or-later
// The archive reader: one libarchive read handle over one archive file, read
// front to back in one pass (a tar.gz cannot be read any other way), member
// by member. Next moves to the next member and says whether it may be
// extracted; ExtractCurrent writes the current member's data to a target
// below the work directory (workdir.h) and nowhere else.
//
// What it refuses, each with a reason text (string ids 690-697):
//   names with "..", absolute names, drive letters, names that have no
//   CP932 form; link, device and FIFO members; members larger than the
//   member limit (lFTMaxMember) by their header or while they are written;
//   members that expand more than 1000 times past a small floor; encrypted
//   members; corrupt or truncated data, check sums that fail included (the
//   gzip layer of a .gz or a compressed tar is inflated here with zlib,
//   which checks each gzip member's CRC-32 and length: libarchive's own
//   gzip filter reads the trailer without checking it).
// A member is written to a temporary file of the process folder and renamed
// into place when it is complete, so a file at a target is always whole.
//
// One object per open archive (nested archives each have their own); not
// shared between threads. libarchive is used with a UTF-8 character set for
// the reading thread only (the process locale is never changed), so names
// come out the same whatever locale the program was started in.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include "archive/dfilearc.h"
#include "platform/types.h"
#include "text/dstring.h"

struct archive;
struct archive_entry;

enum ARC_RESULT {
    ARC_OK,
    ARC_END,       // no more members
    ARC_SKIPPED,   // hostile or unsupported member; Reason() and SkipResult() say why
    ARC_TOOBIG,    // past the member limit
    ARC_RATIO,     // expands past 1:1000
    ARC_ENCRYPTED, // needs a password
    ARC_CORRUPT,   // corrupt or truncated archive or member
    ARC_STOPPED,   // the stop test answered true
    ARC_IOERR      // the target could not be written, or lies outside the work directory
};

// A member is identified by its exact name and its ordinal among the members
// of that name (an archive may hold one name twice: a tar updated with
// tar -r, a ZIP written so).
struct ArcMember {
    CDString name; // CP932, "/" turned to "\\", true case, relative
    int ordinal = 1; // 1 + the earlier members of exactly this name
    uint64_t size = 0; // 0 when the header does not say
    WORD wDate = 0, wTime = 0; // DOS date and time of the modification time
    BYTE attr = 0; // 0x20 file, 0x10 directory, 0x01 read-only
    bool fDir = false;
};

// Whether libarchive reads the kind's format (ARJ, the document kind and
// EXT_NONE never).
bool ArcKindReadable(EXT_TYPE kind);

// Ratio limit: members past kRatioFloor bytes written may expand at most
// kMaxRatio times the archive bytes read for them, and all the members of
// one archive together at most kMaxRatio times the archive's size (past the
// same floor), so that members that each pass cannot fill the disk either.
constexpr uint64_t kMaxRatio = 1000;
constexpr uint64_t kRatioFloor = 1u << 20;

class CArcReader {
public:
    CArcReader();
    ~CArcReader();
    CArcReader(const CArcReader&) = delete;
    CArcReader& operator=(const CArcReader&) = delete;

    // Opens an archive (DOS path) of a kind and reads its first header.
    // False when it cannot be read as that kind (missing, not a regular
    // file, not that format, its first header unreadable); Reason() says
    // why.
    bool Open(const char* pszDosPath, EXT_TYPE kind);
    // Moves to the next member in stream order and fills m. ARC_OK: it may
    // be extracted. ARC_SKIPPED: it may not (m.name is set when the name was
    // readable; Reason() and SkipResult() say why); go on with Next.
    // ARC_END: no more members. ARC_CORRUPT: the archive cannot be read on
    // (Reason() set: corrupt, or its headers are encrypted), or, after its
    // last member, a gzip layer fails its check or a ZIP lists fewer members
    // than its end record states; ARC_RATIO there: what followed the last
    // member expands past the ratio limit. Every later call answers ARC_END.
    ARC_RESULT Next(ArcMember& m);
    // Writes the current member to pszDosTarget, which must lie below the
    // work directory's base (CWorkDir): the first folder below the base is
    // the archive folder, the rest the member's path, whose folders are made
    // as needed without following links. A regular file already at the
    // target is complete and is kept (ARC_OK, nothing read). fStop is asked
    // before every block; true ends with ARC_STOPPED. Any failure leaves no
    // file at the target and no temporary behind.
    ARC_RESULT ExtractCurrent(const char* pszDosTarget, const std::function<bool()>& fStop = {});
    // Writes the current member's data into a descriptor open for writing
    // (an empty file of the caller's, such as one in memory), with the same
    // limits and stop test; nothing is written below the work directory.
    ARC_RESULT ExtractCurrentToFd(int fd, const std::function<bool()>& fStop = {});
    // The text of the last refusal or failure (CP932), "" when none.
    const char* Reason() const { return m_strReason.c_str(); }
    // The particular result behind the last ARC_SKIPPED (ARC_SKIPPED for an
    // unsafe name or member type, ARC_TOOBIG, ARC_ENCRYPTED, ARC_CORRUPT).
    ARC_RESULT SkipResult() const { return m_skip; }
    // Whether the last refusal or failure was a fault of the file (it could
    // not be opened, or its data is corrupt, truncated or fails its check
    // sum) rather than a member refused on purpose.
    bool FReadFault() const { return m_fFault; }
    void Close();

    // The member limit in bytes; by default the option lFTMaxMember (1 GiB
    // without options).
    void SetMaxMember(uint64_t cb) { m_cbMax = cb; }
    uint64_t MaxMember() const { return m_cbMax; }

private:
    ARC_RESULT Refuse(ARC_RESULT r, UINT id, const char* pszDetail = nullptr);
    // The reason of a failure of the library's (err 0: its own error) or of
    // the system's: id, or that of a shortage of memory or descriptors.
    UINT Failure(UINT id, int err = 0) const;
    ARC_RESULT ReadHeader(ArcMember& m);
    ARC_RESULT CopyData(int fdTmp, const std::function<bool()>& fStop, uint64_t& cbLen);
    // Archive bytes taken so far (of the file, before any decompression).
    int64_t RawBytes() const;
    // At the end of the members: the rest of a gzip layer read and checked;
    // a ZIP's members counted against its end record.
    ARC_RESULT FinishGzip();
    ARC_RESULT FinishZip();

    struct archive* m_a = nullptr;
    int m_fd = -1;
    EXT_TYPE m_kind = EXT_NONE;
    std::string m_strReason;
    ARC_RESULT m_skip = ARC_OK;
    bool m_fFault = false;
    struct GzipFeed;
    std::unique_ptr<GzipFeed> m_gz; // the gzip layer inflated here; none for other kinds
    std::unordered_map<std::string, int> m_seen; // members by exact name so far
    uint64_t m_cbMax = 0;
    bool m_fDead = false;     // the archive cannot be read on
    bool m_fPending = false;  // Open read the first header; Next hands it over
    ARC_RESULT m_pendingResult = ARC_END;
    ArcMember m_pending;
    bool m_fCurrent = false;  // a member is current and may be extracted
    bool m_fCurrentDir = false;
    bool m_fExtracted = false; // the current member's data was read
    uint64_t m_cbHeaderSize = 0;
    bool m_fSizeKnown = false;
    int64_t m_mtime = 0;
    int64_t m_cbRawAtHeader = 0; // archive bytes read when the member began
    std::string m_compName;   // EXT_COMP: the one member's name
    uint64_t m_cbFile = 0;    // the archive's size
    uint64_t m_cbTotal = 0;   // bytes written for its members so far
    int m_nHeaders = 0;
    int m_nFailedInARow = 0;
};

// Re-extracts one member by its exact name and ordinal: opens the archive,
// reads to the member and extracts it to the target. A name the archive
// does not hold in that case at all (rows of earlier versions, in lower
// case) takes the one member that matches it ignoring case, if there is
// just one. ARC_END when the archive has no such member; otherwise as
// ExtractCurrent, or the result that refused the member. pReason, when
// given, receives the reason text (CP932).
ARC_RESULT ExtractArcMember(const char* pszDosArchive, EXT_TYPE kind, const char* pszMemberName, int iOrdinal,
                            const char* pszDosTarget, std::string* pReason = nullptr);
