// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/standin.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/jtables.h"
#include "platform/codepage.h"
#include "platform/profile.h"

namespace {

// The free codes in ascending order: double-byte codes iconv does not decode,
// outside the user-defined area.
const std::vector<uint16_t>& FreeCodes() {
    // Built once, on the first call. The loops run upwards because FreeIndex does a binary search,
    // and a code's place here is also its place in m_charOf.
    static const std::vector<uint16_t> codes = [] {
        std::vector<uint16_t> v;
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            // 0xA0 to 0xDF are no lead bytes. With the user-defined leads 0xF0 to 0xF9 dropped
            // below, 50 leads of 188 trail bytes leave 9,400 codes to look up.
            if (lead > 0x9F && lead < 0xE0) continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                const unsigned code = lead << 8 | trail;
                if (trail == 0x7F || (code >= 0xF040 && code <= 0xF9FC)) continue;
                if (!kJCp932ToUni[code]) v.push_back((uint16_t)code);
            }
        }
        // m_charOf has kCapacity places and is indexed by positions in this list, so the two
        // counts must agree.
        assert(v.size() == CStandinTable::kCapacity);
        return v;
    }();
    return codes;
}

// A whole file's text from an open descriptor; false on a read error.
bool ReadAll(int fd, std::string& text) {
    text.clear();
    char buf[8192];
    off_t at = 0;
    for (;;) {
        // pread goes by its own offset, so the text is read from the start wherever the descriptor
        // stands.
        const ssize_t n = pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(buf, (size_t)n);
        at += n;
    }
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the rest is offered again. After a failure some
        // of the lines may already be in the file.
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

// Reads up to maxDigits hex digits and leaves at behind them. The number must end at a blank or
// the end of the string, so with maxDigits 4 "81600" stops at its fifth digit and is refused.
bool ParseHex(const std::string& s, size_t& at, uint32_t& v, size_t maxDigits) {
    v = 0;
    size_t k = 0;
    for (; at < s.size() && k < maxDigits; ++at, ++k) {
        const char c = s[at];
        unsigned d;
        if (c >= '0' && c <= '9') d = (unsigned)(c - '0');
        else if (c >= 'A' && c <= 'F') d = (unsigned)(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') d = (unsigned)(c - 'a' + 10);
        else break;
        v = v << 4 | d;
    }
    return k > 0 && (at == s.size() || s[at] == ' ' || s[at] == '\t');
}

// Parse skips this line by its '#', and AddLocked writes it only into an empty file.
const char kHeader[] = "# Korvel stand-in codes: CP932 code, Unicode character. Only ever appended.\n";

// A character as text: an escaped byte as U+FFFD and the byte in two hex
// digits (no backslash, which would read as a separator in a path), any
// other in UTF-8.
void AppendShown(std::string& s, char32_t ch) {
    if (!IsEscapedByte(ch)) return JUtf8Append(s, ch);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", (unsigned)(ch - kEscapedByteBase));
    JUtf8Append(s, 0xFFFD);
    s += hex;
}

} // namespace

// ================================================================ snapshot

uint16_t CStandinSnapshot::StandinOf(char32_t ch) const {
    // 0 can mean "no code" because the free codes all lie above 0x8100.
    if (m_codeOf.empty()) return 0;
    auto it = m_codeOf.find(ch);
    return it == m_codeOf.end() ? 0 : it->second;
}

char32_t CStandinSnapshot::CharOf(uint16_t code) const {
    // FreeIndex gives -1 for a code that is not free; the size check covers a snapshot no table
    // has filled, whose m_charOf is empty.
    const int k = CStandinTable::FreeIndex(code);
    return k < 0 || (size_t)k >= m_charOf.size() ? 0 : m_charOf[(size_t)k];
}

// ================================================================ table

int CStandinTable::FreeIndex(uint16_t code) {
    const std::vector<uint16_t>& v = FreeCodes();
    auto it = std::lower_bound(v.begin(), v.end(), code);
    return it != v.end() && *it == code ? (int)(it - v.begin()) : -1;
}

uint16_t CStandinTable::FreeCode(size_t index) {
    const std::vector<uint16_t>& v = FreeCodes();
    return index < v.size() ? v[index] : 0;
}

bool CStandinTable::NeedsCode(char32_t ch) {
    // Escaped bytes, U+DC80 to U+DCFF, lie in the surrogate range that the next line turns down,
    // so they are let through first.
    if (IsEscapedByte(ch)) return true;
    if (ch < 0x80 || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return false;
    return ch >= 0x10000 || kJUniToCp932[ch] == 0;
}

CStandinTable::CStandinTable(std::string hostPath)
    : m_path(std::move(hostPath)), m_now(std::make_shared<CStandinSnapshot>()) {
    // All places exist from the start, so Insert can store by index. The file is not read here;
    // that takes Reload or Add.
    m_now->m_charOf.assign(kCapacity, 0);
}

// code must be free, and neither code nor ch may have an entry yet: emplace keeps an existing code
// while m_charOf is overwritten, and the two directions would disagree.
void CStandinTable::Insert(uint16_t code, char32_t ch) {
    // A snapshot handed out is never changed: copy it first.
    if (m_now.use_count() > 1) m_now = std::make_shared<CStandinSnapshot>(*m_now);
    m_now->m_codeOf.emplace(ch, code);
    m_now->m_charOf[(size_t)FreeIndex(code)] = ch;
}

void CStandinTable::Parse(const std::string& text) {
    // Only whole lines: a last line without its line feed may be being
    // written, or may be what a crash left.
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end - at);
        size_t k = 0;
        uint32_t code, ch;
        if (line.empty() || line[0] == '#' || !ParseHex(line, k, code, 4)) continue;
        while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
        if (line.compare(k, 2, "U+") != 0) continue;
        k += 2;
        if (!ParseHex(line, k, ch, 6) || !NeedsNameCode(ch) || !IsFreeCode((uint16_t)code)) continue;
        // The first entry for a code or a character holds; later ones that
        // contradict it are ignored.
        if (m_now->CharOf((uint16_t)code) || m_now->StandinOf(ch)) continue;
        Insert((uint16_t)code, ch);
    }
}

