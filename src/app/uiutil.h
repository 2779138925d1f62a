// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers shared by the desktop windows: text conversion between the
// program's CP932 strings and the toolkit's strings, string-table texts, the
// window font, and the one place through which every modal dialog is run (so
// that tests and the screenshot script can answer a dialog without a user).
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/string.h>
#include "platform/types.h"

// CP932 bytes to a window text; bytes without a form become "?".
wxString FromCp(const char* cp932);
wxString FromCp(const std::string& cp932);
// A window text to CP932; false (out empty) when some character has no
// CP932 form.
bool ToCp(const wxString& s, std::string& out);
// The string-table text of an id as a window text ("" when missing).
wxString ResText(UINT id);
// Field `index` (from 0) of a newline-separated string-table text.
wxString ResTextField(UINT id, int index);

// The font of the program's windows: a Japanese gothic face when one is
// installed, else the toolkit's default; `points` 0 keeps the default size.
wxFont UiFont(int points = 0);

// Runs a dialog modally. When a driver is installed (tests, screenshots),
// the dialog is initialised as for showing and the driver answers in place
// of the user; the driver sees the dialog and returns the modal result.
using ModalDriver = std::function<int(wxDialog&)>;
void SetModalDriver(ModalDriver fn);
bool HasModalDriver();
int RunModal(wxDialog& dlg);

// The base of the program's dialogs: Finish ends a modal run, or, when the
// dialog runs under a modal driver, records the result and that it ended.
class CModalDialog : public wxDialog {
public:
    // The program's dialogs are light grey (192, 192, 192) with black text.
    template <typename... Args>
    explicit CModalDialog(Args&&... args) : wxDialog(std::forward<Args>(args)...) {
        SetBackgroundColour(wxColour(192, 192, 192));
        SetForegroundColour(*wxBLACK);
    }
    void Finish(int rc) {
        m_fEnded = true;
        SetReturnCode(rc);
        if (IsModal()) EndModal(rc);
    }
    bool IsEnded() const { return m_fEnded; }
    // Called before each run so a kept dialog can be shown again.
    void ResetEnded() { m_fEnded = false; }

private:
    bool m_fEnded = false;
};

// The open and save prompts for tag files: the toolkit's file dialog, or
// the installed driver (tests, scripts), which answers with a host path.
// fSave asks for a name to write; dir and name are the proposal; the
// result is the chosen host path, "" when cancelled.
using FilePromptDriver = std::function<wxString(bool fSave, const wxString& dir, const wxString& name)>;
void SetFilePromptDriver(FilePromptDriver fn);
wxString PromptForTagFile(wxWindow* parent, bool fSave, const wxString& dir, const wxString& name);
// The open prompt for a program (the editor): the desktop's file chooser
// offering executable files or all files, or the installed driver (asked
// as an open prompt). current is the host path proposed; the result is the
// chosen host path, "" when cancelled.
wxString PromptForProgram(wxWindow* parent, const wxString& title, const wxString& current);

// Makes a label's mnemonic (Alt and its letter) focus the control it names.
class wxStaticText;
void LinkMnemonic(wxStaticText* label, wxWindow* target);

// Host path (UTF-8) of a DOS path; "" when it cannot be named.
std::string HostPathOf(const char* dosPath);
// DOS path (CP932) of a host path; "" when it cannot be named inside.
std::string DosPathOf(const std::string& hostPath);
