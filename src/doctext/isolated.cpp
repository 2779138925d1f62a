// SPDX-License-Identifier: GPL-3.0-or-later
#include "doctext/isolated.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include "doctext/isowire.h"

extern char** environ;

namespace {

#ifndef KORVEL_HELPER_DIR
#define KORVEL_HELPER_DIR "/usr/lib/korvel"
#endif

// A helper reads this many documents, then a fresh one takes over: what a
// library keeps between documents (caches, leaks) stays bounded.
constexpr int kDocumentsPerHelper = 200;
// How often a wait on the helper looks at the sink's FStop.
constexpr int kPollMs = 50;

// The helper program: beside the running program, else where it is installed.
const std::string& HelperPath() {
    static const std::string s_path = [] {
        char exe[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) {
            std::string dir(exe, static_cast<size_t>(n));
            dir.resize(dir.rfind('/') + 1);
            if (access((dir + "korvel-doctext").c_str(), X_OK) == 0) return dir + "korvel-doctext";
        }
        return std::string(KORVEL_HELPER_DIR "/korvel-doctext");
    }();
    return s_path;
}

// This thread's helper process and its socket.
class CHelper {
public:
    ~CHelper() { End(); }
    // A process forked from this one has a copy of this thread's helper
    // that is not its own: it forgets it, leaving it to its owner.
    bool Alive() {
        if (m_pid > 0 && m_owner != getpid()) {
            close(m_sock);
            m_sock = -1;
            m_pid = -1;
        }
        return m_pid > 0;
    }
    int Socket() const { return m_sock; }
    int& Documents() { return m_cDocuments; }

    // Starts the helper; the outcome when it cannot be.
    bool Start(DocOutcome& out) {
        const std::string& path = HelperPath();
        if (access(path.c_str(), X_OK) != 0) {
            out = {DocResult::NoLibrary, "no helper program " + path};
            return false;
        }
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
            out = {DocResult::Failed, std::string("no socket for the helper: ") + strerror(errno)};
            return false;
        }
        posix_spawn_file_actions_t fa;
        posix_spawnattr_t attr;
        posix_spawn_file_actions_init(&fa);
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        // poppler writes its complaints about a damaged file to stderr.
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, sv[1], kIsoHelperSocket);
        // A group of its own, so the terminal's Ctrl-C (which stops the
        // search in order) does not kill it; signals as a fresh program's.
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGXCPU, SIGCHLD}) sigaddset(&defaults, sig);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
        char* argv[] = {const_cast<char*>("korvel-doctext"), nullptr};
        pid_t pid = -1;
        const int err = posix_spawn(&pid, path.c_str(), &fa, &attr, argv, environ);
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        close(sv[1]);
        if (err != 0) {
            close(sv[0]);
            out = {DocResult::Failed, std::string("the helper cannot be started: ") + strerror(err)};
            return false;
        }
        m_pid = pid;
        m_owner = getpid();
        m_sock = sv[0];
        m_cDocuments = 0;
        return true;
    }

    // Kills the helper (if it still runs) and waits for it; its end as an
    // outcome for the log: TooLarge for its CPU limit, else Failed.
    DocOutcome End() {
        DocOutcome out{DocResult::Failed, "the helper ended"};
        if (!Alive()) return out;
        int status = 0;
        pid_t r;
        // A helper that closed its socket has ended or is ending: wait for
        // it before killing it, so its own end is the one reported.
        do r = waitpid(m_pid, &status, WNOHANG);
        while (r < 0 && errno == EINTR);
        if (r == 0) {
            pollfd p{m_sock, POLLIN, 0};
            if (poll(&p, 1, 0) == 1 && (p.revents & POLLHUP)) {
                do r = waitpid(m_pid, &status, 0);
                while (r < 0 && errno == EINTR);
            } else {
                kill(m_pid, SIGKILL);
                do r = waitpid(m_pid, &status, 0);
                while (r < 0 && errno == EINTR);
                status = -1; // killed here: the caller names the reason
            }
        }
        if (r == m_pid && status != -1) {
            if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
                out = {DocResult::TooLarge, "the helper passed its CPU time limit"};
            else if (WIFSIGNALED(status))
                out.detail = "the helper died of signal " + std::to_string(WTERMSIG(status)) +
                             " (a crash, or its memory limit)";
            else if (WIFEXITED(status))
                out.detail = "the helper exited with status " + std::to_string(WEXITSTATUS(status));
        }
        close(m_sock);
        m_sock = -1;
        m_pid = -1;
        return out;
    }

private:
    pid_t m_pid = -1;
    pid_t m_owner = -1; // the process that started it
    int m_sock = -1;
    int m_cDocuments = 0;
};

thread_local CHelper t_helper;

bool SendRequest(int sock, int fd, const IsoRequest& rq) {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec iov{const_cast<IsoRequest*>(&rq), sizeof rq};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(c), &fd, sizeof fd);
    ssize_t n;
    do n = sendmsg(sock, &msg, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof rq);
}