bool CStandinTable::Reload() {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_path.empty()) return true;
    const int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    // No file yet means no entries, which is no error.
    if (fd < 0) return errno == ENOENT;
    std::string text;
    // Without the lock the read still goes on: a line only half appended has no line feed, and
    // Parse passes over it.
    const bool locked = flock(fd, LOCK_SH) == 0;
    const bool ok = ReadAll(fd, text);
    if (locked) flock(fd, LOCK_UN);
    close(fd);
    if (ok) Parse(text);
    return ok;
}

bool CStandinTable::Add(const std::u32string& chars, bool fHostName) {
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<char32_t> missing;
    for (char32_t ch : chars)
        if ((fHostName ? NeedsNameCode(ch) : NeedsCode(ch)) && !m_now->StandinOf(ch) && std::find(missing.begin(), missing.end(), ch) == missing.end())
            missing.push_back(ch);
    if (missing.empty()) return true;
    return AddLocked(missing);
}

bool CStandinTable::AddLocked(const std::vector<char32_t>& missing, const std::vector<uint16_t>* prefer) {
    int fd = -1;
    std::string text;
    if (!m_path.empty()) {
        const size_t slash = m_path.rfind('/');
        if (slash != std::string::npos && slash > 0) mkdir(m_path.substr(0, slash).c_str(), 0755);
        fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        // Another process may have added entries since the last read: read
        // the file again under the lock, then append behind them.
        if (flock(fd, LOCK_EX) != 0 || !ReadAll(fd, text)) {
            close(fd);
            return false;
        }
        Parse(text);
    }
    std::string lines;
    if (fd >= 0 && text.empty()) lines = kHeader;
    else if (fd >= 0 && text.back() != '\n') lines = "\n"; // end a line a crash cut off
    std::vector<std::pair<uint16_t, char32_t>> given;
    bool full = false;
    // A code is taken when the table holds it or this addition gave it.
    auto taken = [&](size_t k) {
        return m_now->m_charOf[k] || std::any_of(given.begin(), given.end(), [&](const auto& g) {
                   return (size_t)FreeIndex(g.first) == k;
               });
    };
    for (size_t i = 0; i < missing.size(); ++i) {
        const char32_t ch = missing[i];
        if (m_now->StandinOf(ch)) continue; // added by another process meanwhile
        const int wish = prefer ? FreeIndex((*prefer)[i]) : -1;
        uint16_t code;
        if (wish >= 0 && !taken((size_t)wish)) {
            code = FreeCode((size_t)wish);
        } else {
            while (m_nextFree < kCapacity && taken(m_nextFree)) ++m_nextFree;
            if (m_nextFree >= kCapacity) {
                full = true;
                break;
            }
            code = FreeCode(m_nextFree++);
        }
        given.emplace_back(code, ch);
        char head[32];
        std::snprintf(head, sizeof head, "%04X U+%04X ", code, (unsigned)ch);
        lines += head;
        AppendShown(lines, ch);
        lines += '\n';
    }
    bool written = true;
    if (fd >= 0) {
        if (!given.empty()) written = WriteAll(fd, lines);
        flock(fd, LOCK_UN);
        close(fd);
    }
    if (written)
        for (const auto& [code, ch] : given) Insert(code, ch);
    else m_nextFree = 0; // nothing was given: look for the first free code again next time
    return written && !full;
}

