// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/messages.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <libintl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codepage.h"
#include "platform/drivemap.h"
#include "platform/strtable.h"

namespace cli {

namespace {

const char kDomain[] = "korvel-find";
const char kReasonMark[] = "\x81\x46"; // "：", which leads every reason of the log
bool g_japanese = false;

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder of the catalogs: "locale" beside the program when there is one
// (the build tree), else share/locale beside its bin folder (an install).
std::string CatalogDir() {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    std::string dir(exe, (size_t)n);
    dir.erase(dir.rfind('/') + 1);
    if (IsDirectory(dir + "locale")) return dir + "locale";
    return dir + "../share/locale";
}

// The English form of a table text: the entry whose CP932 text is text
// exactly, or the longest Japanese one that begins it (prefix set then).
const char* EnglishOf(const std::string& text, size_t& prefix) {
    const char* best = nullptr;
    prefix = 0;
    for (size_t i = 0; i < StringTableSize(); ++i) {
        const UINT id = StringTableId(i);
        const char* ja = LoadStringRes(id);
        const char* en = LoadStringResEnglish(id);
        if (!ja || !en) continue;
        const size_t len = std::strlen(ja);
        if (len == text.size() && text == ja) {
            prefix = len;
            return en;
        }
        // Only a Japanese text begins a longer one: "Korvel" or "0000" may
        // begin anything.
        bool japanese = false;
        for (const char* p = ja; *p && !japanese; ++p) japanese = (unsigned char)*p >= 0x80;
        if (japanese && len > prefix && len < text.size() && text.compare(0, len, ja) == 0) {
            best = en;
            prefix = len;
        }
    }
    return best;
}

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The host form of a DOS path of the log, UTF-8. A path that names what is
// there (an archive's member by its archive) is converted whole; else the
// longest folder of it that is there, followed by the rest as logged (a
// name the program could not name, shown with its escapes, which may hold
// backslashes). The text as it is when it names no path.
std::string HostForm(const std::string& dos) {
    if (dos.size() < 3 || dos[1] != ':') return Cp932ToUtf8Lossy(dos);
    std::string host;
    if (DosToHost(dos, host)) {
        bool there = Exists(host);
        for (size_t semi = host.find(';'); !there && semi != std::string::npos; semi = host.find(';', semi + 1))
            there = IsFile(host.substr(0, semi));
        if (there) {
            // A folder of the walk is logged with its closing backslash.
            if (host.size() > 1 && host.back() == '/') host.pop_back();
            return host;
        }
    }
    size_t folderEnd = std::string::npos;
    for (size_t i = 0; i < dos.size(); ++i) {
        if (IsDBCSLeadByte((BYTE)dos[i]) && i + 1 < dos.size()) {
            ++i;
            continue;
        }
        if (dos[i] != '\\') continue;
        // An empty part begins the name: one shown with its escapes.
        if (folderEnd == i) break;
        if (DosToHost(dos.substr(0, i + 1), host) && IsDirectory(host)) folderEnd = i + 1;
        else break;
    }
    if (folderEnd == std::string::npos || !DosToHost(dos.substr(0, folderEnd), host)) return Cp932ToUtf8Lossy(dos);
    if (host.empty() || host.back() != '/') host += '/';
    return host + Cp932ToUtf8Lossy(dos.substr(folderEnd));
}

} // namespace

void InitMessages() {
    std::setlocale(LC_ALL, "");
    for (int category : {LC_CTYPE, LC_NUMERIC, LC_TIME, LC_COLLATE, LC_MONETARY}) std::setlocale(category, "C");
    const std::string dir = CatalogDir();
    if (!dir.empty()) bindtextdomain(kDomain, dir.c_str());
    bind_textdomain_codeset(kDomain, "UTF-8");
    // The system's error texts come in UTF-8 too, not in the C locale's
    // ASCII that LC_CTYPE would give them.
    bind_textdomain_codeset("libc", "UTF-8");
    textdomain(kDomain);
    // The catalog in use says its language in its header (empty without one),
    // whatever chose it: LANGUAGE, LC_ALL, LC_MESSAGES or LANG.
    const char* header = gettext("");
    g_japanese = header && std::strstr(header, "Language: ja") != nullptr;
}

const char* Tr(const char* msgid) { return gettext(msgid); }

const char* ErrorText(int err) {
    if (g_japanese) return std::strerror(err);
    // The C locale's words, whatever the locale of messages holds.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return c ? strerror_l(err, c) : std::strerror(err);
}

std::string Format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char buf[512];
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return fmt;
    if ((size_t)n < sizeof buf) return std::string(buf, (size_t)n);
    std::string out((size_t)n + 1, '\0');
    va_start(ap, fmt);
    std::vsnprintf(out.data(), out.size(), fmt, ap);
    va_end(ap);
    out.pop_back();
    return out;
}

std::string ResText(UINT id, const char* fallback) {
    const char* text = g_japanese ? LoadStringRes(id) : LoadStringResEnglish(id);
    if (!text) return Tr(fallback);
    return g_japanese ? Cp932ToUtf8Lossy(text) : text;
}

std::string InRunLanguage(const std::string& cp932) {
    if (g_japanese) return cp932;
    size_t prefix = 0;
    const char* en = EnglishOf(cp932, prefix);
    return en ? en + cp932.substr(prefix) : cp932;
}

std::string LogLine(const std::string& cp932) {
    // The space before the mark is no trail byte, so the mark found after
    // it is a character of its own.
    const size_t at = cp932.rfind(std::string(" ") + kReasonMark);
    if (at == std::string::npos) return Cp932ToUtf8Lossy(InRunLanguage(cp932));
    const std::string reason = cp932.substr(at + 1);
    std::string line = HostForm(cp932.substr(0, at));
    if (g_japanese) return line + " " + Cp932ToUtf8Lossy(reason);
    size_t whole = 0;
    const char* en = EnglishOf(reason, whole);
    if (en && whole == reason.size()) return line + en;
    // A reason from elsewhere (an archive library's words) keeps its text.
    return line + ": " + Cp932ToUtf8Lossy(reason.substr(std::strlen(kReasonMark)));
}

} // namespace cli
