// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialogs opened through their commands: the options dialog
// and its pages with the list editors and entry dialogs, the search method
// dialog, the metacharacter page and the keyword input helper. Values are
// changed on each page, tabs switched (the working copy keeps them), the
// dialog confirmed, and the profile files and the program's behaviour
// looked at afterwards; Cancel leaves every profile file as it was.
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <functional>
#include <map>
#include <typeinfo>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/stattext.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include "app/cmdtable.h"
#include "app/korvdoc.h"
#include "app/korvview.h"
#include "app/resultlist.h"
#include "app/uiutil.h"
#include "archive/dfilearc.h"
#include "archive/filetran.h"
#include "appfixture.h"
#include "dialogs/childdlg.h"
#include "archive/workdir.h"
#include "platform/codepage.h"
#include "platform/strtable.h"
#include "dialogs/filetrad.h"
#include "dialogs/finddlg.h"
#include "dialogs/edstrlis.h"
#include "dialogs/optdlg.h"
#include "dialogs/optdlg1.h"
#include "dialogs/edstratr.h"
#include "dialogs/metainp.h"
#include "dialogs/metainp1.h"
#include "dialogs/metainp2.h"
#include "dialogs/strindlg.h"
#include "dialogs/strspd1.h"
#include "dialogs/strspecd.h"
#include "platform/appcore.h"
#include "platform/profile.h"
#include "results/findlist.h"
#include "results/listent.h"
#include "search/findopti.h"
#include "search/findstate.h"
#include "search/metastr.h"

using namespace apptest;

namespace {

// Fixture for tests that open a settings dialog through its menu command and answer it in code. A
// test puts answers into m_drivers with On, then sends a command. The dialog opened by that
// command is handed to the driver from InstallDriver, which looks for the first answer that fits
// the dialog's type. Dialogs nest: an answer may click a button that opens a further dialog, which
// goes through the same list before the click returns, so its answer must be in place before the
// click.
class SettingsTest : public AppTest {
protected:
    // The driver is installed once and reads m_drivers anew for each dialog, so answers can be
    // added at any later point of a test.
    void SetUp() override {
        AppTest::SetUp();
        Start();
        InstallDriver();
    }

    // Every profile file of the program directory, by name.
    std::map<std::string, std::string> ProfileFiles() {
        // A map from name to full content, so that one EXPECT_EQ of two snapshots finds a changed,
        // a new and a vanished file alike. The extension is compared with its case: ".ini" would
        // be passed over.
        std::map<std::string, std::string> m;
        for (auto& e : std::filesystem::directory_iterator(*m_root / "home"))
            if (e.path().extension() == ".INI") m[e.path().filename()] = testutil::readFile(e.path());
        return m;
    }
    std::string Ini() { return testutil::readFile(*m_root / "home/KORVEL.INI"); }
    // Matches a whole line, ended by LF or CRLF: "iReadSize=30" is not found in "iReadSize=300". A
    // line break must also stand before it, so the very first line of the text never matches, nor
    // does a last line without a line end.
    static bool Has(const std::string& text, const std::string& line) {
        return text.find("\n" + line + "\n") != std::string::npos || text.find("\n" + line + "\r\n") != std::string::npos;
    }

    // Answers the dialogs of one type with fn (the newest answer first).
    template <typename T>
    void On(std::function<int(T&)> fn) {
        // Inserting at the front lets a new answer hide an older one for the same type. The older
        // one stays in the list, and comes back into use if the newer is erased. The cast also
        // accepts classes derived from T, so an answer for a base class can take a derived dialog
        // if it stands before the more exact one.
        m_drivers.insert(m_drivers.begin(), [fn](wxDialog& d, int& rc) {
            T* t = dynamic_cast<T*>(&d);
            if (!t) return false;
            rc = fn(*t);
            return true;
        });
    }
    void InstallDriver() {
        // Returns at once after a match, and this matters: the answer may have called On itself,
        // and an insertion into m_drivers invalidates the iterators of this loop. An answer that
        // does not fit must return false without touching the list.
        DriveDialogs([this](wxDialog& d) -> int {
            int rc = wxID_CANCEL;
            for (auto& fn : m_drivers)
                if (fn(d, rc)) return rc;
            // A dialog without an answer fails the test and is cancelled instead of waiting for
            // input that would not come. Tests also rely on this to prove that no dialog opens.
            ADD_FAILURE() << "unexpected dialog " << d.GetTitle().utf8_str();
            return wxID_CANCEL;
        });
    }

    template <typename T>
    static T* Ctl(wxWindow* w, int id) {
        // Null for a missing control as well as for one of another class. The expectation records
        // the failure but does not stop the test, so a caller has to check the pointer before
        // using it.
        T* c = dynamic_cast<T*>(w->FindWindow(id));
        EXPECT_NE(c, nullptr) << "no control " << id << " of " << typeid(T).name();
        return c;
    }
    // A click on a button, check box or radio button of a page (it reaches
    // the page and then the dialog, as a user's click does).
    static void Click(wxWindow* w, int id) {
        // Whether the control is enabled is not looked at here; a test that cares has to ask
        // first. The ASSERT below leaves just this function, and the calling test goes on.
        wxWindow* c = w->FindWindow(id);
        ASSERT_NE(c, nullptr) << id;
        wxEventType t = wxEVT_BUTTON;
        // In wxWidgets SetValue on a check box or radio button sends no event, so the new state is
        // set first and the event is then made by hand. A handler that reads the control sees the
        // value after the click. A check box is toggled, so two clicks restore it; a radio button
        // can only be switched on.
        if (auto* cb = dynamic_cast<wxCheckBox*>(c)) {
            cb->SetValue(!cb->GetValue());
            t = wxEVT_CHECKBOX;
        } else if (auto* rb = dynamic_cast<wxRadioButton*>(c)) {
            rb->SetValue(true);
            t = wxEVT_RADIOBUTTON;
        }
        wxCommandEvent ev(t, id);
        ev.SetEventObject(c);
        ev.SetInt(1);
        // Sent to the control itself: a command event that is not handled there moves up through
        // the parents, from page to dialog.
        c->ProcessWindowEvent(ev);
    }
    static void Type(wxWindow* w, int id, const char* utf8) {
        // SetValue, unlike ChangeValue, sends a text event, so handlers that follow the typing run
        // as well.
        if (auto* t = Ctl<wxTextCtrl>(w, id)) t->SetValue(wxString::FromUTF8(utf8));
    }
    static std::string Text(wxWindow* w, int id) {
        auto* t = Ctl<wxTextCtrl>(w, id);
        return t ? std::string(t->GetValue().utf8_str()) : std::string();
    }
    static bool Checked(wxWindow* w, int id) {
        auto* c = Ctl<wxCheckBox>(w, id);
        return c && c->GetValue();
    }
    // The list editor of a page (its list control's entries).
    static std::vector<std::string> Entries(wxWindow* w) {
        std::vector<std::string> r;
        // The list control may be a list box or a choice, depending on the page;
        // wxControlWithItems is the base of both. A page without one gives an empty vector, not a
        // failure.
        if (auto* c = dynamic_cast<wxControlWithItems*>(w->FindWindow(CEdListBase::IDC_ESL_LIST)))
            for (unsigned i = 0; i < c->GetCount(); ++i) r.push_back(std::string(c->GetString(i).utf8_str()));
        return r;
    }
    // The next new-entry dialog is answered with a name: "追加" (fInsert
    // false) or "挿入".
    void AnswerNewEntry(const char* name, bool fInsert = false) {
        // The lambda copies the pointer, not the text, so name must stay valid until the dialog is
        // answered; string literals do. The answer is not removed after use and serves further
        // new-entry dialogs until it is hidden or erased.
        On<CInputStrDlg>([=](CInputStrDlg& d) {
            d.NameEdit()->SetValue(wxString::FromUTF8(name));
            if (fInsert) d.OnSecond();
            else d.OnOK();
            return d.GetReturnCode();
        });
    }
    std::string LastMessage() { return m_messages.empty() ? std::string() : m_messages.back().text; }

    // Runs the Options command with fn driving the dialog.
    void Options(std::function<void(COptionDlg&)> fn) {
        // Tells whether the dialog was opened at all: had the command done nothing, the
        // expectations inside fn would be skipped silently and the test would pass.
        bool seen = false;
        On<COptionDlg>([&](COptionDlg& d) {
            seen = true;
            fn(d);
            return d.GetReturnCode();
        });
        // fn runs inside this call, so its effects can be checked as soon as Options returns. An
        // ASSERT that fails within fn ends fn but not the test around it.
        Command(ID_OPT_FIND);
        EXPECT_TRUE(seen);
    }

