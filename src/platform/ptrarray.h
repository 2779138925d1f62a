// SPDX-License-Identifier: GPL-3.0-or-later
// The platform's array of untyped pointers. It owns nothing: classes built
// on it decide who deletes the elements.
#pragma once
#include <vector>
#include "platform/object.h"

class CPtrArray : public CObject {
public:
    int GetSize() const { return (int)m_a.size(); }
    int GetUpperBound() const { return (int)m_a.size() - 1; }
    BOOL IsEmpty() const { return m_a.empty(); }
    void* GetAt(int i) const { return m_a[(size_t)i]; }
    void SetAt(int i, void* p) { m_a[(size_t)i] = p; }
    void* operator[](int i) const { return m_a[(size_t)i]; }
    int Add(void* p) { m_a.push_back(p); return (int)m_a.size() - 1; }
    void InsertAt(int i, void* p) { m_a.insert(m_a.begin() + i, p); }
    void RemoveAt(int i, int n = 1) { m_a.erase(m_a.begin() + i, m_a.begin() + i + n); }
    void RemoveAll() { m_a.clear(); }

private:
    std::vector<void*> m_a;
};
