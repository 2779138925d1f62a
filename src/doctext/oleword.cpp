// SPDX-License-Identifier: GPL-3.0-or-later
// Word 97-2003: the File Information Block at the start of the WordDocument
// stream names the table stream and the place of the piece table (CLX)
// there; each piece is a run of character positions stored either as 8-bit
// Windows-1252 ("compressed") or as UTF-16 somewhere in WordDocument.
#include <vector>

#include "doctext/olelines.h"

namespace {

constexpr uint16_t kWordIdent = 0xA5EC;
constexpr uint16_t kNFibWord97 = 0x00C1;
constexpr uint16_t kFEncrypted = 0x0100, kFWhichTblStm = 0x0200, kFObfuscated = 0x8000;
constexpr uint32_t kIFcClx = 33; // the pair (fcClx, lcbClx) in FibRgFcLcb97

// Field marks: begin, separator (code ends, result begins), end.
constexpr uint16_t kFieldBegin = 0x13, kFieldSep = 0x14, kFieldEnd = 0x15;

// Which characters of the text a reader sees: a field's code (between its
// begin and separator marks, nested fields too) is passed over, its result
// kept; paragraph, cell and row marks end lines and cells.
class CWordText {
public:
    explicit CWordText(COleLines& lines) : m_lines(lines) {}

    bool Put(uint16_t ch) {
        switch (ch) {
        case kFieldBegin:
            if (m_depth < kMaxDepth) m_inCode |= uint64_t(1) << m_depth;
            ++m_depth;
            return true;
        case kFieldSep:
            if (m_depth && m_depth <= kMaxDepth) m_inCode &= ~(uint64_t(1) << (m_depth - 1));
            return true;
        case kFieldEnd:
            if (m_depth) {
                --m_depth;
                if (m_depth < kMaxDepth) m_inCode &= ~(uint64_t(1) << m_depth);
            }
            return true;
        default: break;
        }
        if (m_inCode || m_depth > kMaxDepth) return true;
        const bool fAfterCell = m_fAfterCell;
        m_fAfterCell = false;
        switch (ch) {
        case 0x0D: // paragraph
        case 0x0C: // page or section break
        case 0x0E: // column break
            return m_lines.End();
        case 0x07: // a cell's end; right after one, the row's end
            if (fAfterCell) return m_lines.End();
            m_fAfterCell = true;
            return m_lines.Add('\t');
        case 0x01: // picture
        case 0x02: // footnote number
        case 0x05: // comment mark
        case 0x08: // drawn object
        case 0x1F: // optional hyphen
            return true;
        case 0x1E: // non-breaking hyphen
            return m_lines.Add('-');
        case 0xA0: return m_lines.Add(' ');
        default: return m_lines.AddUnit(ch);
        }
    }

private:
    static constexpr unsigned kMaxDepth = 64;
    COleLines& m_lines;
    uint64_t m_inCode = 0; // bit d: the field at depth d is in its code
    unsigned m_depth = 0;
    bool m_fAfterCell = false;
};

DocOutcome Corrupt(const char* detail) { return {DocResult::Corrupt, detail}; }

// The characters of one piece, read a block at a time.
bool ReadPiece(COleReader& word, uint64_t off, uint32_t nch, bool fCompressed, CWordText& text, COleLines& lines) {
    uint8_t buf[8192];
    const unsigned cbChar = fCompressed ? 1 : 2;
    while (nch) {
        const uint32_t n = std::min<uint32_t>(nch, sizeof buf / cbChar);
        if (!word.ReadAt(off, buf, size_t(n) * cbChar)) return false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint16_t ch = fCompressed ? uint16_t(OleCp1252Char(buf[i])) : OleU16(buf + 2 * i);
            if (!text.Put(ch)) return true;
        }
        if (!lines.Poll()) return true;
        off += size_t(n) * cbChar;
        nch -= n;
    }
    return true;
}

} // namespace

