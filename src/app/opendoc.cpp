// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/opendoc.h"
#include <cctype>
#include <unistd.h>
#include <gio/gio.h>
#include <wx/utils.h>
#include "app/uiutil.h"
#include "platform/uihooks.h"
#include "results/findlist.h"
#include "results/listent.h"
#include "search/findopti.h"
#include "text/message.h"

namespace {

bool Executable(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Strips blanks and tabs at both ends, so " /J " gives b=1, e=2 and a length of 2; text of blanks
// alone gives an empty string.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The desktop's default application for a host file name's type.
GAppInfo* AppForName(const std::string& hostName) {
    // Only the name is passed, no content, so the file isn't read. The result may be null, and
    // otherwise the caller owns the reference.
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(hostName.c_str(), nullptr, 0, &uncertain);
    GAppInfo* app = nullptr;
    if (type && !g_content_type_is_unknown(type)) app = g_app_info_get_default_for_type(type, FALSE);
    g_free(type);
    return app;
}

GAppInfo* TextEditorApp() {
    GAppInfo* app = g_app_info_get_default_for_type("text/plain", FALSE);
    return app;
}

std::string ExecutableOf(GAppInfo* app) {
    const char* exe = app ? g_app_info_get_executable(app) : nullptr;
    if (!exe || !*exe) return {};
    if (exe[0] == '/') return exe;
    gchar* full = g_find_program_in_path(exe);
    std::string r = full ? full : "";
    g_free(full);
    return r;
}

bool LaunchWithApp(GAppInfo* app, const std::string& hostFile) {
    GList* files = nullptr;
    GFile* f = nullptr;
    if (!hostFile.empty()) {
        f = g_file_new_for_path(hostFile.c_str());
        files = g_list_append(files, f);
    }
    GError* err = nullptr;
    gboolean ok = g_app_info_launch(app, files, nullptr, &err);
    if (err) g_error_free(err);
    // Frees only the list node; the GFile inside has its own reference, released next.
    g_list_free(files);
    if (f) g_object_unref(f);
    return ok;
}

bool Spawn(const std::vector<std::string>& argv) {
    if (argv.empty() || !Executable(argv[0])) return false;
    std::vector<const char*> args;
    for (const std::string& a : argv) args.push_back(a.c_str());
    // wxExecute finds the end of the arguments by this null. The pointers borrow from argv, which
    // outlives the call.
    args.push_back(nullptr);
    // An asynchronous start returns a process id, so a positive value means started, not finished
    // well.
    return wxExecute(args.data(), wxEXEC_ASYNC) > 0;
}

} // namespace

std::string ResolveProgram(const std::string& setting) {
    std::string s = Trim(setting);
    if (s.empty()) return {};
    // A setting with a slash is taken as a path and is never looked up on PATH.
    if (s.find('/') != std::string::npos) return Executable(s) ? s : std::string();
    std::vector<std::string> names{s};
    std::string lower = s;
    for (char& c : lower) c = char(std::tolower((unsigned char)c));
    if (lower != s) names.push_back(lower);
    // "Foo.EXE" is tried as "Foo.EXE", "foo.exe" and "foo", in that order. The length test keeps a
    // bare ".exe" from becoming an empty name.
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".exe") == 0) names.push_back(lower.substr(0, lower.size() - 4));
    for (const std::string& n : names) {
        gchar* full = g_find_program_in_path(n.c_str());
        std::string r = full ? full : "";
        g_free(full);
        if (Executable(r)) return r;
    }
    return {};
}

std::vector<std::string> EditorArgv(const std::string& program, const std::string& param, int32_t line,
                                    const std::string& document) {
    std::vector<std::string> argv{program};
    std::string p = Trim(param);
    if (!p.empty() && line > 0) argv.push_back(p + std::to_string(line));
    if (!document.empty()) argv.push_back(document);
    return argv;
}

void OpenResultDocument(CFindList& list, int fEditor) {
    CListEntryArray* t = list.GetEntryArray();
    int row = list.GetCurSelDataOffset();
    if (!t || row < 0 || row >= t->GetCount()) return;
    const CListEntry& e = t->Entry(row);
    const int type = e.GetEntryType();
    if (type == ENTRY_PATH) return;
    CDString name = t->GetFName(row, 0, fEditor ? LSTENT_TEXT : LSTENT_DOC);
    if (name.IsEmpty()) return;
    const int32_t line = type == ENTRY_LINE ? e.m_lLine : 0;
    std::string host = HostPathOf(name.Data());
    if (host.empty()) {
        Message(630, MB_OK);
        return;
    }
    std::string upper = name.Data();
    for (char& c : upper) c = char(std::toupper((unsigned char)c));
    size_t bs = upper.find_last_of('\\');
    // The search starts at the last backslash, so a folder named "A.TXT" doesn't make its files
    // texts.
    const bool fText = upper.find(".TXT", bs == std::string::npos ? 0 : bs) != std::string::npos;

    GAppInfo* shellApp = nullptr;
    std::string program;
    if (!fEditor && !fText) shellApp = AppForName(host);
    // Reached with no shellApp: for the editor command, for a text, or when the type has no
    // application.
    if (!shellApp && vpFindOption && !vpFindOption->Editer.IsEmpty()) program = ResolveProgram(vpFindOption->Editer.str());
    if (!shellApp && program.empty()) {
        // The program of text files: the document's own type when it is a
        // text, else that of a representative text file.
        GAppInfo* app = fText ? AppForName(host) : AppForName("readme.txt");
        if (!app) app = TextEditorApp();
        program = ExecutableOf(app);
        if (app) g_object_unref(app);
    }
    if (shellApp) program = ExecutableOf(shellApp);
    std::string param;
    // The parameter is looked up by the program's file name, without its folder.
    if (!program.empty() && line > 0 && vpFindOption) param = vpFindOption->GetExeParam(BaseName(program).c_str()).str();
    bool ok;
    // A desktop launch can't carry the jump argument, so a parameter forces the direct start
    // below. An empty program fails there and ends in the message.
    if (shellApp && Trim(param).empty()) {
        ok = LaunchWithApp(shellApp, host); // the desktop opens it its own way
    } else {
        ok = Spawn(EditorArgv(program, param, line, host));
    }
    if (shellApp) g_object_unref(shellApp);
    if (!ok) Message(630, MB_OK);
}

bool StartEditor() {
    if (vpFindOption && !vpFindOption->Editer.IsEmpty()) {
        std::string program = ResolveProgram(vpFindOption->Editer.str());
        // Once the setting resolves, its outcome is final; the desktop's editor is tried only when
        // it doesn't.
        if (!program.empty()) return Spawn({program});
    }
    GAppInfo* app = TextEditorApp();
    if (!app) return false;
    bool ok = LaunchWithApp(app, std::string());
    g_object_unref(app);
    return ok;
}
