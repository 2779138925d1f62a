// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/arcread.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include "archive/arclib.h"
#include "archive/workdir.h"
#include "platform/codepage.h"
#include "platform/dostime.h"
#include "platform/drivemap.h"
#include "platform/hostpath.h"
#include "platform/shortage.h"
#include "platform/standin.h"
#include "platform/strtable.h"
#include "text/dbcs.h"

namespace {

constexpr uint64_t kDefMaxMember = uint64_t(1) << 30;
constexpr size_t kReadBlock = 65536;
// Slack of the ratio test: archive bytes are counted as the decompressor
// takes them, in pieces of up to this size.
constexpr uint64_t kRatioSlack = 4096;
// Headers that fail one after another before the archive counts as unreadable.
constexpr int kMaxFailedHeaders = 16;

// String ids of the reasons.
enum : UINT {
    IDS_ARC_UNSAFE_NAME = 690,
    IDS_ARC_LINK = 691,
    IDS_ARC_TOOBIG = 692,
    IDS_ARC_RATIO = 693,
    IDS_ARC_ENCRYPTED = 694,
    IDS_ARC_CORRUPT = 695,
    IDS_ARC_WRITE = 697,
    IDS_NO_DESCRIPTOR = 700,
    IDS_NO_MEMORY = 702,
    IDS_OPEN_ERROR = 661,
};

// The library's functions; called only once a read handle exists, so loaded.
const CArcLib& Arc() { return *ArcLib(); }

// The UTF-8 locale, made by the first call that can make it: one short of
// descriptors or memory leaves it to the next (errno says why).
locale_t Utf8Locale() {
    static std::atomic<locale_t> s_locale{(locale_t)0};
    static std::atomic<bool> s_fNone{false};
    locale_t l = s_locale.load(std::memory_order_acquire);
    if (l || s_fNone.load(std::memory_order_acquire)) return l;
    static std::mutex s_lock;
    std::lock_guard<std::mutex> g(s_lock);
    if ((l = s_locale.load(std::memory_order_relaxed)) || s_fNone.load(std::memory_order_relaxed)) return l;
    errno = 0;
    l = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    if (!l && !FShortageError(errno)) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", (locale_t)0);
    const int err = errno;
    if (l) s_locale.store(l, std::memory_order_release);
    else if (!FShortageError(err)) s_fNone.store(true, std::memory_order_release);
    errno = err;
    return l;
}

// libarchive converts names to the character set of the calling thread's
// locale; while it works for us that is UTF-8, for this thread only.
class CUtf8Locale {
public:
    CUtf8Locale() {
        const locale_t l = Utf8Locale();
        m_old = l ? uselocale(l) : (locale_t)0;
    }
    ~CUtf8Locale() {
        if (m_old) uselocale(m_old);
    }
    CUtf8Locale(const CUtf8Locale&) = delete;
    CUtf8Locale& operator=(const CUtf8Locale&) = delete;

private:
    locale_t m_old;
};

// The filters of compressed tar and single compressed files (none that runs
// an outside program for lack of a library).
void SupportFilters(struct archive* a) {
    Arc().archive_read_support_filter_gzip(a);
    Arc().archive_read_support_filter_bzip2(a);
    Arc().archive_read_support_filter_xz(a);
    Arc().archive_read_support_filter_lzma(a);
    Arc().archive_read_support_filter_zstd(a);
    Arc().archive_read_support_filter_compress(a);
}

// Registers the kind's format; true when libarchive reads it.
bool SupportKind(struct archive* a, EXT_TYPE kind) {
    int r = ARCHIVE_FATAL;
    switch (kind) {
    // ZIP and tar: no character set is named for the names, so libarchive
    // hands over the bytes of names it has no character set for as they are
    // (ZIP names without the UTF-8 flag, old tar names), the others in
    // UTF-8; MemberNameToUtf8 decides. LZH names are CP932 unless their
    // header says otherwise (libarchive reads UTF-16 and UTF-8 headers).
    case EXT_LZH:
        r = Arc().archive_read_support_format_lha(a);
        if (r == ARCHIVE_OK) Arc().archive_read_set_format_option(a, "lha", "hdrcharset", "CP932");
        break;
    case EXT_ZIP: r = Arc().archive_read_support_format_zip(a); break;
    case EXT_TAR:
        r = Arc().archive_read_support_format_tar(a);
        if (r == ARCHIVE_OK) SupportFilters(a);
        break;
    case EXT_7Z: r = Arc().archive_read_support_format_7zip(a); break;
    case EXT_COMP:
        r = Arc().archive_read_support_format_raw(a);
        if (r == ARCHIVE_OK) r = Arc().archive_read_support_filter_gzip(a);
        if (r == ARCHIVE_OK) SupportFilters(a);
        break;
    default: break;
    }
    return r == ARCHIVE_OK;
}

// The single compressed file's member: its name without the extension.
std::string CompMemberName(const char* pszDos) {
    const char* name = pszDos;
    for (const char* p = pszDos; *p; p += MbsCharWidth(p)) {
        if (*p == '\\' || *p == ':' || *p == '/') name = p + 1;
        if (!p[1] && MbsCharWidth(p) > 1) break;
    }
    std::string s(name);
    const size_t dot = s.rfind('.');
    if (dot != std::string::npos && dot > 0) s.resize(dot);
    else s.clear();
    return s;
}

// The number of entries the end record of a ZIP states; -1 when there is
// no end record that reaches the end of the file (trailing bytes), or its
// count is not a plain one (ZIP64, a split archive).
int64_t ZipStatedEntries(int fd, uint64_t cbFile) {
    const size_t back = (size_t)std::min<uint64_t>(cbFile, 22 + 65535);
    if (back < 22) return -1;
    std::string tail(back, '\0');
    if (pread(fd, tail.data(), back, (off_t)(cbFile - back)) != (ssize_t)back) return -1;
    const auto u16 = [&](size_t at) { return (unsigned)(uint8_t)tail[at] | ((unsigned)(uint8_t)tail[at + 1] << 8); };
    for (size_t i = back - 22 + 1; i-- > 0;) {
        if (std::memcmp(&tail[i], "PK\5\6", 4) != 0 || i + 22 + u16(i + 20) != back) continue;
        const unsigned disk = u16(i + 4), onDisk = u16(i + 8), total = u16(i + 10);
        if (disk != 0 || total == 0xFFFF || onDisk != total) return -1;
        return total;
    }
    return -1;
}

// Characters no DOS name may hold (they would read as wildcards or
// separators later on), and control characters.
bool BadNameChar(unsigned char c) { return c < 0x20 || c == 0x7F || std::strchr("<>:\"|?*", c) != nullptr; }

// A member's path (UTF-8, or raw bytes from an old tar) to the relative
// UTF-8 path joined by "/": "." and empty parts dropped; false for "..", an
// absolute path, a drive letter or a character no name may hold. Both "/"
// and "\\" separate (an ASCII byte in UTF-8 is never part of another
// character).
bool SafeRelativePath(const char* psz, std::string& out, bool& fDir) {
    out.clear();
    fDir = false;
    if (!psz || !*psz) return false;
    if (psz[0] == '/' || psz[0] == '\\') return false;
    const size_t n = std::strlen(psz);
    if (n > 4096) return false;
    size_t i = 0;
    while (i < n) {
        size_t j = i;
        while (j < n && psz[j] != '/' && psz[j] != '\\') ++j;
        std::string part(psz + i, j - i);
        if (part == "..") return false;
        if (!part.empty() && part != ".") {
            for (unsigned char c : part)
                if (BadNameChar(c)) return false;
            if (!out.empty()) out += '/';
            out += part;
        }
        fDir = j < n && j + 1 == n; // a trailing separator names a folder
        i = j + 1;
    }
    return !out.empty();
}

// "./" or ".": the folder the archive was made from, which names nothing.
bool TopFolderName(const char* psz) {
    bool fDot = false;
    for (const char* p = psz ? psz : ""; *p; ++p) {
        if (*p == '.' && (p == psz || p[-1] == '/' || p[-1] == '\\') && (!p[1] || p[1] == '/' || p[1] == '\\'))
            fDot = true;
        else if (*p != '/' && *p != '\\')
            return false;
    }
    return fDot;
}

bool IsUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = (unsigned char)s[i];
        size_t n;
        char32_t v;
        if (c < 0x80) { ++i; continue; }
        if (c >= 0xC2 && c <= 0xDF) n = 1, v = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) n = 2, v = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) n = 3, v = c & 0x07;
        else return false;
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            const unsigned char t = (unsigned char)s[i + k];
            if ((t & 0xC0) != 0x80) return false;
            v = (v << 6) | (t & 0x3F);
        }
        if ((n == 2 && v < 0x800) || (n == 3 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// A member name's bytes to UTF-8. Names that are UTF-8 are taken so (a ZIP
// name with the UTF-8 flag, pax and 7z names, and names that only read as
// UTF-8); others are CP932 (ZIP names without the flag, Japanese LZH and
// tar); bytes that are neither stay as they are and take stand-in codes
// later. A CP932 name is rarely also valid UTF-8: its kanji and kana bytes
// 0x80-0xBF would each need a UTF-8 lead byte before them.
std::string MemberNameToUtf8(const char* psz) {
    std::string raw(psz), utf8;
    if (IsUtf8(raw)) return raw;
    if (Cp932ToUtf8(raw, utf8)) return utf8;
    return raw;
}

// UTF-8 (or raw host bytes) to CP932, with stand-in codes for characters
// without a CP932 form and for bytes that are no UTF-8.
// A thread kept from giving new codes (a worker of the search) refuses a
// name that would need one, and notes it (as Utf8ToCp932 does).
bool NameToCp932(const std::string& in, std::string& out) {
    if (Utf8ToCp932(in, out)) return true;
    const std::shared_ptr<CStandinTable> table = ProgramStandinTable();
    const bool fAdd = FStandinAdditionsAllowed();
    if (table && Utf8ToCp932Standin(in, out, *table, fAdd, true)) return true;
    if (table && !fAdd) NoteStandinRefused();
    return false;
}

// Splits a CP932 path at backslashes (a trail byte 0x5C is no separator).
std::vector<std::string> SplitDos(const char* psz) {
    std::vector<std::string> parts(1);
    for (const char* p = psz; *p;) {
        const int w = (p[1] && IsDBCSLeadByte((BYTE)*p)) ? 2 : 1;
        if (w == 1 && *p == '\\') parts.emplace_back();
        else parts.back().append(p, (size_t)w);
        p += w;
    }
    return parts;
}

std::atomic<unsigned> g_nTemp{0};

class CFd {
public:
    explicit CFd(int fd = -1) : m_fd(fd) {}
    ~CFd() {
        if (m_fd >= 0) close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    void Reset(int fd) {
        if (m_fd >= 0) close(m_fd);
        m_fd = fd;
    }
    int Get() const { return m_fd; }
    // Closes now; false when the close failed (a write that did not land).
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || close(fd) == 0;
    }

private:
    int m_fd;
};

} // namespace

// The gzip layer of a .gz or a compressed tar, inflated with zlib and handed
// to libarchive as the archive's bytes. zlib checks every gzip member's
// CRC-32 and length at its end; members that follow one another are read
// as one stream, and bytes after the last one that begin no member are
// passed over (as gzip does).
struct CArcReader::GzipFeed {
    const CZLib* z = nullptr;
    int fd = -1;
    z_stream zs{};
    bool fInit = false;
    bool fEof = false;     // the file is read to its end
    bool fBetween = false; // a member ended; another may begin
    bool fDone = false;
    bool fFailed = false;
    uint64_t cbIn = 0;     // file bytes taken
    std::vector<unsigned char> in, out;

    GzipFeed(const CZLib* lib, int file) : z(lib), fd(file), in(kReadBlock), out(4 * kReadBlock) {}
    ~GzipFeed() {
        if (fInit) z->inflateEnd(&zs);
    }
    GzipFeed(const GzipFeed&) = delete;
    GzipFeed& operator=(const GzipFeed&) = delete;

    bool Start() {
        fInit = z->inflateInit2_(&zs, 16 + MAX_WBITS, ZLIB_VERSION, (int)sizeof(z_stream)) == Z_OK;
        return fInit;
    }
    // More file bytes after those not taken yet; false on a read error.
    bool Fill() {
        if (fEof) return true;
        if (zs.avail_in && zs.next_in != in.data()) std::memmove(in.data(), zs.next_in, zs.avail_in);
        zs.next_in = in.data();
        for (;;) {
            const ssize_t n = read(fd, in.data() + zs.avail_in, in.size() - zs.avail_in);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) fEof = true;
            zs.avail_in += (uInt)n;
            cbIn += (uint64_t)n;
            return true;
        }
    }
    // The next block of the inflated stream: its length, 0 at the end, -1
    // when the data is corrupt, truncated or fails its check.
    ssize_t Read(const void** pp) {
        while (!fDone && !fFailed) {
            if (fBetween) {
                // Another member only where a gzip header begins.
                if (zs.avail_in < 2 && !fEof && !Fill()) break;
                if (zs.avail_in < 2 || zs.next_in[0] != 0x1F || zs.next_in[1] != 0x8B) {
                    fDone = true;
                    return 0;
                }
                if (z->inflateReset(&zs) != Z_OK) break;
                fBetween = false;
            }
            if (zs.avail_in == 0) {
                if (fEof) break; // cut short inside a member
                if (!Fill()) break;
                continue;
            }
            zs.next_out = out.data();
            zs.avail_out = (uInt)out.size();
            const int r = z->inflate(&zs, Z_NO_FLUSH);
            if (r == Z_STREAM_END) fBetween = true;
            else if (r != Z_OK && r != Z_BUF_ERROR) break;
            const size_t n = out.size() - zs.avail_out;
            if (n) {
                *pp = out.data();
                return (ssize_t)n;
            }
        }
        if (fDone) return 0;
        fFailed = true;
        return -1;
    }
    static la_ssize_t ReadCallback(struct archive*, void* self, const void** pp) {
        return static_cast<GzipFeed*>(self)->Read(pp);
    }
};

