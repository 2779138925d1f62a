// SPDX-License-Identifier: GPL-3.0-or-later
// Excel 97-2003 (BIFF8): the Workbook stream is a run of records (16-bit
// type and length). The globals come first (the sheets' names and places,
// the shared string table, continued over CONTINUE records), then each
// sheet's own records from its BOF to its EOF; cells arrive row by row.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "doctext/olelines.h"
#include "platform/jcode.h"

namespace {

enum : uint16_t {
    kBof = 0x0809, kEof = 0x000A, kFilePass = 0x002F, kBoundSheet = 0x0085, kSst = 0x00FC,
    kContinue = 0x003C, kLabelSst = 0x00FD, kLabel = 0x0204, kRString = 0x00D6, kNumber = 0x0203,
    kRk = 0x027E, kMulRk = 0x00BD, kFormula = 0x0006, kString = 0x0207, kTxo = 0x01B6,
};
constexpr uint16_t kBiff8 = 0x0600;

DocOutcome Corrupt(const char* detail) { return {DocResult::Corrupt, detail}; }

// The records of the stream one by one; the current one's data in Data().
class CBiff {
public:
    explicit CBiff(COleStream& s) : m_r(s) {}
    // The next record: false at the stream's end (Cut() says whether the
    // last header promised more than the stream holds).
    bool Next() {
        m_offRecord = m_offNext;
        uint8_t h[4];
        if (m_offNext + 4 > m_r.Size()) {
            m_fCut = m_offNext != m_r.Size();
            return false;
        }
        m_r.ReadAt(m_offNext, h, 4);
        m_type = OleU16(h);
        m_data.resize(OleU16(h + 2));
        if (!m_r.ReadAt(m_offNext + 4, m_data.data(), m_data.size())) {
            m_fCut = true;
            return false;
        }
        m_offNext += 4 + m_data.size();
        return true;
    }
    // The type of the record after this one (0 at the end), not read.
    uint16_t PeekType() {
        uint8_t h[2];
        return m_r.ReadAt(m_offNext, h, 2) ? OleU16(h) : 0;
    }
    uint16_t Type() const { return m_type; }
    const std::vector<uint8_t>& Data() const { return m_data; }
    uint64_t Offset() const { return m_offRecord; }
    bool Cut() const { return m_fCut; }

private:
    COleReader m_r;
    std::vector<uint8_t> m_data;
    uint64_t m_offNext = 0, m_offRecord = 0;
    uint16_t m_type = 0;
    bool m_fCut = false;
};

// A cell's text kept for the sheet: line breaks dropped, other control
// characters (tabs too, which part the cells) made spaces.
void AppendCellChar(std::string& s, char32_t ch) {
    if (ch == '\r' || ch == '\n') return;
    if (ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0)) ch = ' ';
    JUtf8Append(s, ch);
}

// Reads a record's data on into the CONTINUE records after it (the shared
// string table, the text of a comment or text box). A string's characters
// that go on in the next record find there a fresh byte saying whether they
// are one byte or two.
class CContinued {
public:
    explicit CContinued(CBiff& biff) : m_biff(biff), m_data(&biff.Data()) {}
    // Reading goes on at byte i of the current record.
    void Seek(size_t i) { m_i = i; }
    bool Chars(uint32_t cch, bool fWide, std::string& out);
    bool Bytes(uint8_t* d, size_t n);
    bool Skip(uint64_t n);

private:
    bool More();
    CBiff& m_biff;
    const std::vector<uint8_t>* m_data;
    size_t m_i = 0;
};