bool CStandinTable::Take(const std::vector<std::pair<uint16_t, char32_t>>& entries, std::vector<uint16_t>& codes) {
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<char32_t> missing;
    std::vector<uint16_t> prefer;
    for (const auto& [code, ch] : entries)
        if (NeedsNameCode(ch) && !m_now->StandinOf(ch) && std::find(missing.begin(), missing.end(), ch) == missing.end()) {
            missing.push_back(ch);
            prefer.push_back(code);
        }
    if (!missing.empty()) AddLocked(missing, &prefer);
    codes.clear();
    bool all = true;
    for (const auto& e : entries) {
        codes.push_back(m_now->StandinOf(e.second));
        all = all && codes.back();
    }
    return all;
}

uint16_t CStandinTable::CodeOf(char32_t ch) const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_now->StandinOf(ch);
}

char32_t CStandinTable::CharOf(uint16_t code) const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_now->CharOf(code);
}

size_t CStandinTable::Size() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_now->Size();
}

std::shared_ptr<const CStandinSnapshot> CStandinTable::Snapshot() const {
    std::lock_guard<std::mutex> g(m_lock);
    // The extra reference makes the next Insert copy the snapshot, which leaves the caller's
    // unchanged.
    return m_now;
}

std::shared_ptr<const CStandinSnapshot> CStandinTable::SnapshotForRun(const std::u32string& chars, bool& fFull) {
    // Add reads the file only when a code is missing, so Reload comes first to bring in other
    // processes' entries. Each call takes m_lock itself; holding it here would lock the mutex
    // twice.
    Reload();
    // Also true when the file cannot be opened, locked, read or written.
    fFull = !Add(chars);
    return Snapshot();
}

void FoldTextVariants(std::string& cp932) {
    std::shared_ptr<CStandinTable> table;
    for (size_t i = 0; i + 1 < cp932.size(); ++i) {
        // Trail bytes can have lead byte values, so the walk must go by whole characters.
        if (!IsDBCSLeadByte((BYTE)cp932[i])) continue;
        const uint16_t code = (uint16_t)((BYTE)cp932[i] << 8 | (BYTE)cp932[i + 1]);
        // The table is fetched at the first free code, so text without one never asks for it.
        if (CStandinTable::IsFreeCode(code) && (table || (table = ProgramStandinTable()))) {
            if (const uint16_t v = JTextVariantOf(table->CharOf(code))) {
                cp932[i] = (char)(v >> 8);
                cp932[i + 1] = (char)(v & 0xFF);
            }
        }
        ++i; // the trail byte
    }
}

