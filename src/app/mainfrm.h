// SPDX-License-Identifier: GPL-3.0-or-later
// CMainFrame: the program's only top-level window. It carries the menu bar
// built from the command table, the tool bar of eleven buttons, the status
// bar with its message pane and five counter panes, and the view as its
// client. It places itself where the options say, writes the search counters
// into the panes (at most every few tens of milliseconds while a search
// runs, always at once otherwise), turns files dropped on it into a
// ready-filled find dialog, and on closing saves the automatic tag file and
// its own placement. A close request during a search is ignored.
#pragma once
#include <string>
#include <vector>
#include <wx/frame.h>
#include <wx/timer.h>

class CKorvelView;
class CKorvelDoc;
class wxMenu;

class CMainFrame : public wxFrame {
public:
    static constexpr int kPanes = 6;

    CMainFrame(CKorvelDoc* pDoc);
    ~CMainFrame() override;

    CKorvelView* GetView() const { return m_pView; }

    // Sets pane `index` (CP932 text); a null text empties panes 1 to 5.
    void SetPaneText(const char* text, int index);
    // Shows the texts set since the last repaint.
    void FlushPanes();
    // Shows what a running search has listed and counted since the last call.
    void FlushRun();
    // The text pane `index` shows now (UTF-8 window text).
    wxString GetPaneText(int index) const;

    // Dropped files (host paths): the find dialog opens with their names as
    // the file types and the last one's folder as the area. Ignored while a
    // search runs.
    void OnDropFiles(const std::vector<std::string>& hostPaths);

    // Sets the window title: "Korvel", or the document name with it.
    void UpdateTitle(bool fWithDocument);
    // The topmost state of the option fAlwaysTop.
    void ApplyAlwaysOnTop();
    // The recent-file menu (for the document's list).
    wxMenu* GetFileMenu() const { return m_pFileMenu; }
    // Closing saves the placement; tests read what was stored.
    void CapturePlacement();
    // Whether a menu of the menu bar is open now.
    bool IsMenuOpen() const { return m_nMenusOpen > 0; }
    // Rebuilds the recent-file items of the file menu.
    void RefreshMruMenu();

private:
    void BuildMenuBar();
    void BuildToolBar();
    void BuildStatusBar();
    void LayOutPanes();
    // The message pane's text is the status bar's tool tip when cut.
    void UpdateMessageTip();
    wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) override;
    void PlaceFromOptions();
    void BindCommands();
    void OnClose(wxCloseEvent& ev);
    void OnActivate(wxActivateEvent& ev);
    void OnMruFile(wxCommandEvent& ev);
    void OnUpdateUi(wxUpdateUIEvent& ev);

    CKorvelDoc* m_pDoc;
    CKorvelView* m_pView = nullptr;
    wxMenu* m_pFileMenu = nullptr;
    size_t m_nMruPos = 0;
    std::string m_aPane[kPanes]; // CP932
    bool m_aPaneDirty[kPanes] = {};
    int m_aPaneWidth[kPanes] = {};
    wxPoint m_ptPlaced;      // where the options place the window
    bool m_fPlaced = false;  // moved there once shown
    int m_nMenusOpen = 0;
};