    // A search over the sample tree, with or without metacharacters.
    void Find(const char* keywordUtf8, bool fMeta) {
        On<CFindDlgWnd>([=](CFindDlgWnd& fd) {
            fd.KeywordCombo()->SetValue(wxString::FromUTF8(keywordUtf8));
            fd.FileCombo()->SetValue("*.txt");
            // The path is put into the list and selected, so the search does not depend on what
            // earlier searches left in the combo box.
            fd.PathCombo()->Insert("c:\\tree\\", 0);
            fd.PathCombo()->SetSelection(0);
            fd.SubDirCheck()->SetValue(true);
            fd.MetaCheck()->SetValue(fMeta);
            fd.OnOK();
            return fd.GetReturnCode();
        });
        Command(ID_FIND);
        // Gives the idle handlers a turn before the caller reads the result rows.
        wxTheApp->ProcessIdle();
        // Takes away the answer added above, which is at the front because nothing else was added
        // meanwhile. An earlier answer for the find dialog would then apply again.
        m_drivers.erase(m_drivers.begin());
    }
    // The host names of the files the result list shows.
    std::vector<std::string> ShownFiles() {
        std::vector<std::string> r;
        const CListEntryArray* t = App().GetDoc()->List().GetEntryArray();
        // Each row holds an index into the entry array. The type is therefore looked up with
        // rows[i], while RowText takes the row number i itself; the two differ as soon as the list
        // shows fewer entries than the array holds.
        const std::vector<int32_t> rows = Rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            int type = t->Entry(rows[i]).GetEntryType();
            if (type != ENTRY_PATH && type != ENTRY_LINE) r.push_back(RowText((int)i));
        }
        return r;
    }

    // The answers, newest first. Erasing from the front therefore removes the latest ones; whoever
    // does so has to know how many were added since.
    std::vector<std::function<bool(wxDialog&, int&)>> m_drivers;
};

TEST_F(SettingsTest, OptionsKeepEveryPageAcrossTabsAndReachTheProfileOnOK) {
    // Fills the result list first, so that there are rows whose display can change when the dialog
    // is confirmed.
    Find("検索", false);
    const std::vector<int32_t> rowsBefore = Rows();
    std::string work = *m_root / "work";
    std::filesystem::create_directories(work);
    Options([&](COptionDlg& d) {
        ASSERT_EQ(d.CurrentTab(), 0);
        wxWindow* p = d.CurrentPage();
        // The box takes units of 1024 bytes: 30 becomes lReadSize 30 * 1024 = 30720 on OK, while
        // the profile keeps the typed 30 as iReadSize.
        Type(p, 453, "30");
        Click(p, 455); // sound off
        Click(p, 426); // helper link off
        wxDynamicCast(p->FindWindow(COptionDlg1::IDC_ENCODING), wxChoice)->SetSelection(1); // every file Shift-JIS
        auto* threads = dynamic_cast<wxSpinCtrl*>(p->FindWindow(COptionDlg1::IDC_THREADS));
        ASSERT_NE(threads, nullptr);
        threads->SetValue(3);
        // The answer has to be in place before the next click, since the entry dialog opens and
        // closes within that click.
        AnswerNewEntry("*.md");
        Click(p, CEdListBase::IDC_ESL_NEW);
        EXPECT_EQ(Entries(p).back(), "*.md");

        ASSERT_EQ(d.SelchangeTab(1), 1);
        // The page is fetched again after each switch because another tab brings another page
        // window; the pointer from before must not be used any more.
        p = d.CurrentPage();
        Type(p, 422, "2500");
        Click(p, 498); // no path rows
        Click(p, 460); // byte positions

        ASSERT_EQ(d.SelchangeTab(2), 1);
        p = d.CurrentPage();
        Type(p, 822, "/usr/bin/vi");
        Click(p, 425); // no automatic tag file

        ASSERT_EQ(d.SelchangeTab(3), 1);
        Click(d.CurrentPage(), 401); // the basic-like set

        ASSERT_EQ(d.SelchangeTab(4), 1);
        Type(d.CurrentPage(), 434, DosPathOf(work).c_str());
        Click(d.CurrentPage(), 436);

        // Back on the first page, the working copy shows what was typed.
        ASSERT_EQ(d.SelchangeTab(0), 1);
        p = d.CurrentPage();
        EXPECT_EQ(Text(p, 453), "30");
        EXPECT_FALSE(Checked(p, 455));
        // The three patterns that were there and the added "*.md". Counted from zero the new one
        // is number 3, hence FindFileEnt3 in the profile below.
        EXPECT_EQ(Entries(p).size(), 4u);
        ASSERT_EQ(d.SelchangeTab(1), 1);
        EXPECT_EQ(Text(d.CurrentPage(), 422), "2500");
        EXPECT_FALSE(Checked(d.CurrentPage(), 498));
        // Nothing reached the options before OK.
        EXPECT_EQ(vpFindOption->lReadSize, 20480);
        // OK is pressed on the second tab, yet the values of the other four tabs have to arrive
        // too: it confirms the working copy, not just the visible page.
        Click(d.CurrentPage(), wxID_OK);
        EXPECT_TRUE(d.IsEnded());
    });
    EXPECT_EQ(vpFindOption->lReadSize, 30720);
    EXPECT_EQ(vpFindOption->fSound, 0);
    EXPECT_EQ(vpFindOption->fMetaHelp, 0);
    EXPECT_EQ(vpFindOption->iEncoding, 1);
    EXPECT_EQ(vpFindOption->iThreads, 3);
    EXPECT_EQ(vpFindOption->iMaxLines, 2500);
    EXPECT_EQ(vpFindOption->fDir, 0);
    EXPECT_EQ(vpFindOption->OptDispNum, 2);
    EXPECT_EQ(vpFindOption->fDefTagAuto, 0);
    EXPECT_STREQ(vpFindOption->Editer.c_str(), "/usr/bin/vi");
    // Set by the radio button on the fourth tab; before it AND was spelt "&&", as the cancel test
    // shows.
    EXPECT_STREQ(vpFindOption->MetaChars.strings[MC_AND].c_str(), "AND");
    EXPECT_EQ(vpFindOption->optFTRemain, 1);
    EXPECT_EQ(vpFindOption->strFTWorkPath.str(), DosPathOf(work));
    const std::string ini = Ini();
    for (const char* line : {"iReadSize=30", "fSound=0", "fMetaHelp=0", "iEncoding=1", "iThreads=3", "iMaxLines=2500", "fDir=0", "OptDispNum=2",
                             "fDefTagAuto=0", "Editer=/usr/bin/vi", "FindFileEnt3=*.md", "MetaChar2=AND",
                             "MetaChar5=NOT", "optFTRemain=1"})
        EXPECT_TRUE(Has(ini, line)) << line << "\n" << ini;
    // The list was rendered again at once, as the display mode of the new
    // items shows it.
    const std::vector<int32_t> rowsAfter = Rows();
    EXPECT_NE(rowsAfter, rowsBefore);
    // Renders the list explicitly with the current options. If the rows stay the same, OK had
    // already done this with the new values and not merely stored them.
    Frame()->GetView()->OnDisplayMode(0, 1);
    EXPECT_EQ(Rows(), rowsAfter);
    // The respelt operators are what the next search understands.
    Find("検索 AND NOT 予定", true);
    // The names are joined so that a substring search finds a file whatever folder is shown before
    // its name, and a failure prints the full result.
    std::string files;
    for (const std::string& f : ShownFiles()) files += f + "\n";

    EXPECT_NE(files.find("readme.txt"), std::string::npos) << files;
    EXPECT_NE(files.find("memo.txt"), std::string::npos) << files;
    EXPECT_EQ(files.find("yotei.txt"), std::string::npos) << files;
}

TEST_F(SettingsTest, OptionsCancelLeavesTheOptionsAndEveryProfileFileAsTheyWere) {
    const auto before = ProfileFiles();
    const int32_t readSize = vpFindOption->lReadSize;
    // Two rounds with the same edits, differing in the way of leaving. The second also starts from
    // options that the first must have left alone.
    for (int how = 0; how < 2; ++how) {
        Options([&](COptionDlg& d) {
            Type(d.CurrentPage(), 453, "5");
            AnswerNewEntry("*.md");
            Click(d.CurrentPage(), CEdListBase::IDC_ESL_NEW);
            ASSERT_EQ(d.SelchangeTab(3), 1);
            Click(d.CurrentPage(), 401);
            ASSERT_EQ(d.SelchangeTab(1), 1);
            Click(d.CurrentPage(), 498);
            // The page's own Cancel button, or Esc (the dialog's escape id).
            if (how == 0) Click(d.CurrentPage(), wxID_CANCEL);
            else d.OnCancel();
            EXPECT_TRUE(d.IsEnded());
            EXPECT_EQ(d.GetReturnCode(), wxID_CANCEL);
        });
    }
    EXPECT_EQ(vpFindOption->lReadSize, readSize);
    // The list is checked apart from the plain values: an editor working directly on the option's
    // array would have left "*.md" there as a fourth entry.
    EXPECT_EQ(vpFindOption->FindFileEnt.GetSize(), 3);
    EXPECT_STREQ(vpFindOption->MetaChars.strings[MC_AND].c_str(), "&&");
    EXPECT_EQ(vpFindOption->fDir, 1);
    EXPECT_EQ(ProfileFiles(), before);
}

