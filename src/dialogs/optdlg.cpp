// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/optdlg.h"
#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include "dialogs/extensio.h"
#include "dialogs/filetrad.h"
#include "dialogs/metachad.h"
#include "dialogs/optdlg1.h"
#include "dialogs/optdlg2.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "results/findlist.h"
#include "search/findopti.h"
#include "search/findrun.h"
#include "text/message.h"

namespace {

wxString U(const char* s) { return wxString::FromUTF8(s); }

// A page's transfer with the working options: its answer, or -1 when the
// page shown is not of that class.
template <typename Page>
int PageTransfer(CChildDlg* pChild, CFindOption& o, int fSave) {
    // The cast also fails for a null page, so that case gives -1 as well.
    auto* p = dynamic_cast<Page*>(pChild);
    if (!p) return -1;
    return fSave ? p->RetrieveData(o) : p->UpdateData(o);
}

void ShowText(const wxString& text) {
    std::string cp;
    ToCp(text, cp);
    ShowMessageBox(cp, AppCaption(), MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

void CopyOptions(const CFindOption& from, CFindOption& to) {
    to.fSound = from.fSound;
    to.fToTopWin = from.fToTopWin;
    to.fIcon = from.fIcon;
    to.fMetaHelp = from.fMetaHelp;
    to.fNoErrDsp = from.fNoErrDsp;
    to.iEncoding = from.iEncoding;
    to.iThreads = from.iThreads;
    to.lReadSize = from.lReadSize;
    to.FindFileEnt = from.FindFileEnt;
    to.ExeParam = from.ExeParam;
    to.Editer = from.Editer;
    to.fDir = from.fDir;
    to.fFile = from.fFile;
    to.OptDispNum = from.OptDispNum;
    to.fDispDoc = from.fDispDoc;
    to.iLineLen = from.iLineLen;
    to.iMaxLines = from.iMaxLines;
    to.fDragServer = from.fDragServer;
    to.fDefTagAuto = from.fDefTagAuto;
    to.fAlwaysTop = from.fAlwaysTop;
    to.left = from.left;
    to.top = from.top;
    to.width = from.width;
    to.hight = from.hight;
    to.fFTLha = from.fFTLha;
    to.fFTZip = from.fFTZip;
    to.fFTTar = from.fFTTar;
    to.fFT7z = from.fFT7z;
    to.fFTComp = from.fFTComp;
    to.lFTMaxMember = from.lFTMaxMember;
    to.lFTWorkBudget = from.lFTWorkBudget;
    to.optFTRemain = from.optFTRemain;
    to.strFTWorkPath = from.strFTWorkPath;
    static_cast<STRSPEC_METACHARS&>(to.MetaChars) = static_cast<const STRSPEC_METACHARS&>(from.MetaChars);
}

bool ReadIntField(wxTextCtrl* edit, long lo, long hi, long& value) {
    wxString s = edit->GetValue();
    s.Trim(true).Trim(false);
    long v = 0;
    bool ok = true;
    // ToLong needs the whole trimmed string to be a number, so an empty box and "12a" both fail.
    // The caller's value is written after both checks, so a refusal leaves it unchanged.
    if (!s.ToLong(&v)) {
        ShowText(U("整数を入力してください。"));
        ok = false;
    } else if (v < lo || v > hi) {
        ShowText(wxString::Format(U("%ld から %ld 迄の整数を入力してください。"), lo, hi));
        ok = false;
    }
    if (!ok) {
        edit->SetFocus();
        edit->SelectAll();
        return false;
    }
    value = v;
    return true;
}

bool SaveOptionsProfile(CFindOption& option) {
    bool ok = option.ReadWriteProfile(0);
    // The call stands before "&& ok" so that the metacharacters are written even when the first
    // write failed.
    ok = option.MetaChars.ReadWriteProfile(0) && ok;
    if (!ok) Message(626, MB_OK | MB_ICONEXCLAMATION);
    return ok;
}

COptionDlg::COptionDlg(wxWindow* parent) : CParentDlg(parent, U("オプション設定")) {
    m_pWorkOption = std::make_unique<CFindOption>();
    // CopyOptions does not touch this flag, so it stays cleared in the working copy.
    m_pWorkOption->m_fSaveAtEnd = FALSE;
    // Room for the largest page, and for five captions in their tabs.
    wxSize page = MeasurePages(kTabs);
    int widest = 0;
    for (int i = 0; i < kTabs; ++i) widest = std::max(widest, GetTextExtent(ResText(639 + i)).GetWidth());
    // Inverts the tab width formula of CParentDlg::Initialize, which gives five tabs 2/11 of the
    // frame width. With a widest caption of 84 pixels the page becomes 100 * 11 / 2 = 550; the
    // frame adds 4, and 2 * 554 / 11 gives tabs of 100.
    page.IncTo(wxSize((widest + 16) * (2 * kTabs + 1) / 2, 0));
    auto* ph = new wxStaticText(this, IDC_PAGE, wxEmptyString, wxDefaultPosition, page);
    ph->SetMinSize(page);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(ph, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    // The tabs are painted on the dialog above the placeholder, so the sizer must leave them room:
    // the tab height as Initialize computes it, plus 10 pixels of margin.
    top->PrependSpacer(GetCharHeight() * 5 / 3 + 10);
    SetSizerAndFit(top);
    Bind(wxEVT_INIT_DIALOG, &COptionDlg::OnInitDialog, this);
}

COptionDlg::~COptionDlg() = default;

void COptionDlg::Initialize(CFindOption* pOption, CFindList* pList) {
    m_pOption = pOption;
    m_pList = pList;
}

void COptionDlg::OnInitDialog(wxInitDialogEvent&) {
    ResetEnded();
    if (m_pOption) CopyOptions(*m_pOption, *m_pWorkOption);
    CentreOnParent();
    // Destroys a page left from an earlier showing. This must come before Initialize, which sets
    // the page pointer to null without destroying anything.
    ReplacePage(nullptr);
    CParentDlg::Initialize(IDC_PAGE, kTabs, 0);
    ReplacePage(NewPage(0));
    UpdateData(0);
    InvalidateTabs();
}

CChildDlg* COptionDlg::NewPage(int nTab) {
    switch (nTab) {
    case 0: return new COptionDlg1(this);
    case 1: return new COptionDlg2(this);
    case 2: return new CExtensionsDlg(this);
    case 3: return new CMetaCharsDlg(this);
    case 4: return new CFileTransDlg(this);
    default: return nullptr;
    }
}

BOOL COptionDlg::UpdateData(int fSave) {
    CFindOption& o = *m_pWorkOption;
    int r = -1;
    // ReplacePage sets m_nIDPage from the page's template id, so a new page needs a case here as
    // well as in NewPage.
    switch (m_nIDPage) {
    case 204: r = PageTransfer<COptionDlg1>(m_pChild, o, fSave); break;
    case 205: r = PageTransfer<COptionDlg2>(m_pChild, o, fSave); break;
    case 206: r = PageTransfer<CExtensionsDlg>(m_pChild, o, fSave); break;
    case 207: r = PageTransfer<CMetaCharsDlg>(m_pChild, o, fSave); break;
    case 208: r = PageTransfer<CFileTransDlg>(m_pChild, o, fSave); break;
    default: break;
    }
    // A page's 0 is a refusal and must reach the caller; -1 alone falls through to the generic
    // transfer.
    if (r >= 0) return r;
    return fSave ? TransferDataFromWindow() : TransferDataToWindow();
}

int COptionDlg::DrawCaption(wxDC& dc, int nTab, const TABRECT& rc) {
    return DrawCentredCaption(dc, ResText(639 + nTab), rc);
}

void COptionDlg::OnOK() {
    if (!UpdateData(1)) return;
    if (m_pOption) {
        CopyOptions(*m_pWorkOption, *m_pOption);
        SaveOptionsProfile(*m_pOption);
        if (m_pOption == vpFindOption) ApplyConversionSettings();
    }
    if (m_pList) m_pList->ResetViewString();
    Finish(wxID_OK);
}
