// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/uihooks.h"

#include <cstdio>

#include "platform/appcore.h"
#include "platform/codepage.h"

namespace {

// The installed hooks (empty: the console defaults) and the scripted
// answers of the console message box.
struct Hooks {
    MessageBoxFn messageBox;
    BeepFn beep;
    PollFn poll;
    ScreenSizeFn screenSize;
    std::deque<int> scripted;
};

Hooks& hooks() {
    static Hooks h;
    return h;
}

// The default answer of a message-box type: its default button, the first
// when the type names a button it does not have.
int defaultAnswer(UINT type) {
    static const int buttons[][3] = {
        {IDOK, 0, 0},                 // MB_OK
        {IDOK, IDCANCEL, 0},          // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE}, // MB_ABORTRETRYIGNORE (answered below)
        {IDYES, IDNO, IDCANCEL},      // MB_YESNOCANCEL
        {IDYES, IDNO, 0},             // MB_YESNO
        {IDRETRY, IDCANCEL, 0},       // MB_RETRYCANCEL
    };
    UINT kind = type & MB_TYPEMASK;
    if (kind > MB_RETRYCANCEL) kind = MB_OK;
    // Nobody is there to decide: go on with the next item rather than stop or
    // loop on retries.
    if (kind == MB_ABORTRETRYIGNORE) return IDIGNORE;
    UINT n = (type & MB_DEFMASK) >> 8;
    if (n > 2 || buttons[kind][n] == 0) n = 0;
    return buttons[kind][n];
}

} // namespace

void SetMessageBoxHook(MessageBoxFn fn) { hooks().messageBox = std::move(fn); }

int ShowMessageBox(const std::string& text, const std::string& caption, UINT type) {
    Hooks& h = hooks();
    if (h.messageBox) return h.messageBox(text, caption, type);
    return ConsoleMessageBox(text, caption, type);
}

int ConsoleMessageBox(const std::string& text, const std::string& caption, UINT type) {
    std::string line = Cp932ToUtf8Lossy(caption) + ": " + Cp932ToUtf8Lossy(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    Hooks& h = hooks();
    if (!h.scripted.empty()) {
        int answer = h.scripted.front();
        h.scripted.pop_front();
        return answer;
    }
    return defaultAnswer(type);
}

void PushScriptedAnswer(int answer) { hooks().scripted.push_back(answer); }

void ClearScriptedAnswers() { hooks().scripted.clear(); }

void SetBeepHook(BeepFn fn) { hooks().beep = std::move(fn); }

void MessageBeep(UINT type) {
    Hooks& h = hooks();
    if (h.beep) h.beep(type);
}

void SetPollHook(PollFn fn) { hooks().poll = std::move(fn); }

void PollMessages() {
    Hooks& h = hooks();
    if (h.poll) h.poll();
}

void SetScreenSizeHook(ScreenSizeFn fn) { hooks().screenSize = std::move(fn); }

void GetScreenSize(int& width, int& height) {
    Hooks& h = hooks();
    width = 640;
    height = 480;
    if (h.screenSize) h.screenSize(width, height);
}

BOOL FCheckEsc() {
    CAppCore& app = AppCore();
    if (!app.m_fFinding) return TRUE;
    PollMessages();
    return app.m_fFinding ? FALSE : TRUE;
}