bool ArcKindReadable(EXT_TYPE kind) {
    // Answered without loading the library: an archive of a kind it cannot
    // read after all (no library, a format left out of it) is refused when
    // it is opened.
    switch (kind) {
    case EXT_LZH: case EXT_ZIP: case EXT_TAR: case EXT_7Z: case EXT_COMP: return true;
    default: return false;
    }
}

// ---------------------------------------------------------------- CArcReader

CArcReader::CArcReader() = default;
CArcReader::~CArcReader() { Close(); }

void CArcReader::Close() {
    if (m_a) {
        CUtf8Locale loc;
        Arc().archive_read_free(m_a);
    }
    m_a = nullptr;
    m_gz.reset();
    m_seen.clear();
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_fDead = false;
    m_fPending = false;
    m_fCurrent = false;
    m_fExtracted = false;
    m_nHeaders = 0;
    m_nFailedInARow = 0;
}

UINT CArcReader::Failure(UINT id, int err) const {
    // No memory or descriptor left says nothing about the archive: it is
    // named as such, and noted for a worker to hand the archive back.
    if (err == 0 && m_a) err = Arc().archive_errno(m_a);
    if (!FShortageError(err)) return id;
    NoteShortage();
    return err == ENOMEM ? IDS_NO_MEMORY : IDS_NO_DESCRIPTOR;
}