// Moves into the next CONTINUE record when this one is used up.
bool CContinued::More() {
    while (m_i >= m_data->size()) {
        if (m_biff.PeekType() != kContinue || !m_biff.Next()) return false;
        m_data = &m_biff.Data();
        m_i = 0;
    }
    return true;
}
bool CContinued::Bytes(uint8_t* d, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        if (!More()) return false;
        d[k] = (*m_data)[m_i++];
    }
    return true;
}
bool CContinued::Skip(uint64_t n) {
    while (n) {
        if (!More()) return false;
        const uint64_t step = std::min<uint64_t>(n, m_data->size() - m_i);
        m_i += size_t(step);
        n -= step;
    }
    return true;
}
bool CContinued::Chars(uint32_t cch, bool fWide, std::string& out) {
    char16_t high = 0;
    while (cch) {
        if (m_i >= m_data->size()) {
            if (m_biff.PeekType() != kContinue || !m_biff.Next()) return false;
            m_data = &m_biff.Data();
            m_i = 0;
            if (m_data->empty()) continue;
            fWide = (*m_data)[m_i++] & 0x01;
            continue;
        }
        char32_t ch;
        if (fWide) {
            if (m_data->size() - m_i < 2) return false;
            const uint16_t u = OleU16(m_data->data() + m_i);
            m_i += 2;
            if (u >= 0xD800 && u < 0xDC00) {
                high = u;
                --cch;
                continue;
            }
            ch = (u >= 0xDC00 && u < 0xE000 && high) ? 0x10000 + ((char32_t(high) - 0xD800) << 10) + (u - 0xDC00)
                 : (u >= 0xD800 && u < 0xE000)      ? 0xFFFD
                                                    : u;
        } else {
            ch = OleCp1252Char((*m_data)[m_i++]);
        }
        high = 0;
        AppendCellChar(out, ch);
        --cch;
    }
    return true;
}

// The shared string table from the SST record and the CONTINUE records
// after it.
class CSstReader {
public:
    CSstReader(CBiff& biff, uint64_t cbMax) : m_biff(biff), m_in(biff), m_cbMax(cbMax) {}

    // Fills text (all strings, UTF-8) and ends (each string's end in text).
    // False with a detail when the table is cut short or too large.
    bool Read(std::string& text, std::vector<uint32_t>& ends, const char*& detail, DocResult& why) {
        const auto& first = m_biff.Data();
        m_in.Seek(8); // cstTotal, cstUnique
        const uint32_t cstUnique = first.size() >= 8 ? OleU32(first.data() + 4) : 0;
        for (uint32_t k = 0; k < cstUnique; ++k) {
            uint8_t hdr[3];
            if (!m_in.Bytes(hdr, 3)) break; // fewer strings than announced
            const uint16_t cch = OleU16(hdr);
            const uint8_t fl = hdr[2];
            uint16_t cRun = 0;
            uint32_t cbExt = 0;
            uint8_t b[4];
            if (fl & 0x08) {
                if (!m_in.Bytes(b, 2)) return Cut(detail, why);
                cRun = OleU16(b);
            }
            if (fl & 0x04) {
                if (!m_in.Bytes(b, 4)) return Cut(detail, why);
                cbExt = OleU32(b);
            }
            if (!m_in.Chars(cch, fl & 0x01, text)) return Cut(detail, why);
            if (!m_in.Skip(uint64_t(cRun) * 4 + cbExt)) return Cut(detail, why);
            if (text.size() > m_cbMax) {
                detail = "the shared strings pass the text limit";
                why = DocResult::TooLarge;
                return false;
            }
            ends.push_back(uint32_t(text.size()));
        }
        return true;
    }

private:
    bool Cut(const char*& detail, DocResult& why) {
        detail = "the shared strings are cut short";
        why = DocResult::Corrupt;
        return false;
    }
    CBiff& m_biff;
    CContinued m_in;
    uint64_t m_cbMax;
};

