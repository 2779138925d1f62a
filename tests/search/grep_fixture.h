// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers for the grep engine: a text source that hands out a string in
// overlapping blocks the way the search run's read buffer does, and a
// recorder that keeps pending and listed rows the way the result list does.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>
#include "search/greppat.h"
#include "search/grep.h"
#include "search/strspec.h"
#include "testutil/testutil.h"

namespace greptest {

class MemIO : public CGrepIO {
public:
    // cap: buffer size (a read asks for cap - 1 bytes); keep: bytes repeated.
    explicit MemIO(std::string text, int32_t cap = 1024, int32_t keep = 256)
        : m_text(std::move(text)), m_cap(cap), m_keep(keep), m_buf((size_t)cap + 1, 0) {}

    int32_t ReadBuffer() override {
        ++m_cReads;
        if (m_cReads == m_iReadError) return -1;
        int64_t start = 0;
        if (m_len > 0) {
            if (m_len < m_cap - 1) return 0;
            start = m_pos + m_len - m_keep;
            m_curKeep = m_keep;
        } else {
            m_curKeep = 0;
        }
        const int64_t left = (int64_t)m_text.size() - start;
        const int32_t len = (int32_t)std::min<int64_t>(m_cap - 1, left);
        if (len < 1) return 0;
        m_text.copy(m_buf.data(), (size_t)len, (size_t)start);
        m_buf[(size_t)len] = 0;
        m_pos = start;
        m_len = len;
        return len;
    }
    const char* BufStart() const override { return m_buf.data(); }
    int32_t BufKeep() const override { return m_curKeep; }
    int64_t BufPos() const override { return m_pos; }
    int32_t NextKeep() const override { return m_keep; }
    BOOL FStopRequested() override { return ++m_cPolls == m_iEscAt; }
    BOOL FAddFile(ReturnLogic rl) override {
        m_log.push_back({'F', rl});
        if (rl == RL_TRUE) m_fListed = true;
        else m_pending.push_back(Row{true, 0});
        return TRUE;
    }
    BOOL FAddHit(int64_t lPos, int64_t lEnd, const char* pHit, ReturnLogic rl) override {
        m_log.push_back({'H', lPos * 4 + rl});
        if (pHit != m_buf.data() + (lPos - m_pos)) m_fBadPointer = true;
        if (lEnd < lPos || lEnd > (int64_t)m_text.size()) m_fBadEnd = true;
        if (m_iRefuseHit >= 0 && (int)(m_hits.size() + m_pending.size()) >= m_iRefuseHit) return FALSE;
        if (rl == RL_TRUE) {
            m_hits.push_back(lPos);
            m_ends.push_back(lEnd);
        } else {
            m_pending.push_back(Row{false, lPos, lEnd});
        }
        return TRUE;
    }
    BOOL FAddListFromTempList(ReturnLogic rl) override {
        m_log.push_back({'T', rl});
        if (rl == RL_TRUE)
            for (const Row& r : m_pending) {
                if (r.fFile) m_fListed = true;
                else {
                    m_hits.push_back(r.lPos);
                    m_ends.push_back(r.lEnd);
                }
            }
        m_pending.clear();
        return TRUE;
    }
    void DeleteLastOneOfList() override {
        m_log.push_back({'D', 0});
        if (m_pending.empty() || m_pending.back().fFile) m_fBadDelete = true;
        else m_pending.pop_back();
    }

    // Results.
    bool m_fListed = false;
    std::vector<int64_t> m_hits;
    // Per listed hit: the end of its marked part (its start for none).
    std::vector<int64_t> m_ends;
    // The marked texts of the listed hits, in order.
    std::vector<std::string> Marked() const {
        std::vector<std::string> v;
        for (size_t k = 0; k < m_hits.size(); ++k)
            v.push_back(m_text.substr((size_t)m_hits[k], (size_t)(m_ends[k] - m_hits[k])));
        return v;
    }
    int m_cReads = 0;
    int m_cPolls = 0;
    // Every call from the engine in order: kind and value.
    std::vector<std::pair<char, int64_t>> m_log;
    bool m_fBadPointer = false;
    bool m_fBadEnd = false;
    bool m_fBadDelete = false;
    // Faults to inject: Esc at the n-th poll, a read error at the n-th read,
    // refusal of the n-th hit row (0-based).
    int m_iEscAt = -1;
    int m_iReadError = -1;
    int m_iRefuseHit = -1;

private:
    struct Row {
        bool fFile;
        int64_t lPos;
        int64_t lEnd = 0;
    };
    std::string m_text;
    int32_t m_cap, m_keep;
    std::vector<char> m_buf;
    int64_t m_pos = 0;
    int32_t m_len = 0;
    int32_t m_curKeep = 0;
    std::vector<Row> m_pending;
};

// Attributes from an attribute string (UTF-8): kind, then case, width,
// kana, word, space, tab, line break, non-breaking, then the further
// characters.
inline STRSPEC_ATTR Attr(const char* psz) {
    STRSPEC_ATTR a;
    AttrDataUpdate(CString(testutil::sj(psz)), a);
    return a;
}

// One search of a text: the engine, its expression and the recorder.
struct Search {
    CKeyOutLogic logic;
    STRSPEC_ATTR attr;
    CGrepEngin_SIMPLE engin;
    int rcInit = 0;

    Search(const std::string& keyword, const char* attrString, bool fMeta, int16_t iHitPos = 1,
           int16_t fHitLine = 1, bool fShortcuts = true) : attr(Attr(attrString)) {
        engin.SetShortcuts(fShortcuts);
        if (fMeta && !logic.Initialize(keyword.c_str())) return;
        GREP_REQUEST req;
        req.strKeyword = keyword.c_str();
        req.fMetaChars = fMeta;
        req.iHitPos = iHitPos;
        req.fHitLine = fHitLine;
        req.pAttr = &attr;
        req.pMetaChars = &MetaCharsInEffect();
        req.pKeyLogic = &logic;
        engin.SetRequest(req);
        rcInit = engin.InitEngin();
    }
    // Scans one file; the source is used for this file only.
    int Run(MemIO& io) {
        engin.SetIO(&io);
        int rc = engin.FDoGrep();
        engin.SetIO(nullptr);
        return rc;
    }
};

} // namespace greptest
