// Work files: a free DOS name made from a free text, a temporary file name,
// and the removal of a whole directory tree with an optional prompt per file.
// The removal never touches a root directory, a path without drive, or
// anything a symbolic link inside the tree points at.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "files/dfile.h"
#include "platform/codepage.h"
#include "platform/drivemap.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"

// ---------------------------------------------------------------- unique and temporary names

BOOL CDFile::SetUniqueName(const char* pszName, const char* pszExt, const char* pszDir) {
    if (pszDir) SetPath(pszDir);

    // At most eight bytes, and never half a character.
    CDString base(pszName);
    if (base.GetLength() > 8) {
        int nCut = base.CtByteAt(7) == CT_LEAD ? 7 : 8;
        CDString cut;
        cut.SetByteLengthString(base.Data(), nCut);
        base = cut;
    }
    // A lead byte without its trail byte would swallow the dot behind it.
    if (!base.IsEmpty() && base.CtByteAt(base.GetLength() - 1) == CT_LEAD) base.FRemoveTail();
    if (!base.IsEmpty()) {
        int len = base.GetLength();
        char* p = base.GetBuffer(len);
        for (int i = 0; i < len;) {
            if (IsDBCSLeadByte((BYTE)p[i]) && i + 1 < len) {
                i += 2;
                continue;
            }
            if (!FValidChar((BYTE)p[i])) p[i] = '_';
            ++i;
        }
    }

    CDString ext(".");
    ext += pszExt;
    SetName(base + ext);

    for (unsigned n = 0;; ++n) {
        if (!FExistFile()) return TRUE;
        char digits[16];
        int nDigits = std::snprintf(digits, sizeof digits, "%u", n);
        if (nDigits > 8 - base.GetLength()) {
            if (base.IsEmpty()) return FALSE;
            base.FRemoveTail();
        }
        CDString name(base);
        name += digits;
        name += ext;
        SetName(name);
    }
}

BOOL CDFile::SetWinTmpFName(const char* pszPrefix, unsigned nNumber) {
    std::string name = MakeTempFileName(pszPrefix, nNumber);
    m_strPath = name.c_str();
    return name.empty() ? FALSE : TRUE;
}

// ---------------------------------------------------------------- prompts

CDelPrompt::~CDelPrompt() = default;

void CDelPrompt::SetFileName(const char* pszFileName) { m_strFileName = pszFileName; }

