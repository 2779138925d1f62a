// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/korvdoc.h"
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/utils.h>
#include "app/korvapp.h"
#include "app/uiutil.h"
#include "document/tagfile.h"
#include "files/dfile.h"
#include "platform/profile.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "search/findstate.h"
#include "text/dbcs.h"

namespace {
const char kMruSection[] = "Recent File List";

// The message box takes CP932 bytes, so the joined text is converted back. If that fails, the bare
// path is shown rather than nothing.
void ShowFileMessage(const wxString& what, const std::string& dosPath) {
    wxString text = what + "\n" + FromCp(dosPath);
    std::string cp;
    if (!ToCp(text, cp)) cp = dosPath;
    ShowMessageBox(cp, AppCaption(), MB_OK | MB_ICONEXCLAMATION);
}
} // namespace

CKorvelDoc::CKorvelDoc() : m_pList(std::make_unique<CFindList>()) {}

// The global is cleared only while it still points at this list, which is about to be freed; a
// pointer to another list is left alone.
CKorvelDoc::~CKorvelDoc() {
    if (vpFindList == m_pList.get()) vpFindList = nullptr;
}

// An empty path marks a new document and is never put in the history. The callback runs after the
// history has changed, because the frame rebuilds its menu from it.
void CKorvelDoc::SetPathName(const std::string& dosPath, bool fAddToMru) {
    m_strPathName = dosPath;
    if (fAddToMru && !dosPath.empty()) {
        m_history.AddFileToHistory(FromCp(dosPath));
        if (m_onHistoryChanged) m_onHistoryChanged();
    }
}

std::string CKorvelDoc::GetTitleName() const {
    if (m_strPathName.empty()) return {};
    CDFile f;
    f = m_strPathName.c_str();
    return f.GetName().Data();
}

bool CKorvelDoc::OnOpenDocument(const std::string& dosPath) {
    if (!vpFindDlg) return false;
    CFindDlgTagPart find(*vpFindDlg);
    CTagFile::Result r = CTagFile::LoadFile(dosPath.c_str(), *m_pList, find);
    switch (r) {
    case CTagFile::TAG_OK: {
        // The automatic tag file is not one the user chose: it stays out of
        // the recent-file list.
        std::string a = KorvelApp().m_TagFile.m_strPath.Data(), b = dosPath;
        if (!a.empty()) MbsLower(&a[0]);
        if (!b.empty()) MbsLower(&b[0]);
        SetPathName(dosPath, a != b);
        return true;
    }
    case CTagFile::TAG_VERSION:
    case CTagFile::TAG_STANDIN:
        return false; // message 660 or 710 was shown by the reader
    case CTagFile::TAG_OPEN:
        ShowFileMessage(wxString::FromUTF8("タグファイルを開けませんでした。"), dosPath);
        return false;
    case CTagFile::TAG_TOOLARGE:
        ShowFileMessage(wxString::FromUTF8("タグファイルが大きすぎるため読み込めません。"), dosPath);
        return false;
    default:
        ShowFileMessage(wxString::FromUTF8("タグファイルが壊れているため読み込めません。"), dosPath);
        return false;
    }
}

bool CKorvelDoc::OnSaveDocument(const std::string& dosPath, bool fReport) {
    if (!vpFindDlg) return false;
    CFindDlgTagPart find(*vpFindDlg);
    if (CTagFile::SaveFile(dosPath.c_str(), *m_pList, find) == CTagFile::TAG_OK) return true;
    if (fReport) ShowFileMessage(wxString::FromUTF8("タグファイルを保存できませんでした。"), dosPath);
    return false;
}

bool CKorvelDoc::OnFileSave(wxWindow* parent) {
    CKorvelApp& app = KorvelApp();
    // A direct save leaves the path and the recent-file list untouched; only the save-as route
    // changes them.
    if (!CTagFile::FSaveNeedsNewName(m_strPathName.c_str(), app.m_TagFile)) {
        return OnSaveDocument(m_strPathName);
    }
    return OnFileSaveAs(parent);
}

bool CKorvelDoc::OnFileSaveAs(wxWindow* parent) {
    // Proposes a free name made from the keyword, in the document's folder
    // (or the current one).
    wxString dir, name;
    CDFile proposal;
    std::string baseDir;
    if (!m_strPathName.empty()) {
        CDFile cur;
        cur = m_strPathName.c_str();
        baseDir = cur.GetPath().Data();
    } else {
        baseDir = GetCurrentPath().Data();
    }
    const char* keyword = vpFindDlg ? vpFindDlg->m_strKeyword.Data() : "";
    if (proposal.SetUniqueName(keyword, "tax", baseDir.empty() ? nullptr : baseDir.c_str())) {
        std::string host = HostPathOf(proposal.m_strPath.Data());
        if (!host.empty()) {
            wxFileName fn(wxString::FromUTF8(host.c_str()));
            dir = fn.GetPath();
            name = fn.GetFullName();
        }
    }
    // Reached when no free name was found or it has no host path: the prompt then opens in the
    // base folder with no name proposed.
    if (dir.empty()) {
        std::string host = HostPathOf(baseDir.c_str());
        dir = wxString::FromUTF8(host.c_str());
    }
    wxString chosen = PromptForTagFile(parent, true, dir, name);
    if (chosen.empty()) return false;
    // "result" becomes "result.tax", while "result.old" keeps its extension.
    if (wxFileName(chosen).GetExt().empty()) chosen += ".tax";
    std::string dos = DosPathOf(std::string(chosen.utf8_str()));
    if (dos.empty()) {
        ShowFileMessage(wxString::FromUTF8("このファイル名は使えません。"), std::string());
        return false;
    }
    wxBusyCursor wait;
    // The new path is taken over only after the write succeeded, so a failed save leaves the
    // document under its former name.
    if (!OnSaveDocument(dos)) return false;
    SetPathName(dos, true);
    return true;
}

void CKorvelDoc::LoadHistory() {
    // Each added file goes to the top of the history, so reading File4 first and File1 last
    // restores the saved order.
    for (int i = 4; i >= 1; --i) {
        std::string key = "File" + std::to_string(i);
        std::string v = GetProfileString("KORVEL.INI", kMruSection, key.c_str(), "");
        if (!v.empty()) m_history.AddFileToHistory(FromCp(v));
    }
}

void CKorvelDoc::SaveHistory() {
    // The list replaces the section in one write.
    std::vector<std::pair<std::string, std::string>> entries;
    for (size_t i = 0; i < m_history.GetCount(); ++i) {
        std::string cp;
        if (ToCp(m_history.GetHistoryFile(i), cp)) entries.emplace_back("File" + std::to_string(i + 1), cp);
    }
    WriteProfileSection("KORVEL.INI", kMruSection, entries);
}
