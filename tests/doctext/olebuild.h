// SPDX-License-Identifier: GPL-3.0-or-later
// The streams of small legacy Office documents, built byte by byte: a Word
// document stream with its table stream, Excel's BIFF8 records, PowerPoint's
// record tree.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace olebuild {

inline std::string Le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
inline std::string Le32(uint32_t v) { return Le16(uint16_t(v)) + Le16(uint16_t(v >> 16)); }
inline std::string U16(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += Le16(c);
    return out;
}

// A piece of a Word document's text: UTF-16, or 8-bit (each unit's low byte).
struct WordPiece {
    std::u16string text;
    bool fCompressed = false;
};

struct WordStreams {
    std::string word, table;
};

constexpr uint16_t kWordOneTable = 0x0200, kWordEncrypted = 0x0100;

// The File Information Block of Word 97 (its counts of 16-bit words, 32-bit
// words and offset/length pairs), the pieces' text after it, the piece table
// in the table stream.
inline WordStreams MakeWord(const std::vector<WordPiece>& pieces, uint16_t flags = kWordOneTable,
                            uint16_t nFib = 0x00C1) {
    std::string fib(32, '\0');
    std::memcpy(&fib[0], Le16(0xA5EC).data(), 2);
    std::memcpy(&fib[2], Le16(nFib).data(), 2);
    std::memcpy(&fib[0x0A], Le16(flags).data(), 2);
    fib += Le16(14) + std::string(28, '\0') + Le16(22) + std::string(88, '\0') + Le16(93) + std::string(93 * 8, '\0');
    std::string word = fib + std::string(1024 - fib.size(), '\0');
    std::string cps, pcds;
    uint32_t cp = 0;
    for (const WordPiece& p : pieces) {
        cps += Le32(cp);
        cp += uint32_t(p.text.size());
        const uint32_t at = uint32_t(word.size());
        if (p.fCompressed) {
            for (char16_t c : p.text) word += char(c & 0xFF);
            pcds += Le16(0) + Le32(at * 2 | 0x40000000) + Le16(0);
        } else {
            word += U16(p.text);
            pcds += Le16(0) + Le32(at) + Le16(0);
        }
    }
    cps += Le32(cp);
    std::memcpy(&word[32 + 2 + 28 + 2 + 3 * 4], Le32(cp).data(), 4); // ccpText
    const std::string plc = cps + pcds;
    const std::string table = "\x01" + Le16(2) + std::string(2, '\0') + "\x02" + Le32(uint32_t(plc.size())) + plc;
    const size_t fcClx = 154 + 33 * 8;
    std::memcpy(&word[fcClx], Le32(0).data(), 4);
    std::memcpy(&word[fcClx + 4], Le32(uint32_t(table.size())).data(), 4);
    return {word, table};
}

// One BIFF record.
inline std::string Rec(uint16_t type, const std::string& data) {
    return Le16(type) + Le16(uint16_t(data.size())) + data;
}
inline std::string Bof(uint16_t dt) { return Rec(0x0809, Le16(0x0600) + Le16(dt) + std::string(12, '\0')); }
inline std::string Eof() { return Rec(0x000A, ""); }
// A 16-bit counted string in UTF-16 (an 8-bit count when fShort).
inline std::string XlString(const std::u16string& s, bool fShort = false) {
    return (fShort ? std::string(1, char(s.size())) : Le16(uint16_t(s.size()))) + "\x01" + U16(s);
}
inline std::string Cell(uint16_t row, uint16_t col) { return Le16(row) + Le16(col) + Le16(0); }
inline std::string LabelSst(uint16_t row, uint16_t col, uint32_t i) { return Rec(0x00FD, Cell(row, col) + Le32(i)); }
inline std::string Label(uint16_t row, uint16_t col, const std::u16string& s) {
    return Rec(0x0204, Cell(row, col) + XlString(s));
}
inline std::string Number(uint16_t row, uint16_t col, double v) {
    std::string b(8, '\0');
    std::memcpy(&b[0], &v, 8);
    return Rec(0x0203, Cell(row, col) + b);
}
inline std::string Rk(uint16_t row, uint16_t col, uint32_t rk) { return Rec(0x027E, Cell(row, col) + Le32(rk)); }

// A workbook: the globals (one BOUNDSHEET per sheet, placed where the sheet
// begins, then the records given, e.g. an SST), then each sheet's records
// between its BOF and EOF.
inline std::string MakeWorkbook(const std::vector<std::pair<std::u16string, std::string>>& sheets,
                                const std::string& globals) {
    auto head = [&](const std::vector<uint32_t>& pos) {
        std::string g = Bof(0x0005);
        for (size_t i = 0; i < sheets.size(); ++i)
            g += Rec(0x0085, Le32(pos[i]) + std::string(2, '\0') + XlString(sheets[i].first, true));
        return g + globals + Eof();
    };
    std::vector<uint32_t> pos(sheets.size(), 0);
    uint32_t at = uint32_t(head(pos).size());
    std::string body;
    for (size_t i = 0; i < sheets.size(); ++i) {
        pos[i] = at + uint32_t(body.size());
        body += Bof(0x0010) + sheets[i].second + Eof();
    }
    return head(pos) + body;
}

// PowerPoint records: an atom, and a container of records.
inline std::string Atom(uint16_t type, const std::string& data, uint16_t instance = 0) {
    return Le16(uint16_t(instance << 4)) + Le16(type) + Le32(uint32_t(data.size())) + data;
}
inline std::string Container(uint16_t type, const std::string& children, uint16_t instance = 0) {
    return Le16(uint16_t(instance << 4 | 0x0F)) + Le16(type) + Le32(uint32_t(children.size())) + children;
}
inline std::string TextChars(const std::u16string& s) { return Atom(0x0FA0, U16(s)); }
inline std::string TextBytes(const std::string& s) { return Atom(0x0FA8, s); }
inline std::string SlidePersist(uint32_t persistId = 0, uint32_t slideId = 0) {
    return Atom(0x03F3, Le32(persistId) + Le32(0) + Le32(0) + Le32(slideId) + Le32(0));
}
// The atom of the "Current User" stream, pointing at the last edit.
inline std::string CurrentUser(uint32_t offEdit, uint32_t token = 0xE391C05F) {
    return Atom(0x0FF6, Le32(0x14) + Le32(token) + Le32(offEdit) + std::string(8, '\0'));
}
// An edit: its persist directory (one entry a persistent object), then the
// UserEditAtom naming it, the edit before it and the document's persist id.
inline std::string Edit(uint32_t at, const std::vector<std::pair<uint32_t, uint32_t>>& places, uint32_t offPrev,
                        uint32_t docRef, uint32_t& offEdit, bool fEncrypted = false) {
    std::string dir;
    for (const auto& [id, off] : places) dir += Le32(id | 1u << 20) + Le32(off);
    const std::string d = Atom(0x1772, dir);
    offEdit = at + uint32_t(d.size());
    std::string e = Le32(0) + Le16(0) + std::string("\0\3", 2) + Le32(offPrev) + Le32(at) + Le32(docRef) + Le32(10) +
                    Le16(1) + Le16(0);
    if (fEncrypted) e += Le32(9);
    return d + Atom(0x0FF5, e);
}

} // namespace olebuild
