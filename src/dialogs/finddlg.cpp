// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/finddlg.h"
#include <algorithm>
#include <ctime>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include "archive/filetran.h"
#include "dialogs/filespec.h"
#include "dialogs/metainp.h"
#include "dialogs/setpdlg.h"
#include "dialogs/strspecd.h"
#include "files/dfile.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "results/findlist.h"
#include "search/findopti.h"
#include "search/findrun.h"
#include "search/findstate.h"
#include "search/metastr.h"
#include "text/dbcs.h"
#include "text/message.h"

namespace {
wxString U(const char* s) { return wxString::FromUTF8(s); }
} // namespace

// The fixed sentence is converted first because the message box takes code page text. A null field
// is allowed and leaves the focus where it is.
void ShowNoCp932Message(wxWindow* field) {
    std::string cp;
    ToCp(U("入力された文字の中に、シフトJIS (CP932) で表せない文字があります。"), cp);
    ShowMessageBox(cp, AppCaption(), MB_OK | MB_ICONINFORMATION);
    if (field) field->SetFocus();
}

CFindDlgWnd::CFindDlgWnd(wxWindow* parent, CFindDlg& state, CFindList& results)
    : CModalDialog(parent, wxID_ANY, U("コルヴィング"), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE),
      m_state(state), m_results(results) {
    // The font comes before the controls, which take it over from their parent when created; the
    // fitted size at the end depends on it too.
    SetFont(UiFont());
    auto* frame = new wxStaticBoxSizer(wxVERTICAL, this);
    wxWindow* box = frame->GetStaticBox();
    // Three columns: label, control, list button. A row without a label or a button fills that
    // cell with a spacer, otherwise the following controls would slide into the wrong column.
    auto* grid = new wxFlexGridSizer(3, wxSize(6, 6));
    grid->AddGrowableCol(1, 1);

    m_pKeyword = new wxComboBox(box, IDC_F_STRING, wxEmptyString, wxDefaultPosition, wxSize(300, -1), 0, nullptr,
                                wxCB_DROPDOWN);
    auto* past = new wxButton(box, IDC_F_PAST, U("▼"), wxDefaultPosition, wxSize(32, -1), wxBU_EXACTFIT);
    auto* lblKeyword = new wxStaticText(box, wxID_ANY, U("キーワード(&Kｷ):"));
    grid->Add(lblKeyword, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_pKeyword, 1, wxEXPAND);
    grid->Add(past, 0, wxALIGN_CENTER_VERTICAL);

    auto* methodRow = new wxBoxSizer(wxHORIZONTAL);
    m_pMethod = new wxComboBox(box, IDC_F_STRSPEC, wxEmptyString, wxDefaultPosition, wxSize(140, -1), 0, nullptr,
                               wxCB_DROPDOWN | wxCB_READONLY);
    m_pSetStrSpec = new wxButton(box, IDC_F_SETSTRSPEC, U("検索手法(&Zｳ)..."));
    m_pMeta = new wxCheckBox(box, IDC_F_METAINPUT, U("正規表現(&Sﾓ)"));
    methodRow->Add(m_pMethod, 1, wxALIGN_CENTER_VERTICAL);
    methodRow->Add(m_pSetStrSpec, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 6);
    methodRow->Add(m_pMeta, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 10);
    grid->AddSpacer(0);
    grid->Add(methodRow, 1, wxEXPAND);
    grid->AddSpacer(0);

    m_pFile = new wxComboBox(box, IDC_F_FILE, wxEmptyString, wxDefaultPosition, wxSize(300, -1), 0, nullptr,
                             wxCB_DROPDOWN);
    auto* drop = new wxButton(box, IDC_F_DROP, U("▼"), wxDefaultPosition, wxSize(32, -1), wxBU_EXACTFIT);
    auto* lblFile = new wxStaticText(box, wxID_ANY, U("ファイル種類(&Fﾌ):"));
    grid->Add(lblFile, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_pFile, 1, wxEXPAND);
    grid->Add(drop, 0, wxALIGN_CENTER_VERTICAL);

    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    m_pArc = new wxCheckBox(box, IDC_F_ARC, U("圧縮ﾌｧｲﾙ内検索(&Aｱ)"));
    fileRow->Add(m_pArc, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
    fileRow->AddStretchSpacer();
    fileRow->Add(new wxButton(box, IDC_F_SETFILESPEC, U("ﾌｧｲﾙ条件(&Jｼ)...")), 0, wxALIGN_CENTER_VERTICAL);
    grid->AddSpacer(0);
    grid->Add(fileRow, 1, wxEXPAND);
    grid->AddSpacer(0);

    m_pPath = new wxComboBox(box, IDC_F_PATH, wxEmptyString, wxDefaultPosition, wxSize(300, -1), 0, nullptr,
                             wxCB_DROPDOWN | wxCB_READONLY);
    auto* lblPath = new wxStaticText(box, wxID_ANY, U("エリア(&Aﾊ):"));
    grid->Add(lblPath, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_pPath, 1, wxEXPAND);
    grid->AddSpacer(0);

    auto* pathRow = new wxBoxSizer(wxHORIZONTAL);
    m_pSubDir = new wxCheckBox(box, IDC_F_SUBDIR, U("ｻﾌﾞﾃﾞｨﾚｸﾄﾘ(&Sｻ)"));
    pathRow->Add(m_pSubDir, 0, wxALIGN_CENTER_VERTICAL);
    pathRow->AddStretchSpacer();
    pathRow->Add(new wxButton(box, IDC_F_SETPATH, U("ｴﾘｱ設定(&Pﾌ)...")), 0, wxALIGN_CENTER_VERTICAL);
    grid->AddSpacer(0);
    grid->Add(pathRow, 1, wxEXPAND);
    grid->AddSpacer(0);
    frame->Add(grid, 1, wxEXPAND | wxALL, 8);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    auto* ok = new wxButton(this, wxID_OK, U("ｺﾙｳﾞ(&Gｺ)..."));
    ok->SetDefault();
    buttons->Add(ok, 0, wxEXPAND | wxBOTTOM, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("ｷｬﾝｾﾙ")), 0, wxEXPAND);
    auto* unused = new wxButton(this, IDC_F_UNUSEDOK, "OK");
    unused->Hide();
    unused->Disable();

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(frame, 1, wxEXPAND | wxALL, 8);
    top->Add(buttons, 0, wxTOP | wxRIGHT | wxBOTTOM, 14);
    SetSizerAndFit(top);
    LinkMnemonic(lblKeyword, m_pKeyword);
    LinkMnemonic(lblFile, m_pFile);
    LinkMnemonic(lblPath, m_pPath);

    SetEscapeId(wxID_CANCEL);
    Bind(wxEVT_INIT_DIALOG, &CFindDlgWnd::OnInitDialog, this);
    // Most controls are children of the static box, but command events climb to the dialog, so
    // binding here by id reaches them.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClickedFPast(); }, IDC_F_PAST);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClickedFDrop(); }, IDC_F_DROP);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClickedFSetfilespec(); }, IDC_F_SETFILESPEC);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClickedFSetpath(); }, IDC_F_SETPATH);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnClickedFMetaInput(); }, IDC_F_METAINPUT);
    Bind(wxEVT_COMBOBOX_DROPDOWN, [this](wxCommandEvent&) { OnDropdownFString(); }, IDC_F_STRING);
    Bind(wxEVT_COMBOBOX_DROPDOWN, [this](wxCommandEvent&) { OnDropdownFFile(); }, IDC_F_FILE);
    // However the list closes, the flag and the open mark are taken back. A flag left set would
    // make the next drop-down skip its refill, and a mark left set would make the button dismiss a
    // closed list.
    Bind(wxEVT_COMBOBOX_CLOSEUP, [this](wxCommandEvent&) {
        m_state.m_fNoDropFill = 0;
        m_fKeywordOpen = false;
    }, IDC_F_STRING);
    Bind(wxEVT_COMBOBOX_CLOSEUP, [this](wxCommandEvent&) {
        m_state.m_fNoDropFill = 0;
        m_fFileOpen = false;
    }, IDC_F_FILE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClickedFSetstrspec(); }, IDC_F_SETSTRSPEC);
    // The field takes no more than the keyword's limit while typing: what
    // goes beyond it is taken back where it went in (wx's own limit would
    // drop a longer paste whole).
    Bind(wxEVT_TEXT, [this](wxCommandEvent& ev) {
        // Skipped before the early return, so that other handlers see every change of the text.
        ev.Skip();
        wxString v = m_pKeyword->GetValue();
        // The length counts wxString characters, not bytes of the code page text.
        if (v.length() <= size_t(CFindDlg::MAX_KEYWORD_CHARS)) return;
        const long at = m_pKeyword->GetInsertionPoint();
        const size_t excess = v.length() - size_t(CFindDlg::MAX_KEYWORD_CHARS);
        // With a limit of 10, a text of 12 and the cursor at 7 after a paste, excess is 2, end 7
        // and from 5: characters 5 and 6 go and the cursor lands at 5. A cursor nearer to the
        // start than the excess cuts from 0.
        const size_t end = std::min<size_t>(size_t(std::max(at, 0L)), v.length());
        const size_t from = end >= excess ? end - excess : 0;
        v = v.Left(from) + v.Mid(from + excess);
        // ChangeValue sends no text event, so this handler doesn't call itself.
        m_pKeyword->ChangeValue(v);
        m_pKeyword->SetInsertionPoint(long(from));
    }, IDC_F_STRING);
}

