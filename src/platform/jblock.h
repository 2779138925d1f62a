// SPDX-License-Identifier: GPL-3.0-or-later
// CJBlockReader: the blocks of the search's read buffer, in CP932, from a
// file in any of the encodings of platform/jcode.h. It keeps the buffer's
// protocol: the first block holds up to size - 1 bytes; every later block
// starts with the last `keep` bytes of the one before (so a hit across the
// boundary is found) and adds up to size - 1 - keep new ones; a short block
// ends the file. Positions are those of the converted text; FileOffset maps
// them back to the file as stored.
//
// Shift-JIS costs nothing extra: the blocks are read raw, and while every
// byte so far is ASCII nothing is converted; the encoding is decided in the
// block at the first byte that needs it, and only a file that is not
// Shift-JIS goes through a CJReader from there on (the bytes of the block
// already read are handed to it, nothing is read twice), or one whose first
// characters there, cut by the block's end, cannot settle the decision (a
// reader then reads on for it). One instance per
// worker, reused from file to file; it allocates only when it first meets a
// file that needs converting.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include "platform/jcode.h"
#include "platform/jneedle.h"

class CJBlockReader {
public:
    CJBlockReader() = default;

    // A new file, read through source (a CJReader::Source). code Auto
    // detects, Sjis passes every byte as it is, any other forces that
    // encoding. The stand-in table must outlive the file.
    //
    // With pNeedles and seek (which sets the file offset the source reads
    // at next), a file about to be converted from an encoding pNeedles has
    // patterns for is first looked through raw from its first byte
    // (JRawMayHit): when it holds none of them and decodes without fault,
    // no keyword can match in its text, and the text ends where the raw
    // bytes looked at so far end (at once for the first block): nothing is
    // converted. Otherwise it is converted as ever, from where it was.
    void Start(JCode code, const IJStandin* pStandin, CJReader::Source source,
               const CJNeedles* pNeedles = nullptr, std::function<void(int64_t)> seek = {});

    // The next block into buf (room for size bytes; a NUL is put behind the
    // bytes): its length, and in bufPos the converted position of buf[0].
    // 0 at the end of the file: the block before was short (or there was
    // none and the file is empty). buf, size and keep stay the same for a
    // file, and buf still holds the block before (keep < size - 1).
    int32_t NextBlock(char* buf, int32_t size, int32_t keep, int64_t& bufPos);

    // The file offset of the byte at converted position conv of the current
    // block (positions of earlier blocks but its repeated bytes are
    // forgotten). The position just behind a block may still move: escapes
    // and marks in front of the next character map to nothing.
    int64_t FileOffset(int64_t conv) const;
    // The encoding: Auto while every byte so far was ASCII.
    JCode Code() const { return m_fConverting ? m_reader->Code() : m_code; }
    // Undecodable bytes met (each became 〓), characters without a form or a
    // stand-in met (each became 〓): for one line in the search log.
    bool Invalid() const { return m_fConverting && m_reader->Invalid(); }
    bool Unmapped() const { return m_fConverting && m_reader->Unmapped(); }
    // The file goes through a converter (it is not Shift-JIS, or its
    // encoding could not be told within the block the decision fell in).
    bool Converting() const { return m_fConverting; }

private:
    // Reads up to n raw bytes from the file (short only at its end).
    size_t ReadRaw(char* p, size_t n);
    // In a block read raw, the bytes from `from` on are new: looks for the
    // first byte that needs a decision and, when the file is not Shift-JIS,
    // converts the rest of the block from there. Returns the block's length.
    size_t DecideInBlock(char* buf, size_t from, size_t len, size_t room);
    // Goes on through a reader from buf[at] (file offset m_bufPos + at),
    // whose bytes up to len were read raw; fills the block to room.
    size_t ConvertFrom(JCode code, char* buf, size_t at, size_t len, size_t room);

    // Whether the file needs converting from code after all: false when
    // the raw look finds nothing (see Start).
    bool FMustConvert(JCode code, const char* buf, size_t len);

    CJReader::Source m_source;
    const IJStandin* m_pStandin = nullptr;
    const CJNeedles* m_pNeedles = nullptr;
    std::function<void(int64_t)> m_seek;
    std::vector<BYTE> m_scratch; // the raw look's pieces, kept from file to file
    JCode m_code = JCode::Auto; // requested, then decided while raw
    bool m_fConverting = false;
    bool m_fRawEof = false;     // the last raw read was short
    bool m_fStarted = false;
    int32_t m_lastLen = 0;      // length of the block before
    int64_t m_bufPos = 0;
    std::unique_ptr<CJReader> m_reader; // made for the first file that needs it
};
