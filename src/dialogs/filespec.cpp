// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/filespec.h"
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include "platform/codepage.h"
#include "platform/uihooks.h"
#include "search/findstate.h"

namespace {
wxString U(const char* s) { return wxString::FromUTF8(s); }

// One function is shared by every window of this class; while it is empty, Now() uses the system
// time.
std::function<time_t()>& Clock() {
    static std::function<time_t()> s_fn;
    return s_fn;
}

// A date or time text in CP932: a character without a form cannot be a
// digit, so it reads as a separator.
std::string FieldText(const wxTextCtrl* t) {
    std::string cp;
    if (ToCp(t->GetValue(), cp)) return cp;
    std::string u(t->GetValue().utf8_str());
    std::string out;
    // Works on UTF-8 bytes: ASCII is kept and each other byte becomes a space, so a three-byte
    // character between 12 and 30 gives 12, three spaces, 30.
    for (unsigned char c : u) out += (c >= '0' && c <= '9') ? char(c) : (c < 0x80 ? char(c) : ' ');
    return out;
}
} // namespace

void CFileSpecDlgWnd::SetClock(std::function<time_t()> fn) { Clock() = std::move(fn); }

time_t CFileSpecDlgWnd::Now() { return Clock() ? Clock()() : std::time(nullptr); }

CFileSpecDlgWnd::CFileSpecDlgWnd(wxWindow* parent, CFileSpecDlg& state)
    : CModalDialog(parent, wxID_ANY, U("ファイル条件")), m_state(state) {
    SetFont(UiFont());
    auto* kinds = new wxStaticBoxSizer(wxVERTICAL, this, U("ﾌｧｲﾙ種別"));
    static const char* const kKindLabels[5] = {"ｼｽﾃﾑ･ﾌｧｲﾙ(&Yｼ)", "隠しﾌｧｲﾙ(&Hﾋ)", "ﾌﾟﾛｸﾞﾗﾑ･ﾌｧｲﾙ(&Pﾌ)", "文書ﾌｧｲﾙ(&Dﾌ)",
                                               "その他(&Tﾀ)"};
    for (int i = 0; i < 5; ++i) {
        // Control ids are counted up from the first, so the labels must keep the order of the ids
        // in the header. The mode buttons below depend on this too.
        m_pKind[i] = new wxCheckBox(kinds->GetStaticBox(), IDC_OF_SYSFILE + i, U(kKindLabels[i]));
        kinds->Add(m_pKind[i], 0, wxALL, 3);
    }

    auto* dates = new wxStaticBoxSizer(wxVERTICAL, this, U("日付条件"));
    wxWindow* db = dates->GetStaticBox();
    static const char* const kModeLabels[5] = {"なし(&Nﾅ)", "今日(&Tﾎ)", "昨日(&Yｷ)", "今週(&Wｼ)", "任意(&Eﾆ)"};
    auto* modes = new wxBoxSizer(wxHORIZONTAL);
    for (int i = 0; i < 5; ++i) {
        // Only the first button opens a group; the other four join it, so choosing one clears the
        // rest.
        m_pMode[i] = new wxRadioButton(db, IDC_OF_NOTIME + i, U(kModeLabels[i]), wxDefaultPosition, wxDefaultSize,
                                       i == 0 ? wxRB_GROUP : 0);
        modes->Add(m_pMode[i], 0, wxALL, 3);
    }
    dates->Add(modes, 0, wxBOTTOM, 4);
    // These ids are not consecutive (478, 480, 481, 482), hence a table.
    static const int kTimeIds[4] = {IDC_OF_FROMDATE, IDC_OF_FROMTIME, IDC_OF_TODATE, IDC_OF_TOTIME};
    auto* window = new wxBoxSizer(wxHORIZONTAL);
    for (int i = 0; i < 4; ++i) {
        m_pTime[i] = new wxTextCtrl(db, kTimeIds[i], wxEmptyString, wxDefaultPosition,
                                    wxSize(i % 2 ? 60 : 86, -1), wxTE_RIGHT);
        m_pTime[i]->SetMaxLength(16);
        window->Add(m_pTime[i], 0, wxALIGN_CENTER_VERTICAL | wxLEFT, i == 2 ? 0 : 4);
        if (i == 1) window->Add(new wxStaticText(db, wxID_ANY, U("～")), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);
    }
    dates->Add(window, 0, wxALL, 3);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxEXPAND | wxBOTTOM, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("ｷｬﾝｾﾙ")), 0, wxEXPAND);

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(kinds, 0, wxEXPAND | wxBOTTOM, 8);
    left->Add(dates, 0, wxEXPAND);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left, 1, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxTOP | wxRIGHT, 16);
    SetSizerAndFit(top);

    SetEscapeId(wxID_CANCEL);
    Bind(wxEVT_INIT_DIALOG, &CFileSpecDlgWnd::OnInitDialog, this);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableTimeCtr(false); }, IDC_OF_NOTIME);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableTimeCtr(true); }, IDC_OF_SETDAY);
    for (int id = IDC_OF_TODAY; id <= IDC_OF_THISWEEK; ++id)
        Bind(wxEVT_RADIOBUTTON, [this, id](wxCommandEvent&) { OnPreset(id); }, id);
    for (int id : kTimeIds) Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChangeTimeCtr(); }, id);
}

