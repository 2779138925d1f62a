// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/korvview.h"
#include <wx/sizer.h>
#include "app/cmdtable.h"
#include "app/filedrop.h"
#include "app/korvapp.h"
#include "app/korvdoc.h"
#include "app/mainfrm.h"
#include "app/opendoc.h"
#include "app/resultlist.h"
#include "app/uiutil.h"
#include "dialogs/finddlg.h"
#include "dialogs/findlogdlg.h"
#include "platform/appcore.h"
#include "search/ffile.h"
#include "search/findopti.h"
#include "search/findrun.h"
#include "search/findstate.h"

CKorvelView::CKorvelView(wxWindow* parent, CKorvelDoc* pDoc)
    : wxPanel(parent, wxID_ANY), m_pDoc(pDoc) {
    m_pListWnd = new CResultListBox(this, 1, pDoc->GetList());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pListWnd, 1, wxEXPAND);
    SetSizer(sizer);
    // The list calls this hook to open a hit. It captures nothing, so it does not depend on the
    // view's lifetime.
    pDoc->List().SetOpenDocumentHook([](CFindList& list, int fEditor) { OpenResultDocument(list, fEditor); });
    // Files dropped on the list go to the frame's drop handling, and only
    // while a search could be started.
    m_pListWnd->SetDropTarget(new CFileDropTarget([](const std::vector<std::string>& files) {
        if (CMainFrame* f = KorvelApp().GetFrame()) f->OnDropFiles(files);
    }, [] { return !AppCore().m_fFinding; }));
    Bind(wxEVT_SET_FOCUS, &CKorvelView::OnSetFocus, this);
}

// The panel has nothing to type into, so it passes the keyboard focus on to the list window.
void CKorvelView::OnSetFocus(wxFocusEvent& ev) {
    ev.Skip();
    m_pListWnd->SetFocus();
}

// Once the dialog has been shown, both ways out that start no search, a cancel and a refused
// request, go through FinishFind. The early return before the dialog does not.
void CKorvelView::OnFind() {
    CKorvelApp& app = KorvelApp();
    if (AppCore().m_fFinding || !vpFindDlg || !vpcFind) return;
    CFindDlgWnd dlg(wxGetTopLevelParent(this), *vpFindDlg, m_pDoc->List());
    if (RunModal(dlg) != 1) {
        app.FinishFind();
        return;
    }
    if (!FRequestFind(m_pDoc->GetList())) {
        app.FinishFind();
        return;
    }
    // The window is iconized only after the request was accepted, so a cancelled dialog never
    // hides it.
    if (vpFindOption && vpFindOption->fIcon) {
        if (wxFrame* f = app.GetFrame()) f->Iconize(true);
    }
}

// Only clears the flag. The search runs on this same thread, so the command arrives through the
// search's own event polling and has to return before the run can end.
void CKorvelView::OnFindStop() { AppCore().m_fFinding = FALSE; }

void CKorvelView::OnFClearsel() { m_pListWnd->SetCurSel(-1); }

void CKorvelView::OnActDispdoc() { m_pDoc->List().OpenDocument(0); }

void CKorvelView::OnActDispdocedit() { m_pDoc->List().OpenDocument(1); }

void CKorvelView::OnDspClosetodir() {
    if (AppCore().m_fFinding) return;
    m_pDoc->List().ListInPathOrFile(1);
}

void CKorvelView::OnDspClosetofile() {
    if (AppCore().m_fFinding) return;
    m_pDoc->List().ListInPathOrFile(0);
}

void CKorvelView::OnSort(int sortType) {
    if (AppCore().m_fFinding) return;
    m_pDoc->List().SortList(SORTTYPE(sortType));
}

// The pairs are 1,1 for the tree, 0,0 for the list, 1,0 by path and 0,1 by file. They are stored
// before the list's view strings are reset, so that the reset works with the new mode.
void CKorvelView::OnDisplayMode(int fDir, int fFile) {
    if (!vpFindOption) return;
    vpFindOption->fDir = int16_t(fDir);
    vpFindOption->fFile = int16_t(fFile);
    m_pDoc->List().ResetViewString();
}

void CKorvelView::OnOptDragServer() {
    if (!vpFindOption) return;
    vpFindOption->fDragServer = vpFindOption->fDragServer == 0 ? 1 : 0;
}

void CKorvelView::OnOptDspfindlog() {
    if (AppCore().m_fFinding) return;
    CFindLogDlg dlg(wxGetTopLevelParent(this), m_pDoc->List().GetLog());
    RunModal(dlg);
}

bool CKorvelView::UpdateCommand(int id, wxUpdateUIEvent& ev) {
    const bool fFinding = AppCore().m_fFinding != 0;
    CFindList& list = m_pDoc->List();
    const CListEntryArray* t = list.GetEntryArray();
    const bool fEntries = t && t->GetCount() > 0;
    // Without an entry array the key is 0, which matches none of the sort commands, whose keys run
    // from 1 to 4.
    const int sortKey = t ? int(t->GetSortType()) : 0;
    const int fDir = vpFindOption ? vpFindOption->fDir : 1;
    const int fFile = vpFindOption ? vpFindOption->fFile : 1;
    switch (id) {
    case ID_FIND:
        ev.Enable(!fFinding);
        return true;
    case ID_FIND_STOP:
        ev.Enable(fFinding);
        return true;
    case ID_F_CLEARSEL:
        ev.Enable(m_pListWnd->GetCount() > 0 && m_pListWnd->GetCurSel() >= 0);
        return true;
    case ID_ACT_DISPDOC:
    case ID_ACT_DISPDOCEDIT:
        ev.Enable(list.FAbleOpenDoc() != 0);
        return true;
    case ID_DSP_CLOSETODIR:
    case ID_DSP_CLOSETOFILE:
        ev.Enable(fEntries && !fFinding);
        return true;
    case ID_DSP_SORTBYNAME:
    case ID_DSP_SORTBYEXP:
    case ID_DSP_SORTBYSIZE:
    case ID_DSP_SORTBYDATE:
        ev.Enable(fEntries && !fFinding);
        // Relies on the four sort ids being consecutive and in key order: the third id gives 2 + 1
        // = 3 and is checked when the list is sorted by key 3.
        ev.Check(sortKey == id - ID_DSP_SORTBYNAME + 1);
        return true;
    case ID_OPT_DISPTREE:
        ev.Enable(fEntries);
        ev.Check(fDir == 1 && fFile == 1);
        return true;
    case ID_OPT_DISPLIST:
        ev.Enable(fEntries);
        ev.Check(fDir == 0 && fFile == 0);
        return true;
    case ID_OPT_DISPBYPATH:
        ev.Enable(fEntries);
        ev.Check(fDir == 1 && fFile == 0);
        return true;
    case ID_OPT_DISPBYFILE:
        ev.Enable(fEntries);
        ev.Check(fDir == 0 && fFile == 1);
        return true;
    case ID_OPT_DSPFINDLOG:
        ev.Enable(!fFinding);
        return true;
    default:
        // False lets the frame go on to its own rules for this id.
        return false;
    }
}