std::shared_ptr<CStandinTable> ProgramStandinTable() {
    static std::mutex lock;
    static std::shared_ptr<CStandinTable> table;
    const std::string dir = GetProgramDir();
    if (dir.empty()) return nullptr;
    std::lock_guard<std::mutex> g(lock);
    const std::string path = dir + "/STANDIN.TXT";
    // A table replaced here lives on for callers that still hold it.
    if (!table || table->Path() != path) {
        table = std::make_shared<CStandinTable>(path);
        table->Reload();
    }
    return table;
}

// ================================================================ conversions

bool Utf8ToCp932Standin(const std::string& in, std::string& out, CStandinTable& table, bool fAdd, bool fHostName) {
    out.clear();
    const BYTE* p = reinterpret_cast<const BYTE*>(in.data());
    const size_t n = in.size();
    // One character at p[i]: its length, 0 for invalid UTF-8 outside a host name.
    auto decode = [&](size_t i, char32_t& ch) -> size_t {
        const size_t len = JUtf8Decode(p + i, n - i, ch);
        if (len || !fHostName) return len;
        ch = kEscapedByteBase + p[i]; // never ASCII: that always decodes
        return 1;
    };
    // First the characters that need a code, so one addition takes them all.
    std::u32string need;
    for (size_t i = 0; i < n;) {
        char32_t ch;
        const size_t len = decode(i, ch);
        if (!len) return false;
        if (fHostName ? CStandinTable::NeedsNameCode(ch) : CStandinTable::NeedsCode(ch)) need += ch;
        i += len;
    }
    if (!need.empty() && fAdd) table.Add(need, fHostName);
    std::shared_ptr<const CStandinSnapshot> snap = need.empty() ? nullptr : table.Snapshot();
    std::string s;
    s.reserve(n);
    for (size_t i = 0; i < n;) {
        char32_t ch;
        i += decode(i, ch);
        uint16_t code = ch == U'\\' && fHostName ? 0 : ch < 0x80 ? (uint16_t)ch : ch < 0x10000 ? kJUniToCp932[ch] : 0;
        if (!code && ch) code = snap ? snap->StandinOf(ch) : 0;
        if (!code && ch) return false;
        if (code >= 0x100) s += (char)(code >> 8);
        s += (char)code;
    }
    out.swap(s);
    return true;
}

bool Cp932ToUtf8Standin(const std::string& in, std::string& out, const CStandinSnapshot& snap, bool fHostName) {
    out.clear();
    std::string s;
    s.reserve(in.size() * 3 / 2);
    for (size_t i = 0; i < in.size();) {
        const BYTE b = (BYTE)in[i];
        char32_t ch = 0;
        if (b < 0x80) {
            ch = b;
            ++i;
        } else if (IsDBCSLeadByte(b)) {
            if (i + 1 >= in.size()) return false;
            const uint16_t code = (uint16_t)(b << 8 | (BYTE)in[i + 1]);
            ch = kJCp932ToUni[code];
            if (!ch) ch = snap.CharOf(code);
            if (!ch) return false;
            i += 2;
            // U+DCE9 becomes the byte 0xE9 in a host name, otherwise U+FFFD and "E9". It is no
            // real character, so it must not reach the JUtf8Append below.
            if (IsEscapedByte(ch)) {
                if (fHostName) s += (char)(ch - kEscapedByteBase);
                else AppendShown(s, ch);
                continue;
            }
        } else {
            ch = kJCp932ToUni[b];
            if (!ch) return false;
            ++i;
        }
        JUtf8Append(s, ch);
    }
    // out is filled only on success, so each failure above leaves it empty.
    out.swap(s);
    return true;
}