void CFindDlgWnd::OnInitDialog(wxInitDialogEvent&) {
    ResetEnded();
    TransferDataToWindow();
    CentreOnParent();
    m_state.m_fNoDropFill = 0;
    m_pKeyword->Clear();
    m_pFile->Clear();
    m_pPath->Clear();
    m_pKeyword->ChangeValue(FromCp(m_state.m_strKeyword.Data()));
    m_pFile->ChangeValue(FromCp(m_state.m_strFile.Data()));
    FillMethods();
    FillHistory(m_pKeyword, CFindDlg::HIST_STR);
    FillHistory(m_pFile, CFindDlg::HIST_FILE);
    FillHistory(m_pPath, CFindDlg::HIST_PATH);
    // The keyword and file texts survive the list filling.
    m_pKeyword->ChangeValue(FromCp(m_state.m_strKeyword.Data()));
    m_pFile->ChangeValue(FromCp(m_state.m_strFile.Data()));
    int sel = 0;
    if (CFindDlg::FIsNarrowMarker(m_state.m_strPath)) {
        int at = m_pPath->FindString(FromCp(m_state.m_strPath.Data()), true);
        if (at != wxNOT_FOUND) sel = at;
    }
    if (m_pPath->GetCount() > 0) m_pPath->SetSelection(sel);
    m_pKeyword->SetFocus();
    // Archive search is offered while some archive kind can be read and is
    // switched on (by the options as they are now).
    ApplyConversionSettings();
    const bool fArcs = vpFileTransArray && vpFileTransArray->FAnyKindUsable(TRUE);
    m_pArc->Show(fArcs);
    m_pArc->Enable(fArcs);
    Layout();
}

