// SPDX-License-Identifier: GPL-3.0-or-later
// CFindDlgWnd: the window of the find dialog ("コルヴィング"). It presents
// and edits the program's one search state (CFindDlg): keyword, search
// method, file types, area, subdirectory and metacharacter switches, with
// the three histories in the combo lists, the two list buttons that show the
// named keywords and the file-type presets, and the file condition and area
// sub-dialogs. Confirming validates and stores the search and ends with 1;
// cancelling ends with 0 and enters nothing into the histories.
#pragma once
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/button.h>
#include "app/uiutil.h"

class CFindDlg;
class CFindList;

class CFindDlgWnd : public CModalDialog {
public:
    enum {
        IDC_F_STRING = 442, IDC_F_PAST = 307, IDC_F_STRSPEC = 356, IDC_F_SETSTRSPEC = 351,
        IDC_F_FILE = 444, IDC_F_DROP = 308, IDC_F_ARC = 824, IDC_F_SETFILESPEC = 485,
        IDC_F_PATH = 445, IDC_F_SUBDIR = 448, IDC_F_SETPATH = 449, IDC_F_METAINPUT = 413,
        IDC_F_UNUSEDOK = 440,
    };

    CFindDlgWnd(wxWindow* parent, CFindDlg& state, CFindList& results);

    bool TransferDataToWindow() override;
    // Reads the controls into the state; false (after a message, with the
    // focus on the field) when a text cannot be taken.
    bool TransferDataFromWindow() override;

    // The buttons' actions, callable by tests.
    void OnOK();
    void OnCancel();
    void OnClickedFPast();
    void OnClickedFDrop();
    void OnClickedFSetfilespec();
    void OnClickedFSetpath();
    void OnClickedFSetstrspec();
    void OnClickedFMetaInput();
    void OnDropdownFString();
    void OnDropdownFFile();

    wxComboBox* KeywordCombo() const { return m_pKeyword; }
    wxComboBox* FileCombo() const { return m_pFile; }
    wxComboBox* PathCombo() const { return m_pPath; }
    wxComboBox* MethodCombo() const { return m_pMethod; }
    wxCheckBox* SubDirCheck() const { return m_pSubDir; }
    wxCheckBox* MetaCheck() const { return m_pMeta; }
    wxCheckBox* ArcCheck() const { return m_pArc; }

private:
    void OnInitDialog(wxInitDialogEvent& ev);
    void FillMethods();
    void FillHistory(wxComboBox* combo, int history);
    // The text of a combo in CP932, or a message and false.
    bool ComboText(wxComboBox* combo, std::string& out);

    CFindDlg& m_state;
    CFindList& m_results;
    wxComboBox* m_pKeyword;
    wxComboBox* m_pMethod;
    wxComboBox* m_pFile;
    wxComboBox* m_pPath;
    wxCheckBox* m_pSubDir;
    wxCheckBox* m_pMeta;
    wxCheckBox* m_pArc;
    wxButton* m_pSetStrSpec;
    // Whether the keyword or file-type list is open (its button closes it).
    bool m_fKeywordOpen = false;
    bool m_fFileOpen = false;
};

// The message of a text with a character that has no Shift-JIS form.
void ShowNoCp932Message(wxWindow* field);
