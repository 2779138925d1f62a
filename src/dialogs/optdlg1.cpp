// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/optdlg1.h"
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include "app/uiutil.h"
#include "dialogs/edstrlis.h"
#include "dialogs/optdlg.h"
#include "search/findopti.h"

namespace {
wxString U(const char* s) { return wxString::FromUTF8(s); }
} // namespace

COptionDlg1::COptionDlg1(wxWindow* pParent) : CChildDlg(IDD, pParent) {}

void COptionDlg1::BuildControls() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* end = new wxStaticBoxSizer(wxHORIZONTAL, this, U("検索終了ｱｸｼｮﾝ"));
    // The boxes are children of the static box rather than the page, as wxWidgets recommends for
    // controls inside a wxStaticBoxSizer.
    m_pSound = new wxCheckBox(end->GetStaticBox(), IDC_SOUND, U("音で知らせる(&Sｵ)"));
    m_pToTop = new wxCheckBox(end->GetStaticBox(), IDC_TOTOP, U("ｳｨﾝﾄﾞｳをﾄｯﾌﾟにする(&Wｳ)"));
    end->Add(m_pSound, 0, wxALL, 4);
    end->Add(m_pToTop, 0, wxALL, 4);
    top->Add(end, 0, wxEXPAND | wxALL, 6);

    m_pEdList = new CEdStrList(this);
    m_pEdList->CreateEmbedded();
    top->Add(m_pEdList, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);

    m_pIcon = new wxCheckBox(this, IDC_ICON, U("ｱｲｺﾝ状態で検索(&Iｱ)"));
    top->Add(m_pIcon, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    auto* size = new wxBoxSizer(wxHORIZONTAL);
    auto* lbl = new wxStaticText(this, wxID_ANY, U("検索ﾊﾞｯﾌｧ(&Rﾘ):"));
    m_pReadSize = new wxTextCtrl(this, IDC_READSIZE, wxEmptyString, wxDefaultPosition, wxSize(60, -1), wxTE_RIGHT);
    size->Add(lbl, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    size->Add(m_pReadSize, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    size->Add(new wxStaticText(this, wxID_ANY, "Kbytes"), 0, wxALIGN_CENTER_VERTICAL);
    top->Add(size, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    // The label carries the mnemonic but cannot take input, so it is tied to the edit box it
    // stands for.
    LinkMnemonic(lbl, m_pReadSize);
    // How file content is read: detected per file, or every file in one
    // encoding (the first of them Shift-JIS, as the original program read
    // every file). The items stand in the order of the option's values.
    auto* enc = new wxBoxSizer(wxHORIZONTAL);
    auto* encLbl = new wxStaticText(this, wxID_ANY, U("ﾌｧｲﾙの文字ｺｰﾄﾞ(&Jﾓ):"));
    const wxString codes[] = {U("自動判定"), U("すべてｼﾌﾄJIS"), "UTF-8", "UTF-16LE", "UTF-16BE", "EUC-JP",
                              U("JIS (ISO-2022-JP)")};
    // The item index is stored as the option value, so the list must have one item for each value
    // from 0 to kEncodingLast. Adding an encoding to one side alone stops the build here; a
    // changed order would not be noticed.
    static_assert(sizeof codes / sizeof codes[0] == CFindOption::kEncodingLast + 1);
    m_pEncoding = new wxChoice(this, IDC_ENCODING, wxDefaultPosition, wxDefaultSize,
                               int(sizeof codes / sizeof codes[0]), codes);
    enc->Add(encLbl, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    enc->Add(m_pEncoding, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(enc, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    LinkMnemonic(encLbl, m_pEncoding);
    // Threads that read and match files during a search; 0 takes one a core.
    auto* thr = new wxBoxSizer(wxHORIZONTAL);
    auto* thrLbl = new wxStaticText(this, wxID_ANY, U("検索ｽﾚｯﾄﾞ数(&Tｽ):"));
    // The limits 0 and kThreadsMax are the same ones RetrieveData applies.
    m_pThreads = new wxSpinCtrl(this, IDC_THREADS, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                0, CFindOption::kThreadsMax, 0);
    thr->Add(thrLbl, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    thr->Add(m_pThreads, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    thr->Add(new wxStaticText(this, wxID_ANY, U("(0: CPUｺｱ数)")), 0, wxALIGN_CENTER_VERTICAL);
    top->Add(thr, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    LinkMnemonic(thrLbl, m_pThreads);
    m_pMetaHelp = new wxCheckBox(this, IDC_METAHELP, U("正規表現:ｷｰﾜｰﾄﾞﾀﾞｲｱﾛｸﾞの連動(&Kｷ)"));
    m_pNoErrDsp = new wxCheckBox(this, IDC_NOERRDSP, U("検索中ｴﾗｰを表示しない(&Eｴ)"));
    top->Add(m_pMetaHelp, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    top->Add(m_pNoErrDsp, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    // Takes up the spare height, so the OK and Cancel row sits at the bottom when the page is
    // given more room than it needs.
    top->AddStretchSpacer();
    top->Add(MakeOkCancelRow(), 0, wxEXPAND | wxALL, 8);
    SetSizer(top);
}

BOOL COptionDlg1::OnInitDialog() {
    // The editor gets its caption before the base class continues; it must already have been made
    // by BuildControls.
    m_pEdList->Initialize(ResText(619), 0);
    return CChildDlg::OnInitDialog();
}

BOOL COptionDlg1::UpdateData(CFindOption& o) {
    // The option is held in bytes and shown in whole kilobytes: 8192 appears as 8, and
    // RetrieveData turns 8 back into 8192. ChangeValue sets the text without raising a text event.
    m_pReadSize->ChangeValue(wxString::Format("%ld", long(o.lReadSize / 1024)));
    m_pSound->SetValue(o.fSound != 0);
    m_pToTop->SetValue(o.fToTopWin != 0);
    m_pIcon->SetValue(o.fIcon != 0);
    m_pMetaHelp->SetValue(o.fMetaHelp != 0);
    m_pNoErrDsp->SetValue(o.fNoErrDsp != 0);
    // The value doubles as the item index, so it must lie within 0 to kEncodingLast.
    m_pEncoding->SetSelection(o.iEncoding);
    m_pThreads->SetValue(o.iThreads);
    m_pEdList->UpdateData(o.FindFileEnt);
    return 1;
}

BOOL COptionDlg1::RetrieveData(CFindOption& o) {
    long kb = 0;
    // The range check comes before the first assignment, so a refused size leaves the whole option
    // object unchanged. The upper limit of 30 gives at most 30720 bytes.
    if (!ReadIntField(m_pReadSize, 1, 30, kb)) return 0;
    o.lReadSize = int32_t(kb * 1024);
    o.fSound = m_pSound->GetValue();
    o.fToTopWin = m_pToTop->GetValue();
    o.fIcon = m_pIcon->GetValue();
    o.fMetaHelp = m_pMetaHelp->GetValue();
    o.fNoErrDsp = m_pNoErrDsp->GetValue();
    // With no item selected GetSelection gives wxNOT_FOUND, which is -1 and no valid option value;
    // 0, the automatic detection, is stored in its place.
    o.iEncoding = int16_t(m_pEncoding->GetSelection() == wxNOT_FOUND ? 0 : m_pEncoding->GetSelection());
    const int nThreads = m_pThreads->GetValue();
    // A count outside the range becomes 0, one thread a core, and is not cut to the nearest limit.
    // The check precedes the narrowing to 16 bits.
    o.iThreads = int16_t(nThreads < 0 || nThreads > CFindOption::kThreadsMax ? 0 : nThreads);
    // The presets go back into the same list that UpdateData handed to the editor.
    m_pEdList->RetrieveData(o.FindFileEnt);
    return 1;
}
