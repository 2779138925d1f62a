// SPDX-License-Identifier: GPL-3.0-or-later
// The search dialogs on their own: what the find dialog refuses and takes,
// the file condition dialog's checks, presets and Cancel, the area dialog's
// result and narrowing switch, the removal prompt's answers and the search
// log dialog.
#include <filesystem>
#include <wx/app.h>
#include <functional>
#include <wx/timer.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>
#include <gtk/gtk.h>
#include "app/cmdtable.h"
#include "platform/codepage.h"
#include "app/korvdoc.h"
#include "app/korvview.h"
#include "app/resultlist.h"
#include "app/msgbox.h"
#include "app/uiutil.h"
#include "appfixture.h"
#include "dialogs/delprompt.h"
#include "dialogs/filespec.h"
#include "dialogs/finddlg.h"
#include "dialogs/findlogdlg.h"
#include "dialogs/setpdlg.h"
#include "files/dfile.h"
#include "platform/codepage.h"
#include "platform/dostime.h"
#include "platform/strtable.h"
#include "results/findlist.h"
#include "search/findopti.h"
#include "search/findstate.h"
#include "search/metastr.h"
#include "platform/uihooks.h"

using namespace apptest;

namespace {

// Starts the program for each test and then removes the modal driver, so a test either installs
// its own or works on a dialog object directly. Message boxes go on being recorded in m_messages,
// because the hook set by Start stays in place.
class DialogTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        Start();
        DriveDialogs(nullptr);
    }
    CFindList& Results() { return App().GetDoc()->List(); }
    // A find dialog initialised as for showing.
    std::unique_ptr<CFindDlgWnd> FindDialog() {
        // InitDialog prepares the controls without a modal loop, so a test calls the handlers
        // itself and reads IsEnded and GetReturnCode afterwards. The dialog works on the program's
        // own vpFindDlg, where an accepted confirm can be read back.
        auto d = std::make_unique<CFindDlgWnd>(Frame(), *vpFindDlg, Results());
        d->InitDialog();
        return d;
    }
    std::string LastMessage() { return m_messages.empty() ? std::string() : m_messages.back().text; }
};

// The keyword "old" marks the stored state: a refused confirm must leave it alone, an accepted one
// replaces it. The same dialog is used for both, so the test also shows that a refusal leaves it
// usable.
TEST_F(DialogTest, FindDialogRefusesTextsItCannotTakeAndKeepsTheState) {
    vpFindDlg->m_strKeyword = "old";
    auto d = FindDialog();
    struct Case {
        const char* keyword;
        // A fragment the refusal message must contain, not its whole wording.
        const char* expect;
        bool patterns; // the text goes to the file-type field
    } cases[] = {
        {"", "長すぎ", true},                    // 0xFFFE bytes of patterns
    };
    for (const Case& c : cases) {
        wxString kw = wxString::FromUTF8(c.keyword);
        if (c.patterns) {
            // With an acceptable keyword in place, the pattern text is what the refusal has to
            // come from.
            d->KeywordCombo()->SetValue("abc");
            d->FileCombo()->SetValue(wxString('a', CFindDlg::MAX_TEXT_BYTES));
        } else {
            d->KeywordCombo()->SetValue(kw);
        }
        d->OnOK();
        EXPECT_FALSE(d->IsEnded()) << c.expect;
        EXPECT_NE(LastMessage().find(c.expect), std::string::npos) << LastMessage();
        EXPECT_STREQ(vpFindDlg->m_strKeyword.Data(), "old");
    }
    // The overlong pattern text has to go first, or the next confirm would be refused for it
    // again.
    d->FileCombo()->SetValue("*.txt");
    // 300 characters: the field keeps 255 of them (its limit applies to
    // whatever enters it), and 255 characters are taken.
    d->KeywordCombo()->SetValue(wxString(wxUniChar(0x3042), 300));
    EXPECT_EQ(d->KeywordCombo()->GetValue().length(), 255u);
    d->PathCombo()->Insert(FromCp(std::string("c:\\tree\\")), 0);
    d->PathCombo()->SetSelection(0);
    d->OnOK();
    EXPECT_TRUE(d->IsEnded());
    EXPECT_EQ(d->GetReturnCode(), 1);
    // 255 characters of two CP932 bytes each make 510 bytes.
    EXPECT_EQ(vpFindDlg->m_strKeyword.GetLength(), 510);
    // Characters without a CP932 form are taken with stand-in codes and
    // read back as typed.
    auto d2 = FindDialog();
    // The literal is split before the b because a hexadecimal escape takes every hex digit that
    // follows, and b is one.
    d2->KeywordCombo()->SetValue(wxString::FromUTF8("caf\xC3\xA9 한국어 a\xE3\x80\x9C" "b"));
    d2->OnOK();
    EXPECT_TRUE(d2->IsEnded()) << LastMessage();
    std::string typed;
    EXPECT_TRUE(Cp932ToUtf8(vpFindDlg->m_strKeyword.Data(), typed));
    EXPECT_EQ("caf\xC3\xA9 한국어 a\xE3\x80\x9C" "b", typed);
}

