// SPDX-License-Identifier: GPL-3.0-or-later
// Work files: a free DOS name made from a free text, a temporary file name,
// and the removal of a whole directory tree with an optional prompt per file.
// The removal never touches a root directory, a path without drive, or
// anything a symbolic link inside the tree points at.
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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

// Removal goes by directory handles: every entry is looked at and removed
// relative to the handle of the directory it was listed in, and a directory
// is entered only through a handle opened without following a link. So when
// a directory of the tree is replaced meanwhile (by a link to somewhere
// else, say), the removal goes on inside the directory it had opened and
// never reaches what the link points at.

// One entry of a directory, as its listing found it.
struct TreeEntry {
    std::string host;   // host name (UTF-8)
    std::string dos;    // the full DOS path shown in a prompt
    bool fDir;          // a directory itself, not a link to one
    bool fLinkToDir;    // a link whose target is a directory
};

// The entries of the directory behind dirFd that the program can name
// (names without a CP932 form, or with a backslash, stay as they are).
std::vector<TreeEntry> ListTree(int dirFd, const std::string& dosDir) {
    std::vector<TreeEntry> out;
    const int fd = dup(dirFd);
    if (fd < 0) return out;
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return out;
    }
    while (const struct dirent* de = readdir(d)) {
        const char* name = de->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        std::string dosName;
        if (std::strchr(name, '\\') || !Utf8ToCp932(name, dosName)) continue;
        struct stat st;
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        TreeEntry e{name, dosDir + "\\" + dosName, S_ISDIR(st.st_mode), false};
        struct stat target;
        if (S_ISLNK(st.st_mode)) e.fLinkToDir = fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        out.push_back(std::move(e));
    }
    closedir(d);
    return out;
}

// Empties the directory behind dirFd: files, links and special files first
// (a link goes as a link; one to a directory without asking, like a
// subdirectory), then each subdirectory, entered by its own handle and
// removed once emptied. A subdirectory that asks for prompting starts with a
// new prompt.
void RemoveTree(int dirFd, const std::string& dosDir, BOOL fPrompt) {
    std::unique_ptr<CDelPrompt> prompt;
    if (fPrompt) prompt = MakePrompt();
    const std::vector<TreeEntry> entries = ListTree(dirFd, dosDir);
    for (const TreeEntry& e : entries) {
        if (e.fDir) continue;
        if (!e.fLinkToDir && !Confirm(prompt, e.dos)) continue;
        // Never a directory here: one that took the name meanwhile stays.
        unlinkat(dirFd, e.host.c_str(), 0);
    }
    for (const TreeEntry& e : entries) {
        if (!e.fDir) continue;
        const int sub = openat(dirFd, e.host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue; // gone, or no directory any more: left alone
        RemoveTree(sub, e.dos, fPrompt);
        close(sub);
        // Fails, and leaves it, when something was kept inside or the name
        // now holds something else.
        unlinkat(dirFd, e.host.c_str(), AT_REMOVEDIR);
    }
}

} // namespace

void SetDelPromptFactory(DelPromptFactory fn) { Factory() = std::move(fn); }

void RemoveAllDir(const char* pszDir, BOOL fPrompt) {
    if (!pszDir || !*pszDir) return;
    std::string dir, host;
    if (!NormaliseDir(pszDir, dir) || !DosToHost(dir, host)) return;
    const size_t slash = host.rfind('/');
    if (slash == std::string::npos || slash + 1 >= host.size()) return;
    const std::string parent = slash == 0 ? "/" : host.substr(0, slash), name = host.substr(slash + 1);
    const int parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return;
    // A root that is itself a link is not emptied through it.
    const int rootFd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (rootFd >= 0) {
        RemoveTree(rootFd, dir, fPrompt);
        close(rootFd);
        unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
    }
    close(parentFd);
}