// The entry's position is the method's number, so names are appended in array order and none is
// skipped. A selection outside the list falls back to the first method; with no names nothing is
// selected.
void CFindDlgWnd::FillMethods() {
    m_pMethod->Clear();
    const CStringArray2& names = m_state.m_StrSpec.m_aNames;
    for (int i = 0; i < names.GetSize(); ++i) m_pMethod->Append(FromCp(names[i].c_str()));
    int sel = m_state.m_StrSpec.m_iSel;
    if (sel >= 0 && sel < (int)m_pMethod->GetCount()) m_pMethod->SetSelection(sel);
    else if (m_pMethod->GetCount() > 0) m_pMethod->SetSelection(0);
}

// Appends without clearing, so the caller empties the combo first. Empty history slots are
// skipped, which means that a position in the list need not be the slot's number.
void CFindDlgWnd::FillHistory(wxComboBox* combo, int history) {
    for (int i = 0; i < CFindDlg::HISTORY_SIZE; ++i) {
        const CString& s = m_state.GetHistory(CFindDlg::History(history), i);
        if (!s.IsEmpty()) combo->Append(FromCp(s.c_str()));
    }
}

// Selects only among entries already in the lists: an area that is not listed, or a method number
// out of range such as -1, leaves the present selection as it is. The texts are set without
// events, so the length limit does not run on them.
bool CFindDlgWnd::TransferDataToWindow() {
    m_pKeyword->ChangeValue(FromCp(m_state.m_strKeyword.Data()));
    m_pFile->ChangeValue(FromCp(m_state.m_strFile.Data()));
    int at = m_pPath->FindString(FromCp(m_state.m_strPath.Data()), true);
    if (at != wxNOT_FOUND) m_pPath->SetSelection(at);
    m_pSubDir->SetValue(m_state.m_fSubDir != 0);
    m_pArc->SetValue(m_state.m_fArc != 0);
    if (m_state.m_iStrSpec >= 0 && m_state.m_iStrSpec < (int)m_pMethod->GetCount())
        m_pMethod->SetSelection(m_state.m_iStrSpec);
    m_pMeta->SetValue(m_state.m_fMetaChars != 0);
    return true;
}