// Both confirms use the same text and area, so the metacharacter box alone makes the difference
// between refusal and acceptance.
TEST_F(DialogTest, AKeywordThatDoesNotCompileKeepsTheDialogOpen) {
    auto d = FindDialog();
    d->KeywordCombo()->SetValue("((abc");
    d->MetaCheck()->SetValue(true);
    d->PathCombo()->Insert("c:\\tree\\", 0);
    d->PathCombo()->SetSelection(0);
    // Emptied so that a message found afterwards must come from this confirm.
    m_messages.clear();
    d->OnOK();
    EXPECT_FALSE(d->IsEnded());
    EXPECT_FALSE(m_messages.empty()); // the compiler's message
    // The same text without metacharacters is a plain keyword.
    d->MetaCheck()->SetValue(false);
    d->OnOK();
    EXPECT_TRUE(d->IsEnded());
}

TEST_F(DialogTest, FindDialogRefusesAnAreaThatIsGone) {
    auto d = FindDialog();
    d->KeywordCombo()->SetValue("abc");
    d->PathCombo()->Insert("c:\\nosuch\\", 0);
    d->PathCombo()->SetSelection(0);
    d->OnOK();
    EXPECT_FALSE(d->IsEnded());
    EXPECT_EQ(LastMessage(), "指定したパスが存在しません。");
    // The keyword was fine, but a confirm refused for its area must not enter it into slot 0 of
    // the history.
    EXPECT_STRNE(vpFindDlg->GetHistory(CFindDlg::HIST_STR, 0).c_str(), "abc");
}

// Two empty fields are a valid request: the empty keyword sets m_fNoKeyword and the empty pattern
// becomes *.*. The metacharacter box is ticked, so the empty keyword has to get past that setting
// as well.
TEST_F(DialogTest, AnEmptyKeywordConfirmsAFileNameSearchOverAllFiles) {
    auto d = FindDialog();
    d->KeywordCombo()->SetValue("");
    d->FileCombo()->SetValue("");
    d->MetaCheck()->SetValue(true);
    d->PathCombo()->Insert("c:\\tree\\", 0);
    d->PathCombo()->SetSelection(0);
    d->OnOK();
    ASSERT_TRUE(d->IsEnded());
    EXPECT_EQ(vpFindDlg->m_fNoKeyword, 1);
    EXPECT_STREQ(vpFindDlg->m_FindSpec.Data(), "*.*");
    EXPECT_STREQ(vpFindDlg->m_Path.m_strPath.Data(), "c:\\tree\\");
}

TEST_F(DialogTest, CancelEntersNothingIntoTheHistories) {
    // A known entry in slot 0 makes a wrong insertion visible, since "typed" would then stand in
    // its place.
    vpFindDlg->HistorySlot(CFindDlg::HIST_STR, 0) = "kept";
    auto d = FindDialog();
    d->KeywordCombo()->SetValue("typed");
    d->OnCancel();
    EXPECT_TRUE(d->IsEnded());
    EXPECT_EQ(d->GetReturnCode(), 0);
    EXPECT_STREQ(vpFindDlg->GetHistory(CFindDlg::HIST_STR, 0).c_str(), "kept");
}