// An XLUnicodeString inside one record at p (n bytes): a 16-bit count (an
// 8-bit one when fShort), a flags byte, the characters.
bool RecordString(const uint8_t* p, size_t n, bool fShort, std::string& out) {
    const size_t cbCount = fShort ? 1 : 2;
    if (n < cbCount + 1) return false;
    const uint32_t cch = fShort ? p[0] : OleU16(p);
    const bool fWide = p[cbCount] & 0x01;
    p += cbCount + 1;
    n -= cbCount + 1;
    if (uint64_t(cch) * (fWide ? 2 : 1) > n) return false;
    for (uint32_t k = 0; k < cch; ++k) {
        const char32_t u = fWide ? OleU16(p + 2 * k) : OleCp1252Char(p[k]);
        AppendCellChar(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
    return true;
}

std::string NumberText(double v) {
    if (!std::isfinite(v)) return {};
    char buf[40];
    if (v == std::floor(v) && std::fabs(v) < 1e15) std::snprintf(buf, sizeof buf, "%" PRId64, int64_t(v));
    else std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

double RkValue(uint32_t rk) {
    double v;
    if (rk & 0x02) {
        v = double(int32_t(rk) >> 2);
    } else {
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 0x01) ? v / 100 : v;
}

double Float64(const uint8_t* p) {
    const uint64_t bits = uint64_t(OleU32(p)) | uint64_t(OleU32(p + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// "B3" for row 2, column 1 (both from 0).
std::string CellName(uint32_t row, uint32_t col) {
    char letters[8];
    int n = 0;
    for (uint32_t c = col + 1; c && n < 8; c = (c - 1) / 26) letters[n++] = char('A' + (c - 1) % 26);
    std::string s(letters, letters + n);
    std::reverse(s.begin(), s.end());
    return s + std::to_string(row + 1);
}

struct CSheet {
    uint32_t pos;
    std::string name;
};

// The rows of the sheet being read: cells of one row joined by tabs, the
// row's line labelled by its first cell.
class CRows {
public:
    CRows(COleLines& lines) : m_lines(lines) {}
    void Begin(const std::string& sheet) {
        m_sheet = sheet;
        m_row = UINT32_MAX;
    }
    bool Cell(uint32_t row, uint32_t col, std::string_view text) {
        if (text.empty()) return true;
        if (row != m_row) {
            if (!m_lines.End()) return false;
            m_row = row;
        }
        if (m_lines.Empty()) m_lines.SetLocation(m_sheet + "!" + CellName(row, col));
        else if (!m_lines.AddClean("\t")) return false;
        return m_lines.AddClean(text);
    }
    // A comment's or text box's text: a line of its own after the rows
    // before it, labelled by the sheet.
    bool Note(std::string_view text) {
        if (!m_lines.End()) return false;
        m_row = UINT32_MAX;
        m_lines.SetLocation(m_sheet);
        return m_lines.AddClean(text) && m_lines.End();
    }

private:
    COleLines& m_lines;
    std::string m_sheet;
    uint32_t m_row = UINT32_MAX;
};

} // namespace

DocOutcome ReadSheetStream(COleStream& stream, const DocLimits& limits, CDocSink& sink) {
    CBiff biff(stream);
    if (!biff.Next() || biff.Type() != kBof || biff.Data().size() < 4)
        return Corrupt("not an Excel 97-2003 workbook");
    if (OleU16(biff.Data().data()) != kBiff8) return Corrupt("an Excel format before Excel 97");

    std::vector<CSheet> sheets;
    std::string sstText;
    std::vector<uint32_t> sstEnds;
    for (;;) {
        if (!biff.Next()) return Corrupt("the workbook is cut short");
        const auto& d = biff.Data();
        const uint16_t type = biff.Type();
        if (type == kEof) break;
        if (type == kFilePass) return {DocResult::Encrypted, "the workbook is encrypted"};
        if (type == kBoundSheet && d.size() >= 8) {
            if (sheets.size() >= size_t(limits.nMaxPages)) return {DocResult::TooLarge, "too many sheets"};
            CSheet sh{OleU32(d.data()), {}};
            RecordString(d.data() + 6, d.size() - 6, true, sh.name);
            sheets.push_back(std::move(sh));
        } else if (type == kSst && sstEnds.empty()) {
            CSstReader sst(biff, limits.cbMaxText);
            const char* detail = nullptr;
            DocResult why = DocResult::Ok;
            if (!sst.Read(sstText, sstEnds, detail, why)) return {why, detail};
        }
    }

    // The sheets by the places of their BOF records.
    std::vector<size_t> byPos(sheets.size());
    for (size_t i = 0; i < byPos.size(); ++i) byPos[i] = i;
    std::stable_sort(byPos.begin(), byPos.end(), [&](size_t a, size_t b) { return sheets[a].pos < sheets[b].pos; });

    COleLines lines(limits, sink);
    CRows rows(lines);
    size_t iNextSheet = 0;
    int depth = 0;         // substreams open: a sheet, a chart inside it
    bool fCells = false;   // the open sheet is one whose cells are read
    bool fString = false;  // a formula's text result comes in the next STRING record
    uint32_t rowString = 0, colString = 0;
    std::string cell;
    while (biff.Next()) {
        const auto& d = biff.Data();
        const uint8_t* p = d.data();
        const size_t n = d.size();
        const uint16_t type = biff.Type();
        if (type == kBof) {
            if (depth++ == 0) {
                const CSheet* sh = nullptr;
                const auto at = std::lower_bound(byPos.begin(), byPos.end(), biff.Offset(),
                                                 [&](size_t i, uint64_t off) { return sheets[i].pos < off; });
                if (at != byPos.end() && sheets[*at].pos == biff.Offset()) sh = &sheets[*at];
                else if (iNextSheet < sheets.size()) sh = &sheets[iNextSheet];
                if (sh) iNextSheet = size_t(sh - sheets.data()) + 1;
                rows.Begin(sh ? sh->name : "Sheet" + std::to_string(iNextSheet));
                fCells = n >= 4 && OleU16(p + 2) != 0x0020; // not a chart sheet
            }
            continue;
        }
        if (type == kEof) {
            if (depth > 0 && --depth == 0 && !lines.End()) break;
            continue;
        }
        if (!lines.Poll()) break;
        if (depth != 1 || !fCells) continue;
        cell.clear();
        bool ok = true;
        if (type == kLabelSst && n >= 10) {
            const uint32_t isst = OleU32(p + 6);
            if (isst < sstEnds.size()) {
                const uint32_t from = isst ? sstEnds[isst - 1] : 0;
                ok = rows.Cell(OleU16(p), OleU16(p + 2), std::string_view(sstText).substr(from, sstEnds[isst] - from));
            }
        } else if ((type == kLabel || type == kRString) && n >= 6) {
            if (RecordString(p + 6, n - 6, false, cell)) ok = rows.Cell(OleU16(p), OleU16(p + 2), cell);
        } else if (type == kNumber && n >= 14) {
            ok = rows.Cell(OleU16(p), OleU16(p + 2), NumberText(Float64(p + 6)));
        } else if (type == kRk && n >= 10) {
            ok = rows.Cell(OleU16(p), OleU16(p + 2), NumberText(RkValue(OleU32(p + 6))));
        } else if (type == kMulRk && n >= 6) {
            const uint16_t row = OleU16(p), colFirst = OleU16(p + 2);
            for (size_t k = 0; ok && 4 + 6 * k + 6 <= n - 2; ++k)
                ok = rows.Cell(row, colFirst + uint32_t(k), NumberText(RkValue(OleU32(p + 4 + 6 * k + 2))));
        } else if (type == kFormula && n >= 14) {
            const uint8_t* v = p + 6;
            if (OleU16(v + 6) != 0xFFFF) {
                ok = rows.Cell(OleU16(p), OleU16(p + 2), NumberText(Float64(v)));
            } else if (v[0] == 0) {
                fString = true;
                rowString = OleU16(p);
                colString = OleU16(p + 2);
            }
            continue;
        } else if (type == kTxo && n >= 12) {
            // The text follows in CONTINUE records, its formatting after it.
            const uint16_t cch = OleU16(p + 10);
            CContinued in(biff);
            in.Seek(n);
            if (cch && in.Chars(cch, false, cell)) ok = rows.Note(cell);
        } else if (type == kString && fString) {
            if (RecordString(p, n, false, cell)) ok = rows.Cell(rowString, colString, cell);
        }
        fString = false;
        if (!ok) break;
    }
    if (lines.Result() != DocResult::Ok) return lines.Outcome();
    if (biff.Cut()) return Corrupt("the workbook is cut short");
    lines.End();
    return lines.Outcome();
}
