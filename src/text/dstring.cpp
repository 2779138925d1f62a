// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/dstring.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <new>

#include "platform/codepage.h"
#include "text/dbcs.h"

namespace {

// The one byte every empty string points at. Only a NUL is ever written here.
char s_chEmpty[1] = {0};

// Lengths are stored as uint16_t; a block of the greatest length plus its terminator takes 0xFFFF
// bytes. Each path that grows a string must test this limit before narrowing.
constexpr size_t kMaxLength = 0xFFFE;

// strlen that stops counting once the result is known to be too long for a
// string, so that a length stays meaningful in an int.
int BoundedLen(const char* psz) {
    if (!psz) return 0;
    // A text of 70000 bytes reports 0xFFFF, one more than allowed, which the length checks of the
    // callers then reject with cause 1.
    return int(strnlen(psz, kMaxLength + 1));
}

char* NewBlock(size_t n) {
    char* p = new (std::nothrow) char[n];
    // Turns a failed allocation into the string exception with cause 0, so callers need no null
    // check.
    if (!p) TrowCDStringException(0);
    return p;
}

} // namespace

const CDString afxEmptyDString;

void TrowCDStringException(int16_t cause) { throw CDStringException(cause); }

int d_mbsnbcnt(const char* psz, int nChars) {
    // A negative count must stop here: converted to size_t it would become huge and select the
    // whole text.
    if (!psz || nChars <= 0) return 0;
    return int(MbsNbCnt(psz, size_t(nChars)));
}

// ---- Storage -------------------------------------------------------------------

void CDString::Init() {
    // Overwrites the pointer without freeing it. Call it on raw members, or when the old block has
    // been saved elsewhere.
    m_pchData = s_chEmpty;
    m_nDataLength = 0;
    m_nAllocLength = 0;
}

void CDString::FreeData(char* p) {
    // The shared empty byte is static storage and must not reach delete[].
    if (p && p != s_chEmpty) delete[] p;
}

// Gives this string a fresh buffer of exactly nLen bytes (plus the
// terminator), without freeing the old one: the callers own that step, so a
// failed allocation leaves the string as it was.
void CDString::AllocBuffer(int nLen) {
    if (nLen <= 0) {
        Init();
        return;
    }
    if (size_t(nLen) > kMaxLength) TrowCDStringException(1);
    // Allocate before touching a member; an exception here leaves the fields unchanged. Apart from
    // the terminator the new bytes are uninitialised, so the caller has to fill all nLen of them.
    char* p = NewBlock(size_t(nLen) + 1);
    p[nLen] = 0;
    m_pchData = p;
    m_nDataLength = uint16_t(nLen);
    m_nAllocLength = uint16_t(nLen);
}

void CDString::AllocCopy(CDString& dest, int nCopyLen, int nCopyIndex, int nExtraLen) const {
    int nNew = nCopyLen + nExtraLen;
    // Releases dest's block before anything is read, so dest must not be this string. If the
    // allocation below throws, dest stays empty.
    dest.Empty();
    if (nNew <= 0) return;
    dest.AllocBuffer(nNew);
    std::memcpy(dest.m_pchData, m_pchData + nCopyIndex, size_t(nCopyLen));
    if (nExtraLen > 0) std::memset(dest.m_pchData + nCopyLen, 0, size_t(nExtraLen));
}

void CDString::AssignCopy(int nSrcLen, const char* pszSrcData) {
    if (nSrcLen < 0) nSrcLen = 0;
    if (size_t(nSrcLen) > kMaxLength) TrowCDStringException(1);
    // The block is replaced only when too small; a shorter text reuses it and keeps the capacity.
    if (nSrcLen > m_nAllocLength) {
        // The source cannot lie in the old buffer: it is longer than it.
        char* pOld = m_pchData;
        AllocBuffer(nSrcLen);
        FreeData(pOld);
    }
    if (m_pchData == s_chEmpty) return; // nSrcLen is 0 and nothing is owned
    // The source may be part of this string's own text, so the regions can overlap; memmove also
    // makes self-assignment harmless.
    std::memmove(m_pchData, pszSrcData, size_t(nSrcLen));
    m_nDataLength = uint16_t(nSrcLen);
    m_pchData[nSrcLen] = 0;
}