// The keyword list changes its source twice, from the history to the named keywords and back, and
// the text in the field must survive both changes.
TEST_F(DialogTest, TheListButtonsShowNamedKeywordsAndFileTypePresets) {
    auto d = FindDialog();
    d->KeywordCombo()->SetValue("typed");
    // Switched off beforehand, so that the tick found below can come from OnClickedFPast alone.
    d->MetaCheck()->SetValue(false);
    d->OnClickedFPast();
    // Entry 0 is read below, so an empty array has to end the test here.
    ASSERT_GT(vpMetaStringArray->GetSize(), 0);
    EXPECT_EQ((int)d->KeywordCombo()->GetCount(), vpMetaStringArray->GetSize());
    EXPECT_EQ(d->KeywordCombo()->GetString(0), FromCp(vpMetaStringArray->GetAt(0)->GetStrForTitle().c_str()));
    EXPECT_TRUE(d->MetaCheck()->GetValue());
    EXPECT_EQ(d->KeywordCombo()->GetValue(), "typed");
    d->OnClickedFDrop();
    EXPECT_EQ((int)d->FileCombo()->GetCount(), vpFindOption->FindFileEnt.GetSize());
    // Opening the list by its arrow brings the history back.
    vpFindDlg->HistorySlot(CFindDlg::HIST_STR, 0) = "hist";
    // With the other slots emptied, the list must come out with a single entry, which shows that
    // empty slots are left out.
    for (int i = 1; i < CFindDlg::HISTORY_SIZE; ++i) vpFindDlg->HistorySlot(CFindDlg::HIST_STR, i).Empty();
    d->OnDropdownFString();
    ASSERT_EQ(d->KeywordCombo()->GetCount(), 1u);
    EXPECT_EQ(d->KeywordCombo()->GetString(0), "hist");
    EXPECT_EQ(d->KeywordCombo()->GetValue(), "typed");
}

TEST_F(DialogTest, TheAreaButtonPutsTheChosenFolderFirst) {
    auto d = FindDialog();
    DriveDialogs([&](wxDialog& dlg) -> int {
        auto* p = dynamic_cast<CSetPathDlgForScan*>(&dlg);
        if (!p) return wxID_CANCEL;
        EXPECT_FALSE(p->NarrowCheck()->IsEnabled()); // no results to narrow
        p->SelectHostDir(*m_root / "tree/Docs");
        p->OnOK();
        // The folder is taken although the driver answers wxID_CANCEL; what counts is the state
        // that OnOK left in the dialog.
        return wxID_CANCEL;
    });
    // The driver above has been installed but not yet called, so the folder it selects exists by
    // the time OnClickedFSetpath opens the dialog.
    std::filesystem::create_directories(*m_root / "tree/Docs");
    d->OnClickedFSetpath();
    EXPECT_EQ(std::string(d->PathCombo()->GetStringSelection().utf8_str()), "c:\\tree\\Docs\\");
    EXPECT_EQ(d->PathCombo()->GetSelection(), 0);
}

// ---- file conditions ------------------------------------------------------------

class FileSpecTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // Wednesday 2026-12-16 10:00 local time.
        m_now = DosDateTimeToTime(WORD(((2026 - 1980) << 9) | (12 << 5) | 16), WORD(10 << 11));
        // The clock is static, so it serves the whole dialog class, and it has to be in place
        // before the dialog is initialised, because the date fields start from it. Without it the
        // expected dates would change with the day of the run.
        CFileSpecDlgWnd::SetClock([this] { return time_t(m_now); });
        m_state = &vpFindDlg->m_FileSpecDlg;
        m_dlg = std::make_unique<CFileSpecDlgWnd>(Frame(), *m_state);
        m_dlg->InitDialog();
    }
    void TearDown() override {
        // The dialog works on state inside the running program and the clock captures this
        // fixture, so both are dropped before the base class stops the program.
        m_dlg.reset();
        CFileSpecDlgWnd::SetClock(nullptr);
        DialogTest::TearDown();
    }
    // Field 0 is the start date, 1 the start time, 2 the end date and 3 the end time.
    std::string Field(int i) { return std::string(m_dlg->TimeField(i)->GetValue().utf8_str()); }
    TIME32 m_now = 0;
    // Not owned; it is a part of vpFindDlg.
    CFileSpecDlg* m_state = nullptr;
    std::unique_ptr<CFileSpecDlgWnd> m_dlg;
};

// Kind 4 is ticked on its own after the refusal, so the attribute value 0x10 comes from that one
// box.
TEST_F(FileSpecTest, OkNeedsAtLeastOneKind) {
    for (int i = 0; i < 5; ++i) m_dlg->KindCheck(i)->SetValue(false);
    m_dlg->OnOK();
    EXPECT_FALSE(m_dlg->IsEnded());
    EXPECT_EQ(LastMessage(), "検索対象を、一つ以上指定して下さい。");
    m_dlg->KindCheck(4)->SetValue(true);
    m_dlg->OnOK();
    EXPECT_TRUE(m_dlg->IsEnded());
    EXPECT_EQ(m_state->GetIAttr(), 0x10);
}