bool CFindDlgWnd::ComboText(wxComboBox* combo, std::string& out) {
    if (!ToCp(combo->GetValue(), out)) {
        ShowNoCp932Message(combo);
        return false;
    }
    return true;
}

// Nothing is written to the state until all three texts have been converted and checked, so a
// refusal leaves the previous search whole. The handlers that clear a list call this first to save
// what was typed.
bool CFindDlgWnd::TransferDataFromWindow() {
    std::string keyword, file, path;
    if (!ComboText(m_pKeyword, keyword) || !ComboText(m_pFile, file) || !ComboText(m_pPath, path)) return false;
    // Field by field, so that the focus goes to the text to mend.
    const struct {
        wxComboBox* combo;
        UINT id;
    } checks[] = {
        {m_pKeyword, CFindDlg::CheckTexts(keyword.c_str(), nullptr, nullptr)},
        {m_pFile, CFindDlg::CheckTexts(nullptr, file.c_str(), nullptr)},
        {m_pPath, CFindDlg::CheckTexts(nullptr, nullptr, path.c_str())},
    };
    // All three checks have run by now, but only the first failure in the order keyword, file,
    // area is reported.
    for (const auto& c : checks) {
        if (!c.id) continue;
        Message(c.id, MB_OK | MB_ICONINFORMATION);
        c.combo->SetFocus();
        c.combo->SelectAll();
        return false;
    }
    m_state.m_strKeyword = keyword.c_str();
    m_state.m_strFile = file.c_str();
    m_state.m_strPath = path.c_str();
    m_state.m_fSubDir = m_pSubDir->GetValue() ? 1 : 0;
    // A box disabled by OnInitDialog can still carry a tick from the state. Asking IsEnabled as
    // well keeps archive search off when no archive kind can be used.
    m_state.m_fArc = m_pArc->IsEnabled() && m_pArc->GetValue() ? 1 : 0;
    int sel = m_pMethod->GetSelection();
    // -1 stands for no method selected; the readers of m_iStrSpec in this window test for it
    // before using the number.
    m_state.m_iStrSpec = int16_t(sel == wxNOT_FOUND ? -1 : sel);
    m_state.m_fMetaChars = m_pMeta->GetValue() ? 1 : 0;
    return true;
}