// Builds the joined text in a fresh block and does not free the previous one. That suits
// operator+, whose result starts empty, and ConcatInPlace, which saves the old pointer and still
// reads from it here.
void CDString::ConcatCopy(int nSrc1Len, const char* pszSrc1Data, int nSrc2Len, const char* pszSrc2Data) {
    size_t nNew = size_t(nSrc1Len) + size_t(nSrc2Len);
    if (nNew > kMaxLength) TrowCDStringException(1);
    if (nNew == 0) {
        Init();
        return;
    }
    AllocBuffer(int(nNew));
    std::memcpy(m_pchData, pszSrc1Data, size_t(nSrc1Len));
    std::memcpy(m_pchData + nSrc1Len, pszSrc2Data, size_t(nSrc2Len));
}

void CDString::ConcatInPlace(int nSrcLen, const char* pszSrcData) {
    // Also covers a null source, which arrives with length 0.
    if (nSrcLen <= 0) return;
    // The new block fits the sum exactly: with capacity 10 and length 8, adding 3 bytes allocates
    // for 11, and the next append allocates again. Reserving with GetBuffer avoids this when many
    // pieces follow.
    if (size_t(m_nDataLength) + size_t(nSrcLen) > m_nAllocLength) {
        // ConcatCopy replaces the buffer only once the new one exists.
        char* pOld = m_pchData;
        ConcatCopy(m_nDataLength, m_pchData, nSrcLen, pszSrcData);
        // In s += s the source is the old block, so it can go only after the copy.
        FreeData(pOld);
    } else {
        std::memmove(m_pchData + m_nDataLength, pszSrcData, size_t(nSrcLen));
        m_nDataLength = uint16_t(m_nDataLength + nSrcLen);
        m_pchData[m_nDataLength] = 0;
    }
}

// ---- Construction and assignment ---------------------------------------------------

CDString::CDString() { Init(); }

CDString::CDString(const CDString& src) {
    // AllocCopy empties its destination first, which would free a garbage pointer if the members
    // were not set here.
    Init();
    src.AllocCopy(*this, src.m_nDataLength, 0, 0);
}

CDString::CDString(const char* psz) {
    Init();
    int n = BoundedLen(psz);
    if (n) {
        AllocBuffer(n);
        std::memcpy(m_pchData, psz, size_t(n));
    }
}

CDString::~CDString() { FreeData(m_pchData); }

void CDString::Empty() {
    // Unlike assigning an empty text, which keeps the block for reuse, this gives the block back.
    char* p = m_pchData;
    Init();
    FreeData(p);
}

const CDString& CDString::operator=(const CDString& src) {
    AssignCopy(src.m_nDataLength, src.m_pchData);
    return *this;
}

const CDString& CDString::operator=(const char* psz) {
    AssignCopy(BoundedLen(psz), psz ? psz : "");
    return *this;
}

const CDString& CDString::operator=(char ch) {
    AssignCopy(1, &ch);
    return *this;
}

void CDString::SetByteLengthString(const char* p, int n) {
    // The bytes are taken by count, so NULs among them are stored and included in the length,
    // although the character routines stop at the first one.
    if (!p || n < 0) n = 0;
    AssignCopy(n, p ? p : "");
}

const CDString& CDString::operator+=(const CDString& s) {
    ConcatInPlace(s.m_nDataLength, s.m_pchData);
    return *this;
}

const CDString& CDString::operator+=(const char* psz) {
    ConcatInPlace(BoundedLen(psz), psz);
    return *this;
}

