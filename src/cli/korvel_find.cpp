// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-find: Korvel's search on the command line. It sets up the same
// program-wide objects as the desktop, fills the find dialog's state from the
// arguments, runs the search as the idle step does, and prints the visible
// rows of the result list. Texts arrive and leave in UTF-8 (or CP932 with
// --sjis); inside everything is CP932 as in the desktop program.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
#include <climits>
#include <cassert>
#include <deque>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/filetran.h"
#include "cli/messages.h"
#include "document/tagfile.h"
#include "files/dfile.h"
#include "platform/appcore.h"
#include "platform/codepage.h"
#include "platform/dostime.h"
#include "platform/drivemap.h"
#include "platform/jcode.h"
#include "platform/profile.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "results/findlist.h"
#include "results/hitmarks.h"
#include "results/listent.h"
#include "search/ffile.h"
#include "search/findopti.h"
#include "search/findrun.h"
#include "search/findstate.h"
#include "search/grep.h"
#include "search/greppat.h"
#include "search/strspec.h"

namespace {

using cli::Format;
using cli::Tr;

const char kUsage[] =
    "usage: korvel-find [OPTIONS] KEYWORD [PATH...]\n"
    "       korvel-find --names-only [OPTIONS] [PATH...]\n"
    "       korvel-find --load-tag FILE [DISPLAY OPTIONS]\n"
    "\n"
    "Searches the files of each PATH (host paths, or DOS paths such as c:\\work\\;\n"
    "default: the current directory) for KEYWORD and prints the rows of the result\n"
    "list: paths, files and hit lines. Texts are read and written in UTF-8.\n"
    "A directory is an area: -t, -r, --kinds and the date window choose its\n"
    "files. A file is searched as itself, whatever they say. The PATHs are\n"
    "searched in the order given, then those of the lists.\n"
    "\n"
    "What to search:\n"
    "  -t, --types PATTERNS   file-name patterns, separated by \";\" (default \"*.*\")\n"
    "  -r, --subdir           include subdirectories (default: the area alone)\n"
    "  -a, --archives         search inside archives too (zip, lzh, tar, 7z, gz,\n"
    "                         bz2, xz, zst); a hit in a member is listed as\n"
    "                         ARCHIVE;MEMBER\n"
    "  -e, --expr             KEYWORD is an expression (&&, ||, %, !, brackets,\n"
    "                         blocks)\n"
    "      --names-only       list the files only; no KEYWORD\n"
    "      --kinds LIST       file kinds: any of sys,hidden,prog,doc,other (default:\n"
    "                         the profile's, else doc,other)\n"
    "      --hidden           the hidden class too (names beginning with \".\")\n"
    "      --from DATE [TIME] only files changed from then on (\"95/07/09\",\n"
    "                         \"1995.7.9\", \"9:05\"; default: no date window)\n"
    "      --to DATE [TIME]   only files changed until then\n"
    "      --narrow TAGFILE   search again only the files of a saved result (no PATH)\n"
    "      --files-from FILE  search the paths FILE lists too, one a line (empty\n"
    "                         lines passed over); FILE \"-\": standard input\n"
    "      --files0-from FILE the same with the paths separated by NUL bytes\n"
    "                         (find -print0), so a name may hold a line break\n"
    "      --encoding CODE    how file content is read: auto (each file's encoding is\n"
    "                         detected; the default), or every file as sjis, utf8,\n"
    "                         eucjp, utf16le, utf16be or jis (ISO-2022-JP)\n"
    "  -j, --jobs N           threads that read and match files: 1 to 64, or 0 for\n"
    "                         one a processor core (default: the profile's, else 0);\n"
    "                         the output is the same for every N\n"
    "How to compare:\n"
    "  -M, --method NAME      the search method of that name from the profile\n"
    "                         (default: the profile's selected method)\n"
    "  -i, --ignore-case      ignore upper and lower case\n"
    "      --ignore-width     ignore full-width and half-width differences\n"
    "      --ignore-space     ignore spaces and tabs\n"
    "      --ignore-linebreak ignore line breaks\n"
    "  -w, --word             whole words only\n"
    "      --other CHARS      further characters to ignore\n"
    "      --english          English (single-byte) text\n"
    "How to show the result:\n"
    "      --format NAME      tree (the rows of the result list; the default), grep\n"
    "                         (PATH:LINE:TEXT), vimgrep (PATH:LINE:COLUMN:TEXT, a\n"
    "                         line a match, the column a 1-based byte column),\n"
    "                         json (ripgrep's JSON lines, never coloured) or null\n"
    "                         (as --null); PATH is the host path, relative when\n"
    "                         the area was given so\n"
    "  -d, --display MODE     tree, list, path or file (default: the profile's);\n"
    "                         for --format tree only\n"
    "      --offsets          show the byte offset of each hit\n"
    "      --lines            show the line number of each hit (default for these\n"
    "                         two and --no-text: the profile's, else --lines)\n"
    "      --no-text          hide the hit text\n"
    "      --max-lines N      stop after N hit lines (default: none; the profile's\n"
    "                         iMaxLines is the window's display limit alone)\n"
    "      --max-rows N       stop after N rows of the result: paths, files and\n"
    "                         hit lines, as a tag file's table counts them\n"
    "                         (default: none)\n"
    "  -m, --max-count N      show (and count) at most N hit lines of each file\n"
    "                         (default: all)\n"
    "      --save-tag FILE    save the finished search as a tag file (one directory\n"
    "                         only: a tag file holds one area); it holds 3,328\n"
    "                         rows at most, and a result cut there ends with a\n"
    "                         message and status 2\n"
    "      --load-tag FILE    print a saved search instead of searching\n"
    "      --profile DIR      the program directory (KORVEL.INI, METASTR.INI;\n"
    "                         default: $KORVEL_HOME, else ~/.config/korvel)\n"
    "      --sjis             write output in CP932 instead of UTF-8 (the default)\n"
    "      --color WHEN       colour path rows, file names, line numbers and matched\n"
    "      --colour WHEN      text: auto (the default: when the output is a terminal,\n"
    "                         TERM is not dumb and NO_COLOR is not set), always or\n"
    "                         never (the output of --null, -l and -c is never\n"
    "                         coloured)\n"
    "  -0, --null             print each listed file as its full host path and a NUL\n"
    "                         byte (for xargs -0); no path rows or hit lines in any\n"
    "                         display mode\n"
    "  -l, --files-with-matches\n"
    "                         print each listed file as its path on a line (as\n"
    "                         --format grep writes it: relative when given so)\n"
    "  -L, --files-without-match\n"
    "                         print each file searched and not listed instead (the\n"
    "                         keyword not found, or the expression false)\n"
    "  -c, --count            print each file searched as its path, \":\" and its\n"
    "                         number of hit lines (0 for one not listed)\n"
    "  -H, --with-filename    the path before a count (the default)\n"
    "      --no-filename      a count without its path\n"
    "  -q, --quiet            print nothing; end at the first listed file (status 0)\n"
    "      --no-summary       no ending message\n"
    "  -h, --help             this text\n"
    "      --version          the program's version\n"
    "\n"
    "Rows are printed as soon as they are final, every one of them: without\n"
    "--save-tag no limit applies but those asked for, and memory stays the same\n"
    "however many rows are printed. Under keyword logic (-e) the hit lines of a\n"
    "file wait for its verdict, at most 3,326 of them a file.\n"
    "Control characters in names are shown as hit text shows them: a tab as a\n"
    "space, any other as \".\"; a tag file and --null keep the true names. Files\n"
    "that cannot be opened or read, and names passed over, are named on stderr as\n"
    "the search goes (lines of the search log).\n"
    "\n"
    "Exit status: 0 when a file is listed (with -L: when one is printed), 1 when\n"
    "none, 2 on an error (also when a PATH is missing or unreadable, a file could\n"
    "not be read, or a name passed over: the others are still searched and\n"
    "listed), 130 when interrupted (Ctrl-C stops at the next file; the rows found\n"
    "so far are printed, and --save-tag writes nothing, so an existing tag file\n"
    "stays as it was).\n"
    "A closed output (| head) ends the search, as it ends grep (by SIGPIPE, or\n"
    "status 2 when SIGPIPE is ignored); with --save-tag it ends the printing only.\n";

struct Options {
    std::string keyword, area, types = "*.*", method, other, display, kinds;
    std::string fromDate, fromTime, toDate, toTime, narrowTag, saveTag, loadTag, profile, encoding;
    bool subdir = false, archives = false, expr = false, namesOnly = false, ignoreCase = false, ignoreWidth = false;
    bool ignoreSpace = false, ignoreLineBreak = false, word = false, english = false, adHoc = false;
    bool offsets = false, lines = false, noText = false, sjis = false, quiet = false, dateGiven = false;
    bool null = false, filesWithMatches = false, filesWithout = false, count = false, hidden = false, silent = false;
    int withFilename = -1; // -1: grep's default for a search of a directory, the name
    long maxCount = 0;     // hit lines shown a file; 0: all
    std::string color = "auto";
    std::string format = "tree";
    long long maxLines = -1; // hit lines listed; -1: all
    long long maxRows = -1;  // rows of the result (paths, files, hit lines); -1: all
    int jobs = -1; // -1: the profile's
    // The files and directories to search beyond a single area, as given:
    // the command line's (pointing into argv), then the paths of each list.
    std::vector<const char*> operands;
    struct List {
        std::string name; // "-": standard input
        bool nul;         // NUL-separated (--files0-from), else a path a line
    };
    std::vector<List> lists;
};

volatile sig_atomic_t g_interrupted = 0;

void OnSigint(int) { g_interrupted = 1; }

[[noreturn]] void Fail(const std::string& msg) {
    std::fprintf(stderr, "korvel-find: %s\n", msg.c_str());
    std::fprintf(stderr, "korvel-find: %s\n", Tr("Try 'korvel-find --help'."));
    std::exit(2);
}

// A user's text in a message: long ones cut, so the message stays readable.
std::string Quoted(const std::string& s) {
    const size_t kMax = 80;
    if (s.size() <= kMax) return s;
    size_t n = kMax;
    while (n > 0 && ((unsigned char)s[n] & 0xC0) == 0x80) --n; // not inside a UTF-8 character
    return s.substr(0, n) + "...";
}

// UTF-8 argument to CP932; an error names the argument.
std::string ToSjis(const std::string& utf8, const char* what) {
    std::string out;
    if (!Utf8ToCp932(utf8, out)) Fail(Format(Tr("%s has characters with no Shift-JIS form: %s"), Tr(what), Quoted(utf8).c_str()));
    return out;
}

bool IsTime(const char* s) {
    if (!*s) return false;
    bool colon = false;
    for (; *s; ++s) {
        if (*s == ':') colon = true;
        else if (*s < '0' || *s > '9') return false;
    }
    return colon;
}

Options Parse(int argc, char** argv) {
    Options o;
    std::vector<const char*> pos; // into argv: a long list of operands is not copied
    auto need = [&](int& i, const char* name) -> std::string {
        if (i + 1 >= argc) Fail(Format(Tr("option %s needs a value"), name));
        return argv[++i];
    };
    bool onlyPositional = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (onlyPositional || a.empty() || a[0] != '-' || a == "-") {
            pos.push_back(argv[i]);
            continue;
        }
        if (a == "--") { onlyPositional = true; continue; }
        // "--name=value" is the same as "--name value".
        std::string inlineVal;
        bool hasInline = false;
        if (a.rfind("--", 0) == 0) {
            size_t eq = a.find('=');
            if (eq != std::string::npos) { inlineVal = a.substr(eq + 1); a = a.substr(0, eq); hasInline = true; }
        }
        bool tookValue = false;
        auto val = [&](const char* name) {
            tookValue = true;
            return hasInline ? inlineVal : need(i, name);
        };
        if (a == "-h" || a == "--help") { std::fputs(kUsage, stdout); std::exit(0); }
        else if (a == "--version") { std::printf("korvel-find (Korvel) %s\n", KORVEL_VERSION); std::exit(0); }
        else if (a == "-t" || a == "--types") o.types = val("--types");
        else if (a == "-r" || a == "--subdir") o.subdir = true;
        else if (a == "-a" || a == "--archives") o.archives = true;
        else if (a == "-e" || a == "--expr") o.expr = true;
        else if (a == "--names-only") o.namesOnly = true;
        else if (a == "-M" || a == "--method") o.method = val("--method");
        else if (a == "-i" || a == "--ignore-case") o.ignoreCase = o.adHoc = true;
        else if (a == "--ignore-width") o.ignoreWidth = o.adHoc = true;
        else if (a == "--ignore-space") o.ignoreSpace = o.adHoc = true;
        else if (a == "--ignore-linebreak") o.ignoreLineBreak = o.adHoc = true;
        else if (a == "-w" || a == "--word") o.word = o.adHoc = true;
        else if (a == "--other") { o.other = val("--other"); o.adHoc = true; }
        else if (a == "--english") o.english = o.adHoc = true;
        else if (a == "--kinds") o.kinds = val("--kinds");
        else if (a == "--from" || a == "--to") {
            std::string d = val(a.c_str()), t;
            if (!CFileSpecDlg::FDateText(d.c_str()))
                Fail(Format(Tr("option %s needs a date such as 95/07/09, not '%s'"), a.c_str(), Quoted(d).c_str()));
            if (!hasInline && i + 1 < argc && IsTime(argv[i + 1])) t = argv[++i];
            (a == "--from" ? o.fromDate : o.toDate) = d;
            (a == "--from" ? o.fromTime : o.toTime) = t;
            o.dateGiven = true;
        }
        else if (a == "--narrow") o.narrowTag = val("--narrow");
        else if (a == "--files-from" || a == "--files0-from") o.lists.push_back({val(a.c_str()), a == "--files0-from"});
        else if (a == "--encoding") {
            o.encoding = val("--encoding");
            JCode code;
            if (!JCodeOfName(o.encoding.c_str(), code))
                Fail(Tr("--encoding takes auto, sjis, utf8, eucjp, utf16le, utf16be or jis"));
        }
        else if (a == "-d" || a == "--display") o.display = val("--display");
        else if (a == "--format") {
            o.format = val("--format");
            if (o.format != "tree" && o.format != "grep" && o.format != "vimgrep" && o.format != "json" &&
                o.format != "null")
                Fail(Tr("--format takes tree, grep, vimgrep, json or null"));
            if (o.format == "null") o.null = true;
        }
        else if (a == "--offsets") o.offsets = true;
        else if (a == "--lines") o.lines = true;
        else if (a == "--no-text") o.noText = true;
        else if (a == "--max-lines" || a == "--max-rows") {
            std::string v = val(a.c_str());
            char* end = nullptr;
            errno = 0;
            long long n = std::strtoll(v.c_str(), &end, 10);
            if (v.empty() || *end || errno || n < 0) Fail(Format(Tr("%s takes a number from 0 on"), a.c_str()));
            (a == "--max-lines" ? o.maxLines : o.maxRows) = n;
        }
        else if (a == "-j" || a == "--jobs") {
            std::string v = val("--jobs");
            char* end = nullptr;
            errno = 0;
            long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || errno || n < 0 || n > CFindOption::kThreadsMax)
                Fail(Tr("--jobs takes a number from 0 to 64"));
            o.jobs = (int)n;
        }
        else if (a == "--save-tag") o.saveTag = val("--save-tag");
        else if (a == "--load-tag") o.loadTag = val("--load-tag");
        else if (a == "--profile") o.profile = val("--profile");
        else if (a == "--sjis") o.sjis = true;
        else if (a == "-0" || a == "--null") o.null = true;
        else if (a == "--color" || a == "--colour") {
            o.color = val(a.c_str());
            if (o.color != "auto" && o.color != "always" && o.color != "never")
                Fail(Tr("--color takes auto, always or never"));
        }
        else if (a == "--no-summary") o.quiet = true;
        else if (a == "-q" || a == "--quiet") o.silent = o.quiet = true;
        else if (a == "-l" || a == "--files-with-matches") o.filesWithMatches = true;
        else if (a == "-L" || a == "--files-without-match") o.filesWithout = true;
        else if (a == "-c" || a == "--count") o.count = true;
        else if (a == "-H" || a == "--with-filename") o.withFilename = 1;
        else if (a == "--no-filename") o.withFilename = 0;
        else if (a == "--hidden") o.hidden = true;
        else if (a == "-m" || a == "--max-count") {
            std::string v = val("--max-count");
            char* end = nullptr;
            errno = 0;
            long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || errno || n < 1) Fail(Tr("--max-count takes a number from 1 on"));
            o.maxCount = n;
        }
        else Fail(Format(Tr("unknown option %s"), Quoted(a).c_str()));
        if (hasInline && !tookValue) Fail(Format(Tr("option %s takes no value"), a.c_str()));
    }
    if (o.offsets && o.lines) Fail(Tr("--offsets and --lines exclude each other"));
    // The host's names are written as the file system holds them.
    if (o.null && o.sjis) Fail(Tr("--null and --sjis exclude each other"));
    if ((int)o.null + (int)o.filesWithMatches + (int)o.filesWithout + (int)o.count > 1)
        Fail(Tr("--null, --files-with-matches, --files-without-match and --count exclude each other"));
    if (o.format == "null") o.format = "tree";
    if (o.format != "tree" && o.sjis) Fail(Format(Tr("--format %s writes host paths: no --sjis"), o.format.c_str()));
    if ((o.filesWithMatches || o.filesWithout || o.count) && o.sjis)
        Fail(Tr("--files-with-matches, --files-without-match and --count write host paths: no --sjis"));
    if (!o.display.empty() && o.display != "tree" && o.display != "list" && o.display != "path" && o.display != "file")
        Fail(Tr("--display takes tree, list, path or file"));
    if (!o.method.empty() && o.adHoc) Fail(Tr("--method and the comparison flags exclude each other"));
    if (!o.loadTag.empty()) {
        if (!pos.empty() || !o.lists.empty()) Fail(Tr("--load-tag takes no keyword or area"));
        return o;
    }
    size_t first = 0; // the first operand among the positional arguments
    if (o.namesOnly) {
        if (o.expr || !o.method.empty() || o.adHoc || o.filesWithout) Fail(Tr("--names-only takes no keyword options"));
    } else {
        if (pos.empty()) Fail(Tr("no keyword given (use --names-only to list files)"));
        o.keyword = pos[0];
        if (o.keyword.empty()) Fail(Tr("the keyword is empty (use --names-only to list files)"));
        first = 1;
    }
    o.operands = std::move(pos);
    o.operands.erase(o.operands.begin(), o.operands.begin() + (long)first);
    if (!o.narrowTag.empty() && (!o.operands.empty() || !o.lists.empty()))
        Fail(Tr("--narrow takes no area: it searches the files of the tag file"));
    if (!o.saveTag.empty() && (o.operands.size() > 1 || !o.lists.empty()))
        Fail(Tr("--save-tag takes one area, not several files or directories: a tag file holds one area"));
    if (o.operands.size() == 1 && o.lists.empty()) o.area = o.operands[0];
    return o;
}