// Each step can refuse and leave the dialog open: the transfer, then FGoFind on the stored values,
// then the area check, whose nonzero result is the number of the message. The histories come last,
// so that a refused search is not entered.
void CFindDlgWnd::OnOK() {
    if (!TransferDataFromWindow()) return;
    if (!m_state.FGoFind()) {
        m_pKeyword->SetFocus();
        return;
    }
    if (UINT id = m_state.CheckArea()) {
        ShowMessageBox(LoadStringRes(id), AppCaption(), MB_OK | MB_ICONINFORMATION);
        m_pPath->SetFocus();
        return;
    }
    m_state.AddFindSpecs();
    Finish(1);
}

void CFindDlgWnd::OnCancel() { Finish(0); }

// The button works as a toggle: while the list is open it only closes it. Otherwise the controls
// are saved to the state, the list is replaced by the titles of the named keywords, and the saved
// texts are shown again.
void CFindDlgWnd::OnClickedFPast() {
    if (m_fKeywordOpen) {
        m_pKeyword->Dismiss();
        return;
    }
    if (!TransferDataFromWindow()) return;
    m_pKeyword->Clear();
    if (vpMetaStringArray) {
        for (int i = 0; i < vpMetaStringArray->GetSize(); ++i)
            m_pKeyword->Append(FromCp(vpMetaStringArray->GetAt(i)->GetStrForTitle().c_str()));
    }
    // Has to stand between the two transfers: set earlier it would be overwritten from the check
    // box, set later the box would not show it.
    m_state.m_fMetaChars = 1;
    TransferDataToWindow();
    m_pKeyword->SetFocus();
    // Popup raises the drop-down event, and OnDropdownFString uses the flag up instead of putting
    // the history over the titles. In a hidden window no list opens, so the flag is cleared by
    // hand.
    m_state.m_fNoDropFill = 1;
    // The list opens without refilling; the flag ends when it has opened.
    if (IsShown()) m_pKeyword->Popup();
    else m_state.m_fNoDropFill = 0;
}

// Same course as OnClickedFPast, with the presets of FindFileEnt as entries and without forcing
// the metacharacter switch on. Without vpFindOption the list stays empty.
void CFindDlgWnd::OnClickedFDrop() {
    if (m_fFileOpen) {
        m_pFile->Dismiss();
        return;
    }
    if (!TransferDataFromWindow()) return;
    m_pFile->Clear();
    if (vpFindOption) {
        const CStringArray2& ent = vpFindOption->FindFileEnt;
        for (int i = 0; i < ent.GetSize(); ++i) m_pFile->Append(FromCp(ent[i].c_str()));
    }
    TransferDataToWindow();
    m_pFile->SetFocus();
    m_state.m_fNoDropFill = 1;
    if (IsShown()) m_pFile->Popup();
    else m_state.m_fNoDropFill = 0;
}

// Marks the list open on both paths, since the button relies on it. A drop-down by the combo's own
// arrow refills from the history, because the list may still hold the named keywords from the
// button; the typed text is kept aside as Clear would drop it.
void CFindDlgWnd::OnDropdownFString() {
    m_fKeywordOpen = true;
    if (m_state.m_fNoDropFill) {
        m_state.m_fNoDropFill = 0;
        return;
    }
    wxString typed = m_pKeyword->GetValue();
    m_pKeyword->Clear();
    FillHistory(m_pKeyword, CFindDlg::HIST_STR);
    m_pKeyword->ChangeValue(typed);
}