// One dialog goes through the whole course: typing a date moves it from mode 0 to mode 4, then a
// start after the fixed clock and an empty start date are refused, and a valid start is taken.
TEST_F(FileSpecTest, TypingADateSwitchesToAnyAndItsChecksKeepTheDialogOpen) {
    EXPECT_TRUE(m_dlg->ModeRadio(0)->GetValue());
    EXPECT_FALSE(m_dlg->TimeField(0)->IsEnabled());
    EXPECT_EQ(Field(0), "26/12/16");
    EXPECT_EQ(Field(3), "23:59");
    // SetValue raises the text event as typing does. ChangeValue raises none and would not let the
    // dialog notice the new text.
    m_dlg->TimeField(0)->SetValue("27/01/01"); // a start in the future
    EXPECT_TRUE(m_dlg->ModeRadio(4)->GetValue());
    EXPECT_TRUE(m_dlg->TimeField(0)->IsEnabled());
    m_dlg->OnOK();
    EXPECT_FALSE(m_dlg->IsEnded());
    EXPECT_EQ(LastMessage(), "指定開始時間が、現在時間より大きすぎます");
    m_dlg->TimeField(0)->SetValue("");
    m_dlg->OnOK();
    EXPECT_FALSE(m_dlg->IsEnded());
    EXPECT_EQ(LastMessage(), "日付時刻を入力して下さい");
    // The typed date need not have the 26/12/16 form of the display: a four-digit year, dashes and
    // a one-digit day are read too.
    m_dlg->TimeField(0)->SetValue("2026-12-1");
    // An empty start time counts as 00:00. The end fields were not touched and still hold 26/12/16
    // and 23:59, which gives the end time expected below.
    m_dlg->TimeField(1)->SetValue("");
    m_dlg->OnOK();
    ASSERT_TRUE(m_dlg->IsEnded());
    EXPECT_EQ(m_state->GetFromTime(), MakeLocalTime(2026, 12, 1, 0, 0, 0));
    EXPECT_EQ(m_state->GetGoTime(), MakeLocalTime(2026, 12, 16, 23, 59, 0));
}

// The outcome is left open on purpose: the test demands just that OnOK returns without an
// exception or a crash for text with no CP932 form and for numbers outside the calendar.
TEST_F(FileSpecTest, TextsWithoutDigitsOrShiftJisFormNeverStopTheDialog) {
    m_dlg->TimeField(0)->SetValue(wxString::FromUTF8("한글😀/13/0"));
    m_dlg->TimeField(2)->SetValue("99/99/99");
    m_dlg->OnOK(); // whatever it decides, it answers with a message or closes
    SUCCEED();
}

TEST_F(FileSpecTest, PresetsFillTheFieldsAndCancelRestoresEverything) {
    m_dlg->ModeRadio(3)->SetValue(true);
    // The week begins on Sunday: three days back from Wednesday the 16th is the 13th. The range
    // ends today.
    m_dlg->OnPreset(CFileSpecDlgWnd::IDC_OF_THISWEEK);
    EXPECT_EQ(Field(0), "26/12/13"); // the Sunday before
    EXPECT_EQ(Field(1), "00:00");
    EXPECT_EQ(Field(2), "26/12/16");
    // Both dates must move to the 15th, so the end date left by the preset before is replaced as
    // well.
    m_dlg->OnPreset(CFileSpecDlgWnd::IDC_OF_YESTERDAY);
    EXPECT_EQ(Field(0), "26/12/15");
    EXPECT_EQ(Field(2), "26/12/15");
    m_dlg->KindCheck(0)->SetValue(true);
    m_dlg->OnCancel();
    EXPECT_TRUE(m_dlg->IsEnded());
    // Mode 3, two presets and a ticked kind were applied to the dialog, yet the state still holds
    // mode 0 and no start time, because cancelling drops them all.
    EXPECT_EQ(m_state->m_iDateMode, 0);
    EXPECT_EQ(m_state->m_fSysFile, 0);
    EXPECT_EQ(m_state->GetFromTime(), 0);
}

// ---- area dialog ----------------------------------------------------------------