bool LooksDos(const std::string& s) {
    return s.size() >= 2 && s[1] == ':' && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'));
}

// The operand names a directory there is (host or DOS path).
bool IsDirectoryOperand(const std::string& operand) {
    std::string host = operand, dos;
    if (LooksDos(operand) && !(Utf8ToCp932(operand, dos) && DosToHost(dos, host))) return false;
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The area as a DOS directory with a trailing backslash.
std::string AreaToDos(const std::string& area) {
    std::string dos;
    if (LooksDos(area)) {
        dos = ToSjis(area, cli::N_("the area"));
        std::string host;
        if (!DosToHost(dos, host) || access(host.c_str(), F_OK) != 0) Fail(Format(Tr("no such directory: %s"), Quoted(area).c_str()));
    } else {
        std::string host = area.empty() ? "." : area;
        char* real = realpath(host.c_str(), nullptr);
        if (!real) Fail(Format(Tr("no such directory: %s"), Quoted(host).c_str()));
        std::string abs = real;
        std::free(real);
        if (!HostToDos(abs, dos)) Fail(Format(Tr("the area cannot be named in Shift-JIS, or no drive covers it: %s"), abs.c_str()));
    }
    CFileStatus st;
    if (!CFile::GetStatus(dos.c_str(), st) || !(st.m_attribute & DOSATTR_DIRECTORY)) Fail(Format(Tr("not a directory: %s"), Quoted(area).c_str()));
    if (dos.back() != '\\') dos += '\\';
    return dos;
}

// A host or DOS file name as a DOS path.
std::string FileToDos(const std::string& name, bool mustExist) {
    if (LooksDos(name)) return ToSjis(name, cli::N_("the file name"));
    std::string abs = name;
    if (abs.empty() || abs[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) Fail(Format(Tr("cannot read the current directory: %s"), cli::ErrorText(errno)));
        abs = std::string(cwd) + "/" + name;
    }
    if (mustExist && access(abs.c_str(), R_OK) != 0) {
        const int err = errno;
        Fail(Format(Tr("cannot read %s: %s"), Quoted(name).c_str(), cli::ErrorText(err)));
    }
    std::string dos;
    if (!HostToDos(abs, dos)) Fail(Format(Tr("the file cannot be named in Shift-JIS, or no drive covers it: %s"), Quoted(name).c_str()));
    return dos;
}

void ApplyKinds(const std::string& list, CFileSpecDlg& fs) {
    fs.m_fSysFile = fs.m_fHideFile = fs.m_fProgFile = fs.m_fDocFile = fs.m_fOtherFile = 0;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string k = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (k == "sys") fs.m_fSysFile = 1;
        else if (k == "hidden") fs.m_fHideFile = 1;
        else if (k == "prog") fs.m_fProgFile = 1;
        else if (k == "doc") fs.m_fDocFile = 1;
        else if (k == "other") fs.m_fOtherFile = 1;
        else Fail(Format(Tr("unknown file kind '%s' (use sys,hidden,prog,doc,other)"), Quoted(k).c_str()));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

void ApplyDisplay(const Options& o) {
    CFindOption& opt = *vpFindOption;
    if (o.display == "tree") opt.fDir = 1, opt.fFile = 1;
    else if (o.display == "list") opt.fDir = 0, opt.fFile = 0;
    else if (o.display == "path") opt.fDir = 1, opt.fFile = 0;
    else if (o.display == "file") opt.fDir = 0, opt.fFile = 1;
    JCode code;
    if (!o.encoding.empty() && JCodeOfName(o.encoding.c_str(), code)) opt.iEncoding = (int16_t)code;
    if (o.offsets) opt.OptDispNum = 2;
    if (o.lines) opt.OptDispNum = 1;
    if (o.noText) opt.fDispDoc = 0;
    if (o.jobs >= 0) opt.iThreads = (int16_t)o.jobs;
    // --null prints file rows only: they are listed as in the file mode,
    // whatever --display or the profile says.
    if (o.null || o.filesWithMatches || o.filesWithout || o.count || o.format != "tree") opt.fDir = 0, opt.fFile = 1;
    // A line of grep's forms is the whole line, as far as a row can hold it.
    if (o.format != "tree") opt.iLineLen = 0x7FFF;
}

// An ad-hoc search method added to the method list for this run only (the
// profile is never written by this program).
void ApplyMethod(const Options& o, CFindDlg& dlg) {
    CStrSpec& spec = dlg.m_StrSpec;
    if (!o.method.empty()) {
        std::string name = ToSjis(o.method, cli::N_("the method name"));
        for (int i = 0; i < spec.m_aNames.GetSize(); ++i) {
            if (name == spec.m_aNames[i].c_str()) {
                dlg.m_iStrSpec = (int16_t)i;
                return;
            }
        }
        Fail(Format(Tr("no search method named '%s' in the profile"), Quoted(o.method).c_str()));
    }
    if (!o.adHoc) {
        if (dlg.m_iStrSpec < 0 || dlg.m_iStrSpec >= spec.m_aNames.GetSize()) dlg.m_iStrSpec = spec.m_iSel;
        return;
    }
    STRSPEC_ATTR attr;
    AttrDataIni(attr);
    attr.chKind = o.english ? '0' : '1';
    attr.fIgnoreCase = o.ignoreCase;
    attr.fIgnoreWidth = o.ignoreWidth && !o.english;
    attr.fWord = o.word;
    attr.fIgnoreSpace = o.ignoreSpace;
    attr.fIgnoreLineBreak = o.ignoreLineBreak;
    attr.strOther = ToSjis(o.other, cli::N_("--other")).c_str();
    CString text;
    AttrDataRetrive(text, attr);
    spec.m_aNames.Add("korvel-find");
    spec.m_aAttrs.Add(text);
    dlg.m_iStrSpec = (int16_t)(spec.m_aNames.GetSize() - 1);
}

std::string Out(const std::string& sjis, bool toSjis) { return toSjis ? sjis : Cp932ToUtf8Lossy(sjis); }

// A text bound for the terminal with its control characters shown as the
// list shows them in hit text (a tab as a space, any other as "."), so that
// a name can neither send an escape sequence nor forge a row. C0 bytes and
// DEL are never part of a CP932 or UTF-8 character; in UTF-8 the C1 characters
// (U+0080 to U+009F, which some terminals obey) are shown the same way.
// keep: the position of a byte left as it is (the tab that ends the name of
// a file row), or npos.
std::string Shown(std::string text, bool utf8, size_t keep = std::string::npos) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char b = (unsigned char)text[i];
        if (i == keep) continue;
        if (b < 0x20 || b == 0x7F) {
            text[i] = b == '\t' ? ' ' : '.';
        } else if (utf8 && b == 0xC2 && i + 1 < text.size() && (unsigned char)text[i + 1] < 0xA0 &&
                   (unsigned char)text[i + 1] >= 0x80) {
            text.replace(i, 2, ".");
            if (keep != std::string::npos && keep > i) --keep;
        }
    }
    return text;
}

