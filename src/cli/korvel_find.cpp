// korvel-find: Korvel's search on the command line. It sets up the same
// program-wide objects as the desktop, fills the find dialog's state from the
// arguments, runs the search as the idle step does, and prints the visible
// rows of the result list. Texts arrive and leave in UTF-8 (or CP932 with
// --sjis); inside everything is CP932 as in the desktop program.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
#include <climits>
#include <unistd.h>

#include "archive/filetran.h"
#include "document/tagfile.h"
#include "files/dfile.h"
#include "platform/appcore.h"
#include "platform/codepage.h"
#include "platform/dostime.h"
#include "platform/drivemap.h"
#include "platform/profile.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "results/findlist.h"
#include "results/listent.h"
#include "search/ffile.h"
#include "search/findopti.h"
#include "search/findrun.h"
#include "search/findstate.h"
#include "search/grep.h"
#include "search/greppat.h"
#include "search/strspec.h"

namespace {

const char kUsage[] =
    "usage: korvel-find [OPTIONS] KEYWORD [AREA]\n"
    "       korvel-find --names-only [OPTIONS] [AREA]\n"
    "       korvel-find --load-tag FILE [DISPLAY OPTIONS]\n"
    "\n"
    "Searches the files of AREA (a host directory, or a DOS path such as c:\\work\\;\n"
    "default: the current directory) for KEYWORD and prints the rows of the result\n"
    "list: paths, files and hit lines. Texts are read and written in UTF-8.\n"
    "\n"
    "What to search:\n"
    "  -t, --types PATTERNS   file-name patterns, separated by \";\" (default \"*.*\")\n"
    "  -r, --subdir           include subdirectories\n"
    "  -e, --expr             KEYWORD is an expression (&&, ||, %, !, brackets, blocks)\n"
    "      --names-only       list the files only; no KEYWORD\n"
    "      --kinds LIST       file kinds: any of sys,hidden,prog,doc,other\n"
    "      --from DATE [TIME] only files changed from then on (\"95/07/09\", \"9:05\")\n"
    "      --to DATE [TIME]   only files changed until then\n"
    "      --narrow TAGFILE   search again only the files of a saved result\n"
    "How to compare:\n"
    "  -M, --method NAME      the search method of that name from the profile\n"
    "  -i, --ignore-case      ignore upper and lower case\n"
    "      --ignore-width     ignore full-width and half-width differences\n"
    "      --ignore-space     ignore spaces and tabs\n"
    "      --ignore-linebreak ignore line breaks\n"
    "  -w, --word             whole words only\n"
    "      --other CHARS      further characters to ignore\n"
    "      --english          English (single-byte) text\n"
    "How to show the result:\n"
    "  -d, --display MODE     tree, list, path or file (default: the profile's)\n"
    "      --offsets          show the byte offset of each hit\n"
    "      --lines            show the line number of each hit\n"
    "      --no-text          hide the hit text\n"
    "      --max-lines N      stop after N hit lines\n"
    "      --save-tag FILE    save the finished search as a tag file\n"
    "      --load-tag FILE    print a saved search instead of searching\n"
    "      --profile DIR      the program directory (KORVEL.INI, METASTR.INI)\n"
    "      --sjis             write output in CP932 instead of UTF-8\n"
    "  -q                     no ending message\n"
    "  -h, --help             this text\n"
    "      --version          the program's version\n"
    "\n"
    "Exit status: 0 when a file is listed, 1 when none, 2 on an error, 130 when\n"
    "interrupted (Ctrl-C stops at the next file; the rows found so far are printed).\n";

struct Options {
    std::string keyword, area, types = "*.*", method, other, display, kinds;
    std::string fromDate, fromTime, toDate, toTime, narrowTag, saveTag, loadTag, profile;
    bool subdir = false, expr = false, namesOnly = false, ignoreCase = false, ignoreWidth = false;
    bool ignoreSpace = false, ignoreLineBreak = false, word = false, english = false, adHoc = false;
    bool offsets = false, lines = false, noText = false, sjis = false, quiet = false, dateGiven = false;
    long maxLines = LONG_MIN;
};

volatile sig_atomic_t g_interrupted = 0;

void OnSigint(int) { g_interrupted = 1; }

[[noreturn]] void Fail(const std::string& msg) {
    std::fprintf(stderr, "korvel-find: %s\n", msg.c_str());
    std::fprintf(stderr, "Try 'korvel-find --help'.\n");
    std::exit(2);
}

// UTF-8 argument to CP932; an error names the argument.
std::string ToSjis(const std::string& utf8, const char* what) {
    std::string out;
    if (!Utf8ToCp932(utf8, out)) Fail(std::string(what) + " has characters with no Shift-JIS form: " + utf8);
    return out;
}

bool IsDate(const char* s) {
    // A date field: digits with "/" or "-"; anything else is the next argument.
    if (!*s) return false;
    bool digit = false;
    for (; *s; ++s) {
        if (*s >= '0' && *s <= '9') digit = true;
        else if (*s != '/' && *s != '-') return false;
    }
    return digit;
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
    std::vector<std::string> pos;
    auto need = [&](int& i, const char* name) -> std::string {
        if (i + 1 >= argc) Fail(std::string("option ") + name + " needs a value");
        return argv[++i];
    };
    bool onlyPositional = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (onlyPositional || a.empty() || a[0] != '-' || a == "-") {
            pos.push_back(a);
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
        auto val = [&](const char* name) { return hasInline ? inlineVal : need(i, name); };
        if (a == "-h" || a == "--help") { std::fputs(kUsage, stdout); std::exit(0); }
        else if (a == "--version") { std::printf("korvel-find (Korvel) %s\n", KORVEL_VERSION); std::exit(0); }
        else if (a == "-t" || a == "--types") o.types = val("--types");
        else if (a == "-r" || a == "--subdir") o.subdir = true;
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
            if (!IsDate(d.c_str())) Fail("option " + a + " needs a date such as 95/07/09, not '" + d + "'");
            if (!hasInline && i + 1 < argc && IsTime(argv[i + 1])) t = argv[++i];
            (a == "--from" ? o.fromDate : o.toDate) = d;
            (a == "--from" ? o.fromTime : o.toTime) = t;
            o.dateGiven = true;
        }
        else if (a == "--narrow") o.narrowTag = val("--narrow");
        else if (a == "-d" || a == "--display") o.display = val("--display");
        else if (a == "--offsets") o.offsets = true;
        else if (a == "--lines") o.lines = true;
        else if (a == "--no-text") o.noText = true;
        else if (a == "--max-lines") {
            std::string v = val("--max-lines");
            char* end = nullptr;
            errno = 0;
            long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || errno || n < 0 || n > 32767) Fail("--max-lines takes a number from 0 to 32767");
            o.maxLines = n;
        }
        else if (a == "--save-tag") o.saveTag = val("--save-tag");
        else if (a == "--load-tag") o.loadTag = val("--load-tag");
        else if (a == "--profile") o.profile = val("--profile");
        else if (a == "--sjis") o.sjis = true;
        else if (a == "-q") o.quiet = true;
        else Fail("unknown option " + a);
    }
    if (o.offsets && o.lines) Fail("--offsets and --lines exclude each other");
    if (!o.display.empty() && o.display != "tree" && o.display != "list" && o.display != "path" && o.display != "file")
        Fail("--display takes tree, list, path or file");
    if (!o.method.empty() && o.adHoc) Fail("--method and the comparison flags exclude each other");
    if (!o.loadTag.empty()) {
        if (!pos.empty()) Fail("--load-tag takes no keyword or area");
        return o;
    }
    if (o.namesOnly) {
        if (o.expr || !o.method.empty() || o.adHoc) Fail("--names-only takes no keyword options");
        if (pos.size() > 1) Fail("--names-only takes at most an area");
        if (!pos.empty()) o.area = pos[0];
    } else {
        if (pos.empty()) Fail("no keyword given (use --names-only to list files)");
        if (pos.size() > 2) Fail("too many arguments");
        o.keyword = pos[0];
        if (o.keyword.empty()) Fail("the keyword is empty (use --names-only to list files)");
        if (pos.size() > 1) o.area = pos[1];
    }
    if (!o.narrowTag.empty() && !o.area.empty()) Fail("--narrow takes no area: it searches the files of the tag file");
    return o;
}

