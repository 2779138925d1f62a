// SPDX-License-Identifier: GPL-3.0-or-later
// The helper process's side of the isolated readers: one request at a time,
// under the limits the request names, the lines sent as they come.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include "doctext/isowire.h"
#include "doctext/pdf.h"

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KORVEL_ISO_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVEL_ISO_SANITIZED 1
#endif

bool SendAll(int sock, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(sock, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Lines go out in batches of a few tens of kilobytes: one send per line
// would cost more than the line.
class CFrameSink : public CDocSink {
public:
    explicit CFrameSink(int sock) : m_sock(sock) {}
    bool Line(std::string_view utf8, std::string_view location) override {
        if (m_fBroken) return false;
        IsoAppendFrame(m_out, kIsoLine, 0, utf8, location.substr(0, kIsoMaxLabel));
        if (m_out.size() >= 32768) return Flush();
        return true;
    }
    bool Flush() {
        if (!m_fBroken && !SendAll(m_sock, m_out)) m_fBroken = true;
        m_out.clear();
        return !m_fBroken;
    }
    std::string& Pending() { return m_out; }

private:
    int m_sock;
    std::string m_out;
    bool m_fBroken = false;
};

// The limits of one document: CPU time from now (the limit counts the
// process's whole life), the address space as asked.
void SetLimits(const IsoRequest& rq) {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const rlim_t used = static_cast<rlim_t>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + 1;
    rlimit cpu{};
    getrlimit(RLIMIT_CPU, &cpu);
    cpu.rlim_cur = rq.cSecondsCpu > 0 ? used + static_cast<rlim_t>(rq.cSecondsCpu) : RLIM_INFINITY;
    if (cpu.rlim_max != RLIM_INFINITY && cpu.rlim_cur > cpu.rlim_max) cpu.rlim_cur = cpu.rlim_max;
    setrlimit(RLIMIT_CPU, &cpu);
#ifndef KORVEL_ISO_SANITIZED
    // The sanitizers reserve terabytes of address space of their own.
    rlimit as{};
    getrlimit(RLIMIT_AS, &as);
    as.rlim_cur = rq.cbMaxMemory > 0 ? static_cast<rlim_t>(rq.cbMaxMemory) : RLIM_INFINITY;
    if (as.rlim_max != RLIM_INFINITY && as.rlim_cur > as.rlim_max) as.rlim_cur = as.rlim_max;
    setrlimit(RLIMIT_AS, &as);
#endif
}

// The next request and its descriptor; false at the end (the socket closed
// or sent what is not a request).
bool Receive(int sock, IsoRequest& rq, int& fd) {
    fd = -1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    iovec iov{&rq, sizeof rq};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do n = recvmsg(sock, &msg, MSG_CMSG_CLOEXEC | MSG_WAITALL);
    while (n < 0 && errno == EINTR);
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) memcpy(&fd, CMSG_DATA(c), sizeof fd);
    if (n != static_cast<ssize_t>(sizeof rq) || rq.magic != IsoRequest().magic || fd < 0) {
        if (fd >= 0) close(fd);
        return false;
    }
    return true;
}

DocOutcome ReadKind(int fd, DocKind kind, const DocLimits& limits, CDocSink& sink) {
    switch (kind) {
    case DocKind::Pdf: return ReadPdf(fd, limits, sink);
    default: return {DocResult::Failed, "the helper does not read this kind"};
    }
}

} // namespace

int IsoServe(int sock) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    IsoRequest rq;
    int fd = -1;
    while (Receive(sock, rq, fd)) {
        DocLimits limits;
        limits.cbMaxText = rq.cbMaxText;
        limits.cbMaxPart = rq.cbMaxPart;
        limits.cbMaxPartsTotal = rq.cbMaxPartsTotal;
        limits.nMaxPages = rq.nMaxPages;
        limits.nMaxParts = rq.nMaxParts;
        limits.nMaxDepth = rq.nMaxDepth;
        if (rq.kind == static_cast<int32_t>(DocKind::Pdf)) LoadPdfLibrary();
        SetLimits(rq);
        CFrameSink sink(sock);
        DocOutcome out = ReadKind(fd, static_cast<DocKind>(rq.kind), limits, sink);
        close(fd);
        out.detail.resize(std::min<size_t>(out.detail.size(), kIsoMaxDetail));
        IsoAppendFrame(sink.Pending(), kIsoEnd, static_cast<uint32_t>(out.result), {}, out.detail);
        if (!sink.Flush()) return 0;
    }
    return 0;
}