// The rows of the result list on stdout, each printed as soon as it is in
// the list: rows of a file whose verdict is pending wait in the table until
// it is known, and a listed row never changes, so the output is that of the
// finished list. A failed write ends the printing for good (the search and
// its tag file still complete); a closed pipe is no error. In the forms of
// grep's, only file rows are printed, each as its host path: with a NUL
// (--null), a line break (--files-with-matches), or ":" and its number of
// hit lines (--count, which gives the files searched and not listed a 0);
// --files-without-match prints the files searched and not listed instead.
class RowPrinter {
public:
    // WITHOUT prints no listed row, only the files not listed (Unlisted).
    enum Form { ROWS, NULLS, NAMES, COUNTS, SILENT, GREP, VIMGREP, JSON, WITHOUT };
    // marks: where the matches lie (for colour, and the columns of
    // VIMGREP); null without. maxCount: hit lines printed (and counted) a
    // file, 0 for all; withName: the path of a count; colour: SGR colours.
    RowPrinter(bool sjis, Form form, const CHitMarks* marks = nullptr, long maxCount = 0, bool withName = true,
               bool colour = false)
        : m_sjis(sjis), m_form(form), m_tty(isatty(STDOUT_FILENO) != 0),
          m_marks(form == ROWS || form == GREP || form == VIMGREP || form == JSON ? marks : nullptr),
          m_maxCount(maxCount), m_withName(withName), m_colour(colour && m_marks && form != JSON) {
        clock_gettime(CLOCK_MONOTONIC, &m_started);
        struct stat st;
        m_pipe = fstat(STDOUT_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
    }

    // finished: the search is over, so every row is final (with colour a hit
    // row waits until the scan has passed its line, for its later matches);
    // all: every row listed is final, the newest hit row too (the list is
    // about to let go of them).
    void PrintNew(CFindList& list, bool finished = false, bool all = false) {
        const int count = list.List().GetCount();
        if (count <= m_printed && !finished) {
            // A terminal shows each line as it comes; elsewhere the rows go
            // out a few times a second rather than a write per row.
            if (m_unflushed) FlushEvery(50);
            return;
        }
        CListEntryArray* table = list.GetEntryArray();
        for (; m_printed < count && !m_err; ++m_printed) {
            int row = (int)list.List().GetItemData(m_printed);
            if (row < 0 || row >= table->GetCount()) continue;
            if (m_marks && !finished && !all && row == m_marks->OpenRow()) break;
            const int type = table->Entry(row).GetRowKind();
            if (type == ENTRY_LINE) {
                if (m_maxCount > 0 && m_linesOfFile >= m_maxCount) continue;
                ++m_linesOfFile;
            } else if (type != ENTRY_PATH) {
                WriteCount();
                WriteJsonEnd();
                m_linesOfFile = 0;
            }
            bool made = false;
            switch (m_form) {
            case ROWS: made = m_colour ? ColouredRow(*table, row) : RowText(*table, row); break;
            case GREP:
            case VIMGREP:
                if (type == ENTRY_LINE) GrepLines(*table, row);
                else if (m_namesOnly) made = NameLine(*table, row);
                break;
            case JSON:
                if (type == ENTRY_LINE) JsonMatch(*table, row);
                else if (type != ENTRY_PATH) JsonBegin(*table, row);
                break;
            case NULLS: made = HostPathOf(*table, row, "", '\0'); break;
            case NAMES: made = HostPathOf(*table, row, "", '\n'); break;
            case SILENT:
            case WITHOUT: break;
            case COUNTS:
                // The count is written when the file's rows are all in.
                if (type != ENTRY_LINE && type != ENTRY_PATH) m_counting = HostPathOf(*table, row, ":", '\0');
                break;
            }
            if (made) Write();
        }
        if (finished) {
            WriteCount();
            WriteJsonEnd();
        }
        m_unflushed = !m_tty;
        if (m_unflushed) FlushEvery(50);
    }
    void Flush() { FlushEvery(0); }
    // The list let go of its rows (all printed): it starts empty again.
    void ListEmptied() { m_printed = 0; }
    // A file searched and not listed, as its turn ends: a count of 0 in
    // COUNTS, its path in WITHOUT, in its place among the listed files (the
    // rows listed before it, and the count of the listed file before it,
    // whose rows are all in by now, go first).
    void Unlisted(CFindList& list, const char* pszDir, int nDir, const char* pszName) {
        ++m_nUnlisted;
        if (m_form != COUNTS && m_form != WITHOUT) return;
        PrintNew(list);
        WriteCount();
        m_dos.assign(pszDir, (size_t)nDir).append(pszName);
        if (m_err || !PathLine(m_dos, m_form == COUNTS ? ":" : "", m_form == COUNTS ? '\0' : '\n')) return;
        if (m_form == COUNTS) m_line += "0\n";
        Write();
    }
    // The files Unlisted was told of.
    int32_t UnlistedFiles() const { return m_nUnlisted; }
    // How a host path under the area is written: the area's real path is
    // replaced by its name as given (nothing for the current directory).
    // file: the area is a file operand, its path (and its members') written
    // from its name as given.
    void SetAreaNames(const std::string& real, const std::string& given, bool namesOnly, bool file = false) {
        m_areaReal = real;
        m_areaGiven = given;
        m_areaFile = file;
        while (m_areaGiven.size() > 1 && m_areaGiven.back() == '/') m_areaGiven.pop_back();
        m_namesOnly = namesOnly;
    }
    // Whether the output is a pipe whose reader has gone, so that a search
    // with nothing more to print ends too; asked of the system a few times
    // a second at most. Counts as a failed write.
    bool ReaderGone() {
        if (m_err) return m_err == EPIPE;
        if (!m_pipe) return false;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        if ((now.tv_sec - m_asked.tv_sec) * 1000 + (now.tv_nsec - m_asked.tv_nsec) / 1000000 < 50) return false;
        m_asked = now;
        struct pollfd out = {STDOUT_FILENO, 0, 0};
        if (poll(&out, 1, 0) != 1 || !(out.revents & POLLERR)) return false;
        m_err = EPIPE;
        return true;
    }
    // errno of the write that failed; 0 when all went out.
    int Error() const { return m_err; }
    // Files left out of the --null output: their names have no host form.
    int Unnamed() const { return m_unnamed; }

private:
    // The row as the list shows it, indented by its level, in m_line.
    bool RowText(CListEntryArray& table, int row) {
        int tab = 0;
        CDString text = table.GetEntryString(row, &m_dc, &tab);
        std::string out = Out(std::string(text.Data(), (size_t)text.GetLength()), m_sjis);
        const int type = table.Entry(row).GetRowKind();
        // A file row is its name, a tab, then size, time and attributes.
        const size_t keep = type != ENTRY_PATH && type != ENTRY_LINE ? out.rfind('\t') : std::string::npos;
        m_line.assign(2 * (size_t)table.GetTabOfEntry(row), ' ');
        m_line += Shown(std::move(out), !m_sjis, keep);
        m_line += '\n';
        return true;
    }
    // The row as RowText makes it, with SGR colours around the name of a
    // path or file row, the number of a hit line and its brackets, and the
    // bytes of each match in its text; none on the indent, blanks and tabs.
    bool ColouredRow(CListEntryArray& table, int row) {
        int tab = 0;
        CListEntryArray::LineParts parts;
        const CDString text = table.GetEntryString(row, &m_dc, &tab, &parts);
        const std::string sj(text.Data(), (size_t)text.GetLength());
        const int type = table.Entry(row).GetRowKind();
        m_line.assign(2 * (size_t)table.GetTabOfEntry(row), ' ');
        size_t at = 0;
        // Appends sj up to `to` (as RowText shows it) in colour sgr (none when null).
        auto put = [&](size_t to, const char* sgr) {
            to = std::min(to, sj.size());
            if (to <= at) return;
            Put(Shown(Out(sj.substr(at, to - at), m_sjis), !m_sjis), sgr);
            at = to;
        };
        if (type == ENTRY_PATH) {
            put(sj.size(), kSgrPath);
        } else if (type != ENTRY_LINE) {
            // The name, then a tab and the size, time and attribute columns.
            const size_t tabAt = sj.rfind('\t');
            put(tabAt, kSgrName);
            if (tabAt != std::string::npos) {
                m_line += '\t';
                at = tabAt + 1;
            }
        } else {
            if (parts.iNameEnd >= 0) put((size_t)parts.iNameEnd, kSgrName);
            if (parts.iNumFrom >= 0) {
                put((size_t)parts.iNumFrom - 1, nullptr);
                put((size_t)parts.iNumFrom, kSgrSeparator);
                put((size_t)parts.iNumTo, kSgrNumber);
                put((size_t)parts.iNumTo + 1, kSgrSeparator);
            }
            if (parts.iText >= 0) {
                const size_t base = (size_t)parts.iText;
                put(base, nullptr);
                for (const Extent& e : MatchExtents(sj, base, row)) {
                    put(base + e.from, nullptr);
                    put(base + e.to, kSgrMatch);
                }
            }
        }
        put(sj.size(), nullptr);
        m_line += '\n';
        return true;
    }
    // The matches of a hit row as byte extents of its text sj[base...],
    // whole characters of it (a single-byte match can split a double-byte
    // one).
    struct Extent {
        size_t from, to;
    };
    std::vector<Extent> MatchExtents(const std::string& sj, size_t base, int row) const {
        std::vector<Extent> v;
        if (!m_marks) return v;
        const size_t cb = sj.size() - base;
        for (const CHitMarks::Span& span : m_marks->Spans(row)) {
            size_t from = 0, to = 0;
            for (size_t q = 0; q < cb;) {
                const size_t w = IsDBCSLeadByte((BYTE)sj[base + q]) && q + 1 < cb ? 2 : 1;
                if (q + w <= (size_t)span.iFrom) from = q + w;
                if (q < (size_t)span.iTo) to = q + w;
                q += w;
            }
            if (to > from) v.push_back(Extent{from, to});
        }
        return v;
    }
    // Appends text to m_line, in colour sgr when colours are on.
    void Put(const std::string& text, const char* sgr) {
        if (!m_colour || !sgr || text.empty()) {
            m_line += text;
            return;
        }
        m_line += "\033[";
        m_line += sgr;
        m_line += 'm';
        m_line += text;
        m_line += "\033[m";
    }
    // A hit row in grep's form, PATH:LINE:TEXT, or vim's, PATH:LINE:COLUMN:TEXT
    // a line for each match (the column the 1-based byte column of the
    // match in the UTF-8 line), each written.
    void GrepLines(CListEntryArray& table, int row) {
        const CDString name = table.GetFName(row, 0, LSTENT_DISP);
        std::string path;
        if (!ShownHostPath(std::string(name.Data(), (size_t)name.GetLength()), path)) return;
        const CListEntry& e = table.Entry(row);
        const std::string sj = e.m_pLine ? std::string(e.m_pLine->Data(), (size_t)e.m_pLine->GetLength()) : "";
        const std::vector<Extent> extents = MatchExtents(sj, 0, row);
        // The head of each line: the path and the line number.
        auto head = [&] {
            m_line.clear();
            Put(path, kSgrName);
            Put(":", kSgrSeparator);
            Put(std::to_string(e.m_lLine), kSgrNumber);
            Put(":", kSgrSeparator);
        };
        // The text, its matches coloured.
        auto text = [&] {
            size_t at = 0;
            for (const Extent& x : extents) {
                Put(Shown(Cp932ToUtf8Lossy(sj.substr(at, x.from - at)), true), nullptr);
                Put(Shown(Cp932ToUtf8Lossy(sj.substr(x.from, x.to - x.from)), true), kSgrMatch);
                at = x.to;
            }
            Put(Shown(Cp932ToUtf8Lossy(sj.substr(at)), true), nullptr);
            m_line += '\n';
        };
        if (m_form == GREP) {
            head();
            text();
            Write();
            return;
        }
        const std::vector<Extent> one = {Extent{0, 0}};
        for (const Extent& x : extents.empty() ? one : extents) {
            if (m_err) return;
            head();
            Put(std::to_string(Cp932ToUtf8Lossy(sj.substr(0, x.from)).size() + 1), kSgrNumber);
            Put(":", kSgrSeparator);
            text();
            Write();
        }
    }
    // A file row of a search without keyword in grep's forms: its path.
    bool NameLine(CListEntryArray& table, int row) {
        const CDString name = table.GetFName(row, 0, LSTENT_DISP);
        std::string path;
        if (!ShownHostPath(std::string(name.Data(), (size_t)name.GetLength()), path)) return false;
        m_line.clear();
        Put(path, kSgrName);
        m_line += '\n';
        return true;
    }
    // The host name of a DOS file name; false for one with no host form,
    // which is named on stderr and counted.
    bool HostName(const std::string& dos, std::string& host) {
        if (DosToHost(dos, host)) return true;
        std::fprintf(stderr, "korvel-find: %s\n",
                     Format(Tr("%s has no host name"), Shown(Cp932ToUtf8Lossy(dos), true).c_str()).c_str());
        ++m_unnamed;
        return false;
    }
    // A JSON string of UTF-8 text.
    static void AppendJson(std::string& out, const std::string& text) {
        out += '"';
        for (const char ch : text) {
            const unsigned char b = (unsigned char)ch;
            if (b == '"' || b == '\\') {
                out += '\\';
                out += ch;
            } else if (b == '\n') {
                out += "\\n";
            } else if (b == '\t') {
                out += "\\t";
            } else if (b < 0x20 || b == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", b);
                out += buf;
            } else {
                out += ch;
            }
        }
        out += '"';
    }
    // Whether bytes are well-formed UTF-8 (no overlong forms, surrogates or
    // code points beyond U+10FFFF).
    static bool IsUtf8(const std::string& text) {
        for (size_t i = 0; i < text.size();) {
            const unsigned char b = (unsigned char)text[i];
            const size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
            if (!n || i + n > text.size()) return false;
            for (size_t k = 1; k < n; ++k)
                if (((unsigned char)text[i + k] & 0xC0) != 0x80) return false;
            const unsigned char c = n > 1 ? (unsigned char)text[i + 1] : 0;
            if ((b == 0xE0 && c < 0xA0) || (b == 0xED && c >= 0xA0) || (b == 0xF0 && c < 0x90) || (b == 0xF4 && c >= 0x90))
                return false;
            i += n;
        }
        return true;
    }
    // A path as ripgrep's JSON names it: {"text":...} when it is UTF-8,
    // else {"bytes":...} in base64.
    static std::string JsonPath(const std::string& path) {
        std::string out;
        if (IsUtf8(path)) {
            out = "{\"text\":";
            AppendJson(out, path);
            return out + "}";
        }
        static const char k64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        out = "{\"bytes\":\"";
        for (size_t i = 0; i < path.size(); i += 3) {
            const size_t n = std::min<size_t>(3, path.size() - i);
            uint32_t v = 0;
            for (size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? (unsigned char)path[i + k] : 0);
            for (size_t k = 0; k < 4; ++k) out += k <= n ? k64[(v >> (18 - 6 * k)) & 63] : '=';
        }
        return out + "\"}";
    }
    static std::string JsonElapsed(const struct timespec& from) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long ns = (long long)(now.tv_sec - from.tv_sec) * 1000000000LL + (now.tv_nsec - from.tv_nsec);
        if (ns < 0) ns = 0;
        char buf[128];
        std::snprintf(buf, sizeof buf, "{\"secs\":%lld,\"nanos\":%lld,\"human\":\"%.6fs\"}", ns / 1000000000LL,
                      ns % 1000000000LL, (double)ns / 1e9);
        return buf;
    }
    std::string JsonStats(long long searches, long long withMatch, long long lines, long long matches,
                          const struct timespec& from) const {
        return "{\"elapsed\":" + JsonElapsed(from) + ",\"searches\":" + std::to_string(searches) +
               ",\"searches_with_match\":" + std::to_string(withMatch) + ",\"matched_lines\":" +
               std::to_string(lines) + ",\"matches\":" + std::to_string(matches) + "}";
    }
    // The objects of ripgrep's JSON lines: a file row begins a file, each
    // hit row is a match, the next file (or the end) ends it.
    void JsonBegin(CListEntryArray& table, int row) {
        const CDString name = table.GetFName(row, 0, LSTENT_DISP);
        std::string path;
        if (!ShownHostPath(std::string(name.Data(), (size_t)name.GetLength()), path, false)) return;
        m_jsonPath = JsonPath(path);
        m_jsonOpen = true;
        m_fileLines = m_fileMatches = 0;
        clock_gettime(CLOCK_MONOTONIC, &m_fileStarted);
        m_line = "{\"type\":\"begin\",\"data\":{\"path\":" + m_jsonPath + "}}\n";
        Write();
    }
    void JsonMatch(CListEntryArray& table, int row) {
        if (!m_jsonOpen) return;
        const CListEntry& e = table.Entry(row);
        const std::string sj = e.m_pLine ? std::string(e.m_pLine->Data(), (size_t)e.m_pLine->GetLength()) : "";
        m_line = "{\"type\":\"match\",\"data\":{\"path\":" + m_jsonPath + ",\"lines\":{\"text\":";
        AppendJson(m_line, Cp932ToUtf8Lossy(sj) + "\n");
        const int64_t start = m_marks ? m_marks->FileLineStart(row) : -1;
        m_line += "},\"line_number\":" + std::to_string(e.m_lLine) + ",\"absolute_offset\":" +
                  (start >= 0 ? std::to_string(start) : std::string("null")) + ",\"submatches\":[";
        bool first = true;
        for (const Extent& x : MatchExtents(sj, 0, row)) {
            const size_t from = Cp932ToUtf8Lossy(sj.substr(0, x.from)).size();
            const std::string text = Cp932ToUtf8Lossy(sj.substr(x.from, x.to - x.from));
            m_line += first ? "{\"match\":{\"text\":" : ",{\"match\":{\"text\":";
            first = false;
            AppendJson(m_line, text);
            m_line += "},\"start\":" + std::to_string(from) + ",\"end\":" + std::to_string(from + text.size()) + "}";
            ++m_fileMatches;
        }
        m_line += "]}}\n";
        ++m_fileLines;
        Write();
    }
    void WriteJsonEnd() {
        if (!m_jsonOpen || m_err) return;
        m_jsonOpen = false;
        ++m_searches;
        if (m_fileLines > 0) ++m_withMatch;
        m_lines += m_fileLines;
        m_matches += m_fileMatches;
        m_line = "{\"type\":\"end\",\"data\":{\"path\":" + m_jsonPath +
                 ",\"binary_offset\":null,\"stats\":" +
                 JsonStats(1, m_fileLines > 0, m_fileLines, m_fileMatches, m_fileStarted) + "}}\n";
        Write();
    }

public:
    // The closing object of the JSON lines.
    void WriteJsonSummary() {
        if (m_form != JSON || m_err) return;
        m_line = "{\"type\":\"summary\",\"data\":{\"elapsed_total\":" + JsonElapsed(m_started) +
                 ",\"stats\":" + JsonStats(m_searches, m_withMatch, m_lines, m_matches, m_started) + "}}\n";
        Write();
    }

private:
    // A DOS file name as the host path a grep-form line shows: under the
    // area as given, its control characters shown as "."; false for a name
    // with no host form, which is named on stderr.
    bool ShownHostPath(const std::string& dos, std::string& path, bool shown = true) {
        if (!HostName(dos, path)) return false;
        const size_t n = m_areaReal.size();
        if (m_areaFile) {
            // The file itself, or a member of it (ARCHIVE;MEMBER).
            if (n && path.compare(0, n, m_areaReal) == 0 && (path.size() == n || path[n] == ';'))
                path = m_areaGiven + path.substr(n);
        } else if (!m_areaReal.empty() && path.size() > m_areaReal.size() && path.compare(0, m_areaReal.size(), m_areaReal) == 0 &&
            (path[m_areaReal.size()] == '/' || m_areaReal == "/")) {
            const size_t rest = m_areaReal == "/" ? 1 : m_areaReal.size() + 1;
            path = m_areaGiven.empty() ? path.substr(rest)
                   : m_areaGiven == "/" ? "/" + path.substr(rest)
                                        : m_areaGiven + "/" + path.substr(rest);
        }
        if (shown) path = Shown(std::move(path), true);
        return true;
    }
    // A file row as its host path (the stored true-case name through the
    // drive map) and then the end given in m_line: after a NUL its bytes
    // untouched, else with its control characters shown as "." and the
    // separator (the path of a count) unless a count goes without it; false
    // for other rows, and for a name with no host form, which is named on
    // stderr.
    bool HostPathOf(CListEntryArray& table, int row, const char* separator, char end) {
        const int type = table.Entry(row).GetRowKind();
        if (type == ENTRY_LINE || type == ENTRY_PATH) return false;
        const CDString name = table.GetFName(row, 0, LSTENT_DISP);
        return PathLine(std::string(name.Data(), (size_t)name.GetLength()), separator, end);
    }
    // The same for a file named by its DOS name.
    bool PathLine(const std::string& dos, const char* separator, char end) {
        // A path for xargs -0 is the full host path; the lines are written
        // as grep writes them, under the area as given.
        if (!(m_form == NULLS ? HostName(dos, m_line) : ShownHostPath(dos, m_line, false))) return false;
        if (m_form == COUNTS && !m_withName) m_line.clear();
        else if (end != '\0' || m_form == COUNTS) m_line = Shown(std::move(m_line), true) + separator;
        if (end != '\0' || m_form == NULLS) m_line += end;
        return true;
    }
    // The pending file's count, once its rows are in.
    void WriteCount() {
        if (!m_counting || m_err) return;
        m_counting = false;
        m_line += std::to_string(m_linesOfFile);
        m_line += '\n';
        Write();
    }
    void Write() {
        if (std::fwrite(m_line.data(), 1, m_line.size(), stdout) != m_line.size()) Failed();
    }
    void Failed() {
        m_err = errno ? errno : EIO;
        std::clearerr(stdout);
    }
    void FlushEvery(long ms) {
        if (m_err) return;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long elapsed = (now.tv_sec - m_flushed.tv_sec) * 1000 + (now.tv_nsec - m_flushed.tv_nsec) / 1000000;
        if (ms && elapsed < ms) return;
        m_flushed = now;
        m_unflushed = false;
        errno = 0;
        if (std::fflush(stdout) != 0) Failed();
    }

