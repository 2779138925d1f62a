/*
 * Gives tests scratch directories, byte-exact file access, CP932 text and control over message
 * boxes. During static initialisation it also points KORVEL_HOME at a folder beside the test
 * program, unless the variable is already set. System failures while setting up a directory or
 * writing a file throw, while text that sj cannot convert aborts the program.
 */
#include "testutil/testutil.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <stdexcept>
#include "platform/uihooks.h"

namespace fs = std::filesystem;

namespace {

// A test that names no program folder has one beside the test program (the
// stand-in table is written there), never the user's own.
const bool g_testHome = [] {
    if (std::getenv("KORVEL_HOME")) return false;
    std::error_code ec;
    // The link names the running binary, so the folder does not depend on the current directory.
    // If reading it fails, home is only a relative path, which the check of ec keeps from being
    // used.
    const fs::path home = fs::read_symlink("/proc/self/exe", ec).parent_path() / "test-home";
    if (ec) return false;
    fs::create_directories(home, ec);
    if (ec) return false;
    setenv("KORVEL_HOME", home.c_str(), 0);
    return true;
}();

} // namespace

namespace testutil {

TempDir::TempDir() {
    const char* t = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X in place, so it needs this
    // writable buffer.
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/korvel-test-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    m_path = fs::canonical(tmpl).string();
}

TempDir::~TempDir() {
    std::error_code ec;
    // Make everything writable again so that tests of unwritable files clean up.
    for (auto it = fs::recursive_directory_iterator(m_path, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Runs before increment descends, so a directory is opened up before its entries are
        // listed.
        if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // The iterator does not visit m_path itself, and removing its entries needs write permission
    // on it.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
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