// Runs each row of a table in a fresh dialog: type the text, try to leave the tab, then try OK. A
// refused value must block both ways out; an accepted one is confirmed and stays in effect for the
// following rows. The numeric rows sit on both sides of each limit, for example 0 and 1, 30 and
// 31. The number with twenty digits does not fit in 64 bits and is reported as no integer rather
// than as out of range.
TEST_F(SettingsTest, OptionPagesRefuseBadValuesAndKeepTheUserOnThePage) {
    const std::string missing = DosPathOf(*m_root / "no/such/dir");
    struct Case {
        // Index of the page that holds the box. The dialog opens on tab 0, so a row for that tab
        // needs no switch.
        int tab;
        int id;          // the edit box
        std::string text;
        const char* message; // "" when accepted
    } cases[] = {
        {0, 453, "0", "1 から 30 迄の整数を入力してください。"},
        {0, 453, "31", "1 から 30 迄の整数を入力してください。"},
        {0, 453, "2x", "整数を入力してください。"},
        {0, 453, "", "整数を入力してください。"},
        {0, 453, "1", ""},
        {0, 453, "30", ""},
        {1, 422, "49", "50 から 2500 迄の整数を入力してください。"},
        {1, 422, "2501", "50 から 2500 迄の整数を入力してください。"},
        {1, 422, "99999999999999999999", "整数を入力してください。"},
        {1, 422, "50", ""},
        {1, 422, "2500", ""},
        {2, 822, "エディタ\xF0\x9F\x98\x80", ""},           // a stand-in code for the emoji
        {3, 387, "a", "文字を入力して下さい"},  // a letter as "?"
        {3, 394, "", "文字を入力して下さい"},   // no closing bracket
        {3, 389, "ANDX", "文字を入力して下さい"}, // longer than three characters
        {3, 390, "&&", "文字を入力して下さい"}, // spelt like AND
        {3, 391, " ", "文字を入力して下さい"},  // a blank
        {3, 387, "ｱ", "文字を入力して下さい"},  // half-width kana
        {3, 387, "｢", ""},                     // 0xA2 is a symbol
        {4, 434, missing, "指定したパスが存在しません。"},
        {4, 434, "", "指定したパスが存在しません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.id));
        Options([&](COptionDlg& d) {
            if (c.tab) {
                ASSERT_EQ(d.SelchangeTab(c.tab), 1);
            }
            wxWindow* page = d.CurrentPage();
            Type(page, c.id, c.text.c_str());
            // Cleared after typing, so that a message found below comes from the attempt to leave
            // the page.
            m_messages.clear();
            // Has to differ from the tab being tested, or there would be no switch to refuse: tab
            // 0 goes to 1, the others go to 0.
            const int other = c.tab == 0 ? 1 : 0;
            int switched = d.SelchangeTab(other);
            if (*c.message) {
                EXPECT_EQ(switched, 0);
                EXPECT_EQ(d.CurrentPage(), page);
                EXPECT_NE(LastMessage().find(c.message), std::string::npos) << LastMessage();
                // The focus is on the refused box.
                if (wxWindow* f = wxWindow::FindFocus()) {
                    EXPECT_EQ(f->GetId(), c.id);
                }
                d.OnOK();
                EXPECT_FALSE(d.IsEnded());
                // The refused OK leaves the dialog open, so it is cancelled here to end it and let
                // the next row start from a new one.
                d.OnCancel();
            } else {
                EXPECT_EQ(switched, 1);
                EXPECT_TRUE(m_messages.empty()) << LastMessage();
                d.OnOK();
                EXPECT_TRUE(d.IsEnded());
            }
        });
    }
    // The accepted rows were really stored. Of the accepted texts for box 387 and box 453 the last
    // one counts: the half-width bracket, one byte in Shift-JIS, and 30, which is 30720 bytes.
    EXPECT_STREQ(vpFindOption->MetaChars.strings[MC_ANYCHAR].c_str(), "\xA2");
    EXPECT_EQ(vpFindOption->lReadSize, 30720);
}

TEST_F(SettingsTest, TabsShareTheFrameWidthAndOnlyATabSwitches) {
    Options([&](COptionDlg& d) {
        const TABRECT& f = d.Frame();
        // With a frame 550 wide a tab is 2 * 550 / 11 = 100 wide. Five tabs cover 500, and the
        // last 50 belong to no tab; the clicks right of the last tab below land there.
        const int w = f.right - f.left;
        EXPECT_EQ(d.TabWidth(), 2 * w / 11); // five tabs: two elevenths each
        // Every page lies inside the frame, which lies inside the dialog.
        for (int tab = 0; tab < COptionDlg::kTabs; ++tab) {
            // The result is ignored, because tab 0 is already the current one in the first round
            // and is no switch.
            d.SelchangeTab(tab);
            const wxRect pr = d.CurrentPage()->GetRect();
            EXPECT_EQ(pr.x, f.left + 2) << tab;
            EXPECT_EQ(pr.y, f.top + 2) << tab;
            EXPECT_EQ(pr.x + pr.width, f.right - 2) << tab;
            EXPECT_EQ(pr.y + pr.height, f.bottom - 2) << tab;
        }
        EXPECT_GE(d.GetClientSize().GetWidth(), f.right + 2);
        EXPECT_GE(d.GetClientSize().GetHeight(), f.bottom + 2);
        EXPECT_GE(f.top - d.TabHeight() - 1, 0);
        d.SelchangeTab(0);
        // Half a tab height above the frame, which is the middle of the tab strip; the points
        // below vary in x alone.
        const int y = f.top - d.TabHeight() / 2;
        EXPECT_EQ(d.SelectTab({f.left + 1, y}), 0);
        // The first pixel after tab 0 already belongs to tab 1: a tab includes its left edge and
        // excludes its right one.
        EXPECT_EQ(d.SelectTab({f.left + d.TabWidth(), y}), 1);
        EXPECT_EQ(d.SelectTab({f.left + 5 * d.TabWidth(), y}), -1); // right of the last tab
        EXPECT_EQ(d.SelectTab({f.left + 1, f.top + 3}), -1);        // in the frame
        // Kept to notice a rebuilt page by its address. After the last click it is only compared,
        // never dereferenced, since that click replaces the page.
        CChildDlg* page = d.CurrentPage();
        d.OnLButtonDown({f.left + 1, y}); // the current tab is not rebuilt
        EXPECT_EQ(d.CurrentPage(), page);
        d.OnLButtonDown({f.left + 5 * d.TabWidth() + 2, y});
        EXPECT_EQ(d.CurrentPage(), page);
        d.OnLButtonDown({f.left + 2 * d.TabWidth() + 2, y});
        EXPECT_EQ(d.CurrentTab(), 2);
        EXPECT_NE(d.CurrentPage(), page);
        d.OnCancel();
    });
}

TEST_F(SettingsTest, AnUnwritableProfileIsReportedAndTheValuesStayInEffect) {
    const std::string home = *m_root / "home";
    Options([&](COptionDlg& d) {
        Type(d.CurrentPage(), 453, "7");
        // The program folder cannot be made: under a regular file.
        SetProgramDir(home + "/KORVEL.INI/sub");
        d.OnOK();
        // Set back before the test goes on, so that later profile accesses find the real folder
        // again. OK has already tried to write by then.
        SetProgramDir(home);
        EXPECT_TRUE(d.IsEnded());
    });
    EXPECT_EQ(LastMessage(), "ディスクエラー：設定項目を環境ファイルに保管できません。");
    EXPECT_EQ(vpFindOption->lReadSize, 7 * 1024);
}

TEST_F(SettingsTest, SettingsCommandsFollowTheSearchState) {
    EXPECT_TRUE(State(ID_OPT_FIND).enabled);
    EXPECT_TRUE(State(ID_OPT_KEYENTRY).enabled);
    // The flag is set by hand, so the command states can be checked without a search that is still
    // running at the right moment.
    AppCore().m_fFinding = TRUE;
    EXPECT_FALSE(State(ID_OPT_FIND).enabled);
    EXPECT_FALSE(State(ID_OPT_KEYENTRY).enabled);
    AppCore().m_fFinding = FALSE;
}

} // namespace

namespace {

// A list editor on its own, in a page of the main window.
class ListEditorTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        m_host = new wxPanel(Frame());
        m_ed = new CEdStrList(m_host);
        // The editor is a child of the panel, so destroying the panel destroys it too; the fixture
        // never deletes m_ed itself.
        m_ed->CreateEmbedded();
    }
    void TearDown() override {
        // Before the base class's teardown: the panel is a child of the frame, and a frame
        // destroyed first would take it along and leave m_host dangling.
        m_host->Destroy();
        SettingsTest::TearDown();
    }
    static CStringArray2 List(std::initializer_list<const char*> items) {
        CStringArray2 a;
        for (const char* s : items) a.Add(s);
        return a;
    }
    std::vector<std::string> Now() {
        // Reads the editor's entries through RetrieveData, as a page would, and not from its list
        // control.
        CStringArray2 out;
        m_ed->RetrieveData(out);
        std::vector<std::string> r;
        for (int i = 0; i < out.GetSize(); ++i) r.push_back(out[i].c_str());
        return r;
    }
    bool Enabled(int id) { return m_ed->FindWindow(id)->IsEnabled(); }
    wxPanel* m_host = nullptr;
    CEdStrList* m_ed = nullptr;
};