    // The colours, as grep has them by default.
    static constexpr const char* kSgrPath = "01;35";
    static constexpr const char* kSgrName = "35";
    static constexpr const char* kSgrNumber = "32";
    static constexpr const char* kSgrSeparator = "36";
    static constexpr const char* kSgrMatch = "01;31";

    bool m_sjis;
    Form m_form;
    bool m_tty;
    bool m_pipe = false; // the output is a pipe or socket
    const CHitMarks* m_marks;
    long m_maxCount;
    bool m_withName;
    bool m_colour;
    bool m_namesOnly = false;
    bool m_jsonOpen = false; // a JSON begin without its end
    std::string m_jsonPath;  // the path of the open file, as a JSON object
    long long m_fileLines = 0, m_fileMatches = 0, m_searches = 0, m_withMatch = 0, m_lines = 0, m_matches = 0;
    struct timespec m_started = {}, m_fileStarted = {};
    std::string m_areaReal, m_areaGiven;
    bool m_areaFile = false; // m_areaReal is a file operand
    long m_linesOfFile = 0; // hit rows of the latest file row, printed or counted
    bool m_counting = false; // m_line holds a file's path, its count to come
    bool m_unflushed = false; // rows written since the last flush
    int m_printed = 0;
    int m_err = 0;
    int m_unnamed = 0;
    int32_t m_nUnlisted = 0;
    std::string m_line;
    std::string m_dos; // the DOS name of a file not listed
    CFixedPitchDC m_dc;
    struct timespec m_flushed = {};
    struct timespec m_asked = {}; // when ReaderGone last asked the system
};

