// SPDX-License-Identifier: GPL-3.0-or-later
// The messages of a mail file found before GMime parses them: an mbox file
// split at the lines that begin with "From " (the line itself belongs to no
// message; bytes before the first are no message), a .eml file one message.
// On the way each message is measured where GMime would make an object (or
// a level of its recursion) for it: header lines and their bytes, boundary
// lines, and the Content-Type headers that may open a multipart or a message.
// Past what a mail within the limits holds, the message is cut there and no
// message follows: GMime never builds more than the limits allow. Reads
// the descriptor with pread, one block held.
#pragma once
#include <cstdint>
#include <vector>
#include "doctext/doctext.h"

class CMailSplitter {
public:
    // Past these a message is cut. A multipart or message header opens a
    // level of GMime's recursion; the header budget bounds its objects.
    static constexpr int kMaxContainers = 1024;      // per message
    static constexpr int64_t kMaxHeaderLines = 200000; // per message
    static constexpr int64_t kMaxHeaderBytes = 16 << 20; // per message

    CMailSplitter(int fd, bool fMbox, const DocLimits& limits);

    // The next message as a byte range [start, end) of the file; false at
    // the end of the file, or after a cut or a read error.
    bool Next(int64_t& start, int64_t& end);
    // A message was cut (what passed the limits is left out).
    bool Cut() const { return m_fCut; }
    bool ReadError() const { return m_fError; }

private:
    // Looks at one line that starts at offset `at`; false when the message
    // ends before it (a "From " line, a cut).
    bool Classify(int64_t at);
    // The line ends before offset `at`; false when the message ends at
    // the line's start (its headers grew past their budget).
    bool LineEnd(int64_t at);
    // Ends the message before offset `at` for good.
    bool CutAt();

    int m_fd;
    bool m_fMbox;
    int64_t m_maxBoundaries;
    std::vector<char> m_buf;
    int64_t m_bufPos = 0;  // file offset of m_buf[0]
    size_t m_bufLen = 0;
    size_t m_i = 0;        // next byte to look at in m_buf
    bool m_fEof = false;
    bool m_fCut = false;
    bool m_fError = false;
    bool m_fDone = false;

    // The line being looked at.
    char m_prefix[64]; // enough for "Content-Type: multipart/"
    size_t m_nPrefix = 0;
    bool m_fClassified = false;
    int64_t m_lineStart = 0;
    bool m_fFromLine = false; // the line is a "From " line: a message starts after it

    // The message being measured.
    bool m_fInMessage = false;
    int64_t m_msgStart = 0;
    bool m_fHeader = false;
    int m_nContainers = 0;
    int64_t m_nHeaderLines = 0;
    int64_t m_cbHeader = 0;
    int64_t m_nBoundaries = 0; // in the whole file
};