const CDString& CDString::operator+=(char ch) {
    // Appends one raw byte; a double-byte character can be built by adding its lead and then its
    // trail byte.
    ConcatInPlace(1, &ch);
    return *this;
}

CDString operator+(const CDString& a, const char* b) {
    CDString s;
    s.ConcatCopy(a.m_nDataLength, a.m_pchData, BoundedLen(b), b ? b : "");
    return s;
}

CDString operator+(const CDString& a, const CDString& b) {
    CDString s;
    s.ConcatCopy(a.m_nDataLength, a.m_pchData, b.m_nDataLength, b.m_pchData);
    return s;
}

namespace {
template <typename T>
void AppendNumber(CDString& s, T n, int radix) {
    // std::to_chars requires a radix from 2 to 36; anything else falls back to decimal.
    if (radix < 2 || radix > 36) radix = 10;
    // The longest case is the lowest int32_t in radix 2: a sign, 32 digits and the terminator, 34
    // bytes. Negative values keep a minus sign in every radix, so -255 in radix 16 gives -ff.
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, n, radix);
    *r.ptr = 0;
    s += buf;
}
} // namespace

CDString& CDString::AddNumString(int16_t n, int radix) { AppendNumber(*this, n, radix); return *this; }
CDString& CDString::AddNumString(int32_t n, int radix) { AppendNumber(*this, n, radix); return *this; }
CDString& CDString::AddNumString(uint32_t n, int radix) { AppendNumber(*this, n, radix); return *this; }

char* CDString::GetBuffer(int nMinBufLength) {
    // Ensures capacity without changing the text or its length, and does not shrink. A pointer
    // returned earlier becomes invalid when the block is replaced.
    if (nMinBufLength > m_nAllocLength) {
        if (size_t(nMinBufLength) > kMaxLength) TrowCDStringException(1);
        char* p = NewBlock(size_t(nMinBufLength) + 1);
        // The extra byte carries the terminator along; for an empty string it is the one byte
        // copied.
        std::memcpy(p, m_pchData, size_t(m_nDataLength) + 1);
        FreeData(m_pchData);
        m_pchData = p;
        m_nAllocLength = uint16_t(nMinBufLength);
    }
    return m_pchData;
}

// ---- Character positions -----------------------------------------------------------

int CDString::NOffsetFromCOffset(int nChar) const { return d_mbsnbcnt(m_pchData, nChar); }

int CDString::CharCount() const { return int(MbsLen(m_pchData)); }

CDString CDString::Mid(int nFirst, int nCount) const {
    // For 0x41 0x83 0x41 0x83 0x43 0x42, Mid(1, 2) starts at byte 1 and takes 4 bytes. The count
    // is measured from the new start, not from the front. A start past the end lands on the
    // terminator and yields an empty string.
    int nStart = NOffsetFromCOffset(nFirst);
    int nBytes = d_mbsnbcnt(m_pchData + nStart, nCount);
    CDString dest;
    AllocCopy(dest, nBytes, nStart, 0);
    return dest;
}

CDString CDString::Mid(int nFirst) const { return Mid(nFirst, CharCount() - nFirst); }

CDString CDString::Left(int nCount) const { return Mid(0, nCount); }

CDString CDString::Right(int nCount) const {
    int nChars = CharCount();
    // A count larger than the string gives an empty result, whereas Left clamps and returns the
    // whole text.
    if (nCount < 0 || nCount > nChars) return CDString();
    return Mid(nChars - nCount, nCount);
}

CDString* CDString::PMid(int nFirst, int nCount) const {
    CDString* p = new (std::nothrow) CDString;
    if (!p) TrowCDStringException(0);
    // Frees the new object if the copy throws; on success, release hands ownership to the caller.
    std::unique_ptr<CDString> guard(p);
    *p = Mid(nFirst, nCount);
    return guard.release();
}