// The search log's lines on stderr as they are added (files that could not
// be opened or read, names passed over, the run's messages), as grep names
// what it cannot read. The first line of a run restates the search and is
// passed over; the ending message is printed on its own.
class LogPrinter {
public:
    // excludeLast: a last line (without its leading space) not to print.
    void PrintNew(const CString& log, const std::string& excludeLast = "") {
        const std::string& text = log.str();
        if (text.size() < m_done) m_done = 0; // a new log
        for (;;) {
            size_t end = text.find("\r\n", m_done);
            if (end == std::string::npos) return;
            std::string line = text.substr(m_done, end - m_done);
            m_done = end + 2;
            if (m_fHeader) {
                m_fHeader = false;
                continue;
            }
            if (!line.empty() && line[0] == ' ') line.erase(0, 1);
            if (!excludeLast.empty() && m_done == text.size() && line == excludeLast) return;
            std::string out = "korvel-find: " + Shown(cli::LogLine(line), true) + "\n";
            std::fputs(out.c_str(), stderr);
        }
    }
    // Lets go of the log's printed lines once they fill more than a little
    // (no tag file will keep them), so that a search with errors in
    // every file holds no more of them than that.
    void Release(CFindLog& log) {
        if (m_done < kKeep || m_done != log.m_strLog.str().size()) return;
        log.ResetLog();
        m_done = 0;
    }

private:
    static constexpr size_t kKeep = 64 * 1024;
    size_t m_done = 0;
    bool m_fHeader = true;
};

