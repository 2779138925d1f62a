// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/korvapp.h"
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include "app/cmdtable.h"
#include "app/korvdoc.h"
#include "app/korvview.h"
#include "app/mainfrm.h"
#include "app/msgbox.h"
#include "app/opendoc.h"
#include "app/resultlist.h"
#include "app/toolkitstyle.h"
#include "app/uiutil.h"
#include "archive/filetran.h"
#include "dialogs/aboutdlg.h"
#include "dialogs/delprompt.h"
#include "dialogs/optdlg.h"
#include "document/tagfile.h"
#include "platform/appcore.h"
#include "platform/drivemap.h"
#include "platform/profile.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "results/findlist.h"
#include "results/listent.h"
#include "search/ffile.h"
#include "search/findopti.h"
#include "search/findrun.h"
#include "search/findstate.h"
#include "search/greppat.h"
#include "search/grep.h"
#include "search/metastr.h"
#include "text/dbcs.h"
#include "text/message.h"

#ifndef KORVEL_VERSION
#define KORVEL_VERSION "0.1.0"
#endif

CKorvelApp& KorvelApp() { return *static_cast<CKorvelApp*>(wxTheApp); }

CKorvelApp::CKorvelApp() { Bind(wxEVT_IDLE, &CKorvelApp::OnIdle, this); }

CKorvelApp::~CKorvelApp() = default;

// The first match wins: a non-empty KORVEL_DATA_DIR, the install folder if its help page exists,
// then the source folder. With none of these the result is empty.
std::string CKorvelApp::DataDir() {
    if (const char* env = std::getenv("KORVEL_DATA_DIR")) {
        if (*env) return env;
    }
#ifdef KORVEL_INSTALL_DATA_DIR
    std::error_code ec;
    if (std::filesystem::exists(KORVEL_INSTALL_DATA_DIR "/help/index.html", ec)) return KORVEL_INSTALL_DATA_DIR;
#endif
#ifdef KORVEL_SOURCE_DATA_DIR
    return KORVEL_SOURCE_DATA_DIR;
#else
    return {};
#endif
}

CKorvelView* CKorvelApp::GetView() const { return m_pFrame ? m_pFrame->GetView() : nullptr; }

CString CKorvelApp::GetDefaultPath() const {
    std::string dos = DosPathOf(GetProgramDir());
    if (dos.empty()) return CString();
    MbsLower(&dos[0]);
    while (dos.size() > 3 && dos.back() == '\\') dos.pop_back();
    if (dos.size() == 3 && dos.back() == '\\') dos.pop_back(); // a drive root: "c:"
    return CString(dos);
}

// ---- start-up --------------------------------------------------------------------

bool CKorvelApp::OnInit() {
    SetAppName("korvel");
    // Toolkit assertions go to the error output, not to a dialog.
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
        std::fprintf(stderr, "korvel: %s:%d %s: %s %s\n", (const char*)file.utf8_str(), line,
                     (const char*)func.utf8_str(), (const char*)cond.utf8_str(), (const char*)msg.utf8_str());
    });
    wxString cmdLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) cmdLine += " ";
        cmdLine += argv[i];
    }
    // A second start hands its command line to the running instance.
    std::error_code ec;
    std::filesystem::create_directories(GetProgramDir(), ec); // the lock and socket live there
    const std::string socket = GetProgramDir() + "/korvel.sock";
    if (m_handoff.FAnotherRunning(GetProgramDir())) {
        std::string path;
        // The path is made absolute here because the running instance may have another current
        // folder.
        if (!cmdLine.empty()) {
            wxFileName fn(cmdLine);
            fn.MakeAbsolute();
            path = fn.GetFullPath().utf8_str().data();
        }
        if (!CInstanceHandoff::SendToRunningInstance(socket, path)) {
            // The running program cannot be reached: say so rather than
            // ending without a word.
            wxMessageBox(wxString::FromUTF8("Korvel は既に起動しています。"), ResText(57344), wxOK | wxICON_INFORMATION);
            m_handoff.ReleaseLock();
            return false;
        }
        // Handed over: this start has done its work and ends with success.
        m_handoff.ReleaseLock();
        // OnInit must return true for a zero exit code, so this flag makes OnRun return without
        // entering the main loop. OnExit still runs, but ExitInstance finds m_fStarted false and
        // does nothing.
        m_fHandedOver = true;
        return true;
    }
    if (!InitInstance(cmdLine)) return false;
    // Listening starts last, because OnPeerRequest needs the frame and the document.
    StartServer(socket);
    return true;
}

int CKorvelApp::OnRun() { return m_fHandedOver ? 0 : wxApp::OnRun(); }

