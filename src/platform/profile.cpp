#include "platform/profile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codepage.h"
#include "platform/dosfile.h"

namespace {

// ------------------------------------------------------------ the file codec

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && (isBlank(s[e - 1]) || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Names compare without regard to the case of ASCII letters; every other byte
// (UTF-8 sequences of other characters) must be equal.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool validUtf8(const std::string& s) {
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

// One line of a profile file. `raw` holds the bytes exactly as read, line
// terminator included, and is what gets written back.
struct Line {
    enum Kind { Other, Section, Key };
    std::string raw;
    Kind kind = Other;
    bool named = false;  // the section name is valid UTF-8 (can be asked for)
    std::string name;    // section or key, trimmed
    std::string value;   // of a key line, trimmed
};

// A parsed profile file: its lines in order. Sections and keys are found
// without regard to case; the first occurrence of a key in a section (in the
// first of its sections when the section appears twice) is the one that
// counts. A line that is not valid UTF-8 cannot be read or found; it stays in
// the file as it is.
class ProfileDoc {
public:
    void Parse(const std::string& bytes) {
        m_lines.clear();
        m_eol = "\n";
        bool eolSeen = false;
        size_t pos = 0;
        while (pos < bytes.size()) {
            size_t nl = bytes.find('\n', pos);
            size_t end = nl == std::string::npos ? bytes.size() : nl + 1;
            Line line;
            line.raw = bytes.substr(pos, end - pos);
            if (!eolSeen && nl != std::string::npos) {
                eolSeen = true;
                if (nl > pos && bytes[nl - 1] == '\r') m_eol = "\r\n";
            }
            std::string content = line.raw;
            while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) content.pop_back();
            // A byte order mark some editors put at the start of the file.
            if (pos == 0 && content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);
            classify(line, content);
            m_lines.push_back(std::move(line));
            pos = end;
        }
    }

    std::string Render() const {
        std::string out;
        for (const Line& l : m_lines) out += l.raw;
        return out;
    }

    const Line* FindKey(const std::string& section, const std::string& key) const {
        size_t i = findKeyIndex(section, key);
        return i == npos ? nullptr : &m_lines[i];
    }

    std::vector<std::string> Keys(const std::string& section) const {
        std::vector<std::string> keys;
        bool in = false;
        for (const Line& l : m_lines) {
            if (l.kind == Line::Section) in = l.named && sameName(l.name, section);
            else if (in && l.kind == Line::Key) {
                bool dup = false;
                for (const std::string& k : keys) dup = dup || sameName(k, l.name);
                if (!dup) keys.push_back(l.name);
            }
        }
        return keys;
    }

    // Sets a key: the first occurrence is rewritten in place, else the key is
    // added at the end of its section, else the section is added at the end.
    // True when the file's text changed.
    bool Set(const std::string& section, const std::string& key, const std::string& value) {
        size_t i = findKeyIndex(section, key);
        if (i != npos) {
            Line& l = m_lines[i];
            if (l.value == value) return false;
            l.raw = key + "=" + value + terminatorOf(l.raw);
            l.name = key;
            l.value = value;
            return true;
        }
        Line nl;
        nl.kind = Line::Key;
        nl.name = key;
        nl.value = value;
        nl.raw = key + "=" + value + m_eol;
        size_t s = findSection(section);
        if (s == npos) {
            endLastLine();
            if (!m_lines.empty() && !trim(content(m_lines.back())).empty()) m_lines.push_back(blankLine());
            Line head;
            head.kind = Line::Section;
            head.named = true;
            head.name = section;
            head.raw = "[" + section + "]" + m_eol;
            m_lines.push_back(std::move(head));
            m_lines.push_back(std::move(nl));
            return true;
        }
        // After the last line of the section that is not blank.
        size_t at = s + 1, last = s;
        for (; at < m_lines.size() && m_lines[at].kind != Line::Section; ++at)
            if (!trim(content(m_lines[at])).empty()) last = at;
        size_t insertAt = last + 1;
        if (terminatorOf(m_lines[last].raw).empty()) m_lines[last].raw += m_eol;
        m_lines.insert(m_lines.begin() + (std::ptrdiff_t)insertAt, std::move(nl));
        return true;
    }

    // Removes every occurrence of a key of the section; true when one was there.
    bool RemoveKey(const std::string& section, const std::string& key) {
        bool changed = false, in = false;
        for (size_t i = 0; i < m_lines.size();) {
            const Line& l = m_lines[i];
            if (l.kind == Line::Section) in = l.named && sameName(l.name, section);
            if (in && l.kind == Line::Key && sameName(l.name, key)) {
                m_lines.erase(m_lines.begin() + (std::ptrdiff_t)i);
                changed = true;
            } else {
                ++i;
            }
        }
        return changed;
    }

    // Removes every occurrence of a section with all its lines.
    bool RemoveSection(const std::string& section) {
        bool changed = false, in = false;
        std::vector<Line> kept;
        for (Line& l : m_lines) {
            if (l.kind == Line::Section) in = l.named && sameName(l.name, section);
            if (in) changed = true;
            else kept.push_back(std::move(l));
        }
        m_lines.swap(kept);
        return changed;
    }

private:
    static constexpr size_t npos = (size_t)-1;

    static void classify(Line& line, const std::string& content) {
        std::string t = trim(content);
        if (!t.empty() && t[0] == '[') {
            line.kind = Line::Section;
            size_t close = t.find(']');
            line.name = trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            line.named = validUtf8(line.name) && line.name.find('\0') == std::string::npos;
            return;
        }
        // A NUL byte cannot be part of a name or value asked for by C string.
        if (t.empty() || t[0] == ';' || !validUtf8(content) || content.find('\0') != std::string::npos) return;
        size_t eq = t.find('=');
        if (eq == std::string::npos) return;
        std::string key = trim(t.substr(0, eq));
        if (key.empty()) return;
        line.kind = Line::Key;
        line.name = key;
        line.value = trim(t.substr(eq + 1));
    }

    static std::string content(const Line& l) {
        std::string c = l.raw;
        while (!c.empty() && (c.back() == '\n' || c.back() == '\r')) c.pop_back();
        return c;
    }

    static std::string terminatorOf(const std::string& raw) {
        if (raw.size() >= 2 && raw.compare(raw.size() - 2, 2, "\r\n") == 0) return "\r\n";
        if (!raw.empty() && raw.back() == '\n') return "\n";
        return "";
    }

    Line blankLine() const {
        Line l;
        l.raw = m_eol;
        return l;
    }

    void endLastLine() {
        if (!m_lines.empty() && terminatorOf(m_lines.back().raw).empty()) m_lines.back().raw += m_eol;
    }

    size_t findSection(const std::string& section) const {
        for (size_t i = 0; i < m_lines.size(); ++i)
            if (m_lines[i].kind == Line::Section && m_lines[i].named && sameName(m_lines[i].name, section)) return i;
        return npos;
    }

    size_t findKeyIndex(const std::string& section, const std::string& key) const {
        bool in = false;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            const Line& l = m_lines[i];
            if (l.kind == Line::Section) in = l.named && sameName(l.name, section);
            else if (in && l.kind == Line::Key && sameName(l.name, key)) return i;
        }
        return npos;
    }

