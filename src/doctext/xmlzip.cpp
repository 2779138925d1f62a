// SPDX-License-Identifier: GPL-3.0-or-later
// The members of a ZIP container read by name through libarchive.
#include <unistd.h>
#include <cstring>
#include "archive/arclib.h"
#include "doctext/xmlpart.h"

namespace {

archive* A(void* p) { return static_cast<archive*>(p); }

std::string EntryName(const CArcLib& arc, archive_entry* e) {
    const char* psz = arc.archive_entry_pathname_utf8(e);
    if (!psz) psz = arc.archive_entry_pathname(e);
    return psz ? psz : "";
}

} // namespace

CZipParts::~CZipParts() {
    if (m_a) ArcLib()->archive_read_free(A(m_a));
}

std::string CZipParts::Key(std::string_view name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

bool CZipParts::Rewind() {
    const CArcLib* arc = ArcLib();
    if (!arc) {
        m_doc.End(DocResult::NoLibrary, "libarchive.so.13 cannot be loaded");
        return false;
    }
    if (m_a) arc->archive_read_free(A(m_a));
    m_a = nullptr;
    m_iNext = 0;
    if (lseek(m_fd, 0, SEEK_SET) != 0) {
        m_doc.End(DocResult::Failed, std::string("seek: ") + std::strerror(errno));
        return false;
    }
    archive* a = arc->archive_read_new();
    if (!a) {
        m_doc.End(DocResult::Failed, "out of memory");
        return false;
    }
    m_a = a;
    if (arc->archive_read_support_format_zip(a) != ARCHIVE_OK || arc->archive_read_open_fd(a, m_fd, 1 << 16) != ARCHIVE_OK) {
        const char* why = arc->archive_error_string(a);
        m_doc.End(DocResult::Corrupt, std::string("not a readable ZIP: ") + (why ? why : "unknown"));
        return false;
    }
    return true;
}

bool CZipParts::Open() {
    if (!Rewind()) return false;
    const CArcLib& arc = *ArcLib();
    for (;;) {
        archive_entry* e = nullptr;
        const int r = arc.archive_read_next_header(A(m_a), &e);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) {
            const char* why = arc.archive_error_string(A(m_a));
            m_doc.End(DocResult::Corrupt, std::string("ZIP: ") + (why ? why : "unreadable"));
            return false;
        }
        if (arc.archive_entry_is_encrypted(e)) {
            m_doc.End(DocResult::Encrypted, "an encrypted ZIP member");
            return false;
        }
        if (static_cast<long>(m_names.size()) >= m_doc.Limits().nMaxParts) {
            m_doc.End(DocResult::TooLarge, "more members than the limit");
            return false;
        }
        std::string name = EntryName(arc, e);
        m_index.emplace(Key(name), static_cast<long>(m_names.size())); // the first of a name stays
        m_names.push_back(std::move(name));
        m_iNext++;
        if (m_doc.Poll()) return false;
    }
    if (m_names.empty()) {
        m_doc.End(DocResult::Corrupt, "an empty ZIP");
        return false;
    }
    return true;
}

bool CZipParts::Seek(std::string_view name) {
    const auto it = m_index.find(Key(name));
    if (it == m_index.end()) {
        m_doc.End(DocResult::Corrupt, "no member " + std::string(name));
        return false;
    }
    if (!m_a || it->second < m_iNext)
        if (!Rewind()) return false;
    const CArcLib& arc = *ArcLib();
    while (m_iNext <= it->second) {
        // Parts asked for against the archive's order cost a pass each: a
        // document that asks so often is not read to the end.
        if (++m_nHeaders > 64 * static_cast<uint64_t>(m_doc.Limits().nMaxParts) + 1024) {
            m_doc.End(DocResult::TooLarge, "members read out of order too often");
            return false;
        }
        archive_entry* e = nullptr;
        const int r = arc.archive_read_next_header(A(m_a), &e);
        if (r < ARCHIVE_WARN || r == ARCHIVE_EOF) {
            const char* why = arc.archive_error_string(A(m_a));
            m_doc.End(DocResult::Corrupt, std::string("ZIP: ") + (why ? why : "cut short"));
            return false;
        }
        m_iNext++;
        if (m_iNext == it->second + 1 && Key(EntryName(arc, e)) != it->first) {
            m_doc.End(DocResult::Corrupt, "ZIP members change between readings");
            return false;
        }
    }
    return true;
}

template <typename Block> bool CZipParts::Stream(std::string_view name, Block&& block) {
    if (m_doc.FDone() || !Seek(name)) return false;
    const CArcLib& arc = *ArcLib();
    const DocLimits& lim = m_doc.Limits();
    uint64_t cb = 0;
    for (;;) {
        const void* p = nullptr;
        size_t n = 0;
        la_int64_t off = 0;
        const int r = arc.archive_read_data_block(A(m_a), &p, &n, &off);
        if (r == ARCHIVE_EOF) return block(nullptr, 0, true);
        // A warning here is a check sum that fails: the member is damaged.
        if (r != ARCHIVE_OK) {
            const char* why = arc.archive_error_string(A(m_a));
            m_doc.End(DocResult::Corrupt, std::string(name) + ": " + (why ? why : "unreadable"));
            // The archive's position is lost: the next member reads it again.
            arc.archive_read_free(A(m_a));
            m_a = nullptr;
            return false;
        }
        cb += n;
        m_cbTotal += n;
        if (cb > lim.cbMaxPart) {
            m_doc.End(DocResult::TooLarge, std::string(name) + " passes the part size limit");
            return false;
        }
        if (m_cbTotal > lim.cbMaxPartsTotal) {
            m_doc.End(DocResult::TooLarge, "the parts pass their total size limit");
            return false;
        }
        if (!block(static_cast<const char*>(p), n, false)) return false;
    }
}

bool CZipParts::Parse(std::string_view name, CXmlHandler& handler) {
    CXmlParse parse(handler, m_doc, name);
    return Stream(name, [&](const char* p, size_t n, bool fFinal) { return parse.Feed(p, n, fFinal); });
}

namespace {

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string ZipResolve(std::string_view fromPart, std::string_view target) {
    std::string t;
    for (size_t i = 0; i < target.size(); i++) {
        if (target[i] == '%' && i + 2 < target.size() + 0 && Hex(target[i + 1]) >= 0 && Hex(target[i + 2]) >= 0) {
            t += static_cast<char>(Hex(target[i + 1]) * 16 + Hex(target[i + 2]));
            i += 2;
        } else if (target[i] == '#' || target[i] == '?') {
            break;
        } else {
            t += target[i];
        }
    }
    std::vector<std::string_view> parts;
    std::string base;
    if (t.empty() || t[0] != '/') {
        const size_t slash = fromPart.rfind('/');
        if (slash != std::string_view::npos) base = std::string(fromPart.substr(0, slash + 1));
    }
    const std::string whole = base + t;
    std::string_view rest(whole);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view seg = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(seg);
    }
    std::string out;
    for (const std::string_view seg : parts) {
        if (!out.empty()) out += '/';
        out += seg;
    }
    return out;
}
