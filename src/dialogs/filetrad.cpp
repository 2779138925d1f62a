// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/filetrad.h"
#include <iterator>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include "app/uiutil.h"
#include "archive/dfilearc.h"
#include "archive/filetran.h"
#include "archive/workdir.h"
#include "dialogs/finddlg.h"
#include "dialogs/optdlg.h"
#include "files/dfile.h"
#include "search/findopti.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "text/message.h"

namespace {

wxString U(const char* s) { return wxString::FromUTF8(s); }

constexpr int64_t kMiB = int64_t(1) << 20;
// The largest budget the page takes: 1 TiB.
constexpr long kMaxBudgetMB = 1L << 20;

// A new kind needs only a row here, as long as m_pKind has room for it. The last column is a
// pointer to the member that holds the flag.
const ARCKIND_ROW kKinds[] = {
    {EXT_LZH, 432, "LHA書庫(&Lｴ)", &CFindOption::fFTLha},
    {EXT_ZIP, 433, "ZIP書庫(&Zｼ)", &CFindOption::fFTZip},
    {EXT_TAR, 437, "TAR書庫(&Tﾀ)", &CFindOption::fFTTar},
    {EXT_7Z, 438, "7z書庫(&7ｾ)", &CFindOption::fFT7z},
    {EXT_COMP, 439, "単一圧縮ﾌｧｲﾙ(&Gﾀ)", &CFindOption::fFTComp},
};

// Also false when there is no transfer array or no library entry for the kind, so its check box is
// then disabled.
bool BindingLoaded(int iExtType) {
    if (!vpFileTransArray) return false;
    const CDLL* p = vpFileTransArray->DllArray().PDll(iExtType);
    return p && p->FLoaded();
}

} // namespace

const ARCKIND_ROW* ArchiveKindTable(size_t& count) {
    // The table is static, so the pointer handed out stays valid while the program runs.
    count = std::size(kKinds);
    return kKinds;
}

CFileTransDlg::CFileTransDlg(wxWindow* pParent) : CChildDlg(IDD, pParent) {}