ARC_RESULT CArcReader::Refuse(ARC_RESULT r, UINT id, const char*) {
    const char* p = LoadStringRes(id);
    m_strReason = p ? p : "";
    m_skip = r;
    m_fFault = id == IDS_ARC_CORRUPT || id == IDS_OPEN_ERROR;
    return r;
}

int64_t CArcReader::RawBytes() const {
    return m_gz ? (int64_t)m_gz->cbIn : Arc().archive_filter_bytes(m_a, -1);
}

ARC_RESULT CArcReader::FinishZip() {
    // libarchive lists a ZIP whose central directory is damaged as one with
    // fewer members, or none, without a word: the end record says how many
    // there are.
    const int64_t stated = ZipStatedEntries(m_fd, m_cbFile);
    if (stated >= 0 && m_nHeaders < stated) return Refuse(ARC_CORRUPT, IDS_ARC_CORRUPT);
    return ARC_END;
}

ARC_RESULT CArcReader::FinishGzip() {
    if (!m_gz || m_gz->fDone) return ARC_END;
    // What libarchive left unread after the last member (the end blocks of
    // a tar, the gzip trailer), inflated to its end within the ratio limit
    // of the whole archive.
    uint64_t cb = m_cbTotal;
    const void* p = nullptr;
    for (ssize_t n; (n = m_gz->Read(&p)) != 0;) {
        if (n < 0) return Refuse(ARC_CORRUPT, IDS_ARC_CORRUPT);
        cb += (uint64_t)n;
        if (cb > kRatioFloor && (cb - kRatioFloor) / kMaxRatio > m_cbFile) return Refuse(ARC_RATIO, IDS_ARC_RATIO);
    }
    return ARC_END;
}