TEST_F(ListEditorTest, SelectionIsClampedAndTheButtonsFollowIt) {
    // A selection outside the list is moved to the nearest valid index: with three entries -1
    // becomes 0 and 7 becomes 2. In an empty list any request ends at -1, which means no
    // selection. Up needs an entry above the selected one and Down an entry below it, so the
    // clamped index decides, not the requested one.
    struct Case {
        int entries;
        int sel;
        int expectSel;
    } cases[] = {{3, -1, 0}, {3, 7, 2}, {3, 1, 1}, {0, -1, -1}, {0, 4, -1}};
    const char* all[] = {"a", "b", "c"};
    for (const Case& c : cases) {
        CStringArray2 src;
        for (int i = 0; i < c.entries; ++i) src.Add(all[i]);
        m_ed->UpdateData(src, c.sel);
        EXPECT_EQ(m_ed->m_iSel, c.expectSel) << c.entries << " " << c.sel;
        EXPECT_TRUE(Enabled(CEdListBase::IDC_ESL_NEW));
        EXPECT_EQ(Enabled(CEdListBase::IDC_ESL_CHG), c.expectSel >= 0);
        EXPECT_EQ(Enabled(CEdListBase::IDC_ESL_UP), c.expectSel > 0);
        EXPECT_EQ(Enabled(CEdListBase::IDC_ESL_DOWN), c.expectSel >= 0 && c.expectSel < c.entries - 1);
    }
}