bool CKorvelApp::StartServer(const std::string& socketPath) {
    return m_handoff.StartServer(socketPath, [](const std::string& hostPath) { KorvelApp().OnPeerRequest(hostPath); });
}

void CKorvelApp::StopServer() { m_handoff.StopServer(); }

// Connects the modules that know no windows to the user interface. Some of the callbacks hold
// this, so RemoveHooks has to clear them before the application object goes; a hook added here
// needs its line there.
void CKorvelApp::InstallHooks() {
    SetMessageBoxHook(ShowMessageDialog);
    SetBeepHook([](UINT) { wxBell(); });
    SetScreenSizeHook([](int& w, int& h) {
        wxSize s = wxGetDisplaySize();
        w = s.GetWidth();
        h = s.GetHeight();
    });
    SetPollHook([this] { Poll(); });
    // Pane texts may come before the frame is made or after it is deleted; they are dropped then.
    SetPaneTextHook([this](const char* text, int pane) {
        if (m_pFrame) m_pFrame->SetPaneText(text, pane);
    });
    SetWaitCursorHook([](bool on) {
        // An end without a begin would trip a toolkit assertion, hence the wxIsBusy test.
        if (on) wxBeginBusyCursor();
        else if (wxIsBusy()) wxEndBusyCursor();
    });
    // The keyboard can be read directly only on X11 (sorting asks it).
    SetEscDownQuery([] {
        GdkDisplay* d = gdk_display_get_default();
        return d && GDK_IS_X11_DISPLAY(d) && wxGetKeyState(WXK_ESCAPE);
    });
    SetActivateMainWindowHook([this] {
        if (m_pFrame && !m_pFrame->IsActive()) m_pFrame->Raise();
    });
    SetDelPromptFactory([]() -> std::unique_ptr<CDelPrompt> { return std::make_unique<CDelPromptDlg>(nullptr); });
}

void CKorvelApp::RemoveHooks() {
    SetMessageBoxHook(nullptr);
    SetBeepHook(nullptr);
    SetScreenSizeHook(nullptr);
    SetPollHook(nullptr);
    SetPaneTextHook(nullptr);
    SetWaitCursorHook(nullptr);
    SetEscDownQuery(nullptr);
    SetActivateMainWindowHook(nullptr);
    SetDelPromptFactory(nullptr);
}

// Builds the program in order of dependence: hooks and drive map, search objects, document, frame,
// conversion objects, and last the tag file to open. It is separate from OnInit so that a caller
// with its own loop can start the program without the instance lock.
bool CKorvelApp::InitInstance(const wxString& cmdLine) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    ApplyToolkitStyle();
    InstallHooks();
    // Has to come before GetDefaultPath, which needs the map to find a DOS name for the program
    // folder.
    LoadDriveMap();
    AppCore().m_fFinding = FALSE;
    vfCloseApp = FALSE;
    m_strDefaultPath = GetDefaultPath();
    // Without a drive that covers the program folder there is no automatic
    // tag file (it could not be named).
    if (!m_strDefaultPath.IsEmpty()) CTagFile::SetDefaultTagFile(m_TagFile, m_strDefaultPath.c_str());
    else m_TagFile = "";

    // The program-wide objects, in the order the others rely on.
    CreateSearchObjects();
    // If one object is missing, the start is undone. The document and frame do not exist yet, so
    // the search objects and hooks are all there is to take back.
    if (!vpFindOption || !vpcFind || !vpcGrep || !vpFindDlg || !vpKeyOutLogic || !vpMetaStringArray) {
        DeleteSearchObjects();
        RemoveHooks();
        return false;
    }

    m_pDoc = std::make_unique<CKorvelDoc>();
    m_pDoc->LoadHistory();
    m_pFrame = new CMainFrame(m_pDoc.get());
    SetTopWindow(m_pFrame);
    m_pFrame->ApplyAlwaysOnTop();

    CreateConversionObjects();

    std::string tagPath;
    // A command line shuts out the automatic tag file, even when its path has no DOS name; then
    // nothing is opened.
    if (!cmdLine.empty()) {
        std::string host(cmdLine.utf8_str());
        std::error_code ec;
        std::filesystem::path abs = std::filesystem::absolute(host, ec);
        if (!ec) tagPath = DosPathOf(abs.lexically_normal().string());
    } else if (vpFindOption->fDefTagAuto && !m_TagFile.m_strPath.IsEmpty()) {
        tagPath = m_TagFile.m_strPath.Data();
    }
    m_pFrame->Show();
    if (!tagPath.empty()) {
        CDFile f;
        f = tagPath.c_str();
        if (f.FExistFile()) {
            // Paints the new window now, so that it is not left blank while the file loads.
            m_pFrame->Update();
            OpenDocumentFile(tagPath);
        }
    }
    // Comes after a possible automatic open, so its false overrides the true that OpenDocumentFile
    // passed.
    if (cmdLine.empty()) m_pFrame->UpdateTitle(false);
    m_pFrame->GetView()->GetListWindow()->SetFocus();
    // From here on OnIdle may start a search and ExitInstance has something to take down.
    m_fStarted = true;
    return true;
}