// The event is not skipped, so the wx default handler, which would fill the window itself, does
// not run and the transfer is called here.
void CFileSpecDlgWnd::OnInitDialog(wxInitDialogEvent&) {
    ResetEnded();
    // Must come before the transfer, which may already change the state through PrepareTexts;
    // CancelEdit goes back to this point.
    m_state.BeginEdit();
    TransferDataToWindow();
    CentreOnParent();
}

bool CFileSpecDlgWnd::TransferDataToWindow() {
    // Marks changes made by the program, so that OnChangeTimeCtr does not take them for typing and
    // switch the mode.
    m_fSetting = true;
    const int16_t kinds[5] = {m_state.m_fSysFile, m_state.m_fHideFile, m_state.m_fProgFile, m_state.m_fDocFile,
                              m_state.m_fOtherFile};
    for (int i = 0; i < 5; ++i) m_pKind[i]->SetValue(kinds[i] != 0);
    int mode = m_state.m_iDateMode;
    // A mode outside 0 to 4 is shown as no condition, which also keeps the index within m_pMode.
    if (mode < 0 || mode > 4) mode = 0;
    m_pMode[mode]->SetValue(true);
    // With neither limit set, the state prepares texts from the current time before they are read
    // below.
    if (m_state.m_timeFrom == 0 && m_state.m_timeTo == 0) m_state.PrepareTexts(Now());
    // A preset also leaves the fields open, so its dates can be edited into a window of the user's
    // own.
    EnableTimeCtr(mode != 0);
    const CString* texts[4] = {&m_state.m_strFromDate, &m_state.m_strFromTime, &m_state.m_strToDate,
                               &m_state.m_strToTime};
    for (int i = 0; i < 4; ++i) m_pTime[i]->ChangeValue(FromCp(texts[i]->c_str()));
    m_fSetting = false;
    return true;
}

bool CFileSpecDlgWnd::TransferDataFromWindow() {
    int16_t* kinds[5] = {&m_state.m_fSysFile, &m_state.m_fHideFile, &m_state.m_fProgFile, &m_state.m_fDocFile,
                         &m_state.m_fOtherFile};
    for (int i = 0; i < 5; ++i) *kinds[i] = m_pKind[i]->GetValue() ? 1 : 0;
    for (int i = 0; i < 5; ++i) {
        if (m_pMode[i]->GetValue()) m_state.m_iDateMode = int16_t(i);
    }
    CString* texts[4] = {&m_state.m_strFromDate, &m_state.m_strFromTime, &m_state.m_strToDate, &m_state.m_strToTime};
    for (int i = 0; i < 4; ++i) *texts[i] = CString(FieldText(m_pTime[i]));
    // Comes last, as the times depend on the four texts just stored.
    m_state.TimesFromTexts();
    return true;
}

void CFileSpecDlgWnd::EnableTimeCtr(bool fEnable) {
    for (wxTextCtrl* t : m_pTime) t->Enable(fEnable);
}

void CFileSpecDlgWnd::OnChangeTimeCtr() {
    if (m_fSetting) return;
    // Typing over a preset turns it into a free window: with today chosen, editing a date moves
    // the mark to the last button. The texts themselves are read later, by OnPreset or OnOK.
    m_state.OnChangeTimeCtr();
    m_pMode[CFileSpecDlg::DATE_ANY]->SetValue(true);
    EnableTimeCtr(true);
}

void CFileSpecDlgWnd::OnPreset(int id) {
    // The window is read first because the transfer at the end rewrites all controls from the
    // state; without this, kind boxes changed since the last transfer would jump back.
    TransferDataFromWindow();
    time_t now = Now();
    if (id == IDC_OF_TODAY) m_state.SetToday(now);
    else if (id == IDC_OF_YESTERDAY) m_state.SetYesterday(now);
    else m_state.SetThisWeek(now);
    TransferDataToWindow();
}

void CFileSpecDlgWnd::OnOK() {
    TransferDataFromWindow();
    // One time value serves both checks, so midnight cannot fall between them.
    time_t now = Now();
    UINT id = m_state.CheckConfirm(now);
    if (!m_state.FConfirm(now)) {
        // For these two messages the focus goes to the start date, and for 651 its text is also
        // selected for retyping. Other refusals leave the focus alone.
        if (id == 651 || id == 652) {
            m_pTime[0]->SetFocus();
            if (id == 651) m_pTime[0]->SelectAll();
        }
        return;
    }
    Finish(wxID_OK);
}

void CFileSpecDlgWnd::OnCancel() {
    // Needed even if OK was never accepted, since presets and refused attempts have already
    // written to the state.
    m_state.CancelEdit();
    Finish(wxID_CANCEL);
}