IsoRequest RequestOf(DocKind kind, const DocLimits& limits, const IsolationLimits& iso) {
    IsoRequest rq;
    rq.kind = static_cast<int32_t>(kind);
    rq.cbMaxText = limits.cbMaxText;
    rq.cbMaxPart = limits.cbMaxPart;
    rq.cbMaxPartsTotal = limits.cbMaxPartsTotal;
    rq.nMaxPages = limits.nMaxPages;
    rq.nMaxParts = limits.nMaxParts;
    rq.nMaxDepth = limits.nMaxDepth;
    rq.cSecondsCpu = iso.cSecondsCpu;
    rq.cbMaxMemory = iso.cbMaxMemory;
    return rq;
}

// Reads the helper's answer to one request into the sink.
class CAnswer {
public:
    CAnswer(const DocLimits& limits, const IsolationLimits& iso, CDocSink& sink)
        : m_limits(limits), m_iso(iso), m_sink(sink) {}

    DocOutcome Run(CHelper& helper) {
        using Clock = std::chrono::steady_clock;
        auto waited = Clock::duration::zero();
        const auto wall = std::chrono::milliseconds(m_iso.cMsWall);
        char chunk[65536];
        for (;;) {
            DocOutcome out;
            switch (Drain(out)) {
            case Step::Done: return out;
            case Step::Kill: helper.End(); return out;
            case Step::More: break;
            }
            if (m_sink.FStop()) {
                helper.End();
                return {DocResult::Stopped, "stopped"};
            }
            const auto left = wall - waited;
            if (m_iso.cMsWall > 0 && left <= Clock::duration::zero()) {
                helper.End();
                return {DocResult::TooLarge, "the helper passed its time limit of " + std::to_string(m_iso.cMsWall) + " ms"};
            }
            int ms = kPollMs;
            if (m_iso.cMsWall > 0)
                ms = static_cast<int>(std::min<int64_t>(
                    ms, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
            pollfd p{helper.Socket(), POLLIN, 0};
            const auto before = Clock::now();
            const int r = poll(&p, 1, ms);
            waited += Clock::now() - before;
            if (r < 0 && errno != EINTR) return helper.End();
            if (r <= 0) continue;
            ssize_t n;
            do n = recv(helper.Socket(), chunk, sizeof chunk, 0);
            while (n < 0 && errno == EINTR);
            if (n <= 0) return helper.End(); // it died: its end says how
            m_buf.append(chunk, static_cast<size_t>(n));
        }
    }

private:
    enum class Step { More, Done, Kill };

    // Hands the complete frames buffered to the sink.
    Step Drain(DocOutcome& out) {
        size_t used = 0;
        Step step = Step::More;
        while (step == Step::More) {
            IsoFrame f;
            const IsoParse parse =
                IsoParseFrame(std::string_view(m_buf).substr(used), m_limits.cbMaxText, f);
            if (parse == IsoParse::Partial) break;
            if (parse == IsoParse::Bad) {
                out = {DocResult::Failed, "the helper sent what is not a frame"};
                step = Step::Kill;
                break;
            }
            used += f.cb;
            if (f.type == kIsoEnd) {
                out.result = static_cast<DocResult>(f.a);
                IsoCleanText(f.second, out.detail);
                // Nothing may follow the end of a document.
                step = used == m_buf.size() ? Step::Done : Step::Kill;
                if (step == Step::Kill) out = {DocResult::Failed, "the helper sent more than its answer"};
                break;
            }
            if (f.first.size() > m_limits.cbMaxText - m_cbText) {
                out = {DocResult::TooLarge, "more text than the limit"};
                step = Step::Kill;
                break;
            }
            m_cbText += f.first.size();
            IsoCleanText(f.first, m_text);
            IsoCleanText(f.second, m_label);
            if (!m_sink.Line(m_text, m_label)) {
                out = {DocResult::Stopped, "stopped"};
                step = Step::Kill;
            }
        }
        m_buf.erase(0, used);
        return step;
    }

    const DocLimits& m_limits;
    const IsolationLimits& m_iso;
    CDocSink& m_sink;
    std::string m_buf, m_text, m_label;
    uint64_t m_cbText = 0;
};

} // namespace

bool FIsolatedKind(DocKind kind) { return kind == DocKind::Pdf; }

DocOutcome ReadIsolated(int fd, DocKind kind, const DocLimits& limits, CDocSink& sink, const IsolationLimits& iso) {
    CHelper& helper = t_helper;
    if (helper.Alive() && helper.Documents() >= kDocumentsPerHelper) helper.End();
    const IsoRequest rq = RequestOf(kind, limits, iso);
    DocOutcome out;
    // A kept helper may have ended since (killed from outside): one more
    // try with a fresh one.
    bool sent = false;
    for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
        if (!helper.Alive() && !helper.Start(out)) return out;
        sent = SendRequest(helper.Socket(), fd, rq);
        if (!sent) helper.End();
    }
    if (!sent) return {DocResult::Failed, "the helper takes no request"};
    ++helper.Documents();
    return CAnswer(limits, iso, sink).Run(helper);
}
