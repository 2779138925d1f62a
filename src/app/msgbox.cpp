// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/msgbox.h"
#include <wx/msgdlg.h>
#include <gtk/gtk.h>
#include "app/korvapp.h"
#include "app/mainfrm.h"
#include "app/uiutil.h"
#include "platform/uihooks.h"

namespace {

// The window a box goes in front of: the dialog whose modal run is the
// innermost (it holds the toolkit's grab; without a window manager the
// focus can still be in the dialog that opened it), else a dialog that has
// the focus, else the main window.
wxWindow* BoxParent(wxWindow* frame) {
    if (GtkWidget* grab = gtk_grab_get_current()) {
        GtkWidget* top = gtk_widget_get_toplevel(grab);
        for (wxWindow* w : wxTopLevelWindows)
            if (w != frame && w->IsShown() && w->GetHandle() == top) return w;
    }
    if (wxWindow* focus = wxWindow::FindFocus()) {
        wxWindow* top = wxGetTopLevelParent(focus);
        if (top && top != frame && top->IsShown()) return top;
    }
    return frame;
}

} // namespace

int ShowMessageDialog(const std::string& text, const std::string& caption, UINT type) {
    long style = 0;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: style = wxOK | wxCANCEL; break;
    case MB_YESNOCANCEL: style = wxYES_NO | wxCANCEL; break;
    case MB_YESNO: style = wxYES_NO; break;
    case MB_RETRYCANCEL: style = wxOK | wxCANCEL; break;
    case MB_ABORTRETRYIGNORE: style = wxYES_NO | wxCANCEL; break;
    default: style = wxOK; break;
    }
    switch (type & MB_ICONMASK) {
    case MB_ICONSTOP: style |= wxICON_ERROR; break;
    case MB_ICONQUESTION: style |= wxICON_QUESTION; break;
    case MB_ICONEXCLAMATION: style |= wxICON_WARNING; break;
    case MB_ICONINFORMATION: style |= wxICON_INFORMATION; break;
    default: break;
    }
    CMainFrame* frame = KorvelApp().GetFrame();
    // What a running search has listed and counted so far shows behind the
    // box (the poll that would show it waits for the answer).
    if (frame) frame->FlushRun();
    wxMessageDialog dlg(BoxParent(frame), FromCp(text), FromCp(caption), style);
    const UINT kind = type & MB_TYPEMASK;
    if (kind == MB_RETRYCANCEL) dlg.SetOKCancelLabels(wxString::FromUTF8("再試行(&R)"), wxString::FromUTF8("キャンセル"));
    if (kind == MB_ABORTRETRYIGNORE)
        dlg.SetYesNoCancelLabels(wxString::FromUTF8("中止(&A)"), wxString::FromUTF8("再試行(&R)"),
                                 wxString::FromUTF8("無視(&I)"));
    int rc = dlg.ShowModal();
    switch (kind) {
    case MB_OKCANCEL: return rc == wxID_OK ? IDOK : IDCANCEL;
    case MB_YESNOCANCEL: return rc == wxID_YES ? IDYES : rc == wxID_NO ? IDNO : IDCANCEL;
    case MB_YESNO: return rc == wxID_YES ? IDYES : IDNO;
    case MB_RETRYCANCEL: return rc == wxID_OK ? IDRETRY : IDCANCEL;
    case MB_ABORTRETRYIGNORE: return rc == wxID_YES ? IDABORT : rc == wxID_NO ? IDRETRY : IDIGNORE;
    default: return IDOK;
    }
}
