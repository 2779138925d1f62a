// SPDX-License-Identifier: GPL-3.0-or-later
// The area dialogs: CSetPathDlg picks a directory and returns it as a DOS
// path with a trailing backslash; CSetPathDlgForScan, which the find dialog
// uses, adds the narrowing-search check box (created hidden) that turns the
// result into the narrowing marker. The dialog is our own: the folder tree
// of the mapped drives, the drive list and the current path, which can be
// typed (Enter goes there). It never makes a folder: a typed path that does
// not exist is refused with a message, and a folder that cannot be named
// inside the program is refused too; the dialog stays open in both cases.
// The result is always the folder shown.
#pragma once
#include <string>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dirctrl.h>
#include <wx/textctrl.h>
#include "app/uiutil.h"

class CSetPathDlg : public CModalDialog {
public:
    enum { IDC_PATHTEXT = 1088, IDC_DIRLIST = 1121, IDC_DRIVES = 1137 };

    // startDir: a DOS directory ("" = the current directory); titleId: the
    // string-table id of the title.
    CSetPathDlg(wxWindow* parent, const std::string& startDir, UINT titleId);

    // True when confirmed; m_strDir then holds the result, else "".
    bool DoModal();
    // OK in the dialog of our own: the directory shown becomes the result;
    // false (dialog open) when it cannot be named inside the program.
    virtual bool OnOK();
    void OnCancel();

    // Navigates to a host folder (tests and the drive list).
    bool SelectHostDir(const std::string& hostDir);
    // The DOS path of the folder now chosen, with trailing backslash.
    std::string CurrentDosDir() const;

    std::string m_strDir;
    UINT m_nIDTitle;
    int16_t m_nResult = 2;

    // The path field (the folder shown, or what the user typed there).
    wxTextCtrl* PathField() const { return m_pPathText; }
    // Goes to the folder typed in the path field; false (message 663) when
    // there is no such folder.
    bool GoToTypedPath();

protected:
    // The host folder the path field names ("" when none can be named).
    std::string TypedHostDir() const;
    bool FTypedPathChanged() const;
    // A host folder chosen: the result, or a message and false.
    bool TakeHostDir(const std::string& hostDir);
    virtual void OnInitDialog(wxInitDialogEvent& ev);
    void OnDirChanged();
    void OnDrive();

    wxGenericDirCtrl* m_pDirs;
    wxTextCtrl* m_pPathText;
    wxString m_strShown; // what the path field showed for the folder chosen
    wxComboBox* m_pDrives;
    wxBoxSizer* m_pExtra;
    std::string m_strStart;
};

class CSetPathDlgForScan : public CSetPathDlg {
public:
    enum { IDC_NARROW = 385 };

    // narrowState: -1 narrowing not available, 0 available and off, 1 on.
    CSetPathDlgForScan(wxWindow* parent, const std::string& startDir, int narrowState);

    bool OnOK() override;
    wxCheckBox* NarrowCheck() const { return m_pNarrow; }

    int16_t m_iNarrowState;
    int16_t m_fNarrow = 0;

protected:
    void OnInitDialog(wxInitDialogEvent& ev) override;

private:
    wxCheckBox* m_pNarrow;
};