// Takes one editor through its operations in turn. The handlers are called directly, and those for
// new and changed entries open their dialog within the call. Most steps build on the list and the
// selection left by the step before; UpdateData loads a new state where one is needed.
TEST_F(ListEditorTest, NewInsertChangeDeleteAndMoveEditTheCopyOnly) {
    CStringArray2 src;
    m_ed->UpdateData(src, -1);
    // In an empty editor only "追加" is possible.
    On<CInputStrDlg>([](CInputStrDlg& d) {
        EXPECT_FALSE(d.FirstButton()->IsEnabled());
        d.NameEdit()->SetValue("   ");
        EXPECT_FALSE(d.FirstButton()->IsEnabled()); // blanks are no name
        d.NameEdit()->SetValue("a");
        EXPECT_TRUE(d.FirstButton()->IsEnabled());
        EXPECT_FALSE(d.SecondButton()->IsEnabled());
        d.OnSecond(); // refused while disabled
        EXPECT_FALSE(d.IsEnded());
        d.OnOK();
        return d.GetReturnCode();
    });
    m_ed->OnClickedEslNew();
    EXPECT_EQ(Now(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(m_ed->m_iSel, 0);
    // With "c" at index 2 selected, the insertion puts "x" at 2 and moves "c" to 3. The selection
    // stays at 2 and so is on the new entry, which Up then moves to 1.
    m_ed->UpdateData(List({"a", "b", "c"}), 2);
    AnswerNewEntry(" x ", true); // inserted before the selected entry, trimmed
    m_ed->OnClickedEslNew();
    EXPECT_EQ(Now(), (std::vector<std::string>{"a", "b", "x", "c"}));
    EXPECT_EQ(m_ed->m_iSel, 2);
    EXPECT_TRUE(src.IsEmpty()); // the source is a copy

    m_ed->OnClickedEslUp();
    EXPECT_EQ(Now(), (std::vector<std::string>{"a", "x", "b", "c"}));
    EXPECT_EQ(m_ed->m_iSel, 1);
    m_ed->UpdateData(List({"a", "x", "b", "c"}), 3);
    EXPECT_FALSE(Enabled(CEdListBase::IDC_ESL_DOWN));
    // Called although its button is disabled, so the handler has to check the end of the list for
    // itself.
    m_ed->OnClickedEslDown(); // at the end: nothing moves
    EXPECT_EQ(Now(), (std::vector<std::string>{"a", "x", "b", "c"}));

    // Rename, then delete the last entry: the new last one is selected.
    On<CInputStrDlgChg>([](CInputStrDlgChg& d) {
        // The change dialog comes up with the name of the selected entry, here index 3.
        EXPECT_EQ(d.NameEdit()->GetValue(), "c");
        d.NameEdit()->SetValue("z");
        d.OnOK();
        return d.GetReturnCode();
    });
    m_ed->OnClickedEslChg();
    EXPECT_EQ(Now(), (std::vector<std::string>{"a", "x", "b", "z"}));
    On<CInputStrDlgChg>([](CInputStrDlgChg& d) {
        // In the change dialog the second button deletes. "z" was at index 3, the last, so the
        // selection has to fall back to 2.
        d.OnSecond();
        return d.GetReturnCode();
    });
    m_ed->OnClickedEslChg();
    EXPECT_EQ(Now(), (std::vector<std::string>{"a", "x", "b"}));
    EXPECT_EQ(m_ed->m_iSel, 2);
    // Cancel changes nothing.
    On<CInputStrDlgChg>([](CInputStrDlgChg& d) {
        d.NameEdit()->SetValue("q");
        d.OnCancel();
        return d.GetReturnCode();
    });
    m_ed->OnClickedEslChg();
    EXPECT_EQ(Now(), (std::vector<std::string>{"a", "x", "b"}));
}

TEST_F(ListEditorTest, TheOnlyEntryIsDeletedInModeZeroAndKeptInModeOne) {
    for (int mode = 0; mode < 2; ++mode) {
        // The mode is set before the data. Mode 0 allows an empty list, and the selection becomes
        // -1; in mode 1 the last entry cannot be deleted.
        m_ed->Initialize("t", mode);
        m_ed->UpdateData(List({"only"}), 0);
        On<CInputStrDlgChg>([=](CInputStrDlgChg& d) {
            EXPECT_EQ(d.SecondButton()->IsEnabled(), mode == 0);
            d.OnSecond();
            EXPECT_EQ(d.IsEnded(), mode == 0);
            // In mode 1 the deletion is refused and the dialog stays open, so it has to be
            // cancelled to come to an end.
            if (!d.IsEnded()) d.OnCancel();
            return d.GetReturnCode();
        });
        m_ed->OnClickedEslChg();
        EXPECT_EQ(Now().size(), mode == 0 ? 0u : 1u);
        EXPECT_EQ(m_ed->m_iSel, mode == 0 ? -1 : 0);
    }
}

TEST_F(ListEditorTest, NamesTheProgramCannotKeepAreRefused) {
    struct Case {
        std::string name;
        // Null when the name is accepted. 255 and 256 characters stand on the two sides of the
        // length limit.
        const char* message;
    } cases[] = {
        {"한국어", nullptr}, // stand-in codes
        {std::string(256, 'x'), "255文字以内"},
        {std::string(255, 'x'), nullptr},
    };
    for (const Case& c : cases) {
        // Each row starts from one entry, so a count of 2 means the name was taken and 1 that it
        // was refused.
        m_ed->UpdateData(List({"a"}), 0);
        m_messages.clear();
        On<CInputStrDlg>([&](CInputStrDlg& d) {
            d.NameEdit()->SetValue(wxString::FromUTF8(c.name.c_str()));
            d.OnOK();
            EXPECT_EQ(d.IsEnded(), c.message == nullptr);
            if (!d.IsEnded()) d.OnCancel();
            return d.GetReturnCode();
        });
        m_ed->OnClickedEslNew();
        if (c.message) {
            EXPECT_NE(LastMessage().find(c.message), std::string::npos) << LastMessage();
            EXPECT_EQ(Now().size(), 1u);
        } else {
            EXPECT_EQ(Now().size(), 2u);
        }
    }
}

} // namespace

namespace {

// Fixture for the search method dialog, which opens from a button of the find dialog. Two answers
// are needed at once, one for each dialog, and the inner one runs while the outer one is still at
// work.
class MethodTest : public SettingsTest {
protected:
    // Opens the find dialog through its command and the search method
    // dialog through its button; fn drives the latter. The find dialog is
    // cancelled afterwards; its method list is given back.
    std::vector<std::string> Methods(std::function<void(CStrSpecDlg&)> fn) {
        std::vector<std::string> combo;
        bool seen = false;
        On<CStrSpecDlg>([&](CStrSpecDlg& d) {
            seen = true;
            fn(d);
            return d.GetReturnCode();
        });
        On<CFindDlgWnd>([&](CFindDlgWnd& fd) {
            // The method dialog opens, is driven by fn and closes within this click. The combo box
            // read below therefore already shows what the user would see on returning to the find
            // dialog.
            Click(&fd, CFindDlgWnd::IDC_F_SETSTRSPEC);
            for (unsigned i = 0; i < fd.MethodCombo()->GetCount(); ++i)
                combo.push_back(std::string(fd.MethodCombo()->GetString(i).utf8_str()));
            // The selected index is added as a last text, so a single comparison covers the names
            // and the selection.
            combo.push_back("selected " + std::to_string(fd.MethodCombo()->GetSelection()));
            fd.OnCancel();
            return 0;
        });
        Command(ID_FIND);
        m_drivers.erase(m_drivers.begin(), m_drivers.begin() + 2);
        EXPECT_TRUE(seen);
        return combo;
    }
    static CEdStrAttr* Editor(CStrSpecDlg& d) { return d.m_pEdList; }
    // Selects a method in the list as a user does.
    static void SelectMethod(CStrSpecDlg& d, int i) {
        auto* c = dynamic_cast<wxChoice*>(d.m_pEdList->FindWindow(CEdListBase::IDC_ESL_LIST));
        ASSERT_NE(c, nullptr);
        // SetSelection sends no event, so the handler is called directly. It changes the page to
        // the new method, which is why callers fetch CurrentPage again afterwards.
        c->SetSelection(i);
        d.m_pEdList->OnSelchangeEslList();
    }
    // A search with the method at index method of the find dialog's list.
    std::vector<std::string> FindWith(const char* keyword, int method) {
        On<CFindDlgWnd>([=](CFindDlgWnd& fd) {
            fd.KeywordCombo()->SetValue(wxString::FromUTF8(keyword));
            fd.FileCombo()->SetValue("*.txt");
            fd.PathCombo()->Insert("c:\\tree\\", 0);
            fd.PathCombo()->SetSelection(0);
            fd.SubDirCheck()->SetValue(true);
            fd.MetaCheck()->SetValue(false);
            // Index 0 is the default method and 2 the one the test has added. Metacharacters are
            // off, so the method alone decides how the keyword is matched.
            fd.MethodCombo()->SetSelection(method);
            fd.OnOK();
            return fd.GetReturnCode();
        });
        Command(ID_FIND);
        wxTheApp->ProcessIdle();
        m_drivers.erase(m_drivers.begin());
        return ShownFiles();
    }
};

TEST_F(MethodTest, ANewMethodIsEditedOnItsTabConfirmedAndChangesWhatASearchFinds) {
    auto combo = Methods([&](CStrSpecDlg& d) {
        EXPECT_EQ(d.CurrentTab(), 0);
        AnswerNewEntry("単語");
        Click(Editor(d), CEdListBase::IDC_ESL_NEW);
        // Two methods exist beforehand, so the new one gets index 2 and is selected at once.
        EXPECT_EQ(d.m_pWork->m_iSel, 2);
        EXPECT_EQ(d.CurrentTab(), 0); // a new method opens on the Japanese page
        Click(d.CurrentPage(), CStrSpecDlg1::IDC_WORD);
        ASSERT_EQ(d.SelchangeTab(1), 1);
        // The English page shows the same method, without the width switch.
        EXPECT_TRUE(Checked(d.CurrentPage(), CStrSpecDlg1::IDC_WORD));
        EXPECT_FALSE(d.CurrentPage()->FindWindow(CStrSpecDlg1::IDC_WIDTH)->IsShown());
        EXPECT_TRUE(d.CurrentPage()->FindWindow(CStrSpecDlg1::IDC_NONBREAKING)->IsShown());
        Click(d.CurrentPage(), CStrSpecDlg1::IDC_CASE);
        Click(&d, wxID_OK);
        EXPECT_TRUE(d.IsEnded());
    });
    EXPECT_EQ(combo, (std::vector<std::string>{"デフォルト", "ファジー", "単語", "selected 2"}));
    const CStrSpec& s = vpFindDlg->m_StrSpec;
    ASSERT_EQ(s.m_aAttrs.GetSize(), 3);
    // The first digit tells the tab: 1 for the Japanese page, 0 for the English one to which the
    // test switched. The fifth is the word switch; ticking just that turns the default 110000000
    // into 110010000 in a later test.
    EXPECT_STREQ(s.m_aAttrs[2].c_str(), "010010000");
    const std::string ini = Ini();
    // The places after the last method are written too, with empty values.
    for (const char* line : {"FindStrSel=2", "FindStrEnt2=単語", "FindStrAttr2=010010000", "FindStrEnt3=", "FindStrAttr3="})
        EXPECT_TRUE(Has(ini, line)) << line << "\n" << ini;
    // Part of a word is found by the default method, not by the new one.
    auto part = FindWith("matc", 0);
    ASSERT_EQ(part.size(), 1u);
    EXPECT_NE(part[0].find("other.txt"), std::string::npos);
    EXPECT_TRUE(FindWith("matc", 2).empty());
    EXPECT_EQ(FindWith("match", 2).size(), 1u);
    // korvel-find reads the same profile: the new method by its name.
    const char* bin = std::getenv("KORVEL_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    const std::string home = *m_root / "home";
    for (const char* kw : {"matc", "match"}) {
        // Run through the shell, hence the quotes around the paths. The output is thrown away
        // because the exit status is what counts.
        std::string cmd = std::string(bin) + "/korvel-find --profile '" + home + "' -M 単語 -r " + kw + " '" +
                          (*m_root / "tree") + "' > /dev/null 2>&1";
        // std::system gives a wait status from which WEXITSTATUS takes the exit code: 0 when
        // "match" is found, 1 when "matc" is not. A program that cannot be started gives 127 from
        // the shell and fails both rounds, so it cannot pass for "nothing found".
        EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), std::string(kw) == "match" ? 0 : 1) << cmd;
    }
}

TEST_F(MethodTest, AnEnglishMethodOpensOnItsTabAndSwitchingTheTabChangesItsKind) {
    // The first digit 0 makes method 1 an English one. It is also made the selected method, so
    // that the dialog has to open on the second tab.
    vpFindDlg->m_StrSpec.m_aAttrs.SetAt(1, "011001010");
    vpFindDlg->m_StrSpec.m_iSel = 1;
    vpFindDlg->m_iStrSpec = 1;
    Methods([&](CStrSpecDlg& d) {
        EXPECT_EQ(d.TabWidth(), (d.Frame().right - d.Frame().left) / 3); // two tabs: a third each
        EXPECT_EQ(d.CurrentTab(), 1);
        EXPECT_EQ(d.CurrentPage()->m_nIDTemplate, 216u);
        EXPECT_EQ(d.SelchangeTab(1), 0); // the current tab
        ASSERT_EQ(d.SelchangeTab(0), 1);
        // The hidden width switch kept its value on the English page.
        EXPECT_TRUE(Checked(d.CurrentPage(), CStrSpecDlg1::IDC_WIDTH));
        d.OnOK();
    });
    // Just the first digit has changed, from 0 to 1. The other switches, the hidden one for the
    // width among them, came through the change of page.
    EXPECT_STREQ(vpFindDlg->m_StrSpec.m_aAttrs[1].c_str(), "111001010");
}

TEST_F(MethodTest, ChangingTheSelectionKeepsEachMethodsAttributes) {
    Methods([&](CStrSpecDlg& d) {
        Click(d.CurrentPage(), CStrSpecDlg1::IDC_SPACE); // method 0 ignores spaces now
        Type(d.CurrentPage(), CStrSpecDlg1::IDC_OTHER, "ー");
        // Leaving a method has to store its page first and then load the next one. The check of an
        // empty text box below shows that nothing of method 0 is carried over.
        SelectMethod(d, 1);
        EXPECT_TRUE(Checked(d.CurrentPage(), CStrSpecDlg1::IDC_WIDTH)); // the fuzzy method
        EXPECT_EQ(Text(d.CurrentPage(), CStrSpecDlg1::IDC_OTHER), "");
        SelectMethod(d, 0);
        EXPECT_TRUE(Checked(d.CurrentPage(), CStrSpecDlg1::IDC_SPACE));
        EXPECT_EQ(Text(d.CurrentPage(), CStrSpecDlg1::IDC_OTHER), "ー");
        // Down one place: the attributes move with the name.
        d.m_pEdList->OnClickedEslDown();
        d.OnOK();
    });
    const CStrSpec& s = vpFindDlg->m_StrSpec;
    EXPECT_STREQ(s.m_aNames[1].c_str(), testutil::sj("デフォルト").c_str());
    // Nine switch digits followed by the text of the other-characters box. The sixth digit is the
    // space switch ticked above. The former method 1 has moved up to index 0 with its own string.
    EXPECT_EQ(s.m_aAttrs[1].str(), "110001000" + testutil::sj("ー"));
    EXPECT_STREQ(s.m_aAttrs[0].c_str(), "111001010");
}

TEST_F(MethodTest, TheLastMethodCannotBeDeletedAndCancelKeepsEverything) {
    const auto before = ProfileFiles();
    Methods([&](CStrSpecDlg& d) {
        // There are two methods. The first round deletes one, the second tries to delete the one
        // that is left, is refused and cancels. One entry must remain either way.
        for (int round = 0; round < 2; ++round) {
            On<CInputStrDlgChg>([](CInputStrDlgChg& c) {
                c.OnSecond();
                if (!c.IsEnded()) c.OnCancel();
                return c.GetReturnCode();
            });
            d.m_pEdList->OnClickedEslChg();
            // Removes the answer of this round, so the list of answers does not grow with the
            // loop.
            m_drivers.erase(m_drivers.begin());
        }
        EXPECT_EQ(d.m_pEdList->Entries().GetSize(), 1);
        // The last one stays.
        On<CInputStrDlgChg>([](CInputStrDlgChg& c) {
            EXPECT_FALSE(c.SecondButton()->IsEnabled());
            c.OnSecond();
            EXPECT_FALSE(c.IsEnded());
            c.OnCancel();
            return c.GetReturnCode();
        });
        d.m_pEdList->OnClickedEslChg();
        EXPECT_EQ(d.m_pEdList->Entries().GetSize(), 1);
        Click(d.CurrentPage(), CStrSpecDlg1::IDC_WORD);
        Click(&d, wxID_CANCEL);
        EXPECT_TRUE(d.IsEnded());
    });
    EXPECT_EQ(vpFindDlg->m_StrSpec.m_aNames.GetSize(), 2);
    EXPECT_STREQ(vpFindDlg->m_StrSpec.m_aAttrs[0].c_str(), "110000000");
    EXPECT_EQ(ProfileFiles(), before);
}

} // namespace

