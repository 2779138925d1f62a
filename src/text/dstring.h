// SPDX-License-Identifier: GPL-3.0-or-later
// CDString: the program's own string. NUL-terminated CP932 bytes on the heap,
// lengths in bytes (unsigned 16-bit, at most 0xFFFE), positions and counts of
// the character operations in characters (a single byte, or a lead byte and
// its trail byte). An empty string points at one shared NUL byte. Failures
// throw CDStringException: cause 0 no memory, cause 1 too long.
#pragma once
#include <cstdint>
#include "platform/archive.h"
#include "platform/object.h"
#include "platform/pstring.h"
#include "platform/types.h"

// Character type of a byte position.
enum tagCT { CT_SINGLE = 0, CT_LEAD = 1, CT_TRAIL = 2 };

class CDStringException : public CException {
public:
    explicit CDStringException(int16_t cause) : m_cause(cause) {}
    const char* What() const override { return m_cause ? "string too long" : "no memory for a string"; }
    int16_t m_cause;
};

// Throws CDStringException with the cause.
[[noreturn]] void TrowCDStringException(int16_t cause);

class CDString {
public:
    CDString();
    CDString(const CDString& src);
    CDString(const char* psz);
    ~CDString();

    void Empty();
    const CDString& operator=(const CDString& src);
    const CDString& operator=(const char* psz);
    const CDString& operator=(char ch);
    void SetByteLengthString(const char* p, int n);

    const CDString& operator+=(const CDString& s);
    const CDString& operator+=(const char* psz);
    const CDString& operator+=(char ch);
    friend CDString operator+(const CDString& a, const char* b);
    friend CDString operator+(const CDString& a, const CDString& b);

    CDString& AddNumString(int16_t n, int radix);
    CDString& AddNumString(int32_t n, int radix);
    CDString& AddNumString(uint32_t n, int radix);

    char* GetBuffer(int nMinBufLength);
    const char* GetBuffer() const { return m_pchData; }
    BOOL LoadString(UINT nID);

    // Direct access for the other classes: the bytes and their length.
    operator const char*() const { return m_pchData; }
    const char* Data() const { return m_pchData; }
    int GetLength() const { return m_nDataLength; }
    int GetAllocLength() const { return m_nAllocLength; }
    BOOL IsEmpty() const { return m_nDataLength == 0; }

    // Character positions.
    int NOffsetFromCOffset(int nChar) const;
    int CharCount() const;
    CDString Mid(int nFirst, int nCount) const;
    CDString Mid(int nFirst) const;
    CDString Left(int nCount) const;
    CDString Right(int nCount) const;
    CDString* PMid(int nFirst, int nCount) const;
    CDString* PMidRemove(int nFirst, int nCount);
    WORD GetAt(int nIndex) const;
    WORD operator[](int nIndex) const { return GetAt(nIndex); }
    void SetAt(int nIndex, WORD wch);
    void InsertAt(int nIndex, const char* psz);
    BOOL FRemoveTail();
    tagCT CtByteAt(int nByte) const;
    int ComparePrefix(const char* psz) const;
    int ComparePrefixRight(const char* psz) const;

    // Searching: character indexes, -1 when not found.
    int Find(const char* psz) const;
    int Find(WORD wch) const;
    int ScanFind(int& nCursor, WORD wch) const;
    int ReverseFind(WORD wch) const;

    // Scanning with a byte cursor on a character boundary.
    WORD ScanChar(int& nCursor) const;
    CString ScanWord(int& nCursor) const;

    friend CArchive& operator<<(CArchive& ar, const CDString& s);
    friend CArchive& operator>>(CArchive& ar, CDString& s);

    // Multi-byte compare of two texts (0 when equal, like strcmp).
    friend bool operator==(const CDString& a, const CDString& b);
    friend bool operator==(const CDString& a, const char* b);
    friend bool operator!=(const CDString& a, const CDString& b) { return !(a == b); }
    friend bool operator!=(const CDString& a, const char* b) { return !(a == b); }

protected:
    void Init();
    void AllocBuffer(int nLen);
    void AllocCopy(CDString& dest, int nCopyLen, int nCopyIndex, int nExtraLen) const;
    void AssignCopy(int nSrcLen, const char* pszSrcData);
    void ConcatCopy(int nSrc1Len, const char* pszSrc1Data, int nSrc2Len, const char* pszSrc2Data);
    void ConcatInPlace(int nSrcLen, const char* pszSrcData);
    static void FreeData(char* p);

    char* m_pchData;
    uint16_t m_nDataLength;
    uint16_t m_nAllocLength;
};

// Bytes taken by the first nChars characters of a text, stopping at a NUL;
// a lead byte always counts two bytes.
int d_mbsnbcnt(const char* psz, int nChars);

extern const CDString afxEmptyDString;

// The platform's string array with a whole-array assignment.
class CStringArray2 : public CStringArray {
public:
    CStringArray2() = default;
    CStringArray2(const CStringArray2& src) : CStringArray() { *this = src; }
    CStringArray2& operator=(const CStringArray2& src);
};
