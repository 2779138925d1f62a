// SPDX-License-Identifier: GPL-3.0-or-later
#include "testutil/testutil.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include "platform/drivemap.h"
#include "platform/uihooks.h"

namespace fs = std::filesystem;

namespace {

// A folder beside the test program, made when missing; ends the program
// when there is none (no test may fall back to the user's folders).
std::string BesideProgram(const char* name) {
    std::error_code ec;
    const fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path() / name;
    if (!ec) fs::create_directories(dir, ec);
    if (ec || dir.empty() || dir.parent_path() == dir.root_path()) {
        std::fprintf(stderr, "testutil: no folder %s beside the test program\n", name);
        std::abort();
    }
    return fs::canonical(dir).string();
}

const std::string& HomeDir() {
    static const std::string dir = BesideProgram("test-home");
    return dir;
}

const std::string& CacheDir() {
    static const std::string dir = BesideProgram("test-cache");
    return dir;
}

// The program folder (stand-in table, settings) and the cache folder (the
// archive work folder) are the test program's own, set before any test runs.
const bool g_testFolders = [] {
    setenv("KORVEL_HOME", HomeDir().c_str(), 1);
    setenv("XDG_CACHE_HOME", CacheDir().c_str(), 1);
    return true;
}();

// The TempDir folders alive now.
std::mutex g_liveLock;
std::set<std::string>& LiveDirs() {
    static std::set<std::string> dirs;
    return dirs;
}

[[noreturn]] void Refuse(const std::string& path, const char* why) {
    std::fprintf(stderr, "testutil: refusing to remove \"%s\": %s\n", path.c_str(), why);
    std::abort();
}

bool Inside(const fs::path& path, const std::string& root) {
    const std::string p = path.string();
    return p.size() > root.size() + 1 && p.compare(0, root.size(), root) == 0 && p[root.size()] == '/';
}

// Gives the owner every right on a tree (links not followed), so that tests
// of unreadable and unwritable files can still clean up.
void MakeWritable(const fs::path& top) {
    std::error_code ec;
    if (fs::is_symlink(top, ec) || !fs::is_directory(top, ec)) return;
    fs::permissions(top, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(top, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
}

// The path with its folder part resolved; empty when it is no absolute path
// of plain parts.
fs::path Resolved(const std::string& hostPath) {
    const fs::path p(hostPath);
    if (hostPath.empty() || !p.is_absolute()) return {};
    for (const fs::path& part : p.relative_path())
        if (part == "." || part == ".." || part.empty()) return {};
    std::error_code ec;
    const fs::path parent = fs::weakly_canonical(p.parent_path(), ec);
    if (ec || p.filename().empty()) return {};
    return parent / p.filename();
}

} // namespace

namespace testutil {

std::string testHome() { return HomeDir(); }
std::string testCache() { return CacheDir(); }

bool isScratch(const std::string& hostPath) {
    const fs::path p = Resolved(hostPath);
    if (p.empty()) return false;
    if (Inside(p, HomeDir()) || Inside(p, CacheDir())) return true;
    std::lock_guard<std::mutex> hold(g_liveLock);
    for (const std::string& root : LiveDirs())
        if (Inside(p, root)) return true;
    return false;
}

bool isScratchDos(const std::string& dosPath) {
    std::string host;
    return DosToHost(dosPath, host) && isScratch(host);
}

void removeTree(const std::string& hostPath) {
    if (!isScratch(hostPath)) Refuse(hostPath, "not inside a scratch folder of this test program");
    const fs::path p = Resolved(hostPath);
    MakeWritable(p);
    std::error_code ec;
    fs::remove_all(p, ec);
}

namespace {

std::string TempParent() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

} // namespace

TempDir::TempDir() : TempDir(TempParent()) {}

TempDir::TempDir(const std::string& parent) {
    std::string tmpl = parent + "/korvel-test-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    m_path = fs::canonical(tmpl).string();
    if (m_path.size() < 2) Refuse(m_path, "a temporary folder at the root");
    std::lock_guard<std::mutex> hold(g_liveLock);
    LiveDirs().insert(m_path);
}

TempDir::~TempDir() {
    // The folder itself is the one path outside every scratch folder that
    // may go: it is the one mkdtemp made.
    MakeWritable(m_path);
    std::error_code ec;
    fs::remove_all(m_path, ec);
    std::lock_guard<std::mutex> hold(g_liveLock);
    LiveDirs().erase(m_path);
}

bool iconvText(const char* to, const char* from, const std::string& in, std::string& out) {
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) std::abort();
    // Three input bytes get 28 bytes of room. Should that be too little, iconv reports an error
    // and the result is false, not a cut text.
    std::string buf(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char* o = buf.data();
    size_t room = buf.size();
    bool ok = iconv(cd, &src, &left, &o, &room) != (size_t)-1 && left == 0;
    // The call without input writes any closing shift sequence, which stateful encodings such as
    // ISO-2022-JP need at the end.
    ok = ok && iconv(cd, nullptr, nullptr, &o, &room) != (size_t)-1;
    iconv_close(cd);
    if (ok) out.assign(buf.data(), buf.size() - room);
    return ok;
}

std::string sj(const std::string& utf8) {
    std::string out;
    if (!iconvText("CP932", "UTF-8", utf8, out)) {
        std::fprintf(stderr, "no CP932 form: %s\n", utf8.c_str());
        std::abort();
    }
    return out;
}

void writeFile(const std::string& hostPath, const std::string& bytes) {
    fs::create_directories(fs::path(hostPath).parent_path());
    std::ofstream f(hostPath, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
    if (!f) throw std::runtime_error("cannot write " + hostPath);
}

std::string readFile(const std::string& hostPath) {
    std::ifstream f(hostPath, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

HangWatch::HangWatch(std::string what) : m_what(std::move(what)) {
    m_thread = std::thread([this] {
        std::unique_lock<std::mutex> lk(m_lock);
        if (m_cv.wait_for(lk, std::chrono::seconds(60), [&] { return m_fDone; })) return;
        // The test cannot go on, nor end: the program ends, failed.
        std::fprintf(stderr, "testutil: %s has not ended after 60 s: it hangs\n", m_what.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    });
}

HangWatch::~HangWatch() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_fDone = true;
    }
    m_cv.notify_all();
    m_thread.join();
}

bool InProcesses(int n, const std::function<bool(int)>& work) {
    int go[2];
    if (pipe(go) != 0) return false;
    std::vector<pid_t> kids;
    for (int i = 0; i < n; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(go[1]);
            char c;
            while (read(go[0], &c, 1) < 0) {
            }
            _exit(work(i) ? 0 : 1);
        }
        if (pid > 0) kids.push_back(pid);
    }
    close(go[0]);
    close(go[1]);
    bool ok = kids.size() == (size_t)n;
    for (pid_t pid : kids) {
        int status = 0;
        ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    return ok;
}

std::vector<std::string> namesIn(const std::string& hostDir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(hostDir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

std::string Str(const CDString& s) { return std::string(s.Data(), (size_t)s.GetLength()); }

MessageCapture::MessageCapture() : MessageCapture([](const std::string&, UINT) { return IDOK; }) {}

MessageCapture::MessageCapture(std::vector<int> answers, int otherwise)
    : MessageCapture([answers = std::move(answers), otherwise, n = size_t(0)](const std::string&, UINT) mutable {
          return n < answers.size() ? answers[n++] : otherwise;
      }) {}

MessageCapture::MessageCapture(Answer answer) {
    // The hook holds this, so the object must stay where it is. Each box is recorded before answer
    // runs, so an answer that looks at count() finds it included.
    SetMessageBoxHook([this, answer = std::move(answer)](const std::string& text, const std::string&, UINT type) {
        m_texts.push_back(text);
        m_types.push_back(type);
        return answer(text, type);
    });
}

MessageCapture::~MessageCapture() { SetMessageBoxHook({}); }

} // namespace testutil
