// The area dialogs: CSetPathDlg picks a directory and returns it as a DOS
// path with a trailing backslash; CSetPathDlgForScan, which the find dialog
// uses, adds the narrowing-search check box (created hidden) that turns the
// result into the narrowing marker. Shown to a user they are the desktop's
// own folder chooser, with the check box as its extra control; under a
// modal driver (tests, scripts) the same choice is made in a dialog of our
// own (the folder tree of the mapped drives, the drive list, the current
// path) whose controls the driver can reach. A folder that cannot be named
// inside the program is refused with a message and the chooser stays.
#pragma once
#include <string>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dirctrl.h>
#include <wx/stattext.h>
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

protected:
    // The desktop's folder chooser; the result as DoModal gives it.
    bool RunNative();
    // The extra controls of the chooser (GtkWidget*), and reading them back.
    virtual void* MakeNativeExtra() { return nullptr; }
    virtual bool NativeNarrowChosen(void* /*extra*/) { return false; }
    // A host folder chosen: the result, or a message and false.
    bool TakeHostDir(const std::string& hostDir);
    virtual void OnInitDialog(wxInitDialogEvent& ev);
    void OnDirChanged();
    void OnDrive();

    wxGenericDirCtrl* m_pDirs;
    wxStaticText* m_pPathText;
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
    void* MakeNativeExtra() override;
    bool NativeNarrowChosen(void* extra) override;

private:
    wxCheckBox* m_pNarrow;
};
