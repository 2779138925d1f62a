// SPDX-License-Identifier: GPL-3.0-or-later
// A serialisation archive over a byte buffer, in the little-endian field
// order of the program's stored files. Storing archives grow their buffer;
// loading archives read a buffer and throw CArchiveException(endOfFile) when a
// read would run past its end, so a truncated file can never be over-read.
#pragma once
#include <cstring>
#include <vector>
#include "platform/object.h"
#include "platform/pstring.h"

class CArchive {
public:
    enum Mode { store = 0, load = 1 };

    // A storing archive.
    CArchive() : m_mode(store) {}
    // A loading archive over bytes the caller keeps alive.
    CArchive(const BYTE* data, size_t size) : m_mode(load), m_pIn(data), m_cbIn(size) {}

    BOOL IsStoring() const { return m_mode == store; }
    BOOL IsLoading() const { return m_mode == load; }

    const std::vector<BYTE>& Buffer() const { return m_out; }
    // Bytes of a loading archive not read yet.
    size_t Remaining() const { return m_cbIn - m_pos; }

    void Write(const void* p, size_t n) {
        if (!IsStoring()) throw CArchiveException(CArchiveException::readOnly);
        const BYTE* b = static_cast<const BYTE*>(p);
        m_out.insert(m_out.end(), b, b + n);
    }
    // Reads exactly n bytes or throws end-of-file.
    void Read(void* p, size_t n) {
        if (!IsLoading()) throw CArchiveException(CArchiveException::writeOnly);
        if (n > Remaining()) throw CArchiveException(CArchiveException::endOfFile);
        if (n) std::memcpy(p, m_pIn + m_pos, n);
        m_pos += n;
    }

    CArchive& operator<<(BYTE v) { Write(&v, 1); return *this; }
    CArchive& operator<<(WORD v) { BYTE b[2] = {BYTE(v), BYTE(v >> 8)}; Write(b, 2); return *this; }
    CArchive& operator<<(int16_t v) { return *this << WORD(v); }
    CArchive& operator<<(DWORD v) {
        BYTE b[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
        Write(b, 4);
        return *this;
    }
    CArchive& operator<<(int32_t v) { return *this << DWORD(v); }

    CArchive& operator>>(BYTE& v) { Read(&v, 1); return *this; }
    CArchive& operator>>(WORD& v) { BYTE b[2]; Read(b, 2); v = WORD(b[0] | (b[1] << 8)); return *this; }
    CArchive& operator>>(int16_t& v) { WORD w; *this >> w; v = int16_t(w); return *this; }
    CArchive& operator>>(DWORD& v) {
        BYTE b[4];
        Read(b, 4);
        v = DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24;
        return *this;
    }
    CArchive& operator>>(int32_t& v) { DWORD d; *this >> d; v = int32_t(d); return *this; }

    // The string form: a length byte below 0xFF; else 0xFF and a 16-bit length
    // below 0xFFFF; else 0xFF, 0xFFFF and a 32-bit length. Then the bytes.
    void WriteStringBytes(const char* p, size_t n) {
        if (n < 0xFF) {
            *this << BYTE(n);
        } else if (n < 0xFFFF) {
            *this << BYTE(0xFF) << WORD(n);
        } else {
            *this << BYTE(0xFF) << WORD(0xFFFF) << DWORD(n);
        }
        Write(p, n);
    }
    // Reads the length of a string form; the caller then reads that many bytes.
    size_t ReadStringLength() {
        BYTE b;
        *this >> b;
        if (b < 0xFF) return b;
        WORD w;
        *this >> w;
        if (w < 0xFFFF) return w;
        DWORD d;
        *this >> d;
        return d;
    }
    CArchive& operator<<(const CString& s) { WriteStringBytes(s.c_str(), (size_t)s.GetLength()); return *this; }
    CArchive& operator>>(CString& s) {
        size_t n = ReadStringLength();
        if (n > Remaining()) throw CArchiveException(CArchiveException::endOfFile);
        s = CString(reinterpret_cast<const char*>(m_pIn + m_pos), n);
        m_pos += n;
        return *this;
    }

private:
    Mode m_mode;
    std::vector<BYTE> m_out;
    const BYTE* m_pIn = nullptr;
    size_t m_cbIn = 0;
    size_t m_pos = 0;
};
