// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-find --archives over archives built at test time: hits inside the
// members of each kind, their rows and chains, nested archives, what the
// work folder keeps, tag files, and hostile archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "archive/filetran.h"
#include "cli/cli_run.h"
#include "document/tagfile.h"
#include "platform/drivemap.h"
#include "platform/profile.h"
#include "results/findlist.h"
#include "results/listent.h"
#include "search/findrun.h"
#include "search/findstate.h"
#include "testutil/testutil.h"

namespace fs = std::filesystem;
using clitest::Dos;
using clitest::Result;
using clitest::Touch;
using testutil::sj;
using testutil::writeFile;

namespace {


// The DOS form of a host path, case as it is.
std::string DosExact(const std::string& host) {
    std::string d;
    EXPECT_TRUE(HostToDos(host, d)) << host;
    return d;
}

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a shell command in a folder; fails the test when it fails.
void Sh(const std::string& cmd, const std::string& cwd) {
    Result r = clitest::RunProgram({"/bin/sh", "-c", cmd}, cwd);
    ASSERT_EQ(0, r.status) << cmd << "\n" << r.err;
}

// The regular files below a folder, relative, sorted.
std::vector<std::string> FilesBelow(const std::string& dir) {
    std::vector<std::string> v;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file() && !it->is_symlink()) v.push_back(fs::relative(it->path(), dir).string());
    std::sort(v.begin(), v.end());
    return v;
}