void CFileTransDlg::BuildControls() {
    static_assert(std::size(kKinds) <= std::size(decltype(m_pKind){}), "room for every kind");
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* kinds = new wxStaticBoxSizer(wxVERTICAL, this, U("ファイル種類"));
    for (size_t i = 0; i < std::size(kKinds); ++i) {
        m_pKind[i] = new wxCheckBox(kinds->GetStaticBox(), kKinds[i].id, U(kKinds[i].label));
        kinds->Add(m_pKind[i], 0, wxALL, 4);
    }
    auto* method = new wxStaticBoxSizer(wxVERTICAL, this, U("変換方法"));
    m_pMinimum = new wxRadioButton(method->GetStaticBox(), IDC_MINIMUM, U("作業領域を最小(&Mｻ)"), wxDefaultPosition,
                                   wxDefaultSize, wxRB_GROUP);
    m_pSpeed = new wxRadioButton(method->GetStaticBox(), IDC_SPEED, U("ｽﾋﾟｰﾄﾞ重視(&Sｽ)"));
    m_pKeepAll = new wxRadioButton(method->GetStaticBox(), IDC_KEEPALL, U("すべて残す(&Kﾉ)"));
    method->Add(m_pMinimum, 0, wxALL, 4);
    method->Add(m_pSpeed, 0, wxALL, 4);
    method->Add(m_pKeepAll, 0, wxALL, 4);
    auto* groups = new wxBoxSizer(wxHORIZONTAL);
    groups->Add(kinds, 1, wxEXPAND | wxRIGHT, 8);
    groups->Add(method, 1, wxEXPAND);
    top->Add(groups, 0, wxEXPAND | wxALL, 6);
    auto* lbl = new wxStaticText(this, wxID_ANY, U("作業ﾃﾞｨﾚｸﾄﾘ(&Wﾜ)"));
    m_pWorkPath = new wxTextCtrl(this, IDC_WORKPATH, wxEmptyString, wxDefaultPosition, wxSize(300, -1));
    top->Add(lbl, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    top->Add(m_pWorkPath, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    LinkMnemonic(lbl, m_pWorkPath);
    m_pWorkRoot = new wxStaticText(this, IDC_WORKROOT, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxST_ELLIPSIZE_MIDDLE);
    top->Add(m_pWorkRoot, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    m_pWorkPath->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { ShowWorkRoot(); });
    auto* budgetRow = new wxBoxSizer(wxHORIZONTAL);
    auto* budgetLbl = new wxStaticText(this, wxID_ANY, U("作業ﾌｧｲﾙの上限 MB(&Bｼﾞ)"));
    m_pBudget = new wxTextCtrl(this, IDC_BUDGET, wxEmptyString, wxDefaultPosition, wxSize(90, -1));
    budgetRow->Add(budgetLbl, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    budgetRow->Add(m_pBudget, 0);
    LinkMnemonic(budgetLbl, m_pBudget);
    top->Add(budgetRow, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    top->AddStretchSpacer();
    top->Add(MakeOkCancelRow(), 0, wxEXPAND | wxALL, 8);
    SetSizer(top);
}

void CFileTransDlg::ShowWorkRoot() {
    std::string cp;
    wxString path = m_pWorkPath->GetValue();
    path.Trim(true).Trim(false);
    const CDString root = ToCp(path, cp) ? WorkRootOf(cp.c_str()) : CDString();
    m_pWorkRoot->SetLabel(root.IsEmpty() ? wxString() : FromCp(LoadStringRes(717)) + FromCp(root.Data()));
}

BOOL CFileTransDlg::UpdateData(CFindOption& o) {
    if (vpFileTransArray) vpFileTransArray->FInitialize(o.strFTWorkPath.c_str());
    for (size_t i = 0; i < std::size(kKinds); ++i) {
        m_pKind[i]->SetValue(o.*kKinds[i].option != 0);
        // A kind without a usable library keeps its value but cannot change.
        m_pKind[i]->Enable(BindingLoaded(kKinds[i].iExtType));
    }
    // No folder set: the private folder the program uses then.
    const CString& work = o.strFTWorkPath;
    m_pWorkPath->ChangeValue(FromCp(work.IsEmpty() ? DefaultWorkPath().Data() : work.c_str()));
    ShowWorkRoot();
    (o.optFTRemain == 2 ? m_pKeepAll : o.optFTRemain == 1 ? m_pSpeed : m_pMinimum)->SetValue(true);
    m_cbBudgetLoaded = o.lFTWorkBudget;
    m_strBudgetShown = wxString::Format("%lld", (long long)((o.lFTWorkBudget + kMiB - 1) / kMiB));
    m_pBudget->ChangeValue(m_strBudgetShown);
    return 1;
}

BOOL CFileTransDlg::RetrieveData(CFindOption& o) {
    wxString path = m_pWorkPath->GetValue();
    path.Trim(true).Trim(false);
    std::string cp;
    if (!ToCp(path, cp)) {
        ShowNoCp932Message(m_pWorkPath);
        return 0;
    }
    if (cp.empty() || !CheckPath(cp.c_str())) {
        Message(663, MB_OK | MB_ICONINFORMATION);
        m_pWorkPath->SetFocus();
        return 0;
    }
    long mb = 0;
    const bool fBudgetSame = m_pBudget->GetValue() == m_strBudgetShown;
    if (!fBudgetSame && !ReadIntField(m_pBudget, 1, kMaxBudgetMB, mb)) return 0;
    for (size_t i = 0; i < std::size(kKinds); ++i) o.*kKinds[i].option = int16_t(m_pKind[i]->GetValue() ? 1 : 0);
    o.lFTWorkBudget = fBudgetSame ? m_cbBudgetLoaded : int64_t(mb) * kMiB;
    o.optFTRemain = int16_t(m_pKeepAll->GetValue() ? 2 : m_pSpeed->GetValue() ? 1 : 0);
    o.strFTWorkPath = CString(cp);
    if (vpFileTransArray) vpFileTransArray->FInitialize(o.strFTWorkPath.c_str());
    return 1;
}