bool CArcReader::Open(const char* pszDosPath, EXT_TYPE kind) {
    Close();
    m_strReason.clear();
    m_skip = ARC_OK;
    m_fFault = false;
    m_kind = kind;
    if (m_cbMax == 0) {
        const uint64_t cbSet = GetConversionSettings().cbMaxMember;
        m_cbMax = cbSet > 0 ? cbSet : kDefMaxMember;
    }
    std::string host;
    if (!pszDosPath || !DosToHost(pszDosPath, host)) {
        Refuse(ARC_IOERR, IDS_OPEN_ERROR);
        return false;
    }
    m_fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Refuse(ARC_IOERR, m_fd < 0 ? Failure(IDS_OPEN_ERROR, errno) : IDS_OPEN_ERROR);
        Close();
        return false;
    }
    fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    m_cbFile = (uint64_t)st.st_size;
    m_cbTotal = 0;
    if (kind == EXT_COMP) {
        m_compName = CompMemberName(pszDosPath);
        if (m_compName.empty()) {
            Refuse(ARC_SKIPPED, IDS_ARC_UNSAFE_NAME);
            Close();
            return false;
        }
    }
    // Names are read in UTF-8: without descriptors or memory for the
    // locale they would come out wrong.
    errno = 0;
    if (!Utf8Locale() && FShortageError(errno)) {
        Refuse(ARC_IOERR, Failure(IDS_OPEN_ERROR, errno));
        Close();
        return false;
    }
    CUtf8Locale loc;
    errno = 0;
    const CArcLib* lib = ArcLib();
    // The library not loaded for want of descriptors, or no memory for a reader.
    const int err = !lib ? errno : 0;
    // A gzip layer is inflated here, so that its check sums are checked
    // (zlib is loaded with libarchive already: no descriptor is needed).
    unsigned char magic[3] = {};
    if (lib && (kind == EXT_TAR || kind == EXT_COMP) && ZLib() &&
        pread(m_fd, magic, sizeof magic, 0) == (ssize_t)sizeof magic && magic[0] == 0x1F && magic[1] == 0x8B &&
        magic[2] == 8) {
        m_gz = std::make_unique<GzipFeed>(ZLib(), m_fd);
        if (!m_gz->Start()) m_gz.reset();
    }
    m_a = lib ? lib->archive_read_new() : nullptr;
    const bool fOpened =
        m_a && SupportKind(m_a, kind) &&
        (m_gz ? Arc().archive_read_open(m_a, m_gz.get(), nullptr, &GzipFeed::ReadCallback, nullptr)
              : Arc().archive_read_open_fd(m_a, m_fd, kReadBlock)) == ARCHIVE_OK;
    if (!fOpened ||
        // A "compressed file" that is not compressed is no file of the kind.
        (kind == EXT_COMP && !m_gz && Arc().archive_filter_count(m_a) < 2)) {
        Refuse(ARC_CORRUPT, Failure(IDS_ARC_CORRUPT, m_a ? 0 : lib ? ENOMEM : err));
        Close();
        return false;
    }
    // The first header tells whether this is an archive of the kind at all.
    m_pendingResult = ReadHeader(m_pending);
    if (m_pendingResult == ARC_CORRUPT && m_nHeaders <= 1) {
        Close();
        return false;
    }
    m_fPending = true;
    return true;
}

