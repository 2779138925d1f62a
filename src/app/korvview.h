// SPDX-License-Identifier: GPL-3.0-or-later
// CKorvelView: the single view of the main window. It hosts the result
// list window as its only child, sized to the whole client area, and
// carries the commands that act on a search or its results: find and stop,
// opening a hit, clearing the selection, folding, the four sort keys, the
// four display modes, the drag-and-drop server switch and the search log,
// with their enabling and check rules. It owns no data: the result list
// belongs to the document, the search state to the global find dialog.
#pragma once
#include <wx/panel.h>

class CKorvelDoc;
class CResultListBox;
class wxUpdateUIEvent;

class CKorvelView : public wxPanel {
public:
    CKorvelView(wxWindow* parent, CKorvelDoc* pDoc);

    CResultListBox* GetListWindow() const { return m_pListWnd; }
    CKorvelDoc* GetDocument() const { return m_pDoc; }

    // Commands (ids in app/cmdtable.h).
    void OnFind();
    void OnFindStop();
    void OnFClearsel();
    void OnActDispdoc();
    void OnActDispdocedit();
    void OnDspClosetodir();
    void OnDspClosetofile();
    void OnSort(int sortType);
    void OnDisplayMode(int fDir, int fFile);
    void OnOptDragServer();
    void OnOptDspfindlog();

    // The enable and check rules of the view's commands; false when the
    // id is not the view's.
    bool UpdateCommand(int id, wxUpdateUIEvent& ev);

private:
    void OnSetFocus(wxFocusEvent& ev);

    CKorvelDoc* m_pDoc;
    CResultListBox* m_pListWnd;
};
