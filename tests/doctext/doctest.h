// SPDX-License-Identifier: GPL-3.0-or-later
// What the readers' tests share: a document's bytes on a descriptor of its
// own (a memory file: nothing on the disk), and a sink that keeps the lines.
#pragma once
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include "doctext/doctext.h"
#include "platform/jcode.h"

namespace doctest {

// A memory file holding the bytes, closed at the end of its life.
class MemFd {
public:
    explicit MemFd(std::string_view bytes) : m_fd(memfd_create("doc", MFD_CLOEXEC)) {
        if (m_fd >= 0 && write(m_fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size()) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~MemFd() {
        if (m_fd >= 0) close(m_fd);
    }
    MemFd(const MemFd&) = delete;
    MemFd& operator=(const MemFd&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// What every line a reader gives must be: valid UTF-8, no control
// character but tabs, not empty and not only white space.
inline bool CleanLine(std::string_view s) {
    bool fVisible = false;
    for (size_t i = 0; i < s.size();) {
        char32_t ch;
        const size_t len = JUtf8Decode((const BYTE*)s.data() + i, s.size() - i, ch);
        if (len == 0 || (ch < 0x20 && ch != '\t') || ch == 0x7F) return false;
        fVisible |= ch != ' ' && ch != '\t';
        i += len;
    }
    return fVisible;
}

// Keeps every line (and its label); says stop after stopAfter lines when set.
struct Lines : CDocSink {
    std::vector<std::string> lines;
    std::vector<std::string> labels;
    size_t stopAfter = SIZE_MAX;
    bool clean = true; // every line was CleanLine
    bool Line(std::string_view utf8, std::string_view location) override {
        clean &= CleanLine(utf8);
        lines.emplace_back(utf8);
        labels.emplace_back(location);
        return lines.size() < stopAfter;
    }
};

// A sink whose search has stopped before the reading began.
struct Stopped : Lines {
    bool FStop() override { return true; }
};

} // namespace doctest