// The operands of a search of several files and directories, as the run
// asks for them: those of the command line, then the paths of each list in
// turn, read as they are needed (an empty line or name is passed over). An
// operand that is missing or cannot be read is named on stderr as grep names
// it, at its turn in the output, and counted. Each operand's rows are
// written with its name as given; only those the run has in hand are kept.
class OperandList : public CRunOperands {
public:
    OperandList(const Options& o, CFindList& list, RowPrinter& rows, LogPrinter& log)
        : m_args(o.operands), m_lists(o.lists), m_list(list), m_rows(rows), m_log(log), m_namesOnly(o.namesOnly) {}
    ~OperandList() override {
        CloseList();
        std::free(m_buf);
    }
    OperandList(const OperandList&) = delete;
    OperandList& operator=(const OperandList&) = delete;

    Kind Next(std::string& dos) override {
        std::string given;
        if (!NextName(given)) return END;
        Pending p;
        p.given = std::move(given);
        p.kind = Resolve(p, dos);
        m_pending.push_back(std::move(p));
        return m_pending.back().kind;
    }
    void Begin(size_t n) override {
        // Every operand Next gave comes here once, in order.
        assert(n == m_begun && !m_pending.empty());
        (void)n;
        ++m_begun;
        Pending p = std::move(m_pending.front());
        m_pending.pop_front();
        // The rows and log lines of the operands before are written first.
        m_rows.PrintNew(m_list, true);
        m_log.PrintNew(m_list.m_FindLog.GetLog());
        if (p.kind == BAD) {
            std::fprintf(stderr, "korvel-find: %s: %s\n", Shown(p.given, true).c_str(), p.why.c_str());
            ++m_errors;
            return;
        }
        m_rows.SetAreaNames(p.real, p.given, m_namesOnly, p.kind == FILE);
    }
    // Operands named on stderr, and lists that could not be read.
    int Errors() const { return m_errors; }

private:
    struct Pending {
        std::string given, real; // real: its real host path; empty for a DOS path
        Kind kind = BAD;
        std::string why; // of a BAD one
    };

    // What an operand is, its DOS path in dos.
    Kind Resolve(Pending& p, std::string& dos) {
        std::string host;
        if (LooksDos(p.given)) {
            if (!Utf8ToCp932(p.given, dos)) return Bad(p, Tr("has characters with no Shift-JIS form"));
            if (!DosToHost(dos, host)) return Bad(p, cli::ErrorText(ENOENT));
        } else {
            host = p.given;
        }
        struct stat st;
        if (stat(host.c_str(), &st) != 0) return Bad(p, cli::ErrorText(errno));
        const bool dir = S_ISDIR(st.st_mode);
        if (!dir && !S_ISREG(st.st_mode)) return Bad(p, Tr("not a regular file or directory"));
        if (access(host.c_str(), dir ? R_OK | X_OK : R_OK) != 0) return Bad(p, cli::ErrorText(errno));
        if (!LooksDos(p.given)) {
            if (!RealPath(host, dir, p.real)) return Bad(p, cli::ErrorText(errno));
            if (!HostToDos(p.real, dos)) return Bad(p, Tr("cannot be named in Shift-JIS, or no drive covers it"));
        }
        if (dir && dos.back() != '\\') dos += '\\';
        return dir ? DIR : FILE;
    }
    // The real path of a host path: a directory's whole, a file's its
    // directory's and its own name (a link is searched as what it points
    // to, under its own name). Files of one directory ask the system once.
    bool RealPath(const std::string& host, bool dir, std::string& real) {
        const size_t slash = dir ? std::string::npos : host.rfind('/');
        const std::string parent = dir ? host : slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
        if (dir || parent != m_parentGiven) {
            char* r = realpath(parent.c_str(), nullptr);
            if (!r) return false;
            real = r;
            std::free(r);
            if (dir) return true;
            m_parentGiven = parent;
            m_parentReal = real;
        }
        real = m_parentReal == "/" ? "" : m_parentReal;
        real += '/';
        real.append(host, slash == std::string::npos ? 0 : slash + 1, std::string::npos);
        return true;
    }
    static Kind Bad(Pending& p, const std::string& why) {
        p.why = why;
        return BAD;
    }
    // The next operand as given; false after the last.
    bool NextName(std::string& name) {
        if (m_arg < m_args.size()) {
            name = m_args[m_arg++];
            return true;
        }
        for (;;) {
            if (!m_in) {
                if (m_nextList >= m_lists.size()) return false;
                const Options::List& l = m_lists[m_nextList++];
                m_inName = l.name;
                m_nul = l.nul;
                m_in = l.name == "-" ? stdin : std::fopen(l.name.c_str(), "r");
                if (!m_in) {
                    std::fprintf(stderr, "korvel-find: %s: %s\n", Shown(l.name, true).c_str(), cli::ErrorText(errno));
                    ++m_errors;
                    continue;
                }
            }
            errno = 0;
            const ssize_t n = getdelim(&m_buf, &m_cap, m_nul ? '\0' : '\n', m_in);
            if (n < 0) {
                if (std::ferror(m_in)) {
                    std::fprintf(stderr, "korvel-find: %s: %s\n", Shown(m_inName, true).c_str(),
                                 cli::ErrorText(errno ? errno : EIO));
                    ++m_errors;
                }
                CloseList();
                continue;
            }
            size_t len = (size_t)n;
            if (len > 0 && m_buf[len - 1] == (m_nul ? '\0' : '\n')) --len;
            if (len == 0) continue;
            name.assign(m_buf, len);
            return true;
        }
    }
    void CloseList() {
        if (m_in && m_in != stdin) std::fclose(m_in);
        m_in = nullptr;
    }