// ---- exit ------------------------------------------------------------------------

int CKorvelApp::OnExit() {
    ExitInstance();
    StopServer();
    m_handoff.ReleaseLock();
    return wxApp::OnExit();
}

// May be called twice, by a test and again by OnExit: the second call finds m_fStarted false and
// returns.
int CKorvelApp::ExitInstance() {
    if (!m_fStarted) return 0;
    m_fStarted = false;
    if (m_pFrame) {
        // A frame still open (tests) is closed the same way as by the user.
        AppCore().m_fFinding = FALSE;
        // The local pointer keeps the delete right even if closing the frame changes m_pFrame.
        CMainFrame* f = m_pFrame;
        f->Close(true);
        delete f; // at once: the objects it saves from go next
        m_pFrame = nullptr;
    }
    DeleteSearchObjects();
    if (m_pDoc) m_pDoc->SaveHistory();
    m_pDoc.reset();
    // The hooks go last, so a message raised by the steps above can still be shown.
    RemoveHooks();
    return 0;
}

// ---- the search from idle processing ---------------------------------------------

void CKorvelApp::OnIdle(wxIdleEvent& ev) {
    ev.Skip();
    // The Yield in Poll can bring idle events during a run; m_fInRun keeps them from starting a
    // second one inside it.
    if (!AppCore().m_fFinding || m_fInRun || !m_fStarted) return;
    RunPendingSearch();
}

// Does one whole run and returns when it has ended or was stopped. Until then the main loop is
// held, and events get through by way of Poll.
void CKorvelApp::RunPendingSearch() {
    if (!AppCore().m_fFinding || m_fInRun || !vpcFind || !vpFindDlg) return;
    m_fInRun = true;
    m_poll.Restart(CPollThrottle::Clock::now());
    // Brings menus and buttons to their state for a running search before the first poll is due.
    if (m_pFrame) m_pFrame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    CString doc = m_pDoc ? CString(m_pDoc->GetPathName()) : CString();
    FIdleFind(doc, m_strDefaultPath);
    // Cleared before FinishFind, so that FilterEvent no longer takes Esc and a box shown at the
    // end gets the key itself.
    m_fInRun = false;
    FinishFind();
    if (m_pFrame) {
        // Poll flushes at intervals, so what came in after its last flush is shown here.
        m_pFrame->FlushRun();
        m_pFrame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    }
}

void CKorvelApp::FinishFind() {
    CString doc = m_pDoc ? CString(m_pDoc->GetPathName()) : CString();
    ::FinishFind(doc, m_strDefaultPath);
    // Restores the window only when the icon option is on; a window the user minimized without
    // that option stays down.
    if (m_pFrame && m_pFrame->IsIconized() && vpFindOption && vpFindOption->fIcon) m_pFrame->Iconize(false);
}

// Called through the poll hook while a run holds the main loop. Two separate intervals apply: one
// for handling events, one for the costlier update of list, panes and commands. A call that is not
// due costs little more than a clock read.
void CKorvelApp::Poll() {
    if (m_fInPoll || !m_poll.FQueueDue(CPollThrottle::Clock::now())) return;
    // A handler run by Yield may reach the hook again; the flag makes that inner call return at
    // once.
    m_fInPoll = true;
    Yield(true);
    m_fInPoll = false;
    if (m_pFrame && m_poll.FPanesDue(CPollThrottle::Clock::now())) {
        m_pFrame->FlushRun();
        m_pFrame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    }
}

// Sees events before any window does. During a run an Esc meant for the main window clears
// m_fFinding and goes no further, whichever control has the focus; all else takes the normal way.
int CKorvelApp::FilterEvent(wxEvent& ev) {
    if (m_fInRun) {
        const wxEventType t = ev.GetEventType();
        if (t == wxEVT_CHAR_HOOK || t == wxEVT_KEY_DOWN) {
            if (static_cast<wxKeyEvent&>(ev).GetKeyCode() == WXK_ESCAPE && FEscForMainWindow(ev)) {
                AppCore().m_fFinding = FALSE;
                return Event_Processed;
            }
        }
    }
    return wxApp::FilterEvent(ev);
}