ARC_RESULT CArcReader::Next(ArcMember& m) {
    if (m_fPending) {
        // Read by Open: its state (current member, reason) is still set.
        m_fPending = false;
        m = m_pending;
        return m_pendingResult;
    }
    m = ArcMember();
    m_fCurrent = false;
    m_fExtracted = false;
    m_strReason.clear();
    m_skip = ARC_OK;
    m_fFault = false;
    if (!m_a || m_fDead) return ARC_END;
    CUtf8Locale loc;
    return ReadHeader(m);
}

ARC_RESULT CArcReader::ReadHeader(ArcMember& m) {
    struct archive_entry* e = nullptr;
    int r;
    int retries = 0;
    do {
        r = Arc().archive_read_next_header(m_a, &e);
    } while (r == ARCHIVE_RETRY && ++retries < 3);
    if (r == ARCHIVE_EOF) {
        m_fDead = true;
        if (m_kind == EXT_ZIP) return FinishZip();
        return FinishGzip();
    }
    // A single compressed file has one member; anything more is not read.
    if (m_kind == EXT_COMP && m_nHeaders > 0) {
        m_fDead = true;
        return ARC_END;
    }
    ++m_nHeaders;
    if (r == ARCHIVE_FATAL || r == ARCHIVE_RETRY || !e) {
        m_fDead = true;
        const char* err = Arc().archive_error_string(m_a);
        const bool fEncrypted = err && std::strstr(err, "ncrypt");
        Refuse(ARC_CORRUPT, fEncrypted ? IDS_ARC_ENCRYPTED : Failure(IDS_ARC_CORRUPT));
        return ARC_CORRUPT;
    }
    if (r == ARCHIVE_FAILED) {
        // This member cannot be read; libarchive may read on past it.
        if (++m_nFailedInARow >= kMaxFailedHeaders) {
            m_fDead = true;
            return Refuse(ARC_CORRUPT, Failure(IDS_ARC_CORRUPT));
        }
        Refuse(ARC_CORRUPT, Failure(IDS_ARC_CORRUPT));
        return ARC_SKIPPED;
    }
    m_nFailedInARow = 0;

    // The name.
    std::string rel;
    bool fDirByName = false;
    bool fNameOk;
    if (m_kind == EXT_COMP) {
        rel = m_compName; // CP932 already, a plain file name
        fNameOk = true;
    } else {
        const char* psz = Arc().archive_entry_pathname(e);
        fNameOk = psz && SafeRelativePath(MemberNameToUtf8(psz).c_str(), rel, fDirByName) &&
                  NameToCp932(std::string(rel), rel);
    }
    if (!fNameOk && m_kind != EXT_COMP) {
        // The refused name as it reads, for the log line.
        const char* psz = Arc().archive_entry_pathname(e);
        if (!psz || !NameToCp932(MemberNameToUtf8(psz), rel)) rel.clear();
    }
    for (char& c : rel)
        if (c == '/') c = '\\';
    m.name = rel.c_str();
    if (!rel.empty()) m.ordinal = ++m_seen[rel];
    const mode_t type = Arc().archive_entry_filetype(e);
    m.fDir = type == AE_IFDIR || (type == 0 && fDirByName);
    m.size = Arc().archive_entry_size_is_set(e) && Arc().archive_entry_size(e) > 0 ? (uint64_t)Arc().archive_entry_size(e) : 0;
    m_fSizeKnown = Arc().archive_entry_size_is_set(e) != 0;
    m_cbHeaderSize = m.size;
    m_mtime = Arc().archive_entry_mtime_is_set(e) ? (int64_t)Arc().archive_entry_mtime(e) : 0;
    if (m_mtime) TimeToDosDateTime((time_t)m_mtime, m.wDate, m.wTime);
    m.attr = m.fDir ? 0x10 : 0x20;
    if (m_kind != EXT_COMP && !(Arc().archive_entry_perm(e) & 0200) && Arc().archive_entry_perm(e) != 0) m.attr |= 0x01;
    m_fCurrentDir = m.fDir;

    // The folder of the archive itself (a tar made of "."): a folder without
    // a name, passed over like any folder.
    if (!fNameOk && m.fDir && TopFolderName(Arc().archive_entry_pathname(e))) {
        m.name.Empty();
        return ARC_OK;
    }
    if (!fNameOk) return Refuse(ARC_SKIPPED, IDS_ARC_UNSAFE_NAME);
    // A ZIP folder holds no data: one that states a size is a member whose
    // header is damaged (its name cut or run on into a folder's), which
    // libarchive does not notice.
    if (m_kind == EXT_ZIP && m.fDir && m.size > 0) {
        Refuse(ARC_CORRUPT, IDS_ARC_CORRUPT);
        return ARC_SKIPPED;
    }
    if (Arc().archive_entry_hardlink(e) || Arc().archive_entry_symlink(e) ||
        (type != AE_IFREG && type != AE_IFDIR && type != 0))
        return Refuse(ARC_SKIPPED, IDS_ARC_LINK);
    if (Arc().archive_entry_is_encrypted(e)) {
        Refuse(ARC_ENCRYPTED, IDS_ARC_ENCRYPTED);
        return ARC_SKIPPED;
    }
    if (!m.fDir && m.size > m_cbMax) {
        Refuse(ARC_TOOBIG, IDS_ARC_TOOBIG);
        return ARC_SKIPPED;
    }
    m_cbRawAtHeader = RawBytes();
    m_fCurrent = true;
    return ARC_OK;
}

