// SPDX-License-Identifier: GPL-3.0-or-later
// COptionDlg1: the options dialog's search page: the end-of-search
// actions, searching minimised, the keyword helper link, error display, the
// read buffer size (1 to 30 KB), the file encoding, the search threads and the file-type presets of the find
// dialog (a list editor).
#pragma once
#include "dialogs/childdlg.h"

class CFindOption;
class CEdStrList;
class wxCheckBox;
class wxChoice;
class wxSpinCtrl;
class wxTextCtrl;

class COptionDlg1 : public CChildDlg {
public:
    enum { IDD = 204, IDC_SOUND = 455, IDC_TOTOP = 456, IDC_ICON = 464, IDC_READSIZE = 453, IDC_METAHELP = 426,
           IDC_NOERRDSP = 429, IDC_ENCODING = 485, IDC_THREADS = 486 };
    explicit COptionDlg1(wxWindow* pParent);
    BOOL UpdateData(CFindOption& o);
    // 0 (after a message) for a read size that is not 1 to 30.
    BOOL RetrieveData(CFindOption& o);

    CEdStrList* m_pEdList = nullptr;

protected:
    void BuildControls() override;
    BOOL OnInitDialog() override;

private:
    wxCheckBox* m_pSound = nullptr;
    wxCheckBox* m_pToTop = nullptr;
    wxCheckBox* m_pIcon = nullptr;
    wxCheckBox* m_pMetaHelp = nullptr;
    wxCheckBox* m_pNoErrDsp = nullptr;
    wxTextCtrl* m_pReadSize = nullptr;
    wxChoice* m_pEncoding = nullptr; // CFindOption::iEncoding, by its value
    wxSpinCtrl* m_pThreads = nullptr; // CFindOption::iThreads, 0 for the cores
};