    std::vector<Line> m_lines;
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

Load loadDoc(const std::string& path, const ProfileDoc*& doc) {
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
    if (c.exists && c.stamp == stampOf(st)) {
        doc = &c.doc;
        return Load::Ok;
    }
    std::string bytes;
    if (!readWhole(path, bytes, st)) {
        cache().erase(path);
        return Load::Unreadable;
    }
    c.doc.Parse(bytes);
    c.stamp = stampOf(st);
    c.exists = true;
    doc = &c.doc;
    return Load::Ok;
}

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

std::string GetProfileString(const char* file, const char* section, const char* key, const char* def) {
    std::string fallback = def ? def : "";
    std::string path = hostPathOf(file), sec, k;
    if (path.empty() || !toFile(section, sec) || !toFile(key, k)) return fallback;
    sec = trim(sec);
    k = trim(k);
    const ProfileDoc* doc = nullptr;
    if (loadDoc(path, doc) != Load::Ok) return fallback;
    const Line* l = doc->FindKey(sec, k);
    std::string out;
    if (!l || !Utf8ToCp932(l->value, out)) return fallback;
    return out;
}

int GetProfileInt(const char* file, const char* section, const char* key, int def) {
    static const char kMissing[] = "\x01";
    std::string v = GetProfileString(file, section, key, kMissing);
    if (v == kMissing) return def;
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

bool WriteProfileString(const char* file, const char* section, const char* key, const char* value) {
    std::string path = hostPathOf(file), sec, k, v;
    if (path.empty() || !toFile(section, sec) || !safeName(sec, true)) return false;
    if (key && (!toFile(key, k) || !safeName(k, false))) return false;
    if (key && value && (!toFile(value, v) || v.find_first_of("\r\n") != std::string::npos)) return false;

    const ProfileDoc* current = nullptr;
    Load load = loadDoc(path, current);
    if (load == Load::Unreadable) return false;
    ProfileDoc doc = *current;
    bool changed = !key ? doc.RemoveSection(sec) : !value ? doc.RemoveKey(sec, k) : doc.Set(sec, k, trim(v));
    if (!changed) return true;
    if (!writesEnabled()) {
        memoryWrites()[path] = std::move(doc);
        return true;
    }

    bool bare = file && std::string(file).find('/') == std::string::npos;
    if (bare && !makeDirs(GetProgramDir())) return false;
    if (ReplaceHostFile(path, doc.Render()) != REPLACE_OK) return false;

    // Keep the new contents so that the next read needs no parse.
    struct stat st;
    Cached& c = cache()[path];
    if (stat(path.c_str(), &st) == 0) {
        c.doc = std::move(doc);
        c.stamp = stampOf(st);
        c.exists = true;
    } else {
        cache().erase(path);
    }
    return true;
}

std::vector<std::string> GetProfileKeys(const char* file, const char* section) {
    std::vector<std::string> out;
    std::string path = hostPathOf(file), sec;
    if (path.empty() || !toFile(section, sec)) return out;
    sec = trim(sec);
    const ProfileDoc* doc = nullptr;
    if (loadDoc(path, doc) != Load::Ok) return out;
    for (const std::string& k : doc->Keys(sec)) {
        std::string cp, value;
        // A key with no CP932 form cannot be named inside the program, and
        // one whose value has none reads as missing: neither is listed.
        if (Utf8ToCp932(k, cp) && Utf8ToCp932(doc->FindKey(sec, k)->value, value)) out.push_back(cp);
    }
    return out;
}

void FlushProfileCache() { cache().clear(); }

void SetProfileWritesEnabled(bool on) {
    writesEnabled() = on;
    if (on) memoryWrites().clear();
}
