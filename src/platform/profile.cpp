// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/profile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <unordered_map>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codepage.h"
#include "platform/dosfile.h"

namespace {

// ------------------------------------------------------------ the file codec

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimView(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && (isBlank(s[e - 1]) || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

std::string trim(const std::string& s) { return std::string(trimView(s)); }

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Names compare without regard to the case of ASCII letters; every other byte
// (UTF-8 sequences of other characters) must be equal.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool validUtf8(std::string_view s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    const unsigned char* end = p + s.size();
    while (p < end) {
        unsigned c = *p;
        if (c < 0x80) { ++p; continue; }
        int n;
        unsigned cp;
        if (c >= 0xC2 && c <= 0xDF) { n = 1; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { n = 2; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { n = 3; cp = c & 0x07; }
        else return false;
        if (end - p <= n) return false;
        for (int i = 1; i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += n + 1;
    }
    return true;
}

// A hash of a name without regard to the case of ASCII letters, as sameName
// compares.
size_t hashName(std::string_view s, size_t h = 14695981039346656037ull) {
    for (char c : s) h = (h ^ (unsigned char)lowerAscii(c)) * 1099511628211ull;
    return h;
}

// One line of a profile file, as ranges of the document's text: `raw` holds
// the bytes exactly as read, line terminator included, and is what gets
// written back; name and value lie inside it. Kept small, since a file may
// hold millions of lines.
struct Line {
    enum Kind : uint8_t { Other, Section, Key };
    uint32_t off = 0, len = 0;         // raw: text[off, off + len)
    uint32_t nameOff = 0, nameLen = 0; // section or key, trimmed; relative to off
    uint32_t valOff = 0, valLen = 0;   // of a key line, trimmed; relative to off
    uint32_t section = 0;              // the section line above a key (kNoLine before any)
    Kind kind = Other;
    bool named = false; // the section name is valid UTF-8 (can be asked for)
};

// A parsed profile file: its text and its lines in order. Sections and keys
// are found without regard to case; the first occurrence of a key in a
// section (in the first of its sections when the section appears twice) is
// the one that counts. A line that is not valid UTF-8 cannot be read or
// found; it stays in the file as it is. Lookups go through a hash index of
// those first occurrences, so that neither reading many keys nor listing a
// large section goes over the file again and again. Lines keep the number
// they were made with (the index and the section references use it); the
// file order is a separate list of those numbers, so a key added in the
// middle of the file moves four bytes a line and nothing else. Files of
// 4 GiB and more are not profile files.
class ProfileDoc {
public:
    static constexpr size_t kMaxBytes = 0x7FFFFFF0u;

    bool Parse(std::string bytes) {
        m_store.clear();
        m_order.clear();
        m_text.clear();
        m_added.clear();
        m_indexDirty = true;
        m_eol = "\n";
        if (bytes.size() > kMaxBytes) return false;
        m_text = std::move(bytes);
        // The lines counted first, so that the tables are made once at their size.
        size_t lines = 1;
        for (const char* p = m_text.data(); (p = static_cast<const char*>(std::memchr(p, '\n', size_t(m_text.data() + m_text.size() - p))));) {
            ++lines;
            ++p;
        }
        // Room for the keys a program writes, so that writing one does not
        // copy the whole table.
        m_store.reserve(lines + lines / 16 + 256);
        m_order.reserve(lines + lines / 16 + 256);
        bool eolSeen = false;
        size_t pos = 0;
        while (pos < m_text.size()) {
            const char* nlp = static_cast<const char*>(std::memchr(m_text.data() + pos, '\n', m_text.size() - pos));
            size_t nl = nlp ? size_t(nlp - m_text.data()) : std::string::npos;
            size_t end = nl == std::string::npos ? m_text.size() : nl + 1;
            if (!eolSeen && nl != std::string::npos) {
                eolSeen = true;
                if (nl > pos && m_text[nl - 1] == '\r') m_eol = "\r\n";
            }
            Line line;
            line.off = (uint32_t)pos;
            line.len = (uint32_t)(end - pos);
            classify(line, pos == 0);
            append(line);
            pos = end;
        }
        return true;
    }

    std::string Render() const {
        std::string out;
        size_t n = 0;
        for (uint32_t id : m_order) n += m_store[id].len;
        out.reserve(n);
        for (uint32_t id : m_order) out.append(raw(m_store[id]));
        return out;
    }

    // The value of the key; false when it is missing.
    bool FindValue(const std::string& section, const std::string& key, std::string& value) const {
        size_t id = findKey(section, key);
        if (id == npos) return false;
        value.assign(valueOf(m_store[id]));
        return true;
    }

    std::vector<std::string> Keys(const std::string& section) const {
        std::vector<std::string> keys;
        bool in = false;
        for (uint32_t id : m_order) {
            const Line& l = m_store[id];
            if (l.kind == Line::Section) in = l.named && sameName(nameOf(l), section);
            // A key is listed at its first place only.
            else if (in && l.kind == Line::Key && findKey(section, std::string(nameOf(l))) == id)
                keys.emplace_back(nameOf(l));
        }
        return keys;
    }

    // Sets a key: the first occurrence is rewritten in place, else the key is
    // added at the end of its section, else the section is added at the end.
    // True when the file's text changed.
    bool Set(const std::string& section, const std::string& key, const std::string& value) {
        size_t id = findKey(section, key);
        if (id != npos) {
            Line& l = m_store[id];
            if (valueOf(l) == value) return false;
            setRaw(l, key + "=" + value + std::string(terminatorOf(raw(l))));
            return true;
        }
        Line nl;
        nl.kind = Line::Key;
        setRaw(nl, key + "=" + value + m_eol);
        size_t s = findSection(section);
        if (s == npos) {
            endLastLine();
            if (!m_order.empty() && !trimView(contentOf(m_store[m_order.back()])).empty()) {
                Line blank;
                setRaw(blank, m_eol);
                append(blank);
            }
            Line head;
            head.kind = Line::Section;
            setRaw(head, "[" + section + "]" + m_eol);
            append(head);
            if (!m_indexDirty) m_sections.emplace(lowered(section), (uint32_t)(m_order.size() - 1));
            nl.section = m_order.back();
            append(nl);
            indexNewKey(m_order.back());
            return true;
        }
        // After the last line of the section that is not blank.
        size_t at = s + 1, last = s;
        for (; at < m_order.size() && m_store[m_order[at]].kind != Line::Section; ++at)
            if (!trimView(contentOf(m_store[m_order[at]])).empty()) last = at;
        Line& lastLine = m_store[m_order[last]];
        if (terminatorOf(raw(lastLine)).empty()) setRaw(lastLine, std::string(raw(lastLine)) + m_eol);
        nl.section = m_order[s];
        m_store.push_back(nl);
        const uint32_t nid = (uint32_t)(m_store.size() - 1);
        m_order.insert(m_order.begin() + (std::ptrdiff_t)(last + 1), nid);
        // The sections behind it begin one place further on.
        if (!m_indexDirty)
            for (auto& [name, pos] : m_sections)
                if (pos > last) ++pos;
        indexNewKey(nid);
        return true;
    }

    // Removes every occurrence of a key of the section; true when one was there.
    bool RemoveKey(const std::string& section, const std::string& key) {
        bool in = false;
        return keepLines([&](const Line& l) {
            if (l.kind == Line::Section) in = l.named && sameName(nameOf(l), section);
            return !(in && l.kind == Line::Key && sameName(nameOf(l), key));
        });
    }

    // Removes every occurrence of a section with all its lines.
    bool RemoveSection(const std::string& section) {
        bool in = false;
        return keepLines([&](const Line& l) {
            if (l.kind == Line::Section) in = l.named && sameName(nameOf(l), section);
            return !in;
        });
    }

private:
    static constexpr size_t npos = (size_t)-1;
    static constexpr uint32_t kNoLine = 0xFFFFFFFFu;

    // The bytes of a line: in the file's text, or (kAdded set in its offset)
    // among the bytes written since, kept apart so that the file's text is
    // never copied to make room.
    static constexpr uint32_t kAdded = 0x80000000u;
    const char* bytesOf(const Line& l) const {
        return (l.off & kAdded) ? m_added.data() + (l.off & ~kAdded) : m_text.data() + l.off;
    }
    std::string_view raw(const Line& l) const { return std::string_view(bytesOf(l), l.len); }
    std::string_view nameOf(const Line& l) const { return std::string_view(bytesOf(l) + l.nameOff, l.nameLen); }
    std::string_view valueOf(const Line& l) const { return std::string_view(bytesOf(l) + l.valOff, l.valLen); }
    // The line without its terminator (and without a byte order mark at the
    // start of the file).
    std::string_view contentOf(const Line& l, bool first = false) const {
        std::string_view c = raw(l);
        while (!c.empty() && (c.back() == '\n' || c.back() == '\r')) c.remove_suffix(1);
        if (first && c.substr(0, 3) == "\xEF\xBB\xBF") c.remove_prefix(3);
        return c;
    }

    // A new line at the end of the file.
    void append(const Line& l) {
        m_store.push_back(l);
        m_order.push_back((uint32_t)(m_store.size() - 1));
    }

    // Gives a line new bytes (appended to the text) and classifies them.
    void setRaw(Line& l, const std::string& bytes) {
        l.off = (uint32_t)m_added.size() | kAdded;
        l.len = (uint32_t)bytes.size();
        m_added += bytes;
        // The file's first line keeps its byte-order mark out of its content
        // when it is written again.
        classify(l, !m_order.empty() && &m_store[m_order.front()] == &l);
    }

    void classify(Line& line, bool first) const {
        const std::string_view content = contentOf(line, first);
        const std::string_view t = trimView(content);
        const char* base = bytesOf(line);
        auto rel = [&](std::string_view v, uint32_t& off, uint32_t& len) {
            off = (uint32_t)(v.data() - base);
            len = (uint32_t)v.size();
        };
        line.kind = Line::Other;
        line.named = false;
        if (!t.empty() && t[0] == '[') {
            line.kind = Line::Section;
            size_t close = t.find(']');
            std::string_view name = trimView(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
            rel(name, line.nameOff, line.nameLen);
            line.named = validUtf8(name) && name.find('\0') == std::string_view::npos;
            return;
        }
        // A NUL byte cannot be part of a name or value asked for by C string.
        if (t.empty() || t[0] == ';' || !validUtf8(content) || content.find('\0') != std::string_view::npos) return;
        size_t eq = t.find('=');
        if (eq == std::string_view::npos) return;
        std::string_view key = trimView(t.substr(0, eq));
        if (key.empty()) return;
        line.kind = Line::Key;
        rel(key, line.nameOff, line.nameLen);
        rel(trimView(t.substr(eq + 1)), line.valOff, line.valLen);
    }

    static std::string_view terminatorOf(std::string_view raw) {
        if (raw.size() >= 2 && raw.substr(raw.size() - 2) == "\r\n") return "\r\n";
        if (!raw.empty() && raw.back() == '\n') return "\n";
        return "";
    }

    void endLastLine() {
        if (m_order.empty()) return;
        Line& l = m_store[m_order.back()];
        if (terminatorOf(raw(l)).empty()) setRaw(l, std::string(raw(l)) + m_eol);
    }

    // Keeps the lines `keep` says yes to (asked in file order); true when one went.
    template <class Keep> bool keepLines(Keep keep) {
        size_t to = 0;
        for (size_t i = 0; i < m_order.size(); ++i)
            if (keep(m_store[m_order[i]])) m_order[to++] = m_order[i];
        if (to == m_order.size()) return false;
        m_order.resize(to);
        m_indexDirty = true;
        return true;
    }

    // The place in the file of the first header of the section.
    size_t findSection(const std::string& section) const {
        if (m_indexDirty) buildIndex();
        auto it = m_sections.find(lowered(section));
        return it == m_sections.end() ? npos : it->second;
    }

    static std::string lowered(std::string_view s) {
        std::string out(s);
        for (char& c : out) c = lowerAscii(c);
        return out;
    }

    size_t keyHash(std::string_view section, std::string_view key) const {
        return hashName(key, hashName(section) * 31 + 7);
    }

    // The index: the first occurrence of each (section, key), by hash, in
    // an open-addressed table of line numbers + 1; the sections by name.
    void buildIndex() const {
        size_t keys = 0;
        for (uint32_t id : m_order) keys += m_store[id].kind == Line::Key;
        size_t size = 16;
        while (size < (keys + keys / 2 + 16) * 2) size *= 2; // room to grow before the next rebuild
        m_keys = keys;
        m_index.assign(size, 0);
        m_sections.clear();
        uint32_t section = kNoLine;
        for (size_t i = 0; i < m_order.size(); ++i) {
            const uint32_t id = m_order[i];
            Line& l = m_store[id];
            if (l.kind == Line::Section) {
                section = l.named ? id : kNoLine;
                if (l.named) m_sections.emplace(lowered(nameOf(l)), (uint32_t)i); // the first one counts
            }
            if (l.kind != Line::Key) continue;
            l.section = section;
            if (section == kNoLine) continue;
            const std::string_view sec = nameOf(m_store[section]), key = nameOf(l);
            for (size_t h = keyHash(sec, key) & (size - 1);; h = (h + 1) & (size - 1)) {
                if (m_index[h] == 0) {
                    m_index[h] = id + 1;
                    break;
                }
                const Line& o = m_store[m_index[h] - 1];
                if (sameName(nameOf(o), key) && sameName(nameOf(m_store[o.section]), sec)) break; // an earlier one counts
            }
        }
        m_indexDirty = false;
    }

    // Enters a key line the index does not hold yet; the table grows (by a
    // rebuild) when it would be more than half full.
    void indexNewKey(uint32_t id) {
        if (m_indexDirty) return;
        if (++m_keys * 2 > m_index.size()) {
            m_indexDirty = true;
            return;
        }
        const Line& l = m_store[id];
        const size_t mask = m_index.size() - 1;
        size_t h = keyHash(nameOf(m_store[l.section]), nameOf(l)) & mask;
        while (m_index[h] != 0) h = (h + 1) & mask;
        m_index[h] = id + 1;
    }

    // The line number of the key's first occurrence, or npos.
    size_t findKey(const std::string& section, const std::string& key) const {
        if (m_indexDirty) buildIndex();
        const size_t mask = m_index.size() - 1;
        for (size_t h = keyHash(section, key) & mask;; h = (h + 1) & mask) {
            if (m_index[h] == 0) return npos;
            const Line& o = m_store[m_index[h] - 1];
            if (sameName(nameOf(o), key) && sameName(nameOf(m_store[o.section]), section)) return m_index[h] - 1;
        }
    }

    std::string m_text;                 // the file as read
    std::string m_added;                // the bytes of lines written since
    mutable std::vector<Line> m_store;  // every line by its number
    std::vector<uint32_t> m_order;      // the numbers of the file's lines, in file order
    mutable std::vector<uint32_t> m_index;
    mutable bool m_indexDirty = true;
    mutable size_t m_keys = 0; // key lines counted for the index
    mutable std::unordered_map<std::string, uint32_t> m_sections; // lower-case name -> place of its first header
    std::string m_eol = "\n";
};

// ------------------------------------------------------------ files and cache

// What tells one version of a file from another without reading it.
struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime = {};
    bool operator==(const Stamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

Stamp stampOf(const struct stat& st) {
    Stamp s;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    return s;
}

// A parsed file as last seen, by host path; `exists` false for a file that
// was missing then.
struct Cached {
    Stamp stamp;
    bool exists = false;
    ProfileDoc doc;
};

std::map<std::string, Cached>& cache() {
    static std::map<std::string, Cached> c;
    return c;
}

std::string& programDirOverride() {
    static std::string dir;
    return dir;
}

std::string withoutTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// The host path of a profile file: a bare name lives in the program directory.
std::string hostPathOf(const char* file) {
    std::string f = file ? file : "";
    if (f.empty()) return {};
    if (f.find('/') != std::string::npos) return f;
    return GetProgramDir() + "/" + f;
}

bool readWhole(const std::string& path, std::string& out, struct stat& st) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.clear();
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    if (st.st_size > 0 && (uint64_t)st.st_size < ProfileDoc::kMaxBytes) out.reserve((size_t)st.st_size);
    char buf[8192];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, (size_t)n);
    }
    close(fd);
    return true;
}

enum class Load { Ok, Missing, Unreadable };

// The parsed file, from the cache when the file has not changed since.
// With writes switched off, what was written lives here instead of on disk
// and is what later reads see.
std::map<std::string, ProfileDoc>& memoryWrites() {
    static std::map<std::string, ProfileDoc> m;
    return m;
}

bool& writesEnabled() {
    static bool on = true;
    return on;
}

// With fFresh the file is read again whatever its stamp says: a stamp
// cannot tell two versions apart that another process wrote within one tick
// of the clock, at the same size, into a reused inode.
Load loadDoc(const std::string& path, ProfileDoc*& doc, bool fFresh = false) {
    auto mem = memoryWrites().find(path);
    if (mem != memoryWrites().end()) {
        doc = &mem->second;
        return Load::Ok;
    }
    struct stat st;
    Cached& c = cache()[path];
    if (stat(path.c_str(), &st) != 0) {
        c.exists = false;
        c.doc = ProfileDoc();
        doc = &c.doc;
        return errno == ENOENT || errno == ENOTDIR ? Load::Missing : Load::Unreadable;
    }
    if (!fFresh && c.exists && c.stamp == stampOf(st)) {
        doc = &c.doc;
        return Load::Ok;
    }
    std::string bytes;
    if (!readWhole(path, bytes, st)) {
        cache().erase(path);
        return Load::Unreadable;
    }
    if (!c.doc.Parse(std::move(bytes))) {
        cache().erase(path);
        return Load::Unreadable;
    }
    c.stamp = stampOf(st);
    c.exists = true;
    doc = &c.doc;
    return Load::Ok;
}

// The lock every writer of a profile file holds while it reads the file
// again, changes it and puts the new one in place: a lock file beside it
// (".KORVEL.INI.lock"), since the file itself is replaced at every write
// and a lock on it would stay with the old one. Processes that write at
// once so take turns and each sees what the one before wrote. Readers take
// no lock: the rename shows them the old file or the new one, whole.
class WriteLock {
public:
    explicit WriteLock(const std::string& path) {
        const size_t at = path.find_last_of('/') + 1; // 0 without a slash
        const std::string name = path.substr(0, at) + "." + path.substr(at) + ".lock";
        // Read-only is enough for the lock, and works on a lock file another
        // user made (root, writing in this user's folder once).
        m_fd = open(name.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (m_fd < 0) return;
        int r;
        while ((r = flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (r != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~WriteLock() {
        if (m_fd >= 0) close(m_fd); // closing the last descriptor releases the lock
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

bool makeDirs(const std::string& dir) {
    if (dir.empty()) return false;
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeDirs(dir.substr(0, slash))) return false;
    return mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST;
}

// CP932 from the caller to UTF-8 for the file; false when there is no form.
bool toFile(const char* cp932, std::string& utf8) { return cp932 && Cp932ToUtf8(cp932, utf8); }

// Names that would change the shape of the file or could never be read back
// (a line break, a "=" in a key, a key read as a header or a comment, a "]"
// in a section name) are refused rather than written. Spaces around a name
// are dropped, as a read drops them.
bool safeName(std::string& s, bool section) {
    s = trim(s);
    if (s.empty() || s.find_first_of("\r\n") != std::string::npos) return false;
    if (section) return s.find(']') == std::string::npos;
    return s.find('=') == std::string::npos && s[0] != '[' && s[0] != ';';
}

} // namespace

std::string GetProgramDir() {
    if (!programDirOverride().empty()) return programDirOverride();
    const char* home = std::getenv("KORVEL_HOME");
    if (home && *home) return withoutTrailingSlash(home);
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return withoutTrailingSlash(xdg) + "/korvel";
    const char* user = std::getenv("HOME");
    if (!user || !*user) {
        const struct passwd* pw = getpwuid(getuid());
        user = pw ? pw->pw_dir : nullptr;
    }
    if (!user || !*user) return {};
    std::string h = withoutTrailingSlash(user);
    return (h == "/" ? "" : h) + "/.config/korvel";
}

void SetProgramDir(const std::string& hostDir) { programDirOverride() = withoutTrailingSlash(hostDir); }

namespace {

// The value of a key in CP932; false when it is missing or has no CP932 form.
bool findValue(const char* file, const char* section, const char* key, std::string& out) {
    std::string path = hostPathOf(file), sec, k;
    if (path.empty() || !toFile(section, sec) || !toFile(key, k)) return false;
    sec = trim(sec);
    k = trim(k);
    ProfileDoc* doc = nullptr;
    if (loadDoc(path, doc) != Load::Ok) return false;
    std::string value;
    return doc->FindValue(sec, k, value) && Utf8ToCp932(value, out);
}

// A value read as the Windows call reads a number.
int intOf(const std::string& v, int def) {
    size_t i = 0;
    while (i < v.size() && isBlank(v[i])) ++i;
    bool neg = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) neg = v[i++] == '-';
    if (i >= v.size() || v[i] < '0' || v[i] > '9') return def;
    long long n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        n = n * 10 + (v[i] - '0');
        if (n > (long long)INT_MAX + 1) n = (long long)INT_MAX + 1; // saturate
    }
    if (neg) n = -n;
    if (n > INT_MAX) n = INT_MAX;
    return (int)n;
}

} // namespace

std::string GetProfileString(const char* file, const char* section, const char* key, const char* def) {
    std::string out;
    return findValue(file, section, key, out) ? out : std::string(def ? def : "");
}

int GetProfileInt(const char* file, const char* section, const char* key, int def) {
    std::string v;
    return findValue(file, section, key, v) ? intOf(v, def) : def;
}

namespace {

// Makes one change (a function of the document that answers whether it
// changed it) to a profile file. With writes off it is made in memory.
// Otherwise it is made under the file's lock to the file as it stands, read
// again, so that what other processes wrote since this one read it stays,
// and the new file is put in place whole.
template <class Change>
bool changeFile(const char* file, const std::string& path, Change change) {
    ProfileDoc* doc = nullptr;
    // The document is changed where it is kept, not copied for every write
    // (a file may be large); when the file cannot be written, the kept copy
    // is dropped so that the next read sees the file as it stayed.
    if (!writesEnabled()) {
        if (loadDoc(path, doc) == Load::Unreadable) return false;
        auto mem = memoryWrites().find(path);
        if (mem == memoryWrites().end()) {
            // Taken over from the cache, which later reads no longer ask.
            mem = memoryWrites().emplace(path, std::move(*doc)).first;
            cache().erase(path);
        }
        change(mem->second);
        return true;
    }
    const bool bare = file && std::string(file).find('/') == std::string::npos;
    if (bare && !makeDirs(GetProgramDir())) return false;
    const WriteLock lock(path);
    if (loadDoc(path, doc, true) == Load::Unreadable) {
        cache().erase(path);
        return false;
    }
    if (!change(*doc)) return true;
    // Without the lock (a folder that takes no file) the file cannot be
    // replaced either; a write that changes nothing still succeeds.
    if (!lock.Held()) {
        cache().erase(path);
        return false;
    }
    struct stat st;
    if (ReplaceHostFile(path, doc->Render()) != REPLACE_OK || stat(path.c_str(), &st) != 0) {
        cache().erase(path);
        return false;
    }
    // Kept with the new contents, so that the next read needs no parse.
    Cached& c = cache()[path];
    c.stamp = stampOf(st);
    c.exists = true;
    return true;
}

// A value for the file: UTF-8, on one line.
bool toFileValue(const char* value, std::string& v) {
    return toFile(value, v) && v.find_first_of("\r\n") == std::string::npos;
}

} // namespace

bool WriteProfileString(const char* file, const char* section, const char* key, const char* value) {
    std::string path = hostPathOf(file), sec, k, v;
    if (path.empty() || !toFile(section, sec) || !safeName(sec, true)) return false;
    if (key && (!toFile(key, k) || !safeName(k, false))) return false;
    if (key && value && !toFileValue(value, v)) return false;
    v = trim(v);
    return changeFile(file, path, [&](ProfileDoc& doc) {
        return !key ? doc.RemoveSection(sec) : !value ? doc.RemoveKey(sec, k) : doc.Set(sec, k, v);
    });
}

bool WriteProfileSection(const char* file, const char* section,
                         const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string path = hostPathOf(file), sec;
    if (path.empty() || !toFile(section, sec) || !safeName(sec, true)) return false;
    std::vector<std::pair<std::string, std::string>> utf8(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        auto& [k, v] = utf8[i];
        if (!toFile(entries[i].first.c_str(), k) || !safeName(k, false) || !toFileValue(entries[i].second.c_str(), v))
            return false;
        v = trim(v);
    }
    return changeFile(file, path, [&](ProfileDoc& doc) {
        bool changed = doc.RemoveSection(sec);
        for (const auto& [k, v] : utf8) changed = doc.Set(sec, k, v) || changed;
        return changed;
    });
}

std::vector<std::string> GetProfileKeys(const char* file, const char* section) {
    std::vector<std::string> out;
    std::string path = hostPathOf(file), sec;
    if (path.empty() || !toFile(section, sec)) return out;
    sec = trim(sec);
    ProfileDoc* doc = nullptr;
    if (loadDoc(path, doc) != Load::Ok) return out;
    for (const std::string& k : doc->Keys(sec)) {
        std::string cp, value, utf8;
        // A key with no CP932 form cannot be named inside the program, and
        // one whose value has none reads as missing: neither is listed.
        if (Utf8ToCp932(k, cp) && doc->FindValue(sec, k, utf8) && Utf8ToCp932(utf8, value)) out.push_back(cp);
    }
    return out;
}

void FlushProfileCache() { cache().clear(); }

void SetProfileWritesEnabled(bool on) {
    writesEnabled() = on;
    if (on) memoryWrites().clear();
}

// ------------------------------------------------------------ baseline

namespace {

std::string baselineKey(const char* file, const char* section, const char* key) {
    std::string k = file ? file : "";
    k += '\0';
    k += section ? section : "";
    k += '\0';
    k += key ? key : "";
    return k;
}

} // namespace

std::string CProfileBaseline::GetString(const char* file, const char* section, const char* key, const char* def) {
    std::string v;
    const bool found = findValue(file, section, key, v);
    m_read[baselineKey(file, section, key)] = found ? std::optional<std::string>(v) : std::nullopt;
    return found ? v : std::string(def ? def : "");
}

int CProfileBaseline::GetInt(const char* file, const char* section, const char* key, int def) {
    std::string v;
    const bool found = findValue(file, section, key, v);
    m_read[baselineKey(file, section, key)] = found ? std::optional<std::string>(v) : std::nullopt;
    return found ? intOf(v, def) : def;
}

bool CProfileBaseline::WriteString(const char* file, const char* section, const char* key, const char* value) {
    if (!key) return false; // a section is deleted by WriteProfileString itself
    const std::string k = baselineKey(file, section, key);
    auto it = m_read.find(k);
    if (it != m_read.end() && (value ? it->second && *it->second == value : !it->second)) return true;
    if (!WriteProfileString(file, section, key, value)) return false;
    m_read[k] = value ? std::optional<std::string>(value) : std::nullopt;
    return true;
}

bool CProfileBaseline::WriteInt(const char* file, const char* section, const char* key, long long value) {
    return WriteString(file, section, key, std::to_string(value).c_str());
}