TEST_F(DialogTest, AreaDialogReturnsTheFolderWithABackslashOrTheMarker) {
    std::filesystem::create_directories(*m_root / "tree/docs/memo");
    struct Case {
        // -1 and 0 start with the narrowing box clear, and the dialog returns the folder. With 1
        // it starts ticked, and the marker is returned instead.
        int narrowState;
        bool tick;
        std::string expect;
    } cases[] = {
        {-1, false, "c:\\tree\\docs\\memo\\"},
        {0, false, "c:\\tree\\docs\\memo\\"},
        {1, true, CFindDlg::NarrowMarker()},
    };
    for (const Case& c : cases) {
        CSetPathDlgForScan dlg(Frame(), "c:\\tree\\", c.narrowState);
        // The driver uses dlg itself and not its argument, which is a plain wxDialog without the
        // area dialog's methods.
        DriveDialogs([&](wxDialog&) -> int {
            EXPECT_EQ(dlg.NarrowCheck()->IsEnabled(), false); // created disabled, enabled never here
            EXPECT_EQ(dlg.NarrowCheck()->GetValue(), c.narrowState == 1);
            EXPECT_FALSE(dlg.NarrowCheck()->IsShown());
            // A folder is chosen in the third case too, to show that the tick takes precedence
            // over it.
            dlg.SelectHostDir(*m_root / "tree/docs/memo");
            dlg.OnOK();
            return wxID_CANCEL;
        });
        // The result follows from OnOK having been called inside the driver, not from the
        // wxID_CANCEL the driver returns.
        EXPECT_TRUE(dlg.DoModal()) << c.narrowState;
        EXPECT_EQ(dlg.m_strDir, c.expect) << c.narrowState;
    }
    CSetPathDlgForScan dlg(Frame(), "c:\\tree\\", 0);
    DriveDialogs([&](wxDialog&) -> int {
        dlg.OnCancel();
        return wxID_CANCEL;
    });
    EXPECT_FALSE(dlg.DoModal());
    // After Cancel not even the starting folder may be left in the result.
    EXPECT_EQ(dlg.m_strDir, "");
    // Confirming without moving returns the starting folder.
    CSetPathDlgForScan same(Frame(), "c:\\tree\\docs\\", 0);
    DriveDialogs([&](wxDialog&) -> int {
        same.OnOK();
        return wxID_CANCEL;
    });
    EXPECT_TRUE(same.DoModal());
    EXPECT_EQ(same.m_strDir, "c:\\tree\\docs\\");
}

// ---- removal prompt -------------------------------------------------------------

TEST_F(DialogTest, RemovalPromptKeepsDeletesOrDeletesTheRest) {
    for (const char* n : {"a.tmp", "b.tmp", "c.tmp"}) testutil::writeFile((*m_root / "work/tmp/" + n), "x");
    std::vector<std::string> shown;
    DriveDialogs([&](wxDialog& d) -> int {
        auto* p = dynamic_cast<CDelPromptDlg*>(&d);
        if (!p) return wxID_CANCEL;
        shown.push_back(std::string(p->FindWindow(CDelPromptDlg::IDC_FILENAME)->GetLabel().utf8_str()));
        if (shown.size() == 1) p->OnCancel();
        else p->OnDelAll();
        return p->GetReturnCode();
    });
    // Drive c must be this test's folder by now: the removal would reach the
    // system's own c:\work\tmp otherwise.
    ASSERT_TRUE(testutil::isScratchDos("c:\\work\\tmp")) << "drive c is not mapped into " << m_root->path();
    RemoveAllDir("c:\\work\\tmp", TRUE);
    ASSERT_EQ(shown.size(), 2u); // the third went without asking
    std::string kept = shown[0].substr(shown[0].rfind('\\') + 1);
    for (const char* n : {"a.tmp", "b.tmp", "c.tmp"})
        EXPECT_EQ(std::filesystem::exists((*m_root / "work/tmp/" + n)), kept == n) << n;
}

// ---- search log -----------------------------------------------------------------

TEST_F(DialogTest, SearchLogDialogKeepsEditsOnlyOnOk) {
    // Both dialogs below open on this same log, each in its own block, so a dialog is gone before
    // the log is read.
    CFindLog& log = Results().GetLog();
    log.SetLog(CString(testutil::sj("検索開始\r\n")));
    {
        CFindLogDlg d(Frame(), log);
        d.InitDialog();
        // The text box separates lines with a bare line feed where the log has CR LF. This checks
        // the way into the box; the last comparison checks the way back.
        EXPECT_EQ(std::string(d.LogBox()->GetValue().utf8_str()), "検索開始\n");
        d.LogBox()->SetValue(wxString::FromUTF8("変更\n二行目"));
        d.OnCancel();
    }
    EXPECT_STREQ(log.GetLog().c_str(), testutil::sj("検索開始\r\n").c_str());
    {
        CFindLogDlg d(Frame(), log);
        d.InitDialog();
        d.LogBox()->SetValue(wxString::FromUTF8("変更\n二行目 한"));
        d.OnOK();
        EXPECT_TRUE(d.IsEnded());
    }
    std::string text;
    EXPECT_TRUE(Cp932ToUtf8(log.GetLog().c_str(), text)); // 한 by its stand-in code
    EXPECT_EQ("変更\r\n二行目 한", text);
}

} // namespace

