// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up of the result tests: options and find state in a scratch
// program directory, a scripted message box that records what it showed,
// a result list in use as vpFindList, and compact row builders.
#pragma once
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "archive/dfilearc.h"
#include "files/dfile.h"
#include "platform/appcore.h"
#include "platform/codepage.h"
#include "platform/dostime.h"
#include "platform/drivemap.h"
#include "platform/profile.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "results/dfileexp.h"
#include "results/findlist.h"
#include "results/listent.h"
#include "testutil/testutil.h"
#include "text/message.h"

namespace restest {

// One row of a hand-built table: a path row ("c:\\doc\\"), a file row (a
// bare name with size, time and attribute) or a hit line (empty path).
struct Row {
    std::string path;
    uint32_t size = 0;
    TIME32 time = 0;
    int32_t line = 0;     // hit line: line number
    int32_t pos = 0;      // hit line: offset
    std::string text;     // hit line: its text
    int32_t attr = 0x20;
    uint32_t sizeHigh = 0;
};

inline Row P(const std::string& p) { Row r; r.path = p; r.attr = 0; return r; }
inline Row F(const std::string& n, uint32_t size = 0, TIME32 t = 0) { Row r; r.path = n; r.size = size; r.time = t; return r; }
inline Row L(int32_t line, const std::string& text = "hit", int32_t pos = 0) {
    Row r; r.line = line; r.pos = pos; r.text = text; r.attr = 0; return r;
}

// Fills a table with the rows (open, unranked path and file rows).
inline void Fill(CListEntryArray& t, const std::vector<Row>& rows) {
    ASSERT_TRUE(t.FExpandEntry(uint16_t(rows.size())));
    for (size_t i = 0; i < rows.size(); ++i) {
        CListEntry& e = t.Entry(int(i));
        const Row& r = rows[i];
        e.m_pFile->m_strPath = r.path.c_str();
        e.m_pFile->m_lAttr = r.attr;
        e.m_pFile->m_time = r.time;
        e.m_pFile->m_lSizeLow = r.size;
        e.m_pFile->m_lSizeHigh = r.sizeHigh;
        *e.m_pLine = r.text.c_str();
        if (r.path.empty()) {
            e.m_lLine = r.line;
            e.m_lPos = r.pos;
        } else {
            e.m_lLine = 1;
            e.m_lPos = 0xFFFF;
        }
    }
}

// The program around the table as the tests set it: display options of
// their own, archive names by their endings, work files as plain files,
// and no conversion made again.
class TestHost : public CResultHost {
public:
    LISTOPTS ListOptions() const override { return opts; }
    bool FIsArchiveName(const char* name) const override {
        const EXT_TYPE k = ArcKindOfName(name);
        return k != EXT_NONE && k != EXT_DOC;
    }
    bool FExistWorkFile(const char* dosPath) const override { return CDFile(dosPath).FExistFile() != 0; }
    bool FConvertAgain(const CDString&, const CDString&, CDString&, bool) override { return false; }

    LISTOPTS opts;
};

class ResultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramDir(m_dir.path());
        SetDocTypeLookup([](const std::string& ext) { return ext == "txt" || ext == "TXT"; });
        SetResultHost(&m_host);
        m_list.reset(new CFindList);
        vpFindList = m_list.get();
        AppCore().m_fFinding = TRUE;
        SetEscDownQuery({});
    }
    void TearDown() override {
        SetEscDownQuery({});
        vpFindList = nullptr;
        m_list.reset();
        SetResultHost(nullptr);
        SetDocTypeLookup({});
        AppCore().m_fFinding = FALSE;
    }

    // Display modes of the view: tree 1/1, list 0/0, by path 1/0, by file 0/1.
    void Mode(int fDir, int fFile) {
        m_host.opts.fDir = fDir;
        m_host.opts.fFile = fFile;
    }
    LISTOPTS& Opts() { return m_host.opts; }
    CListEntryArray& Table() { return *m_list->GetEntryArray(); }
    // The table rows the list shows, in list order.
    std::vector<int32_t> Shown() const {
        return static_cast<const CMemListControl&>(m_list->List()).Items();
    }
    // Whether a message with the string id's text was shown.
    bool WasShown(UINT id) const {
        const char* t = LoadStringRes(id);
        for (auto& s : m_boxes.texts())
            if (t && s.find(t) != std::string::npos) return true;
        return false;
    }

    testutil::TempDir m_dir;
    TestHost m_host;
    std::unique_ptr<CFindList> m_list;
    testutil::MessageCapture m_boxes; // answers IDOK
};

// A find record for a file of a search.
inline FIND_DATA Fd(uint32_t size, WORD date = 0x1E67, WORD time = 0x4822, BYTE attr = 0x20) {
    FIND_DATA fd;
    fd.attrib = attr;
    fd.wrDate = date;
    fd.wrTime = time;
    fd.size = size;
    return fd;
}

} // namespace restest