CDString* CDString::PMidRemove(int nFirst, int nCount) {
    int nStart = NOffsetFromCOffset(nFirst);
    int nBytes = d_mbsnbcnt(m_pchData + nStart, nCount);
    CDString* p = new (std::nothrow) CDString;
    if (!p) TrowCDStringException(0);
    std::unique_ptr<CDString> guard(p);
    // The piece is copied out before the text is cut, so a failed allocation leaves this string
    // whole.
    AllocCopy(*p, nBytes, nStart, 0);
    if (nBytes > 0) {
        // The added byte moves the terminator with the rest: cutting 2 bytes at offset 1 from a
        // 5-byte text moves 3 bytes.
        std::memmove(m_pchData + nStart, m_pchData + nStart + nBytes, size_t(m_nDataLength - nStart - nBytes) + 1);
        m_nDataLength = uint16_t(std::strlen(m_pchData));
    }
    return guard.release();
}

WORD CDString::GetAt(int nIndex) const {
    // Needed because the offset conversion maps a negative index to 0, which would return the
    // first character. An index past the end reaches the terminator and gives 0 by itself.
    if (nIndex < 0) return 0;
    return MbsCharAt(m_pchData + NOffsetFromCOffset(nIndex));
}

void CDString::SetAt(int nIndex, WORD wch) {
    if (nIndex < 0) return;
    int f = NOffsetFromCOffset(nIndex);
    if (f >= m_nDataLength) return; // callers pass an index inside the string
    bool fOldDouble = MbsCharWidth(m_pchData + f) == 2;
    // A value whose high byte is not a lead byte is stored as its low byte alone. Replacing a
    // character by one of the other width shifts the rest of the text by one byte.
    if (IsDBCSLeadByte(BYTE(wch >> 8))) {
        if (!fOldDouble) {
            GetBuffer(m_nDataLength + 1);
            // GetBuffer may have moved the block, so positions are kept as offsets. The count
            // includes the terminator: with length 3 and f = 1, bytes 2 and 3 move up by one.
            std::memmove(m_pchData + f + 2, m_pchData + f + 1, size_t(m_nDataLength - f));
        }
        m_pchData[f] = char(wch >> 8);
        m_pchData[f + 1] = char(wch);
        if (!fOldDouble) m_nDataLength = uint16_t(std::strlen(m_pchData));
    } else {
        m_pchData[f] = char(wch);
        if (fOldDouble) {
            std::memmove(m_pchData + f + 1, m_pchData + f + 2, size_t(m_nDataLength - f - 1));
            m_nDataLength = uint16_t(std::strlen(m_pchData));
        }
    }
}

void CDString::InsertAt(int nIndex, const char* psz) {
    int nIns = BoundedLen(psz);
    if (nIns == 0) return;
    if (size_t(m_nDataLength) + size_t(nIns) > kMaxLength) TrowCDStringException(1);
    // Text taken from this string itself must be copied before the cut.
    CDString copy;
    if (psz >= m_pchData && psz <= m_pchData + m_nAllocLength) {
        copy = psz;
        psz = copy.m_pchData;
    }
    // An index before the start inserts at the front, one past the end appends.
    int f = nIndex < 0 ? 0 : NOffsetFromCOffset(nIndex);
    size_t nTail = size_t(m_nDataLength - f);
    std::unique_ptr<char[]> tail(NewBlock(nTail + 1));
    std::memcpy(tail.get(), m_pchData + f, nTail + 1);
    // Room for the whole result first, so the appends below cannot fail
    // after the cut.
    GetBuffer(m_nDataLength + nIns);
    // Cuts both the terminator and the length, since ConcatInPlace appends at the stored length.
    // Inserting CD at 2 in ABEF saves EF, cuts to AB, then grows to ABCD and ABCDEF.
    m_pchData[f] = 0;
    m_nDataLength = uint16_t(f);
    ConcatInPlace(nIns, psz);
    ConcatInPlace(int(nTail), tail.get());
}

