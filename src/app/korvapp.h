// SPDX-License-Identifier: GPL-3.0-or-later
// CKorvelApp: the desktop program's application object. It creates the
// program-wide objects in their fixed order and deletes them in theirs, sets
// up the one document with its frame and view, loads a tag file at start,
// hands a second start's command line to the running instance (handoff.h),
// runs a requested search from idle processing while polling the event
// queue (pollthrottle.h) so the window stays responsive, and answers the
// application-level commands.
// It assumes a single user-interface thread: the search runs inside the
// idle handler and everything it reports is shown through the hooks it
// installs here.
#pragma once
#include <memory>
#include <string>
#include <wx/app.h>
#include "app/handoff.h"
#include "app/pollthrottle.h"
#include "files/dfile.h"
#include "platform/pstring.h"
#include "platform/types.h"

class CMainFrame;
class CKorvelDoc;
class CKorvelView;


class CKorvelApp : public wxApp {
public:
    CKorvelApp();
    ~CKorvelApp() override;

    bool OnInit() override;
    int OnExit() override;
    // A start that handed its command line to the running program ends
    // here with 0; otherwise the main loop.
    int OnRun() override;
    int FilterEvent(wxEvent& ev) override;

    // Start-up and exit proper, without the single-instance check (tests
    // start and stop the program several times in one process).
    bool InitInstance(const wxString& cmdLine);
    int ExitInstance();

    // Idle processing: runs a requested search to its end.
    void OnIdle(wxIdleEvent& ev);
    // The search requested by the Find command, run at once.
    void RunPendingSearch();
    void FinishFind();
    // The program's directory as a DOS path, lower case, no trailing "\".
    CString GetDefaultPath() const;

    // Application commands.
    void OnOptFind();
    void OnFTotop();
    void OnHelpIndex();
    void OnActEditer();
    void OnOptIcon();
    void OnFileOpen();
    void OnAppAbout();
    // Opens a tag file as the document (the framework's open-document):
    // true when it was read.
    bool OpenDocumentFile(const std::string& dosPath);
    // A path handed over by a second start (UTF-8 host path or empty).
    void OnPeerRequest(const std::string& hostPath);

    // The poll of a running search (the platform poll hook).
    void Poll();
    bool IsRunning() const { return m_fInRun; }

    CMainFrame* GetFrame() const { return m_pFrame; }
    // The frame tells when it is gone.
    void OnFrameDestroyed(CMainFrame* pFrame) {
        if (m_pFrame == pFrame) m_pFrame = nullptr;
    }
    CKorvelDoc* GetDoc() const { return m_pDoc.get(); }
    CKorvelView* GetView() const;

    // The host folder of the program's data files (pictures, help).
    static std::string DataDir();

    CString m_strDefaultPath;
    CDFile m_TagFile;

    // The local socket a second start talks to (a path in the program
    // directory); false when it cannot be made.
    bool StartServer(const std::string& socketPath);
    void StopServer();

private:
    void InstallHooks();
    // Whether an Esc key event is meant for the main window (it stops a
    // running search) rather than for a menu or another window.
    bool FEscForMainWindow(const wxEvent& ev) const;
    void RemoveHooks();

    CMainFrame* m_pFrame = nullptr;
    std::unique_ptr<CKorvelDoc> m_pDoc;
    CInstanceHandoff m_handoff;
    CPollThrottle m_poll;
    bool m_fInRun = false;
    bool m_fInPoll = false;
    bool m_fStarted = false;
    bool m_fHandedOver = false;
};

CKorvelApp& KorvelApp();