// Works as OnDropdownFString does, replacing presets left by the button with the file-type
// history.
void CFindDlgWnd::OnDropdownFFile() {
    m_fFileOpen = true;
    if (m_state.m_fNoDropFill) {
        m_state.m_fNoDropFill = 0;
        return;
    }
    wxString typed = m_pFile->GetValue();
    m_pFile->Clear();
    FillHistory(m_pFile, CFindDlg::HIST_FILE);
    m_pFile->ChangeValue(typed);
}

void CFindDlgWnd::OnClickedFSetfilespec() {
    CFileSpecDlgWnd dlg(this, m_state.m_FileSpecDlg);
    RunModal(dlg);
}

// The chosen method is held twice, in m_iStrSpec and in m_StrSpec.m_iSel. It is copied down before
// the sub-dialog, unless it is -1, and back afterwards however the dialog ended; then the list is
// rebuilt, as the names may have changed.
void CFindDlgWnd::OnClickedFSetstrspec() {
    if (!TransferDataFromWindow()) return;
    if (m_state.m_iStrSpec >= 0) m_state.m_StrSpec.m_iSel = m_state.m_iStrSpec;
    CStrSpecDlg dlg(this);
    dlg.Initialize(&m_state.m_StrSpec);
    RunModal(dlg);
    m_state.m_iStrSpec = m_state.m_StrSpec.m_iSel;
    FillMethods();
}

void CFindDlgWnd::OnClickedFSetpath() {
    int sel = m_pPath->GetSelection();
    std::string cur;
    if (sel != wxNOT_FOUND) ToCp(m_pPath->GetString((unsigned)sel), cur);
    // Both path members are brought to the entry on show before GetNarrowState is asked. Without a
    // selection they become empty.
    m_state.m_strPath = cur.c_str();
    m_state.m_Path = cur.c_str();
    const CListEntryArray* t = m_results.GetEntryArray();
    // The argument is true when there are no results: no entry array, or one with a count of 0.
    int narrow = m_state.GetNarrowState(!t || t->GetCount() == 0);
    CSetPathDlgForScan dlg(this, cur, narrow);
    if (!dlg.DoModal()) return;
    // Only in the states -1 and 0 does the chosen directory become the area; in others the area
    // text and the list here stay as they are.
    if (narrow != -1 && narrow != 0) return;
    m_state.SetAreaText(dlg.m_strDir.c_str());
    // The text inserted is the one SetAreaText has just stored, so that call must come first. The
    // list is held to 21 entries: a 22nd pushes out the last, at index 21.
    m_pPath->Insert(FromCp(m_state.m_strPath.Data()), 0);
    while (m_pPath->GetCount() > 21) m_pPath->Delete(21);
    m_pPath->SetSelection(0);
}

// The switch is stored at once. The entry dialog opens only when the box was ticked and the
// fMetaHelp option is on; a keyword that fails conversion or its check stops before it, with the
// box still ticked.
void CFindDlgWnd::OnClickedFMetaInput() {
    m_state.m_fMetaChars = m_pMeta->GetValue() ? 1 : 0;
    if (m_state.m_fMetaChars && vpFindOption && vpFindOption->fMetaHelp) {
        std::string typed;
        if (!ComboText(m_pKeyword, typed)) return;
        if (UINT id = CFindDlg::CheckTexts(typed.c_str(), nullptr, nullptr)) {
            Message(id, MB_OK | MB_ICONINFORMATION);
            m_pKeyword->SetFocus();
            return;
        }
        m_state.m_strKeyword = typed.c_str();
        // The dialog edits this copy, and only OK carries it into the state. After a cancel the
        // combo is given the typed keyword again.
        CString keyword(typed);
        CMetaInputDlg dlg(this);
        dlg.Initialize(&keyword, vpMetaStringArray, 0);
        if (RunModal(dlg) == wxID_OK) m_state.m_strKeyword = keyword.c_str();
        m_pKeyword->ChangeValue(FromCp(m_state.m_strKeyword.Data()));
    }
    m_pKeyword->SelectAll();
    m_pKeyword->SetFocus();
}
