// SPDX-License-Identifier: GPL-3.0-or-later
// The hooks through which the core reaches the user: message boxes, beeps,
// the message-queue poll of a running search and the screen size. The desktop
// installs window implementations; the console ones below are the defaults
// (message text to stderr in UTF-8, scripted or default answers).
#pragma once
#include <deque>
#include <functional>
#include <string>
#include "platform/types.h"

// Message-box types and answers, with the Windows values.
enum : UINT {
    MB_OK = 0x00, MB_OKCANCEL = 0x01, MB_ABORTRETRYIGNORE = 0x02, MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04, MB_RETRYCANCEL = 0x05, MB_TYPEMASK = 0x0F,
    MB_ICONHAND = 0x10, MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
    MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0,
    MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFMASK = 0xF00,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// text and caption are CP932. Returns the button pressed.
using MessageBoxFn = std::function<int(const std::string& text, const std::string& caption, UINT type)>;
void SetMessageBoxHook(MessageBoxFn fn); // empty fn restores the console one
int ShowMessageBox(const std::string& text, const std::string& caption, UINT type);

// The console message box: writes "caption: text" in UTF-8 to stderr and
// answers with the next scripted answer, else the default button of the type
// (MB_ABORTRETRYIGNORE answers IDIGNORE, as a non-interactive user would).
int ConsoleMessageBox(const std::string& text, const std::string& caption, UINT type);
void PushScriptedAnswer(int answer);
void ClearScriptedAnswers();

using BeepFn = std::function<void(UINT type)>;
void SetBeepHook(BeepFn fn); // empty fn: the console bell is silent
void MessageBeep(UINT type);

// Processes pending user input during a search (Esc, Stop, close requests);
// whatever it does to the search flag, the caller reads afterwards. Must cost
// next to nothing when nothing is pending.
using PollFn = std::function<void()>;
void SetPollHook(PollFn fn);
void PollMessages();

// The one poll of a running search: processes pending user input and answers
// nonzero when the run must stop (the application's m_fFinding is clear).
BOOL FCheckEsc();

// The screen size in pixels: the desktop asks the display; 640 x 480 otherwise.
using ScreenSizeFn = std::function<void(int& width, int& height)>;
void SetScreenSizeHook(ScreenSizeFn fn);
void GetScreenSize(int& width, int& height);