// A folder inside the build folder (in the test program's cache folder),
// removed afterwards: the work folder of the runs.
class BuildDir {
public:
    BuildDir() {
        std::string tmpl = testutil::testCache() + "/arcwork-XXXXXX";
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        m_path = fs::canonical(tmpl).string();
    }
    ~BuildDir() { testutil::removeTree(m_path); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

const char kHit[] = "一致する行 needle\r\n";

class Archives : public ::testing::Test {
protected:
    void SetUp() override { Profile(0); }
    // The profile: the work folder inside the build folder and the option
    // of what stays there; more lines may follow.
    void Profile(int remain, const std::string& more = "") {
        writeFile(m_home / "KORVEL.INI", "[FindOption]\nstrFTWorkPath=" + DosExact(m_work.path()) +
                                             "\noptFTRemain=" + std::to_string(remain) + "\n" + more);
    }
    // Writes member files (UTF-8 names, CP932 text unless raw) into a
    // staging folder, all with the fixed time.
    std::string Stage(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        const std::string dir = m_stage / name;
        for (const auto& f : files) {
            writeFile(dir + "/" + f.first, f.second);
            Touch(dir + "/" + f.first);
            Touch(fs::path(dir + "/" + f.first).parent_path().string());
        }
        return dir;
    }
    Result Find(std::vector<std::string> args) { return clitest::Run(args, m_home.path(), m_tree.path()); }
    std::string Top() const { return Dos(m_tree.path()) + "\\"; }
    // The files the runs left in the archive folders of the work folder's
    // own folder (not its marker, the archives' locks or the folders of the
    // runs themselves).
    std::vector<std::string> Kept() const {
        std::vector<std::string> v;
        for (const std::string& f : FilesBelow(Root()))
            if (f.rfind("a-", 0) == 0) v.push_back(f.substr(f.find('/') + 1));
        return v;
    }
    std::string Root() const { return m_work.path() + "/korvel-work"; }

    // Loads a tag file in this process, with the search and conversion
    // objects of the profile, and hands its table to `use`.
    void WithLoadedTag(const std::string& tag, const std::function<void(CListEntryArray&)>& use) {
        SetProgramDir(m_home.path());
        FlushProfileCache();
        LoadDriveMap();
        CreateSearchObjects();
        CreateConversionObjects();
        {
            CFindList list;
            CFindDlgTagPart part(*vpFindDlg);
            EXPECT_EQ(CTagFile::TAG_OK, CTagFile::LoadFile(DosExact(tag).c_str(), list, part));
            use(*list.GetEntryArray());
            vpFindList = nullptr;
        }
        DeleteSearchObjects();
    }

    testutil::TempDir m_home, m_tree, m_stage;
    BuildDir m_work;
};

struct KindCase {
    const char* archive;  // file name in the tree
    const char* command;  // shell command run in the staging folder; $OUT is the archive
    const char* member;   // the hit member as its row names it
};

// Every kind: the hit member in a subfolder (or the one member of a single
// compressed file) is found; the other member gives no row.
TEST_F(Archives, HitsInsideEveryKind) {
    if (system("command -v jlha >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "jlha (jlha-utils) is not installed: no LZH archive can be made";
    const std::vector<KindCase> cases = {
        {"a.zip", "python3 -c \"import zipfile,sys;z=zipfile.ZipFile(sys.argv[1],'w');"
                  "[z.write(n) for n in ('sub/hit.txt','miss.txt')]\" \"$OUT\"",
         "a.zip;sub\\hit.txt"},
        {"b.lzh", "jlha aq \"$OUT\" sub/hit.txt miss.txt", "b.lzh;sub\\hit.txt"},
        {"c.tar", "bsdtar -cf \"$OUT\" sub/hit.txt miss.txt", "c.tar;sub\\hit.txt"},
        {"d.tar.gz", "bsdtar -czf \"$OUT\" sub/hit.txt miss.txt", "d.tar.gz;sub\\hit.txt"},
        {"e.tgz", "bsdtar -czf \"$OUT\" sub/hit.txt miss.txt", "e.tgz;sub\\hit.txt"},
        {"f.tar.bz2", "bsdtar -cjf \"$OUT\" sub/hit.txt miss.txt", "f.tar.bz2;sub\\hit.txt"},
        {"g.tar.xz", "bsdtar -cJf \"$OUT\" sub/hit.txt miss.txt", "g.tar.xz;sub\\hit.txt"},
        {"h.tar.zst", "bsdtar --zstd -cf \"$OUT\" sub/hit.txt miss.txt", "h.tar.zst;sub\\hit.txt"},
        {"i.7z", "bsdtar --format 7zip -cf \"$OUT\" sub/hit.txt miss.txt", "i.7z;sub\\hit.txt"},
        {"hit.txt.gz", "gzip -c sub/hit.txt > \"$OUT\"", "hit.txt.gz;hit.txt"},
        {"hit.txt.bz2", "bzip2 -c sub/hit.txt > \"$OUT\"", "hit.txt.bz2;hit.txt"},
        {"hit.txt.xz", "xz -c sub/hit.txt > \"$OUT\"", "hit.txt.xz;hit.txt"},
        {"hit.txt.zst", "zstd -q -c sub/hit.txt > \"$OUT\"", "hit.txt.zst;hit.txt"},
    };
    const std::string dir = Stage("kinds", {{"sub/hit.txt", sj(kHit)}, {"miss.txt", "nothing here\r\n"}});
    std::vector<std::string> expected;
    for (const KindCase& c : cases) {
        Sh(std::string("OUT=") + Quote(m_tree / c.archive) + "; " + c.command, dir);
        expected.push_back(Top() + c.member + " [1] 一致する行 needle");
    }
    Result r = Find({"-a", "-d", "list", "一致"});
    ASSERT_EQ(0, r.status) << r.err;
    std::vector<std::string> lines = r.lines();
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, lines) << r.err;
    // Without --archives the archives are files like any other: their
    // stored bytes are searched, no member is listed.
    Result plain = Find({"-d", "list", "一致"});
    EXPECT_EQ(std::string::npos, plain.out.find(';')) << plain.out;
}

// libarchive is loaded when the first archive is opened: a run with
// --archives over a tree without archives loads neither it nor GIO, and the
// same run with a ZIP beside the file loads it and lists the member.
TEST_F(Archives, TheLibraryIsLoadedForTheFirstArchive) {
    writeFile(m_tree / "plain.txt", sj(kHit));
    const std::string dir = Stage("lazy", {{"hit.txt", sj(kHit)}});
    setenv("LD_DEBUG", "files", 1);
    Result without = Find({"-a", "-d", "list", "一致"});
    Sh("python3 -c \"import zipfile,sys;zipfile.ZipFile(sys.argv[1],'w').write('hit.txt')\" " + Quote(m_tree / "m.zip"), dir);
    Result with = Find({"-a", "-d", "list", "一致"});
    unsetenv("LD_DEBUG");
    ASSERT_EQ(0, without.status) << without.err;
    EXPECT_EQ(std::vector<std::string>{Top() + "plain.txt [1] 一致する行 needle"}, without.lines());
    EXPECT_EQ(std::string::npos, without.err.find("libarchive.so")) << without.err;
    EXPECT_EQ(std::string::npos, without.err.find("libgio")) << without.err;
    ASSERT_EQ(0, with.status) << with.err;
    std::vector<std::string> lines = with.lines();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ((std::vector<std::string>{Top() + "m.zip;hit.txt [1] 一致する行 needle", Top() + "plain.txt [1] 一致する行 needle"}),
              lines);
    EXPECT_NE(std::string::npos, with.err.find("libarchive.so")) << "LD_DEBUG shows no loading";
}

// The rows: the path row is the archive's folder, the file row the chain of
// names with the member's size and time, then its hit lines; member names
// in CP932 (no UTF-8 flag) and in UTF-8, content in either encoding.
TEST_F(Archives, RowsOfMembersAndTheirNames) {
    const std::string dir = Stage("names", {});
    writeFile(dir + "/mk.py",
              "import zipfile,sys\n"
              "class Cp932Name(zipfile.ZipInfo):\n"
              "    def _encodeFilenameFlags(self):\n"
              "        return self.filename.encode('cp932'), self.flag_bits\n"
              "t=(1995,7,9,12,34,56)\n"
              "z=zipfile.ZipFile(sys.argv[1],'w')\n"
              "def put(name,data,cp932):\n"
              "    z.writestr((Cp932Name if cp932 else zipfile.ZipInfo)(name,t),data)\n"
              "put('日本/表示.txt','一致 sjis\\r\\n'.encode('cp932'),True)\n"
              "put('ユニ.txt','一致 utf8\\r\\n'.encode('utf-8'),False)\n"
              "put('other.txt',b'none\\r\\n',False)\n"
              "z.close()\n");
    Sh("python3 mk.py " + Quote(m_tree / "n.zip"), dir);
    Result r = Find({"-a", "一致"});
    ASSERT_EQ(0, r.status) << r.err;
    const std::vector<std::string> expected = {
        Top(),
        "  n.zip;日本\\表示.txt\t11  95/07/09  12:34:56     A",
        "    [1] 一致 sjis",
        "  n.zip;ユニ.txt\t13  95/07/09  12:34:56     A",
        "    [1] 一致 utf8",
    };
    EXPECT_EQ(expected, r.lines()) << r.err;
}

// A single compressed file's header gives no size: its row shows the size
// of the text it holds, as read.
TEST_F(Archives, SingleCompressedMemberShowsItsSize) {
    const std::string text = sj(kHit);
    const std::string dir = Stage("size", {{"hit.txt", text}});
    Sh("gzip -c hit.txt > " + Quote(m_tree / "hit.txt.gz"), dir);
    Result r = Find({"-a", "一致"});
    ASSERT_EQ(0, r.status) << r.err;
    const std::vector<std::string> lines = r.lines();
    ASSERT_GE(lines.size(), 2u) << r.out;
    EXPECT_EQ(0u, lines[1].find("  hit.txt.gz;hit.txt\t" + std::to_string(text.size()) + "  ")) << lines[1];
}

// Archives inside archives are opened, each level its own name in the row;
// past eight levels the log says so and the search goes on.
TEST_F(Archives, NestedArchives) {
    const std::string dir = Stage("nest", {{"t.txt", sj(kHit)}});
    // inner.zip (t.txt) in mid.tar.gz in outer.zip.
    Sh("python3 -c \"import zipfile;zipfile.ZipFile('inner.zip','w').write('t.txt')\" && "
       "bsdtar -czf mid.tar.gz inner.zip && "
       "python3 -c \"import zipfile;z=zipfile.ZipFile('outer.zip','w');z.write('mid.tar.gz');z.write('t.txt')\" && "
       "cp outer.zip " + Quote(m_tree.path()),
       dir);
    // Ten levels: l1.zip holds l0.zip ... ; only eight are opened.
    Sh("cp t.txt deep.txt && python3 -c \"import zipfile;zipfile.ZipFile('l0.zip','w').write('deep.txt')\" && "
       "for i in 1 2 3 4 5 6 7 8 9; do python3 -c \"import zipfile,sys;"
       "zipfile.ZipFile('l'+sys.argv[1]+'.zip','w').write('l'+str(int(sys.argv[1])-1)+'.zip')\" $i; done && "
       "cp l9.zip " + Quote(m_tree.path()),
       dir);
    Result r = Find({"-a", "-d", "list", "needle"});
    ASSERT_EQ(0, r.status) << r.err;
    std::vector<std::string> lines = r.lines();
    std::sort(lines.begin(), lines.end());
    const std::vector<std::string> expected = {
        Top() + "outer.zip;mid.tar.gz;inner.zip;t.txt [1] 一致する行 needle",
        Top() + "outer.zip;t.txt [1] 一致する行 needle",
    };
    EXPECT_EQ(expected, lines) << r.err;
    // The log names the archive that was too deep: the eighth level's member.
    EXPECT_NE(std::string::npos,
              r.err.find("l9.zip;l8.zip;l7.zip;l6.zip;l5.zip;l4.zip;l3.zip;l2.zip;l1.zip: not extracted: nested too deep"))
        << r.err;
}

// What the work folder keeps after a run: nothing (0), the members with
// hit lines (1), every member extracted (2). An archive's folder left empty
// goes too.
TEST_F(Archives, WhatTheWorkFolderKeeps) {
    const std::string dir = Stage("keep", {{"sub/hit.txt", sj(kHit)}, {"miss.txt", "nothing\r\n"}});
    Sh("bsdtar -czf " + Quote(m_tree / "k.tar.gz") + " sub/hit.txt miss.txt", dir);
    const struct {
        int remain;
        std::vector<std::string> kept;
    } cases[] = {
        {0, {}},
        {1, {"sub/hit.txt"}},
        {2, {"miss.txt", "sub/hit.txt"}},
    };
    for (const auto& c : cases) {
        testutil::removeTree(m_work.path());
        fs::create_directory(m_work.path());
        Profile(c.remain);
        Result r = Find({"-a", "needle"});
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(c.kept, Kept()) << "optFTRemain " << c.remain;
        if (c.kept.empty()) {
            // Not even an empty folder of the archive, or its lock, is left.
            std::vector<std::string> left;
            for (const auto& e : fs::directory_iterator(Root()))
                if (e.path().filename().string().rfind("p-", 0) != 0) left.push_back(e.path().filename());
            EXPECT_EQ(std::vector<std::string>{".korvel-work"}, left);
        }
    }
}

// Processes sharing the work folder: six korvel-find runs at once over the
// same archives (members in folders, one nested archive) each list what a
// lone run lists, round after round, from an empty work folder and from
// one that holds what the rounds before kept, keeping the texts with hits
// or all of them.
TEST_F(Archives, ProcessesSharingTheWorkFolderLoseNothing) {
    const std::string dir = Stage("share", {{"sub/deep/hit.txt", sj(kHit)},
                                            {"sub/miss.txt", "nothing\r\n"},
                                            {"miss.txt", "nothing\r\n"},
                                            {"other/x/y/hit2.txt", sj(kHit)},
                                            {"other/x/miss3.txt", "nothing\r\n"}});
    Sh("bsdtar -czf in.tar.gz sub/deep/hit.txt sub/miss.txt && "
       "python3 -c \"import zipfile,sys;z=zipfile.ZipFile(sys.argv[1],'w');"
       "[z.write(f) for f in sys.argv[2:]]\" " + Quote(m_tree / "s.zip") +
       " in.tar.gz sub/deep/hit.txt sub/miss.txt miss.txt other/x/y/hit2.txt other/x/miss3.txt && "
       "bsdtar -czf " + Quote(m_tree / "t.tar.gz") + " sub other miss.txt",
       dir);
    testutil::TempDir work, io;
    const std::vector<std::string> args = {"-a", "needle", m_tree.path()};
    constexpr int kProcesses = 6, kRounds = 20;
    for (int remain : {1, 2}) {
        writeFile(m_home / "KORVEL.INI", "[FindOption]\nstrFTWorkPath=" + DosExact(work.path()) +
                                             "\noptFTRemain=" + std::to_string(remain) + "\n");
        const Result lone = Find(args);
        ASSERT_EQ(0, lone.status) << lone.err;
        ASSERT_NE(std::string::npos, lone.out.find("hit2.txt")) << lone.out;
        for (int round = 0; round < kRounds; ++round) {
            // Every other round from an empty work folder: all extract at once.
            if (round % 2 == 0 && fs::exists(work / "korvel-work")) testutil::removeTree(work / "korvel-work");
            std::vector<pid_t> pids;
            for (int i = 0; i < kProcesses; ++i) {
                const std::string n = std::to_string(i);
                pids.push_back(clitest::Start(args, m_home.path(), io / ("out" + n), io / ("err" + n)));
            }
            for (int i = 0; i < kProcesses; ++i) {
                const std::string n = std::to_string(i);
                EXPECT_EQ(0, clitest::Wait(pids[i])) << testutil::readFile(io / ("err" + n));
                EXPECT_EQ(lone.out, testutil::readFile(io / ("out" + n)))
                    << "optFTRemain " << remain << ", round " << round << ", process " << i;
            }
            if (HasFailure()) return;
        }
    }
}

// The run's work files stay within the budget lFTWorkBudget (bytes), even
// when every file is kept: past it, a member up to 64 MB is searched from
// memory (its row is the same, nothing of it stays), a larger one is passed
// over with a line of its own in the log.
TEST_F(Archives, WorkFilesStayWithinTheRunsBudget) {
    const std::string body = sj(kHit) + std::string(3000, 'x') + "\r\n";
    const std::string dir = Stage("budget", {{"a.txt", body}, {"b.txt", body}});
    writeFile(dir + "/big.txt", sj(kHit) + std::string((65u << 20), 'y'));
    Sh("python3 -c \"import zipfile,sys;z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_STORED);"
       "[z.write(f) for f in sys.argv[2:]]\" " + Quote(m_tree / "b.zip") + " a.txt b.txt big.txt",
       dir);
    testutil::removeTree(dir + "/big.txt");
    const struct {
        const char* budget;
        std::vector<std::string> kept;
        bool fBigListed;
    } cases[] = {
        {"", {"a.txt", "b.txt", "big.txt"}, true}, // the default: 1 GiB
        {"4000", {"a.txt"}, false},
        {"1", {}, false},
    };
    for (const auto& c : cases) {
        testutil::removeTree(m_work.path());
        fs::create_directory(m_work.path());
        Profile(2, *c.budget ? std::string("lFTWorkBudget=") + c.budget + "\n" : std::string());
        Result r = Find({"-a", "needle"});
        EXPECT_EQ(c.kept, Kept()) << "budget " << c.budget;
        for (const char* member : {"b.zip;a.txt", "b.zip;b.txt"})
            EXPECT_NE(std::string::npos, r.out.find(member)) << member << "\n" << r.out;
        EXPECT_EQ(c.fBigListed, r.out.find("b.zip;big.txt") != std::string::npos) << r.out;
        EXPECT_EQ(!c.fBigListed, r.err.find("b.zip;big.txt: not extracted: over the limit of work files") !=
                                     std::string::npos)
            << r.err;
    }
}

// A work folder the user names is theirs: whatever of theirs lies there,
// named like Korvel's folders or not, stays through searches with every
// work area, also when they end; Korvel works in its marked folder only.
TEST_F(Archives, AWorkFolderTheUserNamesKeepsTheirFiles) {
    const std::string dir = Stage("theirs", {{"sub/hit.txt", sj(kHit)}});
    Sh("bsdtar -czf " + Quote(m_tree / "k.tar.gz") + " sub/hit.txt", dir);
    const std::vector<std::string> theirs = {"a-notes/x.txt", "a-0123456789abcdef/y.txt", "p-1-0/z.txt",
                                             "p-999999-0/lock", "t-2-0/w.txt", "l-0123456789abcdef"};
    for (const std::string& f : theirs) writeFile(m_work.path() + "/" + f, "the user's");
    for (int remain : {0, 1, 2}) {
        Profile(remain);
        Result r = Find({"-a", "needle"});
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_NE(std::string::npos, r.out.find("k.tar.gz;sub\\hit.txt")) << r.out;
        for (const std::string& f : theirs) EXPECT_EQ("the user's", testutil::readFile(m_work.path() + "/" + f)) << f;
    }
}

// A saved result keeps the chains: loaded in a new process it lists the
// same rows, and searched again it finds the members again.
TEST_F(Archives, TagFileKeepsTheChains) {
    const std::string dir = Stage("tag", {{"sub/hit.txt", sj(kHit)}});
    Sh("bsdtar --format 7zip -cf " + Quote(m_tree / "t.7z") + " sub/hit.txt", dir);
    const std::string tag = m_stage / "r.tag";
    Result r = Find({"-a", "--save-tag", tag, "needle"});
    ASSERT_EQ(0, r.status) << r.err;
    Result loaded = Find({"--load-tag", tag});
    ASSERT_EQ(0, loaded.status) << loaded.err;
    EXPECT_EQ(r.lines(), loaded.lines());
    // The chain of work files rides in the tag file beside the names.
    const std::string bytes = testutil::readFile(tag);
    EXPECT_NE(std::string::npos, bytes.find("t.7z;sub\\hit.txt"));
    EXPECT_NE(std::string::npos, bytes.find("t.7z;" + DosExact(m_work.path())));
}

// Hostile and broken archives: each is named in the log with the member at
// fault, nothing is written outside the work folder, and the good members
// (of the same archive and of the others) are still found.
TEST_F(Archives, HostileArchivesDoNotStopTheSearch) {
    const std::string dir = Stage("bad", {{"good.txt", sj(kHit)}, {"big.txt", std::string(200000, 'x')}});
    Sh("ln -s /etc/passwd link.txt", dir);
    writeFile(dir + "/mk.py",
              "import zipfile,sys\n"
              "z=zipfile.ZipFile(sys.argv[1],'w')\n"
              "z.writestr('../escape.txt','needle out\\r\\n')\n"
              "z.writestr('/abs.txt','needle abs\\r\\n')\n"
              "z.write('good.txt','ok.txt')\n"
              "z.close()\n");
    Sh("python3 mk.py " + Quote(m_tree / "names.zip"), dir);
    Sh("bsdtar -cf " + Quote(m_tree / "link.tar") + " link.txt good.txt", dir);
    Sh("bsdtar -czf " + Quote(m_tree / "big.tar.gz") + " big.txt good.txt", dir);
    // A tar.gz cut short, and a file that is no archive at all.
    Sh("bsdtar -czf full.tgz big.txt good.txt && head -c 300 full.tgz > " + Quote(m_tree / "cut.tgz"), dir);
    writeFile(m_tree / "junk.zip", "this is not a zip needle\r\n");
    // Members above 100000 bytes are passed over.
    Profile(0, "lFTMaxMember=100000\n");
    Result r = Find({"-a", "-d", "list", "needle"});
    std::vector<std::string> lines = r.lines();
    std::sort(lines.begin(), lines.end());
    const std::vector<std::string> expected = {
        Top() + "big.tar.gz;good.txt [1] 一致する行 needle",
        Top() + "link.tar;good.txt [1] 一致する行 needle",
        Top() + "names.zip;ok.txt [1] 一致する行 needle",
    };
    EXPECT_EQ(expected, lines) << r.err;
    // Each named by its host path with the reason.
    const struct {
        const char* shown;
        const char* reason;
    } logged[] = {
        {"/names.zip;../escape.txt", ": not extracted: the name is unsafe"},
        {"/names.zip;/abs.txt", ": not extracted: the name is unsafe"},
        {"/link.tar;link.txt", ": links, devices and FIFOs are not extracted"},
        {"/big.tar.gz;big.txt", ": not extracted: too large"},
        {"/cut.tgz", ": "},
        {"/junk.zip", ": "},
    };
    for (const auto& l : logged)
        EXPECT_NE(std::string::npos, r.err.find(std::string(l.shown) + l.reason)) << l.shown << "\n" << r.err;
    EXPECT_FALSE(fs::exists(m_tree.path() + "/../escape.txt"));
    EXPECT_FALSE(fs::exists(m_work.path() + "/../escape.txt"));
}

// File patterns, kinds and the date window choose the members; patterns
// that all name archives open them whatever --archives says.
TEST_F(Archives, FilterChoosesMembers) {
    const std::string dir = Stage("filter", {{"a.txt", sj(kHit)}, {"b.log", sj(kHit)}});
    Sh("python3 -c \"import zipfile,sys;z=zipfile.ZipFile(sys.argv[1],'w');z.write('a.txt');z.write('b.log')\" " +
           Quote(m_tree / "f.zip"),
       dir);
    Touch(m_tree / "f.zip");
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> expected;
    } cases[] = {
        {{"-a", "-t", "*.txt", "needle"}, {Top() + "f.zip;a.txt [1] 一致する行 needle"}},
        {{"-a", "-t", "*.log", "needle"}, {Top() + "f.zip;b.log [1] 一致する行 needle"}},
        {{"-t", "*.zip", "needle"},
         {Top() + "f.zip;a.txt [1] 一致する行 needle", Top() + "f.zip;b.log [1] 一致する行 needle"}},
        {{"-a", "--from", "95/07/01", "--to", "95/07/31", "needle"},
         {Top() + "f.zip;a.txt [1] 一致する行 needle", Top() + "f.zip;b.log [1] 一致する行 needle"}},
        {{"-a", "--from", "96/01/01", "--to", "96/12/31", "needle"}, {}},
        // A file-name-only search lists the members without a keyword.
        {{"-a", "--names-only", "-t", "*.log"}, {Top() + "f.zip;b.log\t19  95/07/09  12:34:56     A"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-d", "list"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = Find(args);
        std::vector<std::string> lines = r.lines();
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(c.expected, lines) << c.args[1] << " " << c.args[2] << "\n" << r.err;
    }
}

// -c counts every member searched, 0 for those without a hit, and -L names
// those, as the files beside the archives; the same on one thread and on
// four (the workers read the archives).
TEST_F(Archives, CountAndFilesWithoutMatchTakeEveryMember) {
    const std::string dir = Stage("counts", {{"hit.txt", sj(kHit)}, {"miss.txt", "none\r\n"}});
    Sh("python3 -c \"import zipfile,sys;z=zipfile.ZipFile(sys.argv[1],'w');z.write('hit.txt');z.write('miss.txt')\" " +
           Quote(m_tree / "m.zip") + " && bsdtar -czf " + Quote(m_tree / "t.tar.gz") + " miss.txt",
       dir);
    writeFile(m_tree / "plain.txt", "none\r\n");
    // Paths relative to the current directory, the area (as grep writes them).
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> expected;
    } cases[] = {
        {{"-c"}, {"m.zip;hit.txt:1", "m.zip;miss.txt:0", "plain.txt:0", "t.tar.gz;miss.txt:0"}},
        {{"-L"}, {"m.zip;miss.txt", "plain.txt", "t.tar.gz;miss.txt"}},
    };
    for (const auto& c : cases) {
        std::string one;
        for (const char* jobs : {"1", "4"}) {
            std::vector<std::string> args = {"--no-summary", "-a", "-j", jobs};
            args.insert(args.end(), c.args.begin(), c.args.end());
            args.push_back("needle");
            const Result r = Find(args);
            EXPECT_EQ(0, r.status) << c.args[0] << " -j " << jobs << "\n" << r.err;
            std::vector<std::string> lines = r.lines();
            std::sort(lines.begin(), lines.end());
            EXPECT_EQ(c.expected, lines) << c.args[0] << " -j " << jobs;
            if (one.empty()) one = r.out;
            else EXPECT_EQ(one, r.out) << c.args[0];
        }
    }
}

// A result saved by one process and opened in another: the work files are
// gone (nothing was kept), and each row's text and document are extracted
// again, level by level for nested archives, where the chain says.
TEST_F(Archives, AReopenedTagFileExtractsItsMembersAgain) {
    const std::string dir = Stage("again", {{"sub/hit.txt", sj(kHit)}});
    Sh("bsdtar -czf in.tar.gz sub/hit.txt && "
       "python3 -c \"import zipfile,sys;z=zipfile.ZipFile(sys.argv[1],'w');z.write('in.tar.gz');"
       "z.write('sub/hit.txt')\" " + Quote(m_tree / "o.zip"),
       dir);
    const std::string tag = m_stage / "r.tag";
    Result r = Find({"-a", "--save-tag", tag, "needle"});
    ASSERT_EQ(0, r.status) << r.err;
    ASSERT_TRUE(Kept().empty());

    WithLoadedTag(tag, [&](CListEntryArray& table) {
        std::vector<std::string> rows;
        for (int row = 0; row < table.GetCount(); ++row) {
            const int type = table.Entry(row).GetEntryType();
            if (type == ENTRY_PATH || type == ENTRY_LINE) continue;
            rows.push_back(testutil::Str(table.GetFName(row, 1, LSTENT_DISP)));
            // Opening in the editor, the document route and dragging name
            // these two; both must exist with the member's text.
            for (LSTENT_TYPE kind : {LSTENT_TEXT, LSTENT_DOC}) {
                const std::string name = testutil::Str(table.GetFName(row, 0, kind));
                std::string host;
                ASSERT_TRUE(DosToHost(name, host)) << name;
                EXPECT_EQ(0u, host.rfind(m_work.path() + "/", 0)) << host;
                EXPECT_EQ(sj(kHit), testutil::readFile(host)) << rows.back();
            }
            // A hit line names the file of its row.
            EXPECT_EQ(testutil::Str(table.GetFName(row, 0, LSTENT_TEXT)),
                      testutil::Str(table.GetFName(row + 1, 0, LSTENT_TEXT)));
        }
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ((std::vector<std::string>{"o.zip;in.tar.gz;sub\\hit.txt", "o.zip;sub\\hit.txt"}), rows);
    });
}

// Members of one name: a tar updated with tar -r and a ZIP written with a
// name twice, beside two names that differ only in case. Each member is
// searched in its own text and listed (a later one of a name as "name
// (2)"), whatever the work folder keeps; and each row opens its own member,
// extracted again where its work file is gone.
TEST_F(Archives, MembersOfOneNameAreEachSearchedAndOpened) {
    const std::string dir = Stage("same", {{"notes.txt", sj("一致する行 needle older\r\n")},
                                           {"Case.txt", sj("一致する行 needle upper\r\n")},
                                           {"case.txt", sj("一致する行 needle lower\r\n")}});
    Sh("bsdtar -cf " + Quote(m_tree / "d.tar") + " notes.txt Case.txt case.txt && cp -p notes.txt older.txt", dir);
    writeFile(dir + "/notes.txt", sj("一致する行 needle newer\r\n"));
    Touch(dir + "/notes.txt");
    Sh("bsdtar -rf " + Quote(m_tree / "d.tar") + " notes.txt && python3 -W ignore -c \"import zipfile,sys;"
       "z=zipfile.ZipFile(sys.argv[1],'w');z.write('older.txt','notes.txt');z.write('notes.txt')\" " +
           Quote(m_tree / "e.zip"),
       dir);
    const std::vector<std::string> expected = {
        Top() + "d.tar;case.txt [1] 一致する行 needle lower",
        Top() + "d.tar;case.txt [1] 一致する行 needle upper",
        Top() + "d.tar;notes.txt (2) [1] 一致する行 needle newer",
        Top() + "d.tar;notes.txt [1] 一致する行 needle older",
        Top() + "e.zip;notes.txt (2) [1] 一致する行 needle newer",
        Top() + "e.zip;notes.txt [1] 一致する行 needle older",
    };
    for (int remain : {0, 1, 2}) {
        SCOPED_TRACE("optFTRemain " + std::to_string(remain));
        // A work folder of its own for each, inside the test's scratch folder.
        const std::string work = m_stage / ("work" + std::to_string(remain));
        fs::create_directories(work);
        writeFile(m_home / "KORVEL.INI", "[FindOption]\nstrFTWorkPath=" + DosExact(work) +
                                             "\noptFTRemain=" + std::to_string(remain) + "\n");
        const std::string tag = m_stage / ("r" + std::to_string(remain) + ".tax");
        Result r = Find({"-a", "-d", "list", "--save-tag", tag, "needle"});
        EXPECT_EQ(0, r.status) << r.err;
        std::vector<std::string> lines = r.lines();
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(expected, lines) << r.err;
        // A kept work file of case.txt gone: Case.txt's is not taken for it.
        for (const std::string& f : FilesBelow(work))
            if (fs::path(f).filename() == "case.txt") testutil::removeTree(work + "/" + f);

        WithLoadedTag(tag, [&](CListEntryArray& table) {
            int opened = 0;
            for (int row = 0; row + 1 < table.GetCount(); ++row) {
                const int type = table.Entry(row).GetEntryType();
                if (type == ENTRY_PATH || type == ENTRY_LINE) continue;
                const std::string hit = testutil::Str(*table.Entry(row + 1).m_pLine);
                for (LSTENT_TYPE kind : {LSTENT_TEXT, LSTENT_DOC}) {
                    const std::string name = testutil::Str(table.GetFName(row, 0, kind));
                    std::string host;
                    ASSERT_TRUE(DosToHost(name, host)) << name;
                    EXPECT_EQ(hit + "\r\n", testutil::readFile(host)) << name;
                    ++opened;
                }
            }
            EXPECT_EQ(12, opened);
        });
    }
}

// Archives whose check sums fail: a .gz whose trailer CRC is wrong (its data
// whole), a tar.gz so, a ZIP member whose stored bytes changed (the second
// of its name, named so). Each is
// logged as corrupt (the tar.gz as the member being read when its end was
// checked, or as itself) and the run exits 2, on one thread and on several;
// the tar.gz's hit member, listed before its end was checked, stays listed.
TEST_F(Archives, ArchivesFailingTheirCheckSumsAreLoggedAndExitTwo) {
    const std::string dir = Stage("crc", {{"bad.txt", sj(kHit)}, {"good.txt", sj(kHit)}});
    Sh("gzip -c bad.txt > " + Quote(m_tree / "bad.txt.gz") + " && gzip -c good.txt > " + Quote(m_tree / "good.txt.gz") +
           // A member after the hit too big for the trailer to be read
           // with the hit's header.
           " && python3 -c \"import random;random.seed(7);"
           "open('filler.txt','w').write(''.join(random.choice('abcdefgh') for _ in range(300000)))\"" +
           " && bsdtar -czf " + Quote(m_tree / "bad.tar.gz") + " bad.txt filler.txt" +
           // Two members of one name, the second to be changed.
           " && python3 -W ignore -c \"import zipfile,sys;z=zipfile.ZipFile(sys.argv[1],'w');"
           "z.write('good.txt','bad.txt');z.write('bad.txt')\" " + Quote(m_tree / "bad.zip"),
       dir);
    // The CRC's first byte (eight from the end) of each gzip file.
    for (const char* name : {"bad.txt.gz", "bad.tar.gz"}) {
        std::string b = testutil::readFile(m_tree / name);
        b[b.size() - 8] = char(b[b.size() - 8] ^ 0x10);
        writeFile(m_tree / name, b);
    }
    std::string zip = testutil::readFile(m_tree / "bad.zip");
    const size_t at = zip.rfind("needle");
    ASSERT_NE(std::string::npos, at);
    zip[at] = 'N';
    writeFile(m_tree / "bad.zip", zip);
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(std::string("-j ") + threads);
        Result r = Find({"-a", "-j", threads, "-d", "list", "needle"});
        EXPECT_EQ(2, r.status) << r.err;
        std::vector<std::string> lines = r.lines();
        std::sort(lines.begin(), lines.end());
        const std::vector<std::string> expected = {
            Top() + "bad.tar.gz;bad.txt [1] 一致する行 needle",
            Top() + "bad.zip;bad.txt [1] 一致する行 needle",
            Top() + "good.txt.gz;good.txt [1] 一致する行 needle",
        };
        EXPECT_EQ(expected, lines) << r.err;
        // A single compressed file is named as itself (its one member is
        // read as it is opened).
        for (const char* shown : {"bad.txt.gz:", "bad.zip;bad.txt (2):", "bad.tar.gz"}) {
            bool fLogged = false;
            for (const std::string& line : clitest::Result{0, r.err, ""}.lines())
                fLogged = fLogged || (line.find(shown) != std::string::npos &&
                                      line.find(": broken or cut short") != std::string::npos);
            EXPECT_TRUE(fLogged) << shown << "\n" << r.err;
        }
    }
}

} // namespace