    const std::vector<const char*>& m_args;
    const std::vector<Options::List>& m_lists;
    CFindList& m_list;
    RowPrinter& m_rows;
    LogPrinter& m_log;
    bool m_namesOnly;
    std::string m_parentGiven, m_parentReal; // the directory of the last file operand, as given and real
    size_t m_arg = 0, m_nextList = 0;
    std::FILE* m_in = nullptr; // the list being read
    std::string m_inName;
    bool m_nul = false;
    char* m_buf = nullptr; // getdelim's
    size_t m_cap = 0;
    std::deque<Pending> m_pending; // given by Next, not yet begun
    size_t m_begun = 0;
    int m_errors = 0;
};

// What the poll of a running search shows besides looking for Ctrl-C.
struct Progress {
    CFindList* list = nullptr;
    RowPrinter* rows = nullptr;
    LogPrinter* log = nullptr;
    bool stopWhenClosed = false; // a closed output ends the search (no tag file is saved)
    bool stopAtFirst = false;    // the first listed file decides (--quiet, no tag file)
    bool releaseLog = false;     // the printed log lines may go (no tag file)
    bool unlistedAnswer = false; // a file searched and not listed is the answer (-L)
} g_progress;

// The output was closed and the search ended for it; how the program then
// ends is grep's: killed by SIGPIPE, or, when it came with SIGPIPE ignored,
// a message and status 2.
bool g_outputClosed = false;
bool g_sigpipeIgnored = false;

// The signals that end the program, held back while a tag file is written so
// that it is either complete or not there, never a stray temporary file;
// one that came meanwhile takes effect once they are let through again.
class HoldTerminationSignals {
public:
    HoldTerminationSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &m_old);
    }
    ~HoldTerminationSignals() { sigprocmask(SIG_SETMASK, &m_old, nullptr); }
    HoldTerminationSignals(const HoldTerminationSignals&) = delete;
    HoldTerminationSignals& operator=(const HoldTerminationSignals&) = delete;

private:
    sigset_t m_old;
};

// Refuses the keyword, pattern and area texts the search state would not
// take, naming the one at fault.
void CheckTexts(const std::string& keyword, const std::string& types, const std::string& area) {
    const struct {
        const char* what;
        UINT id;
    } checks[] = {
        {cli::N_("the keyword"), CFindDlg::CheckTexts(keyword.c_str(), nullptr, nullptr)},
        {cli::N_("--types"), CFindDlg::CheckTexts(nullptr, types.c_str(), nullptr)},
        {cli::N_("the area"), CFindDlg::CheckTexts(nullptr, nullptr, area.c_str())},
    };
    for (const auto& c : checks) {
        if (!c.id) continue;
        Fail(Format(Tr("%s: %s"), Tr(c.what), cli::ResText(c.id, cli::N_("too long")).c_str()));
    }
}

std::string CurrentDirDos() {
    std::string dos;
    if (!GetCurDir(GetCurDrive(), dos)) return "";
    if (dos.size() > 3 && dos.back() == '\\') dos.pop_back();
    return dos;
}

} // namespace

