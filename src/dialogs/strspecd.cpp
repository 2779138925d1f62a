// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/strspecd.h"
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include "dialogs/edstratr.h"
#include "dialogs/strspd1.h"
#include "dialogs/strspd2.h"
#include "platform/uihooks.h"
#include "search/strspec.h"
#include "text/message.h"

namespace {
wxString U(const char* s) { return wxString::FromUTF8(s); }
} // namespace

CStrSpecDlg::CStrSpecDlg(wxWindow* parent) : CParentDlg(parent, U("検索手法設定")) {
    m_pWork = std::make_unique<CStrSpec>();
    m_pWork->m_fSaveAtEnd = FALSE;
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* upper = new wxBoxSizer(wxHORIZONTAL);
    m_pEdList = new CEdStrAttr(this);
    m_pEdList->CreateEmbedded();
    m_pEdList->SetId(IDC_LIST);
    upper->Add(m_pEdList, 1, wxEXPAND | wxRIGHT, 10);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxEXPAND | wxBOTTOM, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("ｷｬﾝｾﾙ")), 0, wxEXPAND);
    upper->Add(buttons, 0, wxTOP, 8);
    top->Add(upper, 0, wxEXPAND | wxALL, 10);

    // The group box frames the tabs; the pages lie over the placeholder.
    auto* box = new wxStaticBox(this, wxID_ANY, U("ｴﾝﾄﾘｰの設定"));
    wxSize page = MeasurePages(2);
    page.IncTo(wxSize(m_pEdList->GetBestSize().GetWidth(), 0));
    auto* ph = new wxStaticText(this, IDC_PAGE, wxEmptyString, wxDefaultPosition, page);
    ph->SetMinSize(page);
    const int cyTab = GetCharHeight() * 5 / 3;
    const int boxTop = GetCharHeight() + 4;
    top->AddSpacer(boxTop + cyTab + 4);
    top->Add(ph, 0, wxLEFT | wxRIGHT | wxBOTTOM, 18);
    SetSizerAndFit(top);
    const wxRect r = ph->GetRect();
    // With a character height of 15, cyTab is 25 and boxTop 19: the box starts 48 above the
    // placeholder, exactly the spacer's height, and ends 10 below it, inside the 18 border.
    box->SetSize(r.x - 10, r.y - cyTab - 4 - boxTop, r.width + 20, r.height + cyTab + boxTop + 14);
    box->Lower();

    m_pEdList->m_notify = [this](int code) { OnSelchangeEslList(code); };
    Bind(wxEVT_INIT_DIALOG, &CStrSpecDlg::OnInitDialog, this);
}

CStrSpecDlg::~CStrSpecDlg() = default;

CChildDlg* CStrSpecDlg::NewPage(int nTab) {
    if (nTab == 0) return new CStrSpecDlg1(this);
    if (nTab == 1) return new CStrSpecDlg2(this);
    return nullptr;
}

// An empty string or a selection outside the list counts as tab 0; otherwise any first character
// but '1' gives tab 1.
int CStrSpecDlg::TabOfSelection() const {
    const int sel = m_pWork->m_iSel;
    if (sel < 0 || sel >= m_pWork->m_aAttrs.GetSize()) return 0;
    const CString& a = m_pWork->m_aAttrs[sel];
    return (!a.IsEmpty() && a[0] != '1') ? 1 : 0;
}

void CStrSpecDlg::ShowSelectedPage() {
    const int tab = TabOfSelection();
    ReplacePage(NewPage(tab));
    m_iCurTab = int16_t(tab);
    UpdateData(0);
    InvalidateTabs();
}

void CStrSpecDlg::OnInitDialog(wxInitDialogEvent&) {
    ResetEnded();
    if (m_pSource) *m_pWork = *m_pSource;
    ReplacePage(nullptr);
    // The qualified name is needed, as this class's own Initialize hides the base one.
    CParentDlg::Initialize(IDC_PAGE, 2, 0);
    CentreOnParent();
    m_pEdList->Initialize(ResText(653), 1);
    ShowSelectedPage();
}

BOOL CStrSpecDlg::UpdateData(int fSave) {
    CStrSpec& w = *m_pWork;
    // When saving, the list has to go first, since it sets the m_iSel that picks the attribute
    // string for the page.
    if (m_fListTransfer) {
        if (fSave) {
            int sel = -1;
            m_pEdList->RetrieveData(w.m_aNames, w.m_aAttrs, &sel);
            w.m_iSel = int16_t(sel);
        } else {
            m_pEdList->UpdateData(w.m_aNames, w.m_aAttrs, w.m_iSel);
        }
    }
    auto* page = dynamic_cast<CStrSpecDlg1*>(m_pChild);
    if (!page || (m_nIDPage != 215 && m_nIDPage != 216)) return fSave ? TransferDataFromWindow() : TransferDataToWindow();
    if (w.m_iSel < 0 || w.m_iSel >= w.m_aAttrs.GetSize()) return 1;
    if (fSave) return page->RetrieveData(w.m_aAttrs[w.m_iSel]);
    return page->UpdateData(w.m_aAttrs[w.m_iSel]);
}

void CStrSpecDlg::OnSelchangeEslList(int code) {
    CStrSpec& w = *m_pWork;
    if (code == 1) {
        // The page goes into the selected method before the list moves on.
        m_fListTransfer = 0;
        // With the list transfer off, m_iSel still names the method the page was filled from.
        UpdateData(1);
        m_fListTransfer = 1;
        // The list gets the stored string too, as the second notice reads all strings back from it
        // and would otherwise bring the old one.
        if (w.m_iSel >= 0 && w.m_iSel < w.m_aAttrs.GetSize()) m_pEdList->UpdateData(w.m_aAttrs[w.m_iSel]);
        return;
    }
    int sel = -1;
    m_pEdList->RetrieveData(w.m_aNames, w.m_aAttrs, &sel);
    w.m_iSel = int16_t(sel);
    ShowSelectedPage();
}

int CStrSpecDlg::DrawCaption(wxDC& dc, int nTab, const TABRECT& rc) {
    const wxString text = ResText(645 + nTab);
    const int w = DrawCentredCaption(dc, text, rc);
    if (w == 0) return 0;
    // A radio mark left of the caption; filled on the current tab.
    const int d = 3 * m_cyTab / 5;
    // For a caption 40 wide on a tab 100 wide and m_cyTab 25, d is 15 and the mark starts 12 from
    // the left, ending 3 short of the centred caption.
    const int left = rc.left + (rc.right - rc.left - w) / 2 - 5 * d / 4;
    const int top = rc.top + m_cyTab / 4;
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawEllipse(left, top, d, d);
    if (nTab == m_iCurTab) {
        const int in = std::max(1, d / 4);
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawEllipse(left + in, top + in, d - 2 * in, d - 2 * in);
    }
    return w;
}

void CStrSpecDlg::OnOK() {
    if (!UpdateData(1)) return;
    if (m_pSource) {
        *m_pSource = *m_pWork;
        m_pSource->GetSelAttrData();
        // A failed write is only reported; the caller's methods are already changed and the dialog
        // still closes with OK.
        if (!m_pSource->ReadWriteProfile(0)) Message(626, MB_OK | MB_ICONEXCLAMATION);
    }
    Finish(wxID_OK);
}