ARC_RESULT CArcReader::CopyData(int fdTmp, const std::function<bool()>& fStop, uint64_t& cbLen) {
    cbLen = 0;
    for (;;) {
        if (fStop && fStop()) return ARC_STOPPED;
        const void* buf = nullptr;
        size_t len = 0;
        la_int64_t off = 0;
        const int r = Arc().archive_read_data_block(m_a, &buf, &len, &off);
        if (r == ARCHIVE_EOF) return ARC_OK;
        // A warning on data is a check sum that failed, or data cut short:
        // the member is not taken as complete.
        if (r < ARCHIVE_OK) {
            if (r == ARCHIVE_FATAL) m_fDead = true;
            // A member whose data needs a password the reader does not have.
            const char* err = Arc().archive_error_string(m_a);
            if (err && (std::strstr(err, "ncrypt") || std::strstr(err, "assphrase")))
                return Refuse(ARC_ENCRYPTED, IDS_ARC_ENCRYPTED);
            return Refuse(ARC_CORRUPT, Failure(IDS_ARC_CORRUPT));
        }
        if (off < 0 || (uint64_t)off > m_cbMax || len > m_cbMax - (uint64_t)off) {
            m_fDead = m_kind == EXT_COMP; // one member: nothing follows
            return Refuse(ARC_TOOBIG, IDS_ARC_TOOBIG);
        }
        const uint64_t end = (uint64_t)off + len;
        for (size_t done = 0; done < len;) {
            const ssize_t w = pwrite(fdTmp, static_cast<const char*>(buf) + done, len - done, off + (off_t)done);
            if (w <= 0) {
                if (w < 0 && errno == EINTR) continue;
                return Refuse(ARC_IOERR, IDS_ARC_WRITE);
            }
            done += (size_t)w;
        }
        cbLen = std::max(cbLen, end);
        if (m_cbTotal + cbLen > kRatioFloor && (m_cbTotal + cbLen - kRatioFloor) / kMaxRatio > m_cbFile)
            return Refuse(ARC_RATIO, IDS_ARC_RATIO);
        if (cbLen > kRatioFloor) {
            const int64_t raw = RawBytes() - m_cbRawAtHeader;
            const uint64_t used = raw > 0 ? (uint64_t)raw : 0;
            if (cbLen / kMaxRatio > used + kRatioSlack) return Refuse(ARC_RATIO, IDS_ARC_RATIO);
        }
    }
}