namespace {

int Run(const Options& o) {
    if (!o.profile.empty()) {
        char* real = realpath(o.profile.c_str(), nullptr);
        if (!real) Fail(Format(Tr("no such profile directory: %s"), Quoted(o.profile).c_str()));
        SetProgramDir(real);
        std::free(real);
    }
    // A command-line search leaves the user's settings and histories alone.
    SetProfileWritesEnabled(false);
    LoadDriveMap();

    std::signal(SIGINT, OnSigint);
    // A closed output is seen as a failed write: it ends the search, or only
    // the printing while a tag file is to be saved.
    struct sigaction inherited = {};
    g_sigpipeIgnored = sigaction(SIGPIPE, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN;
    std::signal(SIGPIPE, SIG_IGN);
    // The engine's notices and questions, in the run's language and under
    // the program's name.
    SetMessageBoxHook([](const std::string& text, const std::string&, UINT type) {
        return ConsoleMessageBox(cli::InRunLanguage(text), "korvel-find", type);
    });
    SetPollHook([] {
        if (g_interrupted) AppCore().m_fFinding = FALSE;
        if (g_progress.list) {
            g_progress.rows->PrintNew(*g_progress.list);
            const int32_t answered =
                g_progress.unlistedAnswer ? g_progress.rows->UnlistedFiles() : g_progress.list->m_nFiles;
            if (g_progress.stopAtFirst && answered > 0) AppCore().m_fFinding = FALSE;
            if (g_progress.stopWhenClosed && g_progress.rows->ReaderGone()) {
                AppCore().m_fFinding = FALSE;
                g_outputClosed = true;
                return;
            }
            g_progress.log->PrintNew(g_progress.list->m_FindLog.GetLog());
            if (g_progress.releaseLog) g_progress.log->Release(g_progress.list->m_FindLog);
        }
    });

    // Paths given relative to the working directory are fixed before the
    // search moves the current directory.
    std::string loadTag = o.loadTag.empty() ? "" : FileToDos(o.loadTag, true);
    std::string narrowTag = o.narrowTag.empty() ? "" : FileToDos(o.narrowTag, true);
    std::string saveTag = o.saveTag.empty() ? "" : FileToDos(o.saveTag, false);
    // Several operands, a file, or one that is not there are searched as a
    // list of operands, in a run over the current directory's area; one
    // directory is the area itself, as a tag file holds it.
    const bool listed = loadTag.empty() && narrowTag.empty() &&
                        (!o.lists.empty() || o.operands.size() > 1 ||
                         (o.operands.size() == 1 && saveTag.empty() && !IsDirectoryOperand(o.operands[0])));
    std::string area = (loadTag.empty() && narrowTag.empty()) ? AreaToDos(listed ? "" : o.area) : "";
    std::string keyword, types;
    if (loadTag.empty()) {
        keyword = ToSjis(o.keyword, cli::N_("the keyword"));
        types = ToSjis(o.types, cli::N_("the file patterns"));
        CheckTexts(keyword, types, area);
    }

    CreateSearchObjects();
    CreateConversionObjects();
    if (!vpFindOption || !vpcFind || !vpcGrep || !vpFindDlg || !vpKeyOutLogic) {
        std::fprintf(stderr, "korvel-find: %s\n", Tr("out of memory"));
        return 2;
    }
    // Errors of the run are logged rather than asked about, and the log is
    // printed as it grows: each reaches stderr once (a question would be
    // answered Ignore here anyway).
    vpFindOption->fNoErrDsp = 1;
    int status = 2;
    {
        CFindList list;
        // Colour is for a reader: on a terminal that shows it (TERM is not
        // dumb) unless NO_COLOR says not, or when asked for; the match
        // extents come from the engine.
        const char* term = std::getenv("TERM");
        const bool colour = o.color == "always" || (o.color == "auto" && isatty(STDOUT_FILENO) &&
                                                    !std::getenv("NO_COLOR") && !(term && !std::strcmp(term, "dumb")));
        CHitMarks marks;
        const RowPrinter::Form listForm = o.null               ? RowPrinter::NULLS
                                      : o.filesWithMatches ? RowPrinter::NAMES
                                      : o.filesWithout     ? RowPrinter::WITHOUT
                                      : o.count            ? RowPrinter::COUNTS
                                                           : RowPrinter::ROWS;
        const RowPrinter::Form form = o.null || o.filesWithMatches || o.filesWithout || o.count || o.format == "tree"
                                          ? listForm
                                      : o.format == "grep" ? RowPrinter::GREP
                                      : o.format == "json" ? RowPrinter::JSON
                                                           : RowPrinter::VIMGREP;
        const bool marked = (colour && (form == RowPrinter::ROWS || form == RowPrinter::GREP)) ||
                            form == RowPrinter::VIMGREP || form == RowPrinter::JSON;
        if (marked) list.SetHitMarks(&marks);
        // As grep's, a count goes without its path when one file is searched.
        const bool loneFile = listed && o.operands.size() == 1 && o.lists.empty();
        RowPrinter rows(o.sjis, o.silent ? RowPrinter::SILENT : form, marked ? &marks : nullptr, o.maxCount,
                        o.withFilename == 1 || (o.withFilename < 0 && !loneFile), colour);
        if (listed) {
            rows.SetAreaNames("", "", o.namesOnly); // each operand sets its own as it begins
        } else if (!LooksDos(o.area) && loadTag.empty() && narrowTag.empty()) {
            char* real = realpath(o.area.empty() ? "." : o.area.c_str(), nullptr);
            if (real) rows.SetAreaNames(real, o.area, o.namesOnly);
            std::free(real);
        } else {
            rows.SetAreaNames("", "", o.namesOnly);
        }
        LogPrinter log;
        OperandList operands(o, list, rows, log);
        ApplyDisplay(o);
        // Only the limits asked for cut the result; without a tag file to
        // save, printed rows are let go of, so any number of them fits.
        list.SetOwnLimits(o.maxLines, o.maxRows);
        if (saveTag.empty() && loadTag.empty())
            list.SetReleaseHook([&] {
                rows.PrintNew(list, false, true);
                rows.ListEmptied();
                return true;
            });
        CFindDlg& dlg = *vpFindDlg;
        CFindDlgTagPart findPart(dlg);
        bool ok = true;

        std::string tag = !loadTag.empty() ? loadTag : narrowTag;
        const CTagFile::Result loaded = tag.empty() ? CTagFile::TAG_OK : CTagFile::LoadFile(tag.c_str(), list, findPart);
        if (loaded != CTagFile::TAG_OK) {
            // The reason, where the load has not shown its own message.
            const char* why = loaded == CTagFile::TAG_OPEN       ? Tr("it cannot be opened or read")
                              : loaded == CTagFile::TAG_FORM     ? Tr("it is cut short or malformed")
                              : loaded == CTagFile::TAG_TOOLARGE ? Tr("it is too large")
                                                                 : nullptr;
            const std::string name = Quoted(!o.loadTag.empty() ? o.loadTag : o.narrowTag);
            std::fprintf(stderr, "korvel-find: %s\n",
                         (why ? Format(Tr("cannot read the tag file %s: %s"), name.c_str(), why)
                              : Format(Tr("cannot read the tag file %s"), name.c_str()))
                             .c_str());
            ok = false;
        }
        if (ok && loadTag.empty()) {
            dlg.m_strKeyword = keyword.c_str();
            dlg.m_fMetaChars = o.expr ? 1 : 0;
            dlg.m_strFile = types.c_str();
            dlg.m_strPath = narrowTag.empty() ? area.c_str() : CFindDlg::NarrowMarker();
            dlg.m_fSubDir = o.subdir ? 1 : 0;
            dlg.m_fArc = o.archives && vpFileTransArray && vpFileTransArray->FAnyKindUsable(TRUE) ? 1 : 0;
            ApplyMethod(o, dlg);
            // -l and -L need only whether a file hits: its scan ends at the
            // first hit and lists no hit line, as a file-name-only search's
            // does (so no line limit ends the run); a tag file keeps them.
            if ((o.filesWithMatches || o.filesWithout) && saveTag.empty()) dlg.m_iHitPos = dlg.m_fHitLine = 0;
            CFileSpecDlg& fs = dlg.m_FileSpecDlg;
            if (!o.kinds.empty()) ApplyKinds(o.kinds, fs);
            // Names beginning with "." are the hidden class.
            if (o.hidden) fs.m_fHideFile = 1;
            if (o.dateGiven) {
                fs.m_iDateMode = CFileSpecDlg::DATE_ANY;
                fs.m_strFromDate = o.fromDate.c_str();
                fs.m_strFromTime = o.fromTime.c_str();
                fs.m_strToDate = o.toDate.c_str();
                fs.m_strToTime = o.toTime.c_str();
                fs.TimesFromTexts();
                if (UINT id = fs.CheckConfirm(std::time(nullptr))) {
                    std::fprintf(stderr, "korvel-find: %s\n", cli::ResText(id, cli::N_("bad date")).c_str());
                    ok = false;
                }
                if (ok && (!fs.GetFromTime() || !fs.GetGoTime())) {
                    std::fprintf(stderr, "korvel-find: %s\n", Tr("the date window needs both --from and --to as valid dates"));
                    ok = false;
                }
            } else {
                fs.m_iDateMode = CFileSpecDlg::DATE_NONE;
            }
            // A keyword that does not compile has shown its message already.
            if (ok && !dlg.FGoFind()) ok = false;
            if (UINT id = ok ? dlg.CheckArea() : 0) {
                std::fprintf(stderr, "korvel-find: %s\n", cli::ResText(id, cli::N_("no such directory")).c_str());
                ok = false;
            }
            if (ok) {
                BOOL fResult = FALSE;
                std::string here = CurrentDirDos();
                FRequestFind(&list);
                if (listed) vpcFind->SetOperands(&operands);
                // The files searched and not listed, for -c and -L.
                if (o.count || o.filesWithout)
                    list.SetUnlistedFileHook([&](const char* pszDir, int nDir, const char* pszName, const FIND_DATA&) {
                        rows.Unlisted(list, pszDir, nDir, pszName);
                    });
                g_progress = {&list,          &rows, &log, saveTag.empty(), o.silent && saveTag.empty(),
                              saveTag.empty(), o.filesWithout};
                FIdleFind("", here.c_str(), &fResult);
                g_progress = {};
                list.SetUnlistedFileHook(nullptr);
                vpcFind->SetOperands(nullptr);
                rows.PrintNew(list, true);
                rows.WriteJsonSummary();
                rows.Flush();
                if (saveTag.empty() && rows.Error() == EPIPE) g_outputClosed = true;
                // A reader that has gone wants no more lines, not even on stderr.
                if (!g_outputClosed) {
                    const std::string end = GetPaneText(0);
                    log.PrintNew(list.m_FindLog.GetLog(), end);
                    if (!o.quiet) std::fprintf(stderr, "korvel-find: %s\n", Cp932ToUtf8Lossy(cli::InRunLanguage(end)).c_str());
                }
            }
        } else if (ok) {
            list.ResetViewString();
            rows.PrintNew(list, true);
            rows.WriteJsonSummary();
        }
        if (ok) {
            rows.Flush();
            if (saveTag.empty() && rows.Error() == EPIPE) g_outputClosed = true;
            // -L answers with the files searched and not listed.
            const int32_t answered = o.filesWithout ? rows.UnlistedFiles() : list.m_nFiles;
            status = answered > 0 ? 0 : 1;
            if (loadTag.empty() && (vpcFind->m_readBuf.m_nFileErrors > 0 || vpcFind->m_readBuf.m_nShortages > 0 ||
                                    vpcFind->m_nUnnamed > 0))
                status = 2;
            if (rows.Unnamed() > 0 || operands.Errors() > 0) status = 2;
            // A limit the user did not set cut the result (a tag file's
            // table is full): the message is in the log.
            if (list.FCut()) status = 2;
            // As grep's: a listed file is the answer, whatever else failed.
            if (o.silent && answered > 0) status = 0;
            if (rows.Error() && rows.Error() != EPIPE) {
                std::fprintf(stderr, "korvel-find: %s\n",
                             Format(Tr("cannot write the output: %s"), cli::ErrorText(rows.Error())).c_str());
                status = 2;
            }
            if (!saveTag.empty()) {
                // An interrupted run's rows are no result to keep: the tag
                // file it was to replace stays as it was. A Ctrl-C from here
                // on waits for the save.
                HoldTerminationSignals hold;
                const bool stopped = g_interrupted != 0;
                const CTagFile::Result saved =
                    stopped ? CTagFile::TAG_OK : CTagFile::SaveFile(saveTag.c_str(), list, findPart);
                if (stopped) {
                    std::fprintf(stderr, "korvel-find: %s\n",
                                 Format(Tr("interrupted: the tag file %s was not written"), Quoted(o.saveTag).c_str()).c_str());
                } else if (saved == CTagFile::TAG_DENIED) {
                    std::fprintf(stderr, "korvel-find: %s\n",
                                 Format(Tr("may not write the tag file %s"), Quoted(o.saveTag).c_str()).c_str());
                    status = 2;
                } else if (saved != CTagFile::TAG_OK) {
                    std::fprintf(stderr, "korvel-find: %s\n",
                                 Format(Tr("cannot write the tag file %s"), Quoted(o.saveTag).c_str()).c_str());
                    status = 2;
                }
            }
            if (g_interrupted) status = 130;
        }
        vpFindList = nullptr;
    }
    DeleteSearchObjects();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    cli::InitMessages();
    PinLocalTimeZone();
    Options o = Parse(argc, argv);
    // Whatever escapes the run ends it with a message, never an abort.
    try {
        const int status = Run(o);
        if (!g_outputClosed) return status;
        if (g_sigpipeIgnored) {
            std::fprintf(stderr, "korvel-find: %s\n", Format(Tr("cannot write the output: %s"), cli::ErrorText(EPIPE)).c_str());
            return 2;
        }
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
        return 128 + SIGPIPE;
    } catch (const CException& e) {
        std::fprintf(stderr, "korvel-find: %s\n", e.What());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvel-find: %s\n", e.what());
    }
    return 2;
}