bool CKorvelApp::FEscForMainWindow(const wxEvent& ev) const {
    // An Esc that closes a menu, or that reaches another window (a dialog
    // and its drop-down lists), is that window's own.
    if (m_pFrame && m_pFrame->IsMenuOpen()) return false;
    auto* w = wxDynamicCast(ev.GetEventObject(), wxWindow);
    // An event without a window, or with no frame to compare, counts as the main window's. A
    // control of the frame has the frame as its top-level parent, while one in a dialog has the
    // dialog.
    return !w || !m_pFrame || wxGetTopLevelParent(w) == m_pFrame;
}

// ---- application commands --------------------------------------------------------

void CKorvelApp::OnOptFind() {
    if (!vpFindOption || AppCore().m_fFinding) return;
    COptionDlg dlg(m_pFrame);
    dlg.Initialize(vpFindOption, m_pDoc ? &m_pDoc->List() : nullptr);
    RunModal(dlg);
}

void CKorvelApp::OnFTotop() {
    if (!vpFindOption) return;
    // Any non-zero value turns to 0 and 0 turns to 1. Unlike OnOptIcon, this works during a search
    // too.
    vpFindOption->fAlwaysTop = vpFindOption->fAlwaysTop ? 0 : 1;
    if (m_pFrame) m_pFrame->ApplyAlwaysOnTop();
}

void CKorvelApp::OnOptIcon() {
    if (!vpFindOption || AppCore().m_fFinding) return;
    vpFindOption->fIcon = vpFindOption->fIcon ? 0 : 1;
}

void CKorvelApp::OnHelpIndex() {
    if (AppCore().m_fFinding) return;
    std::string page = DataDir() + "/help/index.html";
    std::error_code ec;
    bool shown = false;
    if (std::filesystem::exists(page, ec)) {
        // The toolkit's own (English) report of a missing browser is
        // replaced by ours below.
        wxLogNull quiet;
        shown = wxLaunchDefaultBrowser("file://" + wxString::FromUTF8(page.c_str()));
    }
    // A missing help page and a browser that did not start both end here, with the page's path in
    // the message.
    if (!shown) {
        wxString text = wxString::FromUTF8("ヘルプを表示できません。\n") + wxString::FromUTF8(page.c_str());
        std::string cp;
        ToCp(text, cp);
        ShowMessageBox(cp, AppCaption(), MB_OK | MB_ICONINFORMATION);
    }
}

void CKorvelApp::OnActEditer() {
    if (!StartEditor()) Message(625, MB_ICONSTOP);
}

void CKorvelApp::OnAppAbout() {
    CAboutDlg dlg(m_pFrame, KORVEL_VERSION);
    RunModal(dlg);
}

void CKorvelApp::OnFileOpen() {
    if (AppCore().m_fFinding || !m_pDoc) return;
    wxString dir;
    if (!m_pDoc->GetPathName().empty()) {
        wxFileName fn(wxString::FromUTF8(HostPathOf(m_pDoc->GetPathName().c_str()).c_str()));
        dir = fn.GetPath();
    }
    wxString chosen = PromptForTagFile(m_pFrame, false, dir, wxEmptyString);
    if (chosen.empty()) return;
    std::string dos = DosPathOf(std::string(chosen.utf8_str()));
    // The chosen file lies outside the mapped drives, so the document, which takes DOS paths,
    // cannot open it.
    if (dos.empty()) {
        Message(663, MB_ICONINFORMATION);
        return;
    }
    OpenDocumentFile(dos);
}

// The common way in for start-up, the Open command and a second start. False while a search runs
// or when the document refuses the file; title and commands are then left as they were.
bool CKorvelApp::OpenDocumentFile(const std::string& dosPath) {
    if (!m_pDoc || AppCore().m_fFinding) return false;
    if (!m_pDoc->OnOpenDocument(dosPath)) return false;
    if (m_pFrame) {
        m_pFrame->UpdateTitle(true);
        m_pFrame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    }
    return true;
}

// Runs from the event loop after the second start was already told of success, so a request
// dropped here is not reported back.
void CKorvelApp::OnPeerRequest(const std::string& hostPath) {
    if (!m_pFrame) return;
    if (m_pFrame->IsIconized()) m_pFrame->Iconize(false);
    m_pFrame->Raise();
    // The window has come to the front by now, which is all an empty path asks for. A path that
    // arrives during a search or under a busy cursor is dropped, not kept for later.
    if (hostPath.empty() || AppCore().m_fFinding || wxIsBusy()) return;
    // Not while a dialog of this program waits for the user.
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive(); loop && !loop->IsMain()) return;
    // Only a file path: opened as a tag file, nothing else.
    std::error_code ec;
    // With ec passed, a path that cannot be examined gives false instead of an exception; folders
    // and devices are turned away too.
    if (!std::filesystem::is_regular_file(hostPath, ec)) return;
    std::string dos = DosPathOf(hostPath);
    if (!dos.empty()) OpenDocumentFile(dos);
}