TEST_F(DialogTest, AreaDialogNeverMakesAFolderAndTakesTheFolderShown) {
    std::filesystem::create_directories(*m_root / "tree/docs/memo");
    CSetPathDlgForScan dlg(Frame(), "c:\\tree\\docs\\", 0);
    DriveDialogs([&](wxDialog&) -> int {
        // A typed path that does not exist, confirmed with Enter and with
        // OK, is refused and the dialog stays.
        for (const char* typed : {"c:\\tree\\docs\\newfolder\\", "c:\\tree\\nothing\\deeper", "/no/such/folder"}) {
            // ChangeValue raises no text event, so the path is first looked at when GoToTypedPath
            // or OnOK is called.
            dlg.PathField()->ChangeValue(typed);
            EXPECT_FALSE(dlg.GoToTypedPath()) << typed;
            EXPECT_EQ(LastMessage(), "指定したパスが存在しません。") << typed;
            // Entered again, so that OnOK meets the bad path whatever the refused move left in the
            // field.
            dlg.PathField()->ChangeValue(typed);
            EXPECT_FALSE(dlg.OnOK()) << typed;
            EXPECT_FALSE(dlg.IsEnded()) << typed;
        }
        // Down into memo, then up a level: the folder taken is the one shown.
        dlg.SelectHostDir(*m_root / "tree/docs/memo");
        dlg.PathField()->ChangeValue("c:\\tree\\");
        EXPECT_TRUE(dlg.GoToTypedPath());
        EXPECT_EQ(std::string(dlg.PathField()->GetValue().utf8_str()), "c:\\tree\\");
        EXPECT_TRUE(dlg.OnOK());
        return wxID_CANCEL;
    });
    EXPECT_TRUE(dlg.DoModal());
    EXPECT_EQ(dlg.m_strDir, "c:\\tree\\");
    // The refusals must have left the disk alone, with none of the typed folders made as a side
    // effect.
    EXPECT_FALSE(std::filesystem::exists(*m_root / "tree/docs/newfolder"));
    EXPECT_FALSE(std::filesystem::exists(*m_root / "tree/nothing"));
    EXPECT_FALSE(std::filesystem::exists("/no/such/folder"));
}

namespace {
// The picture of the message dialog now shown, as the screen shows it, and
// the dialog answered; an empty picture when none is shown.
wxImage GrabAndAnswerMessageDialog() {
    wxImage seen;
    // The caller frees this list, but the windows in it are not referenced. The loop therefore
    // ends once a dialog has been answered and may be destroyed.
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        if (!GTK_IS_MESSAGE_DIALOG(w) || !gtk_widget_get_visible(w)) continue;
        GdkRectangle r{};
        // The frame extents include the window manager's border and are given in root window
        // coordinates, as the read from the root window below needs them.
        gdk_window_get_frame_extents(gtk_widget_get_window(w), &r);
        // The picture is read from the screen, so pending paints must get there first, or the box
        // could be caught half drawn.
        AppTest::Settle();
        GdkPixbuf* pb = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), r.x, r.y, r.width, r.height);
        if (pb) {
            const int n = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
            seen.Create(gdk_pixbuf_get_width(pb), gdk_pixbuf_get_height(pb));
            // Source rows are stride bytes apart, which may be more than width times n, so each
            // pixel address is worked out from y and x. Bytes 0 to 2 are the colours; an alpha
            // byte is passed over.
            for (int y = 0; y < seen.GetHeight(); ++y)
                for (int x = 0; x < seen.GetWidth(); ++x) {
                    const guchar* p = gdk_pixbuf_get_pixels(pb) + y * stride + x * n;
                    seen.SetRGB(x, y, p[0], p[1], p[2]);
                }
            g_object_unref(pb);
        }
        // Sent even when no picture could be taken, because the box runs its own loop and would
        // keep the test waiting for good.
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_OK);
        break;
    }
    g_list_free(tops);
    return seen;
}

// Shares of dark (text) and light (background) pixels of a picture.
std::pair<double, double> InkAndPaper(const wxImage& img) {
    long dark = 0, light = 0;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x) {
            // An approximate brightness from 0 for black to 255 for white, with green weighing
            // most: pure green gives 153. Values from 100 to 180, such as the soft edges of
            // letters, count as neither dark nor light.
            const int lum = (img.GetRed(x, y) * 3 + img.GetGreen(x, y) * 6 + img.GetBlue(x, y)) / 10;
            dark += lum < 100;
            light += lum > 180;
        }
    // At least 1, so that a picture without pixels gives two zero shares and no division by zero.
    const double all = std::max(1, img.GetWidth() * img.GetHeight());
    return {dark / all, light / all};
}
} // namespace