bool LooksDos(const std::string& s) {
    return s.size() >= 2 && s[1] == ':' && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'));
}

// The area as a DOS directory with a trailing backslash.
std::string AreaToDos(const std::string& area) {
    std::string dos;
    if (LooksDos(area)) {
        dos = ToSjis(area, "the area");
        std::string host;
        if (!DosToHost(dos, host) || access(host.c_str(), F_OK) != 0) Fail("no such directory: " + area);
    } else {
        std::string host = area.empty() ? "." : area;
        char* real = realpath(host.c_str(), nullptr);
        if (!real) Fail("no such directory: " + host);
        std::string abs = real;
        std::free(real);
        if (!HostToDos(abs, dos)) Fail("the area cannot be named in Shift-JIS, or no drive covers it: " + abs);
    }
    CFileStatus st;
    if (!CFile::GetStatus(dos.c_str(), st) || !(st.m_attribute & DOSATTR_DIRECTORY)) Fail("not a directory: " + area);
    if (dos.back() != '\\') dos += '\\';
    return dos;
}

// A host or DOS file name as a DOS path.
std::string FileToDos(const std::string& name, bool mustExist) {
    if (LooksDos(name)) return ToSjis(name, "the file name");
    std::string abs = name;
    if (abs.empty() || abs[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) Fail("cannot read the current directory");
        abs = std::string(cwd) + "/" + name;
    }
    if (mustExist && access(abs.c_str(), R_OK) != 0) Fail("cannot read " + name);
    std::string dos;
    if (!HostToDos(abs, dos)) Fail("the file cannot be named in Shift-JIS, or no drive covers it: " + name);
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
        else Fail("unknown file kind '" + k + "' (use sys,hidden,prog,doc,other)");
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
    if (o.offsets) opt.OptDispNum = 2;
    if (o.lines) opt.OptDispNum = 1;
    if (o.noText) opt.fDispDoc = 0;
    if (o.maxLines != LONG_MIN) opt.iMaxLines = (int16_t)o.maxLines;
}

