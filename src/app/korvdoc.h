// SPDX-License-Identifier: GPL-3.0-or-later
// CKorvelDoc: the program's one document, a tag file. It owns the result
// list (CFindList) for the whole run, knows the path the result was loaded
// from or saved to, and carries out open, save and save-as with the tag-file
// codec, keeping the recent-file list. A tag file that cannot be read
// changes nothing: the codec replaces the result only after a complete read.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <wx/filehistory.h>
#include "results/findlist.h"

class wxWindow;

class CKorvelDoc {
public:
    CKorvelDoc();
    ~CKorvelDoc();
    CKorvelDoc(const CKorvelDoc&) = delete;
    CKorvelDoc& operator=(const CKorvelDoc&) = delete;

    CFindList& List() { return *m_pList; }
    CFindList* GetList() { return m_pList.get(); }

    // The document's path (a DOS path, CP932; "" for a new document).
    const std::string& GetPathName() const { return m_strPathName; }
    void SetPathName(const std::string& dosPath, bool fAddToMru = true);
    // The name shown in the window title ("" for a new document).
    std::string GetTitleName() const;

    // Reads a tag file; true when it was loaded. Failures show their message
    // (660 for another version) and leave the current result as it was.
    bool OnOpenDocument(const std::string& dosPath);
    // Writes the result to a path; true on success. A failure shows a
    // message and leaves no partial file behind.
    bool OnSaveDocument(const std::string& dosPath, bool fReport = true);
    // Save (57603) and Save As (57604); `parent` owns the file prompt.
    bool OnFileSave(wxWindow* parent);
    bool OnFileSaveAs(wxWindow* parent);

    // The recent-file list (DOS paths shown as window texts).
    wxFileHistory& History() { return m_history; }
    void LoadHistory();
    void SaveHistory();
    // Called whenever the recent-file list changes (the frame's menu).
    std::function<void()> m_onHistoryChanged;

private:
    std::unique_ptr<CFindList> m_pList;
    std::string m_strPathName;
    wxFileHistory m_history{4, ID_MRU_BASE};

public:
    static constexpr int ID_MRU_BASE = 57616 - 30000; // the recent-file commands (ID_FILE_MRU_FILE1)
};