ARC_RESULT CArcReader::ExtractCurrent(const char* pszDosTarget, const std::function<bool()>& fStop) {
    if (!m_a) return Refuse(ARC_END, 0);
    if (!m_fCurrent) return m_skip != ARC_OK ? m_skip : Refuse(ARC_END, 0);
    CWorkDir& wd = CWorkDir::Get();
    const CDString& base = wd.BaseDos();
    const size_t nBase = (size_t)base.GetLength();
    // The target lies below the base: the archive folder, then the member.
    if (!wd.Ready() || !pszDosTarget || std::strlen(pszDosTarget) <= nBase + 1 ||
        !SameNameNoCase(std::string(pszDosTarget, nBase), base.Data()) || pszDosTarget[nBase] != '\\')
        return Refuse(ARC_IOERR, IDS_ARC_WRITE);
    std::vector<std::string> parts = SplitDos(pszDosTarget + nBase + 1);
    if (!parts.empty() && parts.back().empty()) parts.pop_back(); // a folder's trailing backslash
    if (parts.size() < 2) return Refuse(ARC_IOERR, IDS_ARC_WRITE);
    std::vector<std::string> host(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].empty() || parts[i] == "." || parts[i] == ".." || !Cp932ToHostName(parts[i], host[i]) ||
            host[i].find('/') != std::string::npos || host[i] == "." || host[i] == "..")
            return Refuse(ARC_IOERR, IDS_ARC_UNSAFE_NAME);
    }
    // The folders, made as needed, each opened without following a link.
    CFd dir(dup(wd.BaseFd()));
    if (dir.Get() < 0) return Refuse(ARC_IOERR, Failure(IDS_ARC_WRITE, errno));
    const size_t nDirs = m_fCurrentDir ? host.size() : host.size() - 1;
    for (size_t i = 0; i < nDirs; ++i) {
        const int fd = OpenOwnDirAt(dir.Get(), host[i].c_str(), true);
        if (fd < 0) return Refuse(ARC_IOERR, Failure(IDS_ARC_WRITE, errno));
        dir.Reset(fd);
    }
    if (m_fCurrentDir) return ARC_OK;
    const std::string& leaf = host.back();
    struct stat st;
    if (fstatat(dir.Get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISREG(st.st_mode)) return ARC_OK; // renamed into place earlier: complete
        return Refuse(ARC_IOERR, IDS_ARC_WRITE);
    }
    if (m_fExtracted) return Refuse(ARC_IOERR, IDS_ARC_WRITE); // its data was read already

    const int procFd = wd.ProcessFd();
    if (procFd < 0) return Refuse(ARC_IOERR, Failure(IDS_ARC_WRITE, errno));
    const std::string tmp = "x-" + std::to_string(g_nTemp++);
    CFd out(openat(procFd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.Get() < 0) return Refuse(ARC_IOERR, Failure(IDS_ARC_WRITE, errno));
    m_fExtracted = true;
    uint64_t cbLen = 0;
    ARC_RESULT r;
    {
        CUtf8Locale loc;
        r = CopyData(out.Get(), fStop, cbLen);
    }
    if (r == ARC_OK && m_fSizeKnown && m_cbHeaderSize > cbLen && ftruncate(out.Get(), (off_t)m_cbHeaderSize) != 0)
        r = Refuse(ARC_IOERR, IDS_ARC_WRITE); // a sparse member's last hole
    if (r == ARC_OK && m_mtime) {
        const struct timespec times[2] = {{(time_t)m_mtime, 0}, {(time_t)m_mtime, 0}};
        futimens(out.Get(), times);
    }
    if (r == ARC_OK && !out.Close()) r = Refuse(ARC_IOERR, IDS_ARC_WRITE);
    if (r == ARC_OK) m_cbTotal += cbLen;
    if (r == ARC_OK && renameat(procFd, tmp.c_str(), dir.Get(), leaf.c_str()) != 0)
        r = Refuse(ARC_IOERR, IDS_ARC_WRITE);
    if (r != ARC_OK) unlinkat(procFd, tmp.c_str(), 0);
    return r;
}