// An ad-hoc search method added to the method list for this run only (the
// profile is never written by this program).
void ApplyMethod(const Options& o, CFindDlg& dlg) {
    CStrSpec& spec = dlg.m_StrSpec;
    if (!o.method.empty()) {
        std::string name = ToSjis(o.method, "the method name");
        for (int i = 0; i < spec.m_aNames.GetSize(); ++i) {
            if (name == spec.m_aNames[i].c_str()) {
                dlg.m_iStrSpec = (int16_t)i;
                return;
            }
        }
        Fail("no search method named '" + o.method + "' in the profile");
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
    attr.strOther = ToSjis(o.other, "--other").c_str();
    CString text;
    AttrDataRetrive(text, attr);
    spec.m_aNames.Add("korvel-find");
    spec.m_aAttrs.Add(text);
    dlg.m_iStrSpec = (int16_t)(spec.m_aNames.GetSize() - 1);
}

std::string Out(const std::string& sjis, bool toSjis) { return toSjis ? sjis : Cp932ToUtf8Lossy(sjis); }

// Every visible row, two spaces per level, as the list builds its texts.
void PrintRows(CFindList& list, bool sjis) {
    CListEntryArray* table = list.GetEntryArray();
    CFixedPitchDC dc;
    std::string line;
    for (int pos = 0; pos < list.List().GetCount(); ++pos) {
        int row = (int)list.List().GetItemData(pos);
        if (row < 0 || row >= table->GetCount()) continue;
        int tab = 0;
        CDString text = table->GetEntryString(row, &dc, &tab);
        line.assign(2 * (size_t)table->GetTabOfEntry(row), ' ');
        line += Out(std::string(text.Data(), (size_t)text.GetLength()), sjis);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    std::fflush(stdout);
}

std::string CurrentDirDos() {
    std::string dos;
    if (!GetCurDir(GetCurDrive(), dos)) return "";
    if (dos.size() > 3 && dos.back() == '\\') dos.pop_back();
    return dos;
}

} // namespace

int main(int argc, char** argv) {
    PinLocalTimeZone();
    Options o = Parse(argc, argv);

    if (!o.profile.empty()) {
        char* real = realpath(o.profile.c_str(), nullptr);
        if (!real) Fail("no such profile directory: " + o.profile);
        SetProgramDir(real);
        std::free(real);
    }
    // A command-line search leaves the user's settings and histories alone.
    SetProfileWritesEnabled(false);
    LoadDriveMap();

    std::signal(SIGINT, OnSigint);
    SetPollHook([] {
        if (g_interrupted) AppCore().m_fFinding = FALSE;
    });

    // Paths given relative to the working directory are fixed before the
    // search moves the current directory.
    std::string loadTag = o.loadTag.empty() ? "" : FileToDos(o.loadTag, true);
    std::string narrowTag = o.narrowTag.empty() ? "" : FileToDos(o.narrowTag, true);
    std::string saveTag = o.saveTag.empty() ? "" : FileToDos(o.saveTag, false);
    std::string area = (loadTag.empty() && narrowTag.empty()) ? AreaToDos(o.area) : "";

    CreateSearchObjects();
    CreateConversionObjects();
    if (!vpFindOption || !vpcFind || !vpcGrep || !vpFindDlg || !vpKeyOutLogic) {
        std::fprintf(stderr, "korvel-find: out of memory\n");
        return 2;
    }
    int status = 2;
    {
        CFindList list;
        ApplyDisplay(o);
        CFindDlg& dlg = *vpFindDlg;
        CFindDlgTagPart findPart(dlg);
        bool ok = true;

        std::string tag = !loadTag.empty() ? loadTag : narrowTag;
        if (!tag.empty() && CTagFile::LoadFile(tag.c_str(), list, findPart) != CTagFile::TAG_OK) {
            std::fprintf(stderr, "korvel-find: cannot read the tag file %s\n", (!o.loadTag.empty() ? o.loadTag : o.narrowTag).c_str());
            ok = false;
        }
        if (ok && loadTag.empty()) {
            dlg.m_strKeyword = ToSjis(o.keyword, "the keyword").c_str();
            dlg.m_fMetaChars = o.expr ? 1 : 0;
            dlg.m_strFile = ToSjis(o.types, "the file patterns").c_str();
            dlg.m_strPath = narrowTag.empty() ? area.c_str() : CFindDlg::NarrowMarker();
            dlg.m_fSubDir = o.subdir ? 1 : 0;
            dlg.m_fArc = 0;
            ApplyMethod(o, dlg);
            CFileSpecDlg& fs = dlg.m_FileSpecDlg;
            if (!o.kinds.empty()) ApplyKinds(o.kinds, fs);
            if (o.dateGiven) {
                fs.m_iDateMode = CFileSpecDlg::DATE_ANY;
                fs.m_strFromDate = o.fromDate.c_str();
                fs.m_strFromTime = o.fromTime.c_str();
                fs.m_strToDate = o.toDate.c_str();
                fs.m_strToTime = o.toTime.c_str();
                fs.TimesFromTexts();
                if (UINT id = fs.CheckConfirm(std::time(nullptr))) {
                    const char* text = LoadStringRes(id);
                    std::fprintf(stderr, "korvel-find: %s\n", text ? Cp932ToUtf8Lossy(text).c_str() : "bad date");
                    ok = false;
                }
                if (ok && (!fs.GetFromTime() || !fs.GetGoTime())) {
                    std::fprintf(stderr, "korvel-find: the date window needs both --from and --to as valid dates\n");
                    ok = false;
                }
            } else {
                fs.m_iDateMode = CFileSpecDlg::DATE_NONE;
            }
            // A keyword that does not compile has shown its message already.
            if (ok && !dlg.FGoFind()) ok = false;
            if (ok) {
                BOOL fResult = FALSE;
                std::string here = CurrentDirDos();
                FRequestFind(&list);
                FIdleFind("", here.c_str(), &fResult);
                if (!o.quiet) {
                    std::string end = GetPaneText(0);
                    std::fprintf(stderr, "%s\n", Cp932ToUtf8Lossy(end).c_str());
                }
            }
        } else if (ok) {
            list.ResetViewString();
        }
        if (ok) {
            PrintRows(list, o.sjis);
            status = list.m_nFiles > 0 ? 0 : 1;
            if (!saveTag.empty() && CTagFile::SaveFile(saveTag.c_str(), list, findPart) != CTagFile::TAG_OK) {
                std::fprintf(stderr, "korvel-find: cannot write the tag file %s\n", o.saveTag.c_str());
                status = 2;
            }
            if (g_interrupted) status = 130;
        }
        vpFindList = nullptr;
    }
    DeleteSearchObjects();
    return status;
}