TEST_F(DialogTest, MessageBoxesRaisedFromDialogsShowTheirText) {
    // What ran before counts: a search with its polling first.
    Search("検索", "*.txt", Dos("tree\\"));
    // Search leaves a driver behind that fails the test on any dialog. It is removed so that the
    // dialogs below run their real modal loops.
    DriveDialogs(nullptr);
    std::string cp;
    ToCp(wxString::FromUTF8("指定したパスが存在しません。"), cp);
    // From a dialog run by its own modal loop, and from a dialog opened by
    // another one, as the file condition dialog is by the find dialog.
    for (int depth : {1, 2}) {
        wxImage seen;
        // A std::function, because the lambda calls itself: with depth 2, the timer of level 1
        // opens level 2, and level 2 raises the box.
        std::function<void(wxWindow*, int)> open = [&](wxWindow* parent, int level) {
            CModalDialog dlg(parent, wxID_ANY, "level " + std::to_string(level), wxDefaultPosition, wxSize(360, 240));
            wxTimer raise, look;
            look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { seen = GrabAndAnswerMessageDialog(); });
            raise.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                if (level < depth) {
                    open(&dlg, level + 1);
                } else {
                    // Started before the box, since ShowMessageDialog blocks until it is answered.
                    // The timer fires inside the box's own loop, takes the picture and answers it.
                    look.StartOnce(600);
                    ShowMessageDialog(cp, AppCaption(), MB_OK | MB_ICONINFORMATION);
                }
                // Reached once the box or the inner dialog has closed, so the nested loops end
                // from the innermost outwards.
                dlg.Finish(0);
            });
            // Has to be started before ShowModal, which does not return until Finish is called
            // from this very timer.
            raise.StartOnce(300);
            dlg.ShowModal();
        };
        open(Frame(), 1);
        ASSERT_TRUE(seen.IsOk()) << depth;
        auto [ink, paper] = InkAndPaper(seen);
        EXPECT_GT(paper, 0.5) << depth;   // not a blank black box
        EXPECT_GT(ink, 0.003) << depth;   // with its text drawn
        // An upper bound too, so that large dark areas do not pass for text.
        EXPECT_LT(ink, 0.3) << depth;
    }
}

TEST_F(DialogTest, ABoxFromTheFileConditionDialogsOkButtonShowsItsText) {
    // As the user meets it: the find dialog's file condition dialog, each
    // in its own modal loop, no kind of file checked, OK clicked with the
    // pointer (the box comes from the button's handler, not from a timer);
    // the box is read back from the screen.
    struct Recording {
        AppTest& test;
        // Runs however the test is left, a failed ASSERT included, and replaces the hook set
        // below, which refers to this test's local variables.
        ~Recording() { test.RecordMessages(); }
    } recording{*this};
    wxImage seen;
    std::string shown;
    GtkWindow* over = nullptr; // the window the box is put in front of
    // Takes the place of the recording hook and shows the real box, so m_messages gets nothing
    // here. The text is kept as the CP932 bytes it arrives in and compared in that form at the
    // end.
    SetMessageBoxHook([&](const std::string& text, const std::string& caption, UINT type) {
        shown = text;
        wxTimer look;
        look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            GList* tops = gtk_window_list_toplevels();
            for (GList* l = tops; l; l = l->next)
                if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
                    over = gtk_window_get_transient_for(GTK_WINDOW(l->data));
            g_list_free(tops);
            // Comes last because it answers the box; the window it belongs to can be asked for
            // just while the box is still up.
            seen = GrabAndAnswerMessageDialog();
        });
        look.StartOnce(600);
        return ShowMessageDialog(text, caption, type);
    });
    DriveDialogs(nullptr);
    // A plain modal dialog plays the part of the find dialog; it supplies the outer modal loop and
    // the parent window.
    CModalDialog find(Frame(), wxID_ANY, wxString::FromUTF8("ｺﾙｳﾞｨﾝｸﾞ"), wxDefaultPosition, wxSize(560, 300));
    wxTimer openConditions;
    openConditions.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        CFileSpecDlgWnd conditions(&find, vpFindDlg->m_FileSpecDlg);
        wxTimer click, end;
        click.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (int i = 0; i < 5; ++i) conditions.KindCheck(i)->SetValue(false);
            wxWindow* ok = conditions.FindWindow(wxID_OK);
            wxUIActionSimulator mouse;
            // The middle of the button in screen coordinates: at (100, 200) with a size of 80 by
            // 30 this is (140, 215).
            mouse.MouseMove(ok->GetScreenRect().GetPosition() + ok->GetSize() / 2);
            // Lets the pointer's move arrive at the button before the click follows.
            Settle();
            mouse.MouseClick();
            // Whatever the click did, the dialog ends (its edits dropped).
            end.StartOnce(2000);
        });
        // Must come after the box has been answered: the box is looked at 600 ms after it opens,
        // and this timer fires 2000 ms after it is started.
        end.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { conditions.OnCancel(); });
        click.StartOnce(400);
        conditions.ShowModal();
        // The box must stand in front of the condition dialog and not of the dialog beneath it.
        // The check is made here, while that dialog's window still exists.
        EXPECT_EQ(over, GTK_WINDOW(conditions.GetHandle()));
        find.Finish(0);
    });
    openConditions.StartOnce(300);
    find.ShowModal();
    EXPECT_EQ(shown, testutil::sj("検索対象を、一つ以上指定して下さい。"));
    ASSERT_TRUE(seen.IsOk());
    auto [ink, paper] = InkAndPaper(seen);
    EXPECT_GT(paper, 0.5);  // not a blank black box
    EXPECT_GT(ink, 0.003);  // with its text drawn
    EXPECT_LT(ink, 0.3);
}