ARC_RESULT CArcReader::ExtractCurrentToFd(int fd, const std::function<bool()>& fStop) {
    if (!m_a) return Refuse(ARC_END, 0);
    if (!m_fCurrent) return m_skip != ARC_OK ? m_skip : Refuse(ARC_END, 0);
    if (m_fCurrentDir || m_fExtracted || fd < 0) return Refuse(ARC_IOERR, IDS_ARC_WRITE);
    m_fExtracted = true;
    uint64_t cbLen = 0;
    ARC_RESULT r;
    {
        CUtf8Locale loc;
        r = CopyData(fd, fStop, cbLen);
    }
    if (r == ARC_OK && m_fSizeKnown && m_cbHeaderSize > cbLen && ftruncate(fd, (off_t)m_cbHeaderSize) != 0)
        r = Refuse(ARC_IOERR, IDS_ARC_WRITE); // a sparse member's last hole
    return r;
}

namespace {

// Reads the archive to the member that `take` chooses and extracts it.
// ARC_END when none is chosen.
ARC_RESULT ExtractChosen(const char* pszDosArchive, EXT_TYPE kind, const char* pszDosTarget, std::string* pReason,
                         const std::function<bool(const ArcMember&)>& take) {
    CArcReader rd;
    ARC_RESULT r = ARC_END;
    if (!rd.Open(pszDosArchive, kind)) {
        r = rd.SkipResult() == ARC_OK ? ARC_CORRUPT : rd.SkipResult();
    } else {
        ArcMember m;
        for (;;) {
            const ARC_RESULT n = rd.Next(m);
            if (n == ARC_END || n == ARC_CORRUPT) {
                r = n;
                break;
            }
            if (m.name.IsEmpty() || !take(m)) continue;
            r = n == ARC_OK ? rd.ExtractCurrent(pszDosTarget) : rd.SkipResult();
            break;
        }
    }
    if (pReason) *pReason = rd.Reason();
    return r;
}

} // namespace

ARC_RESULT ExtractArcMember(const char* pszDosArchive, EXT_TYPE kind, const char* pszMemberName, int iOrdinal,
                            const char* pszDosTarget, std::string* pReason) {
    const char* want = pszMemberName ? pszMemberName : "";
    bool fNameHeld = false; // a member of exactly this name was seen
    int nOtherCase = 0;     // members of this name in another case
    ARC_RESULT r = ExtractChosen(pszDosArchive, kind, pszDosTarget, pReason, [&](const ArcMember& m) {
        if (std::strcmp(m.name.Data(), want) == 0) {
            fNameHeld = true;
            return m.ordinal == iOrdinal;
        }
        if (MbsICmp(m.name.Data(), want) == 0) ++nOtherCase;
        return false;
    });
    if (r != ARC_END || fNameHeld || iOrdinal != 1 || nOtherCase != 1) return r;
    return ExtractChosen(pszDosArchive, kind, pszDosTarget, pReason,
                         [&](const ArcMember& m) { return MbsICmp(m.name.Data(), want) == 0; });
}