BOOL CDString::FRemoveTail() {
    if (m_nDataLength == 0) return FALSE;
    // A lone lead byte at the end is one character of its own.
    m_nDataLength = uint16_t(m_nDataLength - (CtByteAt(m_nDataLength - 1) == CT_TRAIL ? 2 : 1));
    m_pchData[m_nDataLength] = 0;
    return TRUE;
}

tagCT CDString::CtByteAt(int nByte) const {
    if (nByte < 0 || nByte >= m_nDataLength) return CT_SINGLE;
    // Walks the byte length rather than to the terminator, so that a NUL
    // stored inside the text cannot stop the walk.
    int i = 0;
    while (i < nByte) i += (IsDBCSLeadByte(BYTE(m_pchData[i])) && i + 1 < m_nDataLength) ? 2 : 1;
    // The walk steps over the second half of a pair, so overshooting nByte identifies a trail
    // byte: for 0x83 0x41 and nByte 1, i goes from 0 to 2.
    if (i > nByte) return CT_TRAIL;
    return IsDBCSLeadByte(BYTE(m_pchData[nByte])) ? CT_LEAD : CT_SINGLE;
}

int CDString::ComparePrefix(const char* psz) const {
    if (!psz) psz = "";
    size_t n = std::strlen(psz);
    // Takes as many characters as psz has and requires the same byte count, so half a character
    // does not match: a lone 0x83 against 0x83 0x41 gives 2 bytes against 1. The result is 0 or -1
    // and carries no order.
    size_t nb = MbsNbCnt(m_pchData, MbsLen(psz));
    return (nb == n && std::memcmp(m_pchData, psz, n) == 0) ? 0 : -1;
}

int CDString::ComparePrefixRight(const char* psz) const {
    if (!psz) psz = "";
    int nChars = CharCount();
    int nArg = int(MbsLen(psz));
    if (nArg > nChars) return -1;
    int nStart = NOffsetFromCOffset(nChars - nArg);
    return MbsCmp(m_pchData + nStart, psz) == 0 ? 0 : -1;
}

// ---- Searching --------------------------------------------------------------------

int CDString::Find(const char* psz) const {
    const char* p = MbsStr(m_pchData, psz ? psz : "");
    // The hit is a byte position; counting the characters in front of it gives the index. A hit at
    // byte 3 behind one single and one double-byte character returns 2.
    return p ? int(MbsCountChars(m_pchData, size_t(p - m_pchData))) : -1;
}

int CDString::Find(WORD wch) const {
    const char* p;
    if (IsDBCSLeadByte(BYTE(wch >> 8))) {
        const char sub[3] = {char(wch >> 8), char(wch), 0};
        p = MbsStr(m_pchData, sub);
    } else {
        p = MbsChr(m_pchData, WORD(wch & 0xFF));
    }
    return p ? int(MbsCountChars(m_pchData, size_t(p - m_pchData))) : -1;
}

namespace {
// The next occurrence of the character at or after p (a character start),
// or null; its width in bytes in nWidth.
const char* FindCharFrom(const char* p, WORD wch, int& nWidth) {
    if (wch < 0x100) {
        nWidth = 1;
        return MbsChr(p, wch);
    }
    const char sub[3] = {char(wch >> 8), char(wch), 0};
    nWidth = 2;
    return MbsStr(p, sub);
}
} // namespace

int CDString::ScanFind(int& nCursor, WORD wch) const {
    if (nCursor < 0 || nCursor >= m_nDataLength) return -1;
    int nWidth;
    const char* p = FindCharFrom(m_pchData + nCursor, wch, nWidth);
    if (!p) return -1;
    // nCursor is a byte offset on a character boundary, while the result is a character index.
    // Scanning a/b/ for the slash from 0 returns 1 with cursor 2, then 3 with cursor 4, then -1. A
    // failed search leaves the cursor alone.
    nCursor = int(p - m_pchData) + nWidth;
    return int(MbsCountChars(m_pchData, size_t(p - m_pchData)));
}