namespace {

// Fixture for the keyword input helper and its list of named keywords, which is kept in
// METASTR.INI. The helper opens in two ways: from the menu to register entries, and from the find
// dialog to build a keyword as well.
class HelperTest : public SettingsTest {
protected:
    std::string MetaStr() { return testutil::readFile(*m_root / "home/METASTR.INI"); }
    // The next keyword entry dialog (new or change) is answered with fn.
    template <typename T>
    void AnswerKeyword(const char* name, const char* keyword, bool fInsert = false) {
        On<T>([=](T& d) {
            // A null argument leaves the box as the dialog filled it. In the change dialogs
            // fInsert presses the button that deletes, not one that inserts.
            if (name) d.NameEdit()->SetValue(wxString::FromUTF8(name));
            if (keyword) d.KeywordEdit()->SetValue(wxString::FromUTF8(keyword));
            if (fInsert) d.OnSecond();
            else d.OnOK();
            // A refused entry leaves the dialog open; cancelling ends it, so one answer serves
            // accepted and refused input.
            if (!d.IsEnded()) d.OnCancel();
            return d.GetReturnCode();
        });
    }
    static void SelectEntry(wxWindow* page, int i) {
        auto* l = dynamic_cast<wxListBox*>(page->FindWindow(CEdListBase::IDC_ESL_LIST));
        ASSERT_NE(l, nullptr);
        l->SetSelection(i);
        // Setting the selection of a list box sends no event, so the one a user's click would
        // cause is made by hand and sent through the control.
        wxCommandEvent ev(wxEVT_LISTBOX, CEdListBase::IDC_ESL_LIST);
        ev.SetEventObject(l);
        ev.SetInt(i);
        l->ProcessWindowEvent(ev);
    }
    // The next keyword input helper is driven by fn.
    void OnHelper(std::function<void(CMetaInputDlg&)> fn) {
        On<CMetaInputDlg>([fn](CMetaInputDlg& d) {
            fn(d);
            return d.GetReturnCode();
        });
    }
    static wxTextCtrl* Line(CMetaInputDlg& d) {
        // Looks in the current page, so the result is valid until the next switch of tabs and has
        // to be fetched again after it.
        return dynamic_cast<wxTextCtrl*>(d.CurrentPage()->FindWindow(CMetaInputDlg::IDC_KEYWORD));
    }
};

TEST_F(HelperTest, RegistrationFromTheMenuKeepsToItsTabAndTheEntryExpandsInTheNextSearch) {
    const int before = vpMetaStringArray->GetSize();
    bool seen = false;
    OnHelper([&](CMetaInputDlg& d) {
        seen = true;
        // Mode 1 when opened from the menu: the input line and its check box are hidden and the
        // second tab cannot be reached, either by a call or by a click. From the find dialog the
        // mode is 0.
        EXPECT_EQ(d.m_iMode, 1);
        EXPECT_FALSE(d.CurrentPage()->FindWindow(CMetaInputDlg::IDC_KEYWORD)->IsShown());
        EXPECT_FALSE(d.CurrentPage()->FindWindow(CMetaInputDlg1::IDC_INPUT)->IsShown());
        EXPECT_EQ(d.SelchangeTab(1), 0);
        const TABRECT& f = d.Frame();
        CChildDlg* page = d.CurrentPage();
        d.OnLButtonDown({f.left + d.TabWidth() + 3, f.top - 3});
        EXPECT_EQ(d.CurrentPage(), page);
        // Only the first caption is drawn.
        wxBitmap bmp(200, 50);
        wxMemoryDC dc(bmp);
        dc.SetFont(d.GetFont());
        TABRECT rc{0, 0, 200, 50};
        EXPECT_GT(d.DrawCaption(dc, 0, rc), 0);
        EXPECT_EQ(d.DrawCaption(dc, 1, rc), 0);
        // The line break in the keyword must be stored as a blank, since an entry takes a single
        // line "name=keyword" in the file.
        AnswerKeyword<CInputStrDlg2>("検索語", "メモ ||\n会議");
        Click(d.CurrentPage(), CEdListBase::IDC_ESL_NEW);
        EXPECT_EQ(vpMetaStringArray->GetSize(), before); // the list is a working copy
        Click(d.CurrentPage(), wxID_OK);
        EXPECT_TRUE(d.IsEnded());
        return;
    });
    Command(ID_OPT_KEYENTRY);
    ASSERT_TRUE(seen);
    ASSERT_EQ(vpMetaStringArray->GetSize(), before + 1);
    EXPECT_EQ(vpMetaStringArray->GetAt(before)->m_strKey.str(), testutil::sj("メモ || 会議"));
    // The file is compared as UTF-8, while the array in memory holds the text in the form
    // testutil::sj gives.
    EXPECT_NE(MetaStr().find("検索語=メモ || 会議"), std::string::npos) << MetaStr();
    // The name in double brackets is replaced by its keyword, so this searches for one word or the
    // other: each of the two files has to be found, and readme.txt has neither word.
    Find("[[検索語]]", true);
    std::string files;
    for (const std::string& f : ShownFiles()) files += f + "\n";
    EXPECT_NE(files.find("memo.txt"), std::string::npos) << files;
    EXPECT_NE(files.find("yotei.txt"), std::string::npos) << files;
    EXPECT_EQ(files.find("readme.txt"), std::string::npos) << files;
}

TEST_F(HelperTest, KeywordEntriesAreCheckedBeforeTheyEnterTheList) {
    // The rows build on each other, because each helper is closed with OK and its list is kept. A
    // new name must therefore not occur in an earlier accepted row, and the last row refers to an
    // entry that the row before has changed to "KK". An entry that refers to itself and one that
    // refers to an unknown name are refused with the same message.
    struct Case {
        const char* name;
        const char* keyword;
        bool fChange; // change entry 0 instead of adding
        const char* message; // nullptr: taken
    } cases[] = {
        {"株式会社", "abc", false, "すでに同じｴﾝﾄﾘｰ名称で登録されています。"},
        {"new", "", false, "ｷｰﾜｰﾄﾞを入力して下さい"},
        {"a", "[[a]]", false, "指定ｷｰﾜｰﾄﾞがないまたは、ｷｰﾜｰﾄﾞが無限展開する為"},
        {"b", "[[nosuch]]", false, "指定ｷｰﾜｰﾄﾞがないまたは、ｷｰﾜｰﾄﾞが無限展開する為"},
        {"株式会社", "[[株式会社]]", true, "指定ｷｰﾜｰﾄﾞがないまたは、ｷｰﾜｰﾄﾞが無限展開する為"},
        {"x=y", "abc", false, "\"=\""},
        {"[x", "abc", false, "\"=\""},
        {"한국", "abc", false, nullptr}, // stand-in codes
        {"d", "한국", false, nullptr},
        {"株式会社", "KK", true, nullptr}, // its own name
        {"c", "[[株式会社]] && x", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnHelper([&](CMetaInputDlg& d) {
            m_messages.clear();
            // Taken from the helper's working list after it has opened, so it includes what
            // earlier rows added.
            const int n = d.m_pArrayWork->GetSize();
            if (c.fChange) {
                SelectEntry(d.CurrentPage(), 0);
                AnswerKeyword<CInputStrDlgChg2>(c.name, c.keyword);
                Click(d.CurrentPage(), CEdListBase::IDC_ESL_CHG);
            } else {
                AnswerKeyword<CInputStrDlg2>(c.name, c.keyword);
                Click(d.CurrentPage(), CEdListBase::IDC_ESL_NEW);
            }
            if (c.message) {
                EXPECT_NE(LastMessage().find(c.message), std::string::npos) << LastMessage();
                EXPECT_EQ(d.m_pArrayWork->GetSize(), n);
            } else {
                EXPECT_TRUE(m_messages.empty()) << LastMessage();
                EXPECT_EQ(d.m_pArrayWork->GetSize(), n + (c.fChange ? 0 : 1));
            }
            // OK follows a refused entry too: the helper itself stays usable, and the list is
            // stored without the refused entry.
            d.OnOK();
            m_drivers.erase(m_drivers.begin());
        });
        Command(ID_OPT_KEYENTRY);
    }
    EXPECT_STREQ(vpMetaStringArray->GetKey(testutil::sj("株式会社").c_str()).c_str(), "KK");
}

TEST_F(HelperTest, CancelLeavesTheListAndItsFileAsTheyWere) {
    vpMetaStringArray->ReadWriteProfile(0);
    const auto before = ProfileFiles();
    const int n = vpMetaStringArray->GetSize();
    OnHelper([&](CMetaInputDlg& d) {
        AnswerKeyword<CInputStrDlg2>("z", "zz");
        Click(d.CurrentPage(), CEdListBase::IDC_ESL_NEW);
        SelectEntry(d.CurrentPage(), 0);
        AnswerKeyword<CInputStrDlgChg2>(nullptr, nullptr, true); // delete entry 0
        Click(d.CurrentPage(), CEdListBase::IDC_ESL_CHG);
        // One entry added and one deleted give the old count again. The size alone would therefore
        // not show a leak into the real list, and the first title and the files are compared as
        // well.
        EXPECT_EQ(d.m_pArrayWork->GetSize(), n);
        Click(d.CurrentPage(), wxID_CANCEL);
        EXPECT_TRUE(d.IsEnded());
    });
    Command(ID_OPT_KEYENTRY);
    EXPECT_EQ(vpMetaStringArray->GetSize(), n);
    EXPECT_STREQ(vpMetaStringArray->GetAt(0)->m_strTitle.c_str(), testutil::sj("株式会社").c_str());
    EXPECT_EQ(ProfileFiles(), before);
}

TEST_F(HelperTest, TheFindDialogsSwitchOpensBothTabsAndTheButtonsBuildTheKeyword) {
    std::string result;
    std::vector<std::string> lines;
    // The first round uses the operators as they are, the second the set with "AND". Each adds
    // three lines to lines, whereas result keeps the keyword of the last round.
    for (int basic = 0; basic < 2; ++basic) {
        if (basic) MetaCharsDataIni2(vpFindOption->MetaChars);
        OnHelper([&](CMetaInputDlg& d) {
            EXPECT_EQ(d.m_iMode, 0);
            // The helper starts with the keyword that stands in the find dialog.
            EXPECT_EQ(std::string(Line(d)->GetValue().utf8_str()), "a");
            // Tab 0: the reference of the selected entry.
            SelectEntry(d.CurrentPage(), 1);
            // An empty selection at 1 puts the caret behind "a", so the reference to the selected
            // entry is added there and nothing is replaced.
            Line(d)->SetSelection(1, 1);
            Click(d.CurrentPage(), CMetaInputDlg1::IDC_INPUT);
            ASSERT_EQ(d.SelchangeTab(1), 1);
            // The other tab has a line of its own, which must have taken over the text of the
            // first.
            wxTextCtrl* line = Line(d);
            lines.push_back(std::string(line->GetValue().utf8_str()));
            // Without the check box the buttons only explain.
            auto* info = dynamic_cast<wxStaticText*>(d.CurrentPage()->FindWindow(CMetaInputDlg2::IDC_INFO));
            ASSERT_NE(info, nullptr);
            Click(d.CurrentPage(), 389);
            EXPECT_EQ(info->GetLabelText(), ResText(602));
            EXPECT_EQ(line->GetValue(), wxString::FromUTF8(lines.back().c_str()));
            // Ticked: the whole line stays, the forms go in at the caret.
            line->ChangeValue("a");
            // The whole line is marked on purpose: an insertion that replaced the selection would
            // lose the "a".
            line->SelectAll();
            Click(d.CurrentPage(), CMetaInputDlg2::IDC_INPUT);
            Click(d.CurrentPage(), 389);
            lines.push_back(std::string(line->GetValue().utf8_str()));
            Click(d.CurrentPage(), 387);
            EXPECT_EQ(info->GetLabelText(), ResText(600));
            lines.push_back(std::string(line->GetValue().utf8_str()));
            Click(d.CurrentPage(), wxID_OK);
        });
        On<CFindDlgWnd>([&](CFindDlgWnd& fd) {
            fd.KeywordCombo()->SetValue("a");
            fd.MetaCheck()->SetValue(true);
            fd.OnClickedFMetaInput();
            // Read after the helper has closed, since its OK writes the finished line back into
            // the combo box.
            result = std::string(fd.KeywordCombo()->GetValue().utf8_str());
            fd.OnCancel();
            return 0;
        });
        Command(ID_FIND);
        // The answers for the helper and the find dialog. Nothing was added while the dialogs ran,
        // so these are the first two.
        m_drivers.erase(m_drivers.begin(), m_drivers.begin() + 2);
    }
    const std::string ref = "a[[パソコンの主な接続機器]]";
    EXPECT_EQ(lines, (std::vector<std::string>{ref, "a && ", "a && ?", ref, "a AND ", "a AND ?"}));
    EXPECT_EQ(result, "a AND ?");
}

TEST_F(HelperTest, WithoutTheHelperOptionTheSwitchOnlySetsTheFlag) {
    vpFindOption->fMetaHelp = 0;
    On<CFindDlgWnd>([&](CFindDlgWnd& fd) {
        fd.KeywordCombo()->SetValue("a");
        fd.MetaCheck()->SetValue(true);
        fd.OnClickedFMetaInput(); // an unexpected dialog would fail the test
        EXPECT_EQ(fd.KeywordCombo()->GetValue(), "a");
        fd.OnCancel();
        return 0;
    });
    Command(ID_FIND);
}

} // namespace

namespace {

TEST_F(SettingsTest, ArchiveKindsNeedALoadedLibraryAndKeepTheirValuesWithout) {
    ASSERT_NE(vpFileTransArray, nullptr);
    size_t n = 0;
    const ARCKIND_ROW* kinds = ArchiveKindTable(n);
    ASSERT_EQ(n, 5u); // LZH, ZIP, tar, 7z, single compressed files
    // The round with libraries has to come first: FreeLib unloads them, and the test does not load
    // them again.
    for (int loaded = 1; loaded >= 0; --loaded) {
        if (!loaded)
            for (size_t i = 0; i < n; ++i) vpFileTransArray->DllArray().PDll(kinds[i].iExtType)->FreeLib();
        // Only the first kind (LZH) is switched on.
        for (size_t i = 0; i < n; ++i) vpFindOption->*kinds[i].option = int16_t(i == 0 ? 1 : 0);
        Options([&](COptionDlg& d) {
            ASSERT_EQ(d.SelchangeTab(4), 1);
            wxWindow* p = d.CurrentPage();
            for (size_t i = 0; i < n; ++i) {
                auto* c = Ctl<wxCheckBox>(p, kinds[i].id);
                ASSERT_NE(c, nullptr);
                // Even in the first round a library can be missing on the machine, so the expected
                // state is asked of each library instead of being taken as loaded.
                EXPECT_EQ(c->IsEnabled(), loaded == 1 && vpFileTransArray->DllArray().PDll(kinds[i].iExtType)->FLoaded());
                EXPECT_EQ(c->GetValue(), i == 0);
                if (c->IsEnabled()) Click(p, kinds[i].id);
            }
            d.OnOK();
            EXPECT_TRUE(d.IsEnded());
        });
        // LZH starts switched on. With its library the click turns it off and 0 is stored; without
        // it the box is disabled, is not clicked and must keep its 1 through OK.
        const bool lzhUsable = loaded == 1 && vpFileTransArray->DllArray().PDll(EXT_LZH)->FLoaded();
        EXPECT_EQ(vpFindOption->fFTLha, lzhUsable ? 0 : 1);
    }
}

} // namespace

namespace {

// The work folder: with none set the page shows the private folder used
// then; an empty or missing folder is refused with 663 and the page stays.
TEST_F(SettingsTest, TheWorkFolderShowsTheDefaultAndAnEmptyOrMissingOneIsRefused) {
    vpFindOption->strFTWorkPath = "";
    const std::string missing = Dos("nosuch"), existing = Dos("tree");
    Options([&](COptionDlg& d) {
        ASSERT_EQ(d.SelchangeTab(4), 1);
        auto* edit = Ctl<wxTextCtrl>(d.CurrentPage(), CFileTransDlg::IDC_WORKPATH);
        ASSERT_NE(edit, nullptr);
        // The folder is shown although the option is empty, so the user sees where the work files
        // would go. Text inside the program is in code page 932 and is converted for the
        // comparison.
        EXPECT_EQ(std::string(edit->GetValue().utf8_str()), Cp932ToUtf8Lossy(DefaultWorkPath().Data()));
        // Both values are tried in the same dialog, which works because the refused OK leaves it
        // open.
        for (const std::string& bad : {std::string(), missing}) {
            m_messages.clear();
            edit->SetValue(FromCp(bad));
            d.OnOK();
            EXPECT_FALSE(d.IsEnded()) << bad;
            EXPECT_EQ(LastMessage(), Cp932ToUtf8Lossy(LoadStringRes(663))) << bad;
        }
        m_messages.clear();
        edit->SetValue(FromCp(existing));
        d.OnOK();
        EXPECT_TRUE(d.IsEnded());
        EXPECT_TRUE(m_messages.empty()) << LastMessage();
    });
    EXPECT_STREQ(vpFindOption->strFTWorkPath.c_str(), existing.c_str());
}

// Where the files go is said under the work folder, as it is typed: Korvel's
// own folder inside it. The budget is shown in MB and kept in bytes; left
// as shown it keeps its exact value, and a value that is no whole number of
// MB in range is refused.
TEST_F(SettingsTest, TheConversionPageSaysWhereTheFilesGoAndTakesTheBudgetInMB) {
    const std::string existing = Dos("tree");
    vpFindOption->strFTWorkPath = existing.c_str();
    vpFindOption->lFTWorkBudget = (int64_t(3) << 20) + 5;
    auto rootLine = [](const std::string& base) {
        return Cp932ToUtf8Lossy(LoadStringRes(717)) + Cp932ToUtf8Lossy(base.c_str()) + "\\korvel-work";
    };
    Options([&](COptionDlg& d) {
        ASSERT_EQ(d.SelchangeTab(4), 1);
        wxWindow* p = d.CurrentPage();
        auto* root = Ctl<wxStaticText>(p, CFileTransDlg::IDC_WORKROOT);
        auto* budget = Ctl<wxTextCtrl>(p, CFileTransDlg::IDC_BUDGET);
        ASSERT_NE(root, nullptr);
        ASSERT_NE(budget, nullptr);
        EXPECT_EQ(rootLine(existing), std::string(root->GetLabel().utf8_str()));
        Ctl<wxTextCtrl>(p, CFileTransDlg::IDC_WORKPATH)->SetValue(FromCp(existing + "\\sub"));
        EXPECT_EQ(rootLine(existing + "\\sub"), std::string(root->GetLabel().utf8_str()));
        Ctl<wxTextCtrl>(p, CFileTransDlg::IDC_WORKPATH)->SetValue(FromCp(existing));
        EXPECT_EQ("4", std::string(budget->GetValue().utf8_str()));
        d.OnOK();
        EXPECT_TRUE(d.IsEnded());
    });
    EXPECT_EQ((int64_t(3) << 20) + 5, vpFindOption->lFTWorkBudget) << "left as shown";
    Options([&](COptionDlg& d) {
        ASSERT_EQ(d.SelchangeTab(4), 1);
        auto* budget = Ctl<wxTextCtrl>(d.CurrentPage(), CFileTransDlg::IDC_BUDGET);
        for (const char* bad : {"0", "x", "1.5"}) {
            budget->SetValue(bad);
            d.OnOK();
            EXPECT_FALSE(d.IsEnded()) << bad;
        }
        budget->SetValue("512");
        d.OnOK();
        EXPECT_TRUE(d.IsEnded());
    });
    EXPECT_EQ(int64_t(512) << 20, vpFindOption->lFTWorkBudget);
}

TEST_F(SettingsTest, EnterConfirmsFromEveryPageEscCancelsAndCtrlPageDownSwitches) {
    auto key = [](wxWindow* w, int code, int mods) {
        // A char hook event is sent to the page, where the focus would be, so it has to find its
        // way up to the dialog as a real key press does.
        wxKeyEvent ev(wxEVT_CHAR_HOOK);
        ev.m_keyCode = code;
        ev.m_controlDown = (mods & wxMOD_CONTROL) != 0;
        ev.SetEventObject(w);
        w->ProcessWindowEvent(ev);
    };
    Options([&](COptionDlg& d) {
        for (int tab = 0; tab < COptionDlg::kTabs; ++tab) {
            ASSERT_EQ(d.CurrentTab(), tab);
            // The page's OK is the default button, which Enter presses.
            wxWindow* def = d.GetDefaultItem();
            ASSERT_NE(def, nullptr);
            EXPECT_EQ(def->GetId(), wxID_OK);
            EXPECT_EQ(def->GetParent(), d.CurrentPage());
            key(d.CurrentPage(), WXK_PAGEDOWN, wxMOD_CONTROL);
            // Runs what the key handler has queued, so that the switch is complete before the next
            // round looks at the current tab.
            wxTheApp->ProcessPendingEvents();
        }
        EXPECT_EQ(d.CurrentTab(), 0); // round again
        // Backwards from the first tab the change wraps round to the last one.
        key(d.CurrentPage(), WXK_PAGEUP, wxMOD_CONTROL);
        wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(d.CurrentTab(), COptionDlg::kTabs - 1);
        key(d.CurrentPage(), WXK_ESCAPE, 0);
        EXPECT_TRUE(d.IsEnded());
        EXPECT_EQ(d.GetReturnCode(), wxID_CANCEL);
    });
}

} // namespace

namespace {

// The method and keyword dialogs with a program folder that cannot be
// written: the message, and the edit in effect in memory.
TEST_F(HelperTest, UnwritableProfilesAreReportedByTheMethodAndKeywordDialogs) {
    const std::string home = *m_root / "home";
    const std::string metastr = home + "/METASTR.INI";
    OnHelper([&](CMetaInputDlg& d) {
        AnswerKeyword<CInputStrDlg2>("n", "k");
        Click(d.CurrentPage(), CEdListBase::IDC_ESL_NEW);
        // A folder where the file should be cannot be written.
        testutil::removeTree(metastr);
        std::filesystem::create_directory(metastr);
        FlushProfileCache();
        d.OnOK();
        testutil::removeTree(metastr);
        FlushProfileCache();
    });
    Command(ID_OPT_KEYENTRY);
    EXPECT_EQ(LastMessage(), "ディスクエラー：設定項目を環境ファイルに保管できません。");
    EXPECT_STREQ(vpMetaStringArray->GetKey("n").c_str(), "k");
    m_messages.clear();
    On<CStrSpecDlg>([&](CStrSpecDlg& d) {
        Click(d.CurrentPage(), CStrSpecDlg1::IDC_WORD);
        SetProgramDir(home + "/KORVEL.INI/sub");
        d.OnOK();
        SetProgramDir(home);
        return d.GetReturnCode();
    });
    On<CFindDlgWnd>([&](CFindDlgWnd& fd) {
        fd.OnClickedFSetstrspec();
        fd.OnCancel();
        return 0;
    });
    Command(ID_FIND);
    EXPECT_EQ(LastMessage(), "ディスクエラー：設定項目を環境ファイルに保管できません。");
    EXPECT_STREQ(vpFindDlg->m_StrSpec.m_aAttrs[0].c_str(), "110010000");
}

} // namespace

namespace {

TEST_F(SettingsTest, BrowseOffersTheEditorsFolderAndTakesTheChosenProgram) {
    // Stands in for the file chooser, records what it was offered and replies with answer; an
    // empty answer means cancelled. The driver refers to this object by its address, so the
    // destructor removes it again, also when the test ends early.
    struct Prompt {
        std::vector<std::string> asked;
        wxString answer;
        Prompt() {
            SetFilePromptDriver([this](bool fSave, const wxString& dir, const wxString& name) {
                asked.push_back(std::string(fSave ? "save " : "open ") + std::string(dir.utf8_str()) + "|" +
                                std::string(name.utf8_str()));
                return answer;
            });
        }
        ~Prompt() { SetFilePromptDriver(nullptr); }
    } prompt;
    vpFindOption->Editer = "/usr/bin/ed";
    Options([&](COptionDlg& d) {
        ASSERT_EQ(d.SelchangeTab(2), 1);
        wxWindow* p = d.CurrentPage();
        Type(p, 822, "/opt/typed");
        Click(p, 823); // cancelled: the typed text stays
        EXPECT_EQ(Text(p, 822), "/opt/typed");
        prompt.answer = "/usr/bin/vi";
        Click(p, 823);
        EXPECT_EQ(Text(p, 822), "/usr/bin/vi");
        d.OnOK();
    });
    // The folder and the name come from the text in the box, split at the last slash, and not from
    // the stored "/usr/bin/ed". The second request is the same because the cancelled first one
    // left the text alone.
    EXPECT_EQ(prompt.asked, (std::vector<std::string>{"open /opt|typed", "open /opt|typed"}));
    EXPECT_STREQ(vpFindOption->Editer.c_str(), "/usr/bin/vi");
}

} // namespace