namespace {

// The prompt without a desktop: a question through the message-box hook.
class CMessageDelPrompt : public CDelPrompt {
public:
    int DoModal() override {
        static const std::string question = [] {
            std::string s;
            Utf8ToCp932("次のファイルを削除しますか？", s);
            return s;
        }();
        std::string text = question + "\n" + m_strFileName.str();
        int answer = ShowMessageBox(text, AppCaption(), MB_OKCANCEL | MB_ICONQUESTION);
        return answer == IDOK ? DELPROMPT_OK : DELPROMPT_CANCEL;
    }
};

DelPromptFactory& Factory() {
    static DelPromptFactory factory;
    return factory;
}

std::unique_ptr<CDelPrompt> MakePrompt() {
    if (Factory()) return Factory()();
    return std::make_unique<CMessageDelPrompt>();
}

// ---------------------------------------------------------------- removal

// The scanner of a removal: every file or every directory of a listing but
// "." and "..", whatever the name (names beginning with "." are files to
// remove like any other here).
class CRemovalScan : public CFileScan {
public:
    BOOL FFirst(const char* pszPath, BOOL fFiles) override {
        m_fFiles = fFiles;
        unsigned mask = fFiles ? (0x27u) : (unsigned)(DOSATTR_DIRECTORY | DOSATTR_HIDDEN);
        if (!DosFindFirst(pszPath, mask, m_FindData)) return FALSE;
        return Passes() ? TRUE : FNext();
    }
    BOOL FNext() override {
        while (DosFindNext(m_FindData))
            if (Passes()) return TRUE;
        return FALSE;
    }

private:
    bool Passes() const {
        const std::string& name = m_FindData.name;
        if (name.empty() || name == "." || name == "..") return false;
        BYTE a = m_FindData.attrib;
        if (m_fFiles) return (a & 0x27) && !(a & DOSATTR_DIRECTORY);
        return (a & DOSATTR_DIRECTORY) != 0;
    }
    BOOL m_fFiles = TRUE;
};

// Splits a DOS directory path into drive and components, resolving "." and
// ".." and repeated separators, so that the root guard looks at the
// directory actually meant. False when there is no drive letter, when the
// path is relative or a drive root, or when ".." climbs above the root.
bool NormaliseDir(const char* psz, std::string& out) {
    std::string s(psz);
    if (s.size() < 3 || s[1] != ':' || (BYTE)ToDrvNum(s[0]) == 0xFF) return false;
    // A drive-relative path ("c:work") would depend on the current directory.
    if (s[2] != '\\' && s[2] != '/') return false;
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&]() -> bool {
        if (part == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
        return true;
    };
    for (size_t i = 2; i < s.size(); ++i) {
        BYTE b = (BYTE)s[i];
        if (IsDBCSLeadByte(b) && i + 1 < s.size()) {
            part += s[i];
            part += s[++i];
        } else if (b == '\\' || b == '/') {
            if (!flush()) return false;
        } else {
            part += s[i];
        }
    }
    if (!flush() || parts.empty()) return false;
    out = s.substr(0, 2);
    for (const std::string& p : parts) out += "\\" + p;
    return true;
}

void RemoveEntry(const std::string& path) {
    if (DosIsLink(path)) {
        DosRemoveLink(path);
        return;
    }
    try {
        CFile::Remove(path.c_str());
    } catch (const CFileException&) {
        // A file that cannot be deleted stays; so does its directory.
    }
}

// Asks about one entry when a prompt is active; false keeps the entry. A
// "delete all" answer ends the prompting for the rest of this directory.
bool Confirm(std::unique_ptr<CDelPrompt>& prompt, const std::string& path) {
    if (!prompt) return true;
    prompt->SetFileName(path.c_str());
    int answer = prompt->DoModal();
    if (answer == CDelPrompt::DELPROMPT_DELALL) {
        prompt.reset();
        return true;
    }
    return answer == CDelPrompt::DELPROMPT_OK;
}

// Entries the find service does not list would keep the directory alive:
// symbolic links that dangle or lead to a directory the walk is in, and
// special files (pipes, sockets, devices), which it never lists. Links go as
// links, never followed; a link to a directory goes like a subdirectory,
// without asking, the others are asked about like files. Host names that
// cannot be named inside the program stay, as they do for the find service.
void RemoveUnlistedEntries(const std::string& dir, std::unique_ptr<CDelPrompt>& prompt) {
    namespace fs = std::filesystem;
    std::string host;
    if (!DosToHost(dir, host)) return;
    struct Entry {
        std::string name;
        bool fLink;
        bool fAsk;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ecEntry;
        fs::file_status own = fs::symlink_status(it->path(), ecEntry);
        if (ecEntry) continue;
        if (fs::is_symlink(own)) {
            fs::file_status target = fs::status(it->path(), ecEntry);
            if (ecEntry || !fs::exists(target))
                entries.push_back({it->path().filename().string(), true, true});
            else if (fs::is_directory(target))
                entries.push_back({it->path().filename().string(), true, false});
        } else if (fs::is_fifo(own) || fs::is_socket(own) || fs::is_block_file(own) || fs::is_character_file(own)) {
            entries.push_back({it->path().filename().string(), false, true});
        }
    }
    const std::string prefix = dir + "\\";
    for (const Entry& e : entries) {
        std::string dosName;
        if (e.name.find('\\') != std::string::npos || !Utf8ToCp932(e.name, dosName)) continue;
        std::string f = prefix + dosName;
        if (e.fAsk && !Confirm(prompt, f)) continue;
        if (e.fLink)
            DosRemoveLink(f);
        else
            RemoveEntry(f);
    }
}

void RemoveTree(CFileScan& scan, const std::string& dir, BOOL fPrompt) {
    std::unique_ptr<CDelPrompt> prompt;
    if (fPrompt) prompt = MakePrompt();

    const std::string prefix = dir + "\\";
    const std::string pattern = prefix + "*.*";

    for (BOOL more = scan.FFirst(pattern.c_str(), TRUE); more; more = scan.FNext()) {
        FIND_DATA saved = scan.m_FindData;
        std::string f = prefix + saved.name;
        CFileStatus status;
        if ((DosIsLink(f) || CFile::GetStatus(f.c_str(), status)) && Confirm(prompt, f)) RemoveEntry(f);
        scan.m_FindData = saved;
    }

    for (BOOL more = scan.FFirst(pattern.c_str(), FALSE); more; more = scan.FNext()) {
        FIND_DATA saved = scan.m_FindData;
        std::string sub = prefix + saved.name;
        if (DosIsLink(sub))
            DosRemoveLink(sub); // never followed: what it points at stays
        else
            RemoveTree(scan, sub, fPrompt);
        scan.m_FindData = saved;
    }

    RemoveUnlistedEntries(dir, prompt);
    DosRemoveDir(dir);
}

} // namespace

void SetDelPromptFactory(DelPromptFactory fn) { Factory() = std::move(fn); }

void RemoveAllDir(const char* pszDir, BOOL fPrompt) {
    if (!pszDir || !*pszDir) return;
    std::string dir;
    if (!NormaliseDir(pszDir, dir)) return;
    CRemovalScan scan;
    RemoveTree(scan, dir, fPrompt);
}
