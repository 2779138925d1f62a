// SPDX-License-Identifier: GPL-3.0-or-later
// The platform string and string array: plain byte strings (CP932 text inside
// the program) with the small interface the program's code expects of them.
// Unlike CDString they have no length limit and no character-position logic.
#pragma once
#include <string>
#include <vector>
#include "platform/types.h"

// Holds its text by value in one std::string, so copies are independent and embedded NUL bytes
// survive. Lengths and indexes count bytes: a two-byte CP932 character adds 2 to GetLength, and a
// slice can cut it in half.
class CString {
public:
    CString() = default;
    // Null becomes the empty string. The copy stops at the first NUL; text containing NULs needs
    // the (s, n) form.
    CString(const char* s) : m_s(s ? s : "") {}
    CString(const char* s, size_t n) : m_s(s, n) {}
    CString(const std::string& s) : m_s(s) {}
    CString(char ch, size_t n = 1) : m_s(n, ch) {}

    // The pointer belongs to m_s, so it is valid only until this string is changed or destroyed.
    operator const char*() const { return m_s.c_str(); }
    const char* c_str() const { return m_s.c_str(); }
    const std::string& str() const { return m_s; }
    std::string& str() { return m_s; }

    int GetLength() const { return (int)m_s.size(); }
    BOOL IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    char GetAt(int i) const { return m_s[(size_t)i]; }
    void SetAt(int i, char ch) { m_s[(size_t)i] = ch; }
    char operator[](int i) const { return m_s[(size_t)i]; }

    CString& operator=(const char* s) { m_s = s ? s : ""; return *this; }
    CString& operator+=(const CString& o) { m_s += o.m_s; return *this; }
    CString& operator+=(const char* s) { if (s) m_s += s; return *this; }
    CString& operator+=(char ch) { m_s += ch; return *this; }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_s + b.m_s); }
    friend CString operator+(const CString& a, const char* b) { return CString(a.m_s + (b ? b : "")); }
    friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.m_s); }
    friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
    friend bool operator==(const CString& a, const char* b) { return a.m_s == (b ? b : ""); }
    friend bool operator!=(const CString& a, const CString& b) { return a.m_s != b.m_s; }
    friend bool operator<(const CString& a, const CString& b) { return a.m_s < b.m_s; }

    // Bytewise: the first n bytes, the last n bytes, n bytes from byte i.
    CString Left(int n) const { return CString(m_s.substr(0, (size_t)clampLen(n))); }
    // Clamping k keeps the unsigned subtraction from wrapping: Right(5) of "abc" gives k = 3 and
    // start 0, hence the whole string.
    CString Right(int n) const { int k = clampLen(n); return CString(m_s.substr(m_s.size() - (size_t)k)); }
    // A start at or past the end returns empty early, because substr throws when the start exceeds
    // the size. Negative n means the rest; an oversized n is cut by substr, so Mid(2, 9) of "abcd"
    // is "cd".
    CString Mid(int i, int n = -1) const {
        if (i < 0) i = 0;
        if ((size_t)i >= m_s.size()) return CString();
        return CString(n < 0 ? m_s.substr((size_t)i) : m_s.substr((size_t)i, (size_t)n));
    }
    // A byte search can match the second byte of a CP932 character, since those bytes overlap
    // ASCII values such as the backslash.
    int Find(char ch) const { size_t p = m_s.find(ch); return p == std::string::npos ? -1 : (int)p; }
    int Find(const char* s) const { size_t p = m_s.find(s); return p == std::string::npos ? -1 : (int)p; }

private:
    // Negative n is handled first, as the cast to size_t would turn it into a huge length.
    int clampLen(int n) const { return n < 0 ? 0 : (size_t)n > m_s.size() ? (int)m_s.size() : n; }
    std::string m_s;
};

class CStringArray {
public:
    int GetSize() const { return (int)m_a.size(); }
    // Gives -1 when empty, so a loop from 0 up to and including it runs zero times.
    int GetUpperBound() const { return (int)m_a.size() - 1; }
    BOOL IsEmpty() const { return m_a.empty(); }
    const CString& GetAt(int i) const { return m_a[(size_t)i]; }
    CString& ElementAt(int i) { return m_a[(size_t)i]; }
    const CString& operator[](int i) const { return m_a[(size_t)i]; }
    CString& operator[](int i) { return m_a[(size_t)i]; }
    void SetAt(int i, const CString& s) { m_a[(size_t)i] = s; }
    int Add(const CString& s) { m_a.push_back(s); return (int)m_a.size() - 1; }
    void InsertAt(int i, const CString& s) { m_a.insert(m_a.begin() + i, s); }
    // The range i to i + n must lie within the array; nothing is clamped here.
    void RemoveAt(int i, int n = 1) { m_a.erase(m_a.begin() + i, m_a.begin() + i + n); }
    void RemoveAll() { m_a.clear(); }
    // Growing appends empty strings; shrinking drops elements from the end.
    void SetSize(int n) { m_a.resize((size_t)n); }
    friend bool operator==(const CStringArray& a, const CStringArray& b) { return a.m_a == b.m_a; }

private:
    std::vector<CString> m_a;
};
