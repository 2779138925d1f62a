// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/hitmarks.h"

#include <algorithm>
#include <climits>

void CHitMarks::NewFile() {
    m_aFile.clear();
    m_iOpen = m_iNewest = -1;
}

void CHitMarks::NewRow(int row, int64_t lLineStart, int64_t lFileLineStart) {
    if (row < 0) return;
    if ((size_t)row >= m_aRows.size()) m_aRows.resize((size_t)row + 1);
    RowMarks& r = m_aRows[(size_t)row];
    r.lLineStart = lLineStart;
    r.lFileLineStart = lFileLineStart;
    r.matches.clear();
    // Matches that end in front of this line reach no later one either.
    m_aFile.erase(std::remove_if(m_aFile.begin(), m_aFile.end(),
                                 [&](const Match& m) { return m.lEnd <= lLineStart; }),
                  m_aFile.end());
    for (const Match& m : m_aFile) r.matches.push_back(Match{std::max(m.lStart, lLineStart), m.lEnd});
    m_iOpen = m_iNewest = row;
}

void CHitMarks::AddMatch(int64_t lStart, int64_t lEnd) {
    if (m_iNewest < 0 || lEnd <= lStart) return;
    m_aRows[(size_t)m_iNewest].matches.push_back(Match{lStart, lEnd});
    m_aFile.push_back(Match{lStart, lEnd});
}

void CHitMarks::Truncate(int nRows) {
    if (nRows < 0) nRows = 0;
    if ((size_t)nRows < m_aRows.size()) m_aRows.resize((size_t)nRows);
    // AddMatch indexes m_aRows with m_iNewest, so it must not outlive its row.
    if (m_iNewest >= nRows) m_iNewest = -1;
    if (m_iOpen >= nRows) m_iOpen = -1;
}

void CHitMarks::KeepRows(const std::vector<int>& kept) {
    auto moved = [&](int row) {
        for (size_t k = 0; k < kept.size(); ++k)
            if (kept[k] == row) return (int)k;
        return -1;
    };
    std::vector<RowMarks> rows(kept.size());
    for (size_t k = 0; k < kept.size(); ++k)
        if (kept[k] >= 0 && (size_t)kept[k] < m_aRows.size()) rows[k] = std::move(m_aRows[(size_t)kept[k]]);
    m_aRows = std::move(rows);
    m_iOpen = m_iOpen < 0 ? -1 : moved(m_iOpen);
    m_iNewest = m_iNewest < 0 ? -1 : moved(m_iNewest);
}

std::vector<CHitMarks::Span> CHitMarks::Spans(int row) const {
    std::vector<Span> v;
    if (row < 0 || (size_t)row >= m_aRows.size()) return v;
    const RowMarks& r = m_aRows[(size_t)row];
    for (const Match& m : r.matches) {
        const int64_t from = std::max<int64_t>(m.lStart - r.lLineStart, 0);
        const int64_t to = std::min<int64_t>(m.lEnd - r.lLineStart, INT32_MAX);
        if (to > from) v.push_back(Span{(int32_t)from, (int32_t)to});
    }
    std::sort(v.begin(), v.end(), [](const Span& a, const Span& b) { return a.iFrom < b.iFrom; });
    size_t n = 0;
    for (const Span& s : v) {
        // Merges in place: [2, 5) and [5, 8) become [2, 8), and n never passes the element being
        // read.
        if (n > 0 && s.iFrom <= v[n - 1].iTo) v[n - 1].iTo = std::max(v[n - 1].iTo, s.iTo);
        else v[n++] = s;
    }
    v.resize(n);
    return v;
}

int64_t CHitMarks::FileLineStart(int row) const {
    if (row < 0 || (size_t)row >= m_aRows.size()) return -1;
    return m_aRows[(size_t)row].lFileLineStart;
}