TEST_F(DialogTest, TheKeywordFieldStopsAtItsLimitWhileTyping) {
    DriveDialogs([&](wxDialog& d) -> int {
        auto* fd = dynamic_cast<CFindDlgWnd*>(&d);
        if (!fd) return wxID_CANCEL;
        fd->Show();
        // Simulated keys go to whatever has the focus on the display, so the dialog is shown and
        // its keyword field focused before any are sent.
        fd->KeywordCombo()->SetFocus();
        // 254 characters leave room for one more: of the typed a, b and c the field takes the a,
        // and its length stays at 255.
        fd->KeywordCombo()->ChangeValue(wxString(wxUniChar(0x691C), 254)); // 検 x 254
        fd->KeywordCombo()->SetInsertionPointEnd();
        // Showing and focusing are requests to the window system and must have taken effect before
        // the first key.
        Settle();
        wxUIActionSimulator keys;
        for (char c : std::string("abc")) keys.Char(c);
        Settle();
        EXPECT_EQ(fd->KeywordCombo()->GetValue().length(), 255u);
        EXPECT_EQ(fd->KeywordCombo()->GetValue().Last(), wxUniChar('a'));
        fd->Hide();
        return wxID_CANCEL;
    });
    Command(ID_FIND);
    EXPECT_TRUE(m_messages.empty()); // nothing to refuse at confirm
}

TEST_F(DialogTest, TheLineLimitsBoxShowsTheCountersAndRowsItStoppedAt) {
    // The keyword stands in seven lines of the sample tree, so the search is sure to run into a
    // limit of 2.
    vpFindOption->iMaxLines = 2;
    wxString linesShown;
    // No row count can be -1, so a timer that never ran shows up as a mismatch in the last check.
    int rowsShown = -1;
    bool boxSeen = false;
    // The box as the program shows it; a timer reads the window behind it
    // and answers it. The recording comes back however the test ends.
    struct Recording {
        AppTest& test;
        ~Recording() { test.RecordMessages(); }
    } recording{*this};
    SetMessageBoxHook([&](const std::string& text, const std::string& caption, UINT type) {
        wxTimer look;
        // Everything is read while the box still holds up the search. The grab has to be last,
        // because it also answers the box and lets the program go on.
        look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            linesShown = Frame()->GetStatusBar()->GetStatusText(3);
            rowsShown = (int)Frame()->GetView()->GetListWindow()->GetItemCount();
            boxSeen = GrabAndAnswerMessageDialog().IsOk();
        });
        look.StartOnce(400);
        return ShowMessageDialog(text, caption, type);
    });
    Search("検索", "*.txt", Dos("tree\\"));
    EXPECT_TRUE(boxSeen);
    // Trim(false) takes blanks off the left, so a padded counter compares equal.
    EXPECT_EQ(linesShown.Trim(false), "2");
    // The window behind the box must already have had its final number of rows; none may appear
    // after the answer.
    EXPECT_EQ(rowsShown, Frame()->GetView()->GetListWindow()->GetCount());
}
