// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_run.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "testutil/testutil.h"

extern char** environ;

namespace clitest {

// A last line without LF is kept, while a final LF adds no empty entry: "a\n\nb" gives a, an empty
// line and b, but "a\n" gives just a. A CR before the LF stays in the line.
std::vector<std::string> Result::lines() const {
    std::vector<std::string> v;
    size_t start = 0;
    while (start < out.size()) {
        size_t nl = out.find('\n', start);
        if (nl == std::string::npos) nl = out.size();
        v.push_back(out.substr(start, nl - start));
        start = nl + 1;
    }
    return v;
}

// An unset or empty KORVEL_BINARY_DIR means the folder of the running test program, or the current
// folder if /proc/self/exe cannot be read. The path is made absolute where realpath succeeds,
// because Spawn may change the child's directory before the program is looked up.
std::string Binary() {
    // Beside the test program unless the build says otherwise.
    const char* dir = std::getenv("KORVEL_BINARY_DIR");
    std::string base = dir && *dir ? dir : ".";
    if (!(dir && *dir)) {
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) {
            base.assign(self, (size_t)n);
            base = base.substr(0, base.rfind('/'));
        }
    }
    std::string path = base + "/korvel-find";
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    path = real;
    std::free(real);
    return path;
}

namespace {

// A desktop registry of the child's own, the same on every machine: the
// host's MIME database (file names to content types), one application for
// Word documents and none for text, no user or system associations. The
// "document" file kind asks it, so what counts as a document does not depend
// on the applications a machine has.
const std::string& DesktopRegistry() {
    // Declared before the flag because the lambda that initializes the flag fills this folder;
    // both are set up once per test program.
    static testutil::TempDir dir;
    static const bool made = [] {
        const char* env = std::getenv("XDG_DATA_DIRS");
        std::string dirs = env && *env ? env : "/usr/local/share:/usr/share";
        // Entries are tried in order and the first with a readable mime.cache wins; with none, the
        // registry has no mime folder.
        for (size_t start = 0; start <= dirs.size();) {
            size_t colon = dirs.find(':', start);
            std::string mime = dirs.substr(start, colon == std::string::npos ? colon : colon - start) + "/mime";
            if (access((mime + "/mime.cache").c_str(), R_OK) == 0) {
                std::filesystem::create_directories(dir / "share");
                std::filesystem::create_directory_symlink(mime, dir / "share/mime");
                break;
            }
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
        testutil::writeFile(dir / "share/applications/docview.desktop",
                            "[Desktop Entry]\nType=Application\nName=Document viewer\nExec=true %f\n"
                            "MimeType=application/msword;\n");
        testutil::writeFile(dir / "share/applications/mimeinfo.cache",
                            "[MIME Cache]\napplication/msword=docview.desktop;\n");
        std::filesystem::create_directories(dir / "none");
        return true;
    }();
    (void)made;
    return dir.path();
}

// The child's locale: LC_ALL=C.UTF-8 (English messages) unless the
// variables given say otherwise; none of the caller's.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& home, const std::string& cwd,
            const std::string& outFile, const std::string& errFile, int outFd = -1,
            const std::vector<Limit>* limits = nullptr, const std::vector<std::string>* localeVars = nullptr,
            const std::string& inFile = "/dev/null") {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        if (s.rfind("KORVEL_HOME=", 0) == 0 || s.rfind("LC_", 0) == 0 || s.rfind("LANG", 0) == 0 ||
            s.rfind("XDG_", 0) == 0)
            continue;
        env.push_back(s);
    }
    if (!home.empty()) env.push_back("KORVEL_HOME=" + home);
    if (localeVars) env.insert(env.end(), localeVars->begin(), localeVars->end());
    else env.push_back("LC_ALL=C.UTF-8");
    const std::string& registry = DesktopRegistry();
    env.push_back("XDG_DATA_DIRS=" + registry + "/share");
    for (const char* var : {"XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_CONFIG_DIRS="}) env.push_back(var + registry + "/none");
    // The default work folder of archive search lies in the test's own tree.
    env.push_back("XDG_CACHE_HOME=" + registry + "/cache");
    std::vector<char*> envp, args;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> a = argv;
    for (auto& s : a) args.push_back(s.data());
    args.push_back(nullptr);

