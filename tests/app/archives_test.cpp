// SPDX-License-Identifier: GPL-3.0-or-later
// Archive search on the desktop: the find dialog's check box, the rows of
// members, and opening a member's hit in the editor and as a document
// after its work file is gone.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/utils.h>
#include "app/cmdtable.h"
#include "app/korvdoc.h"
#include "app/korvview.h"
#include "app/resultlist.h"
#include "app/uiutil.h"
#include "appfixture.h"
#include "dialogs/finddlg.h"
#include "platform/drivemap.h"
#include "platform/profile.h"
#include "results/findlist.h"
#include "results/listent.h"
#include "search/findopti.h"

using namespace apptest;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> FilesBelow(const std::string& dir) {
    std::vector<std::string> v;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Work files lie in archive folders (not the running program's own
        // folder with its lock, nor the marker of Korvel's folder).
        const std::string rel = fs::relative(it->path(), dir).string();
        if (it->is_regular_file() && rel.find("/a-") != std::string::npos) v.push_back(rel);
    }
    return v;
}

class ArchiveAppTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The work folder lies in the build folder (the test program's
        // cache folder), as drive d:.
        std::string tmpl = testutil::testCache() + "/arcwork-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_work = fs::canonical(tmpl).string();
        testutil::writeFile(*m_root / "home/KORVEL.INI", "[Drives]\nc=" + m_root->path() + "\nd=" + m_work +
                                                             "\n[FindOption]\nstrFTWorkPath=d:\\work\noptFTRemain=0\n");
        fs::create_directory(m_work + "/work");
        FlushProfileCache();
        testutil::writeFile(*m_root / "stage/sub/hit.txt", testutil::sj("一行目\r\n一致する行 needle\r\n"));
        const std::string cmd = "cd '" + (*m_root / "stage") + "' && python3 -c \"import zipfile,sys;"
                                "zipfile.ZipFile(sys.argv[1],'w').write('sub/hit.txt')\" '" +
                                (*m_root / "tree/arc/a.zip") + "'";
        fs::create_directories(*m_root / "tree/arc");
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        Start();
    }
    void TearDown() override {
        AppTest::TearDown();
        if (!m_work.empty()) testutil::removeTree(m_work);
    }
    CResultListBox* ListWnd() { return Frame()->GetView()->GetListWindow(); }
    CFindList& List() { return App().GetDoc()->List(); }
    std::string m_work;
};

std::string MakeRecorder(const std::string& dir) {
    std::string script = dir + "/record.sh";
    testutil::writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + dir +
                                    "/args.tmp\" && mv \"" + dir + "/args.tmp\" \"" + dir + "/args.txt\"\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

std::string WaitForFile(const std::string& path) {
    for (int i = 0; i < 1500 && !fs::exists(path); ++i) wxMilliSleep(10);
    return fs::exists(path) ? testutil::readFile(path) : std::string("(not written)");
}

TEST_F(ArchiveAppTest, MemberHitsAreListedAndOpenAfterTheirWorkFileIsGone) {
    Search("一致", "*.txt", Dos("tree\\"), true, true);
    ASSERT_EQ(Rows().size(), 3u);
    EXPECT_EQ(RowText(0), "c:\\tree\\arc\\");
    EXPECT_EQ(RowText(1).rfind("a.zip;sub\\hit.txt", 0), 0u) << RowText(1);
    EXPECT_EQ(RowText(2), "[2] 一致する行 needle");
    // The smallest work area: nothing was kept.
    EXPECT_TRUE(FilesBelow(m_work).empty());

    // The editor gets the member extracted again, at its hit line.
    vpFindOption->Editer = MakeRecorder(m_root->path()).c_str();
    vpFindOption->ExeParam.RemoveAll();
    vpFindOption->ExeParam.Add("RECORD.SH /J");
    ListWnd()->SetCurSel(2);
    EXPECT_TRUE(State(ID_ACT_DISPDOCEDIT).enabled);
    Command(ID_ACT_DISPDOCEDIT);
    const std::string args = WaitForFile(*m_root / "args.txt");
    ASSERT_EQ(args.rfind("/J2\n" + m_work + "/work/", 0), 0u) << args;
    const std::string opened = args.substr(4, args.size() - 5);
    EXPECT_EQ(testutil::readFile(opened), testutil::sj("一行目\r\n一致する行 needle\r\n"));
    EXPECT_TRUE(m_messages.empty());

    // The document route and dragging name the member too, extracted again
    // when it has gone meanwhile.
    testutil::removeTree(opened);
    CListEntryArray& table = *List().GetEntryArray();
    for (int pos : {1, 2}) {
        for (LSTENT_TYPE kind : {LSTENT_DOC, LSTENT_TEXT}) {
            std::string host;
            ASSERT_TRUE(DosToHost(table.GetFName(Rows()[pos], 0, kind).Data(), host));
            EXPECT_EQ(host, opened);
            EXPECT_TRUE(fs::exists(host));
        }
    }
}

// With every kind switched off the find dialog offers no archive search.
TEST_F(ArchiveAppTest, WithoutAnyKindTheCheckBoxIsHidden) {
    for (int16_t CFindOption::*kind :
         {&CFindOption::fFTLha, &CFindOption::fFTZip, &CFindOption::fFTTar, &CFindOption::fFT7z, &CFindOption::fFTComp})
        vpFindOption->*kind = 0;
    bool seen = false;
    DriveDialogs([&](wxDialog& d) -> int {
        auto* fd = dynamic_cast<CFindDlgWnd*>(&d);
        if (!fd) return wxID_CANCEL;
        seen = true;
        EXPECT_FALSE(fd->ArcCheck()->IsShown());
        EXPECT_FALSE(fd->ArcCheck()->IsEnabled());
        fd->OnCancel();
        return wxID_CANCEL;
    });
    Command(ID_FIND);
    EXPECT_TRUE(seen);
}

} // namespace