int CDString::ReverseFind(WORD wch) const {
    // The characters are counted once, up to the last occurrence: a path
    // holds many backslashes.
    const char* last = nullptr;
    const char* const end = m_pchData + m_nDataLength;
    for (const char* p = m_pchData; p < end;) {
        int nWidth;
        const char* q = FindCharFrom(p, wch, nWidth);
        if (!q) break;
        last = q;
        p = q + nWidth; // may pass the end when the text ends in half a character
    }
    return last ? int(MbsCountChars(m_pchData, size_t(last - m_pchData))) : -1;
}

// ---- Scanning -------------------------------------------------------------------

WORD CDString::ScanChar(int& nCursor) const {
    if (nCursor < 0 || nCursor >= m_nDataLength) return 0;
    const char* p = m_pchData + nCursor;
    // Whenever 0 is returned the cursor stays put: a NUL has width 0, and the range check above
    // returns before this step.
    nCursor += MbsCharWidth(p);
    return MbsCharAt(p);
}

namespace {
inline bool IsWordSeparator(WORD w) { return w == 0x20 || w == 0x09 || w == 0x8140; }
} // namespace

CString CDString::ScanWord(int& nCursor) const {
    WORD w;
    int nStart;
    do {
        // Remembers where the current character starts, so that after the loop nStart is the first
        // byte of the word, not the one behind it.
        nStart = nCursor;
        w = ScanChar(nCursor);
        if (w == 0) return CString();
    } while (IsWordSeparator(w));
    for (;;) {
        // Saved before reading, as ScanChar steps past the separator. For " ab cd" from 0 the word
        // is bytes 1 to 3, and the cursor ends at 4, behind one separator; further ones are
        // skipped by the next call.
        int nEnd = nCursor;
        w = ScanChar(nCursor);
        if (w == 0 || IsWordSeparator(w))
            return CString(m_pchData + nStart, size_t((w == 0 ? nCursor : nEnd) - nStart));
    }
}

// ---- Archive form ----------------------------------------------------------------

CArchive& operator<<(CArchive& ar, const CDString& s) {
    ar.WriteStringBytes(s.m_pchData, s.m_nDataLength);
    return ar;
}

CArchive& operator>>(CArchive& ar, CDString& s) {
    size_t n = ar.ReadStringLength();
    if (n > kMaxLength) TrowCDStringException(1);
    // Both length checks come before the allocation, so a rejected length leaves the string as it
    // was.
    if (n > ar.Remaining()) throw CArchiveException(CArchiveException::endOfFile);
    if (n > s.m_nAllocLength) {
        char* pOld = s.m_pchData;
        s.AllocBuffer(int(n));
        CDString::FreeData(pOld);
    }
    if (n) ar.Read(s.m_pchData, n);
    // With n = 0 and no block owned there is nothing to terminate.
    if (s.m_pchData != s_chEmpty) s.m_pchData[n] = 0;
    s.m_nDataLength = uint16_t(n);
    return ar;
}

// ---- Comparison ---------------------------------------------------------------------

bool operator==(const CDString& a, const CDString& b) { return MbsCmp(a.m_pchData, b.m_pchData) == 0; }
// A null b equals an empty string. Comparison ends at the first NUL, not at the stored length.
bool operator==(const CDString& a, const char* b) { return MbsCmp(a.m_pchData, b ? b : "") == 0; }

// ---- CStringArray2 ----------------------------------------------------------------

CStringArray2& CStringArray2::operator=(const CStringArray2& src) {
    // Without this test RemoveAll would empty the source before the loop reads it.
    if (this == &src) return *this;
    RemoveAll();
    for (int i = 0; i < src.GetSize(); ++i) Add(src.GetAt(i));
    return *this;
}