    if (limits) {
        // Set up before the fork: the child only makes system calls.
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (in < 0 || out < 0 || err < 0) throw std::runtime_error("cannot open the child's files");
        const pid_t pid = fork();
        if (pid == 0) {
            if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
            close_range(3, ~0u, 0);
            if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
            for (const Limit& l : *limits) {
                const struct rlimit rl = {(rlim_t)l.value, (rlim_t)l.value};
                if (setrlimit(l.resource, &rl) != 0) _exit(127);
            }
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        close(in);
        close(out);
        close(err);
        if (pid < 0) throw std::runtime_error("cannot start " + argv[0]);
        return pid;
    }

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, inFile.c_str(), O_RDONLY, 0);
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&fa, outFd, 1);
    else posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

Result Collect(pid_t pid, const std::string& outFile, const std::string& errFile) {
    Result r;
    r.status = Wait(pid);
    r.out = testutil::readFile(outFile);
    r.err = testutil::readFile(errFile);
    return r;
}

} // namespace

int Wait(pid_t pid) {
    int st = 0;
    while (waitpid(pid, &st, 0) < 0) {
    }
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    // SIGINT is 2, so a child killed by it gives 130, the same as one that exits with code 130
    // itself.
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return -1;
}

bool WaitForText(const std::string& file, const std::string& part) {
    for (int i = 0; i < 1000; ++i) {
        if (testutil::readFile(file).find(part) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

pid_t Start(const std::vector<std::string>& args, const std::string& home, const std::string& outFile,
            const std::string& errFile) {
    std::vector<std::string> argv{Binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return Spawn(argv, home, "", outFile, errFile);
}

Result Run(const std::vector<std::string>& args, const std::string& home, const std::string& cwd) {
    testutil::TempDir io;
    std::vector<std::string> argv{Binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return Collect(Spawn(argv, home, cwd, io / "out", io / "err"), io / "out", io / "err");
}

Result RunWithInput(const std::vector<std::string>& args, const std::string& home, const std::string& cwd,
                    const std::string& input) {
    testutil::TempDir io;
    testutil::writeFile(io / "in", input);
    std::vector<std::string> argv{Binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return Collect(Spawn(argv, home, cwd, io / "out", io / "err", -1, nullptr, nullptr, io / "in"), io / "out", io / "err");
}

Result RunInLocale(const std::vector<std::string>& args, const std::string& home,
                   const std::vector<std::string>& localeVars) {
    testutil::TempDir io;
    std::vector<std::string> argv{Binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return Collect(Spawn(argv, home, "", io / "out", io / "err", -1, nullptr, &localeVars), io / "out", io / "err");
}

Result RunLimited(const std::vector<std::string>& args, const std::string& home, const std::vector<Limit>& limits) {
    testutil::TempDir io;
    std::vector<std::string> argv{Binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return Collect(Spawn(argv, home, "", io / "out", io / "err", -1, &limits), io / "out", io / "err");
}

Result RunToFd(const std::vector<std::string>& args, const std::string& home, const std::string& cwd, int outFd) {
    testutil::TempDir io;
    std::vector<std::string> argv{Binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    Result r;
    r.status = Wait(Spawn(argv, home, cwd, "", io / "err", outFd));
    r.err = testutil::readFile(io / "err");
    return r;
}

time_t FixedTime() {
    struct tm t {};
    // tm_year counts from 1900 and tm_mon from 0, so 95 and 6 mean July 1995; a tm_isdst of -1
    // lets mktime work out summer time.
    t.tm_year = 95;
    t.tm_mon = 6;
    t.tm_mday = 9;
    t.tm_hour = 12;
    t.tm_min = 34;
    t.tm_sec = 56;
    t.tm_isdst = -1;
    return mktime(&t);
}

void Touch(const std::string& path) {
    struct timespec ts[2] = {{FixedTime(), 0}, {FixedTime(), 0}};
    utimensat(AT_FDCWD, path.c_str(), ts, 0);
}

// /tmp/Ab becomes c:\tmp\ab. Only ASCII letters are lowered, so the multibyte characters of UTF-8
// names pass unchanged.
std::string Dos(const std::string& host) {
    std::string d = "c:";
    for (char c : host) d += c == '/' ? '\\' : (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    return d;
}

Result RunProgram(const std::vector<std::string>& argv, const std::string& cwd) {
    testutil::TempDir io;
    return Collect(Spawn(argv, "", cwd, io / "out", io / "err"), io / "out", io / "err");
}

} // namespace clitest