DocOutcome ReadWordStreams(COleStream& wordStream, COleStream* table0, COleStream* table1, const DocLimits& limits,
                           CDocSink& sink) {
    COleReader word(wordStream);
    uint8_t base[34];
    if (!word.ReadAt(0, base, sizeof base)) return Corrupt("the file information block is cut short");
    if (OleU16(base) != kWordIdent) return Corrupt("not a Word document");
    const uint16_t flags = OleU16(base + 0x0A);
    if (flags & (kFEncrypted | kFObfuscated)) return {DocResult::Encrypted, "the document is encrypted"};
    if (OleU16(base + 2) < kNFibWord97) return Corrupt("a Word format before Word 97");

    // FibBase, then three arrays each led by its count: 16-bit words,
    // 32-bit words, pairs of 32-bit offset and length.
    uint64_t off = 32;
    const uint16_t csw = OleU16(base + 32);
    off += 2 + uint64_t(csw) * 2;
    uint8_t count[2];
    if (!word.ReadAt(off, count, 2)) return Corrupt("the file information block is cut short");
    const uint16_t cslw = OleU16(count);
    off += 2 + uint64_t(cslw) * 4;
    if (!word.ReadAt(off, count, 2)) return Corrupt("the file information block is cut short");
    if (OleU16(count) <= kIFcClx) return Corrupt("the file information block has no piece table");
    uint8_t clxPair[8];
    if (!word.ReadAt(off + 2 + kIFcClx * 8, clxPair, 8)) return Corrupt("the file information block is cut short");
    const uint32_t fcClx = OleU32(clxPair), lcbClx = OleU32(clxPair + 4);

    COleStream* tableStream = (flags & kFWhichTblStm) ? table1 : table0;
    if (!tableStream) return Corrupt("the table stream is missing");
    COleReader table(*tableStream);
    if (lcbClx == 0) return Corrupt("the piece table is missing");
    if (lcbClx > limits.cbMaxPart) return {DocResult::TooLarge, "the piece table passes its limit"};
    std::vector<uint8_t> clx(lcbClx);
    if (!table.ReadAt(fcClx, clx.data(), clx.size())) return Corrupt("the piece table lies past the table stream");

    // The CLX: property lists (0x01, a 16-bit length) before the piece
    // table proper (0x02, a 32-bit length).
    size_t i = 0;
    while (i < clx.size() && clx[i] == 0x01) {
        if (clx.size() - i < 3) return Corrupt("the piece table is cut short");
        i += 3 + OleU16(&clx[i + 1]);
    }
    if (i + 5 > clx.size() || clx[i] != 0x02) return Corrupt("the piece table is damaged");
    const uint32_t lcb = OleU32(&clx[i + 1]);
    i += 5;
    if (lcb > clx.size() - i || lcb < 4 || (lcb - 4) % 12) return Corrupt("the piece table is damaged");
    const uint8_t* plc = &clx[i];
    const uint32_t nPieces = (lcb - 4) / 12;
    const uint8_t* pcds = plc + (uint64_t(nPieces) + 1) * 4;

    COleLines lines(limits, sink);
    CWordText text(lines);
    // The pieces of a document do not overlap, so together they hold no more
    // than the stream: a table whose pieces repeat one run of text (that may
    // give no line at all) would otherwise read it without end.
    uint64_t cbPieces = 0;
    for (uint32_t k = 0; k < nPieces; ++k) {
        const uint32_t cpStart = OleU32(plc + 4 * k), cpEnd = OleU32(plc + 4 * (k + 1));
        if (cpEnd < cpStart) return Corrupt("the pieces are out of order");
        const uint32_t fcRaw = OleU32(pcds + 8 * k + 2);
        const bool fCompressed = fcRaw & 0x40000000;
        const uint64_t fc = fcRaw & 0x3FFFFFFF;
        const uint64_t offText = fCompressed ? fc / 2 : fc;
        cbPieces += uint64_t(cpEnd - cpStart) * (fCompressed ? 1 : 2);
        if (cbPieces > word.Size()) return Corrupt("the pieces overlap");
        if (!ReadPiece(word, offText, cpEnd - cpStart, fCompressed, text, lines))
            return Corrupt("a piece lies past the end of the document stream");
        if (lines.Result() != DocResult::Ok) return lines.Outcome();
    }
    lines.End();
    return lines.Outcome();
}
