// SPDX-License-Identifier: GPL-3.0-or-later
// CChildDlg: one page of a tabbed settings dialog, or a list editor
// embedded in such a page. A page is a child window of its host, created
// over the top-left corner of a placeholder control of the host and
// destroyed when the host switches pages; it keeps no state of its own
// between showings. Its "OK" and "ｷｬﾝｾﾙ" buttons carry the dialog's own
// ids, so a click (or Enter, or Esc) reaches the hosting dialog, which
// confirms or cancels as a whole.
#pragma once
#include <wx/panel.h>
#include "platform/types.h"

class wxSizer;

class CChildDlg : public wxPanel {
public:
    CChildDlg(UINT nIDTemplate, wxWindow* pParentWnd);
    ~CChildDlg() override = default;

    // Creates the page window with pParentWnd (when given) as its host, at
    // the top-left corner of the host's direct child nIDPlaceholder (the
    // host's origin when there is none), at least as large as that control,
    // and initialises it. 0 when the window cannot be created.
    BOOL Create(int nIDPlaceholder, wxWindow* pParentWnd = nullptr);
    // Creates the page window as a child of its host for the host's sizer
    // to place (editors embedded in a page). 0 when it cannot be created.
    BOOL CreateEmbedded();

    UINT m_nIDTemplate;
    wxWindow* m_pParentWnd;

protected:
    // Makes the page's controls and its sizer.
    virtual void BuildControls() = 0;
    // Called once the controls exist; pages show themselves here.
    virtual BOOL OnInitDialog();
    // The row of the page's "OK" and "ｷｬﾝｾﾙ" buttons, right-aligned.
    wxSizer* MakeOkCancelRow();

private:
    BOOL CreateWindow(const wxPoint& at);
};

// The direct child of a window with an id (no deeper search: a page may
// hold a control with the same id as one of its host).
wxWindow* DirectChild(wxWindow* parent, int id);
