// SPDX-License-Identifier: GPL-3.0-or-later
// The archive reader over archives built at test time: every kind lists and
// extracts, member names in both ZIP encodings and the other kinds' forms,
// every hostile member refused with its reason and nothing written outside
// the archive's folder, limits, stop, and no half file at a target.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include "archive/arcread.h"
#include "archive/workdir.h"
#include "arcfixture.h"
#include "platform/codepage.h"
#include "platform/strtable.h"
#include "testutil/testutil.h"

using namespace arctest;
using testutil::readFile;
using testutil::sj;
using testutil::writeFile;

namespace {

// One step of a listing. ReadAll fills it from the reader right after Next, before any extraction
// can change what the reader reports.
struct Listed {
    ARC_RESULT r;
    // The specific result behind an ARC_SKIPPED in r. A member over the size limit has r
    // ARC_SKIPPED and skip ARC_TOOBIG, for example.
    ARC_RESULT skip;
    std::string name; // CP932
    // The reader's text after Next. ReadAll replaces it when extracting the member fails, so it
    // then tells why the extraction failed.
    std::string reason;
    uint64_t size;
    bool fDir;
};

class ArcReadTest : public ArcFixture {
protected:
    // Lists every member, extracting those that may be (unless fExtract is
    // false); the results of extraction by member name.
    std::vector<Listed> ReadAll(const std::string& host, EXT_TYPE kind, std::map<std::string, ARC_RESULT>* extracted,
                                uint64_t max = 0) {
        std::vector<Listed> out;
        CArcReader rd;
        if (max) rd.SetMaxMember(max);
        EXPECT_TRUE(rd.Open(Dos(host).c_str(), kind)) << host << rd.Reason();
        ArcMember m;
        for (int guard = 0; guard < 1000; ++guard) {
            const ARC_RESULT r = rd.Next(m);
            if (r == ARC_END) break;
            out.push_back({r, rd.SkipResult(), Str(m.name), rd.Reason(), m.size, m.fDir});
            if (r == ARC_CORRUPT) break;
            if (r == ARC_OK && !m.fDir && extracted) {
                const ARC_RESULT x = Extract(rd, host, m.name);
                (*extracted)[Str(m.name)] = x;
                if (x != ARC_OK) out.back().reason = rd.Reason();
            }
        }
        return out;
    }
    // The files of the work directory outside its archive folders (process
    // folders, their lock files aside, must hold no temporaries).
    std::set<std::string> Leftovers() {
        std::set<std::string> out;
        for (const std::string& p : Tree(root / "work/korvel-work"))
            if (p.rfind("a-", 0) != 0 && p.find('/') != std::string::npos && p.find("/lock") == std::string::npos)
                out.insert(p);
        return out;
    }
    std::string Reason(UINT id) { return LoadStringRes(id); }
};

// A directory of two files packed by bsdtar in a format (7z) or a tar that a
// compressor then packs.
std::string PackTree(const std::string& root, const std::string& out, const std::string& bsdtarArgs) {
    // The tree stays under root after packing, which the lha case relies on to pack the same two
    // files itself.
    const std::string dir = root + "/tree";
    writeFile(dir + "/docs/read.txt", "hello archive\n");
    writeFile(dir + "/b.txt", "second member\n");
    // The cd makes the member names relative ("docs/read.txt", "b.txt"), and out must be absolute
    // to survive it. Naming the folder docs also packs an entry for the folder itself, so listings
    // may hold more than the two files.
    EXPECT_TRUE(Sh("cd '" + dir + "' && bsdtar " + bsdtarArgs + " -cf '" + out + "' docs b.txt"));
    return out;
}

TEST_F(ArcReadTest, EveryKindListsAndExtractsItsMembers) {
    if (system("command -v jlha >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "jlha (jlha-utils) is not installed: no LZH archive can be made";
    const std::string two = "{\"name\": \"docs/read.txt\", \"data\": \"hello archive\\n\"},"
                            "{\"name\": \"b.txt\", \"data\": \"second member\\n\"}";
    struct Case {
        const char* name;
        EXT_TYPE kind;
        std::string how; // "mk:<kind>[:compress]" through mkarc.py, "bsdtar:<args>"
    };
    const Case cases[] = {
        {"a.zip", EXT_ZIP, "mk:zip"},
        {"a.lzh", EXT_LZH, "mk:lzh"},
        {"a.tar", EXT_TAR, "mk:tar:none"},
        {"a.tar.gz", EXT_TAR, "mk:tar:gz"},
        {"a.tgz", EXT_TAR, "mk:tar:gz"},
        {"a.tar.bz2", EXT_TAR, "mk:tar:bz2"},
        {"a.tar.xz", EXT_TAR, "mk:tar:xz"},
        {"a.tar.zst", EXT_TAR, "mk:tar:zst"},
        {"a.7z", EXT_7Z, "bsdtar:--format 7zip"},
        {"b.zip", EXT_ZIP, "bsdtar:--format zip"},
        {"b.tar", EXT_TAR, "bsdtar:--format ustar"},
        {"c.lzh", EXT_LZH, "lha"}, // compressed (-lh5-), level 2 headers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string host;
        if (c.how.rfind("mk:", 0) == 0) {
            const std::string kind = c.how.substr(3, 3);
            const std::string comp = c.how.size() > 7 ? c.how.substr(7) : "";
            host = Make(c.name, kind, two, comp.empty() ? "" : "\"compress\": \"" + comp + "\"");
        } else if (c.how == "lha") {
            host = root / ("src/" + std::string(c.name));
            PackTree(root.path(), root / "src/unused.tar", "");
            // jlha by its own name: the lha alternative may be lhasa, which
            // cannot create archives.
            ASSERT_TRUE(Sh("cd '" + (root / "tree") + "' && jlha aq '" + host + "' docs/read.txt b.txt"));
        } else {
            host = PackTree(root.path(), root / ("src/" + std::string(c.name)), c.how.substr(7));
        }
        ASSERT_EQ(c.kind, ArcKindOfName(c.name));
        std::map<std::string, ARC_RESULT> x;
        std::vector<Listed> l = ReadAll(host, c.kind, &x);
        std::set<std::string> files;
        for (const Listed& m : l) {
            EXPECT_EQ(ARC_OK, m.r) << m.name << m.reason;
            if (!m.fDir) files.insert(m.name);
        }
        EXPECT_EQ(files, (std::set<std::string>{"docs\\read.txt", "b.txt"}));
        EXPECT_EQ(ARC_OK, x["docs\\read.txt"]);
        EXPECT_EQ("hello archive\n", readFile(Extracted(host, "docs/read.txt")));
        EXPECT_EQ("second member\n", readFile(Extracted(host, "b.txt")));
        EXPECT_TRUE(Leftovers().empty());
        // One member again by name (in another case: the only one of that name), into a fresh place.
        testutil::removeTree(fs::path(Extracted(host, "b.txt")).parent_path().string());
        std::string why;
        const std::string target = Str(CWorkDir::Get().ArchiveDir(Dos(host).c_str())) + "B.TXT";
        EXPECT_EQ(ARC_OK, ExtractArcMember(Dos(host).c_str(), c.kind, "B.txt", 1, target.c_str(), &why)) << why;
        EXPECT_EQ("second member\n", readFile(Extracted(host, "B.TXT")));
        EXPECT_EQ(ARC_END, ExtractArcMember(Dos(host).c_str(), c.kind, "none.txt", 1, target.c_str()));
    }
}

TEST_F(ArcReadTest, SingleCompressedFilesHoldTheNameWithoutTheExtension) {
    writeFile(root / "plain/notes.txt", "compressed text\n");
    for (const char* prog : {"gzip", "bzip2", "xz", "zstd -q"}) {
        SCOPED_TRACE(prog);
        // The comparison is with the whole command, so "zstd -q" matches none of the three and
        // falls through to ".zst".
        const std::string ext = std::string(prog) == "gzip" ? ".gz"
                                : std::string(prog) == "bzip2" ? ".bz2"
                                : std::string(prog) == "xz" ? ".xz" : ".zst";
        // The archive's name differs in case from the packed "notes.txt". gzip stores the source
        // name in its header, so expecting "Notes.TXT" shows that the member name comes from the
        // archive's file name.
        const std::string host = root / ("src/Notes.TXT" + ext);
        ASSERT_TRUE(Sh(std::string(prog) + " -c '" + (root / "plain/notes.txt") + "' > '" + host + "'"));
        // ".gz" alone means a single compressed file; "a.tar.gz" in the test above counts as
        // EXT_TAR.
        ASSERT_EQ(EXT_COMP, ArcKindOfName(host.c_str()));
        std::map<std::string, ARC_RESULT> x;
        std::vector<Listed> l = ReadAll(host, EXT_COMP, &x);
        ASSERT_EQ(1u, l.size());
        EXPECT_EQ("Notes.TXT", l[0].name);
        EXPECT_EQ(ARC_OK, x["Notes.TXT"]);
        EXPECT_EQ("compressed text\n", readFile(Extracted(host, "Notes.TXT")));
    }
    // A ".gz" that is no compressed file is not read as one.
    writeFile(root / "src/fake.txt.gz", "just text\n");
    // The name says gzip but the bytes do not, and Open itself has to notice that, before any call
    // of Next.
    CArcReader rd;
    EXPECT_FALSE(rd.Open(Dos(root / "src/fake.txt.gz").c_str(), EXT_COMP));
    EXPECT_EQ(Reason(695), rd.Reason());
}

TEST_F(ArcReadTest, MemberNamesComeOutInCp932WhateverTheirEncoding) {
    // "é" has no CP932 form: it takes a stand-in code and goes back to the
    // disk as itself. Names whose bytes are no UTF-8 are CP932 (ZIP without
    // the UTF-8 flag, GNU tar); names that are UTF-8 are taken so, flag or
    // no flag. "表" ends in the byte of a backslash in CP932.
    struct Case {
        const char* name;
        EXT_TYPE kind;
        std::string members;
    };
    // The second name is the interesting one: a byte-wise search for backslashes would split it
    // after the first byte of its first character.
    const std::string jp = "日本語/表.txt";
    const Case cases[] = {
        {"cp932.zip", EXT_ZIP, "{\"name\": \"" + jp + "\", \"enc\": \"cp932\", \"data\": \"x\"}"},
        {"utf8.zip", EXT_ZIP, "{\"name\": \"" + jp + "\", \"enc\": \"utf8\", \"data\": \"x\"},"
                              "{\"name\": \"café.txt\", \"enc\": \"utf8\", \"data\": \"y\"}"},
        {"cp932.lzh", EXT_LZH, "{\"name\": \"" + jp + "\", \"enc\": \"cp932\", \"data\": \"x\"}"},
        {"pax.tar", EXT_TAR, "{\"name\": \"" + jp + "\", \"data\": \"x\"},{\"name\": \"café.txt\", \"data\": \"y\"}"},
        {"gnu.tar", EXT_TAR, "{\"name\": \"" + jp + "\", \"enc\": \"cp932\", \"data\": \"x\"}"},
        {"unflagged.zip", EXT_ZIP, "{\"name\": \"" + jp + "\", \"enc\": \"utf8-unflagged\", \"data\": \"x\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mkarc kind is the three letters after the first dot, "zip" from "cp932.zip", so each
        // case name needs exactly one dot.
        const std::string host = Make(c.name, std::string(c.name).substr(std::string(c.name).find('.') + 1, 3),
                                      c.members);
        std::map<std::string, ARC_RESULT> x;
        std::vector<Listed> l = ReadAll(host, c.kind, &x);
        ASSERT_GE(l.size(), 1u);
        // The listed name is CP932 with a backslash between folder and file; the path on disk,
        // checked below, is UTF-8 with a slash.
        EXPECT_EQ(sj("日本語\\表.txt"), l[0].name);
        EXPECT_EQ(ARC_OK, x[l[0].name]);
        EXPECT_EQ("x", readFile(Extracted(host, jp)));
        if (l.size() > 1) {
            std::string back;
            ASSERT_TRUE(Cp932ToUtf8(l[1].name, back));
            EXPECT_EQ("café.txt", back);
            EXPECT_EQ("y", readFile(Extracted(host, "café.txt")));
        }
    }
    // 7z keeps UTF-16 names; bsdtar packs the host's UTF-8 ones.
    writeFile(root / "t7/日本語.txt", "seven\n");
    // The UTF-8 locale lets bsdtar read the host name as characters, which it needs to store it as
    // UTF-16.
    ASSERT_TRUE(Sh("cd '" + (root / "t7") + "' && LC_ALL=C.UTF-8 bsdtar --format 7zip -cf ../src/n.7z 日本語.txt"));
    std::map<std::string, ARC_RESULT> x;
    std::vector<Listed> l = ReadAll(root / "src/n.7z", EXT_7Z, &x);
    ASSERT_EQ(1u, l.size());
    EXPECT_EQ(sj("日本語.txt"), l[0].name);
    EXPECT_EQ("seven\n", readFile(Extracted(root / "src/n.7z", "日本語.txt")));
}

// Each hostile member comes before a harmless "ok.txt", which must still be
// extracted; nothing may appear outside the work directory's archive folder.
TEST_F(ArcReadTest, HostileMembersAreSkippedWithTheirReason) {
    struct Case {
        const char* what;
        const char* kind; // mkarc kind
        std::string members;
        ARC_RESULT skip;
        UINT reason;
    };
    // A sibling of the work directory inside the test's own scratch folder, so that a member that
    // did escape would land where the checks below see it.
    const std::string esc = root / "outside";
    const Case cases[] = {
        {"zip slip", "zip", "{\"name\": \"../../outside/evil.txt\", \"data\": \"E\"}", ARC_SKIPPED, 690},
        {"zip absolute", "zip", "{\"name\": \"" + esc + "/evil.txt\", \"data\": \"E\"}", ARC_SKIPPED, 690},
        {"zip drive", "zip", "{\"name\": \"c:\\\\evil.txt\", \"data\": \"E\"}", ARC_SKIPPED, 690},
        {"zip backslash slip", "zip", "{\"name\": \"a\\\\..\\\\..\\\\evil.txt\", \"data\": \"E\"}", ARC_SKIPPED, 690},
        {"tar slip", "tar", "{\"name\": \"../evil.txt\", \"data\": \"E\"}", ARC_SKIPPED, 690},
        {"tar absolute", "tar", "{\"name\": \"" + esc + "/evil.txt\", \"data\": \"E\"}", ARC_SKIPPED, 690},
        {"lzh slip", "lzh", "{\"name\": \"..\\\\evil.txt\", \"data\": \"E\"}", ARC_SKIPPED, 690},
        {"symlink", "tar", "{\"name\": \"link\", \"type\": \"symlink\", \"target\": \"" + esc + "\"}", ARC_SKIPPED,
         691},
        {"hard link", "tar", "{\"name\": \"hard\", \"type\": \"hardlink\", \"target\": \"" + esc + "/keep.txt\"}",
         ARC_SKIPPED, 691},
        {"fifo", "tar", "{\"name\": \"pipe\", \"type\": \"fifo\"}", ARC_SKIPPED, 691},
        {"device", "tar", "{\"name\": \"null\", \"type\": \"chr\"}", ARC_SKIPPED, 691},
    };
    // Numbers the archives (h0.zip, h1.zip and on), so that no case writes over the archive of an
    // earlier one.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(esc);
        writeFile(esc + "/keep.txt", "keep");
        const std::string host = Make("h" + std::to_string(n++) + "." + c.kind, c.kind,
                                      c.members + ",{\"name\": \"ok.txt\", \"data\": \"fine\"}");
        std::map<std::string, ARC_RESULT> x;
        std::vector<Listed> l = ReadAll(host, ArcKindOfName(host.c_str()), &x);
        // The refused member is still listed, with its reason, and is not silently dropped.
        ASSERT_EQ(2u, l.size());
        EXPECT_EQ(ARC_SKIPPED, l[0].r);
        EXPECT_EQ(c.skip, l[0].skip);
        EXPECT_EQ(Reason(c.reason), l[0].reason);
        EXPECT_EQ(ARC_OK, l[1].r);
        EXPECT_EQ("fine", readFile(Extracted(host, "ok.txt")));
        // The tree shows files added or removed outside, and the content check below shows a write
        // through the hard link, which would leave the names unchanged.
        EXPECT_EQ(Tree(esc), (std::set<std::string>{"keep.txt"}));
        EXPECT_EQ("keep", readFile(esc + "/keep.txt"));
        // Where the climbing names would land. From a folder directly under work, "../evil.txt"
        // reaches work/evil.txt, and one more step up reaches the scratch root.
        EXPECT_FALSE(fs::exists(root / "evil.txt"));
        EXPECT_FALSE(fs::exists(root / "work/evil.txt"));
    }
}

// The second member's path runs through the first member's name. As the link is never created,
// "link" becomes an ordinary folder and the file in it is harmless.
TEST_F(ArcReadTest, AFileThroughASkippedLinkLandsInsideTheArchiveFolder) {
    const std::string esc = root / "outside";
    fs::create_directories(esc);
    const std::string host =
        Make("through.tar", "tar",
             "{\"name\": \"link\", \"type\": \"symlink\", \"target\": \"" + esc + "\"},"
             "{\"name\": \"link/evil.txt\", \"data\": \"E\"}");
    std::map<std::string, ARC_RESULT> x;
    std::vector<Listed> l = ReadAll(host, EXT_TAR, &x);
    ASSERT_EQ(2u, l.size());
    EXPECT_EQ(ARC_SKIPPED, l[0].r);
    EXPECT_EQ(ARC_OK, x["link\\evil.txt"]);
    EXPECT_TRUE(Tree(esc).empty());
    // Checked on the disk, because a link there would also let the content check below succeed
    // while the file lay outside.
    EXPECT_FALSE(fs::is_symlink(fs::path(Extracted(host, "link"))));
    EXPECT_EQ("E", readFile(Extracted(host, "link/evil.txt")));
}

TEST_F(ArcReadTest, LinksPlantedInTheWorkDirectoryAreNeverFollowed) {
    const std::string esc = root / "outside";
    fs::create_directories(esc);
    const std::string host = Make("p.zip", "zip", "{\"name\": \"docs/read.txt\", \"data\": \"D\"},"
                                                  "{\"name\": \"top.txt\", \"data\": \"T\"}");
    // A folder of the member's path, and the member itself, planted as links.
    const std::string dir = fs::path(Extracted(host, "x")).parent_path().string();
    fs::create_directories(dir);
    fs::create_directory_symlink(esc, dir + "/docs");
    fs::create_symlink(esc + "/top.txt", dir + "/top.txt");
    std::map<std::string, ARC_RESULT> x;
    ReadAll(host, EXT_ZIP, &x);
    EXPECT_EQ(ARC_IOERR, x["docs\\read.txt"]);
    EXPECT_EQ(ARC_IOERR, x["top.txt"]);
    EXPECT_TRUE(Tree(esc).empty());
    EXPECT_EQ(Leftovers(), std::set<std::string>());
    // The archive folder itself planted as a link.
    testutil::removeTree(dir);
    fs::create_directory_symlink(esc, dir);
    ReadAll(host, EXT_ZIP, &x);
    EXPECT_EQ(ARC_IOERR, x["top.txt"]);
    EXPECT_TRUE(Tree(esc).empty());
}

TEST_F(ArcReadTest, LimitsStopBombsAndLeaveNoHalfFile) {
    // Past the member limit by the header: refused at listing.
    const std::string big = Make("big.zip", "zip", "{\"name\": \"big.bin\", \"zeros\": 3000000}");
    std::map<std::string, ARC_RESULT> x;
    // The header declares 3000000 bytes against a limit of 1000000, so Next refuses the member and
    // no extraction is tried.
    std::vector<Listed> l = ReadAll(big, EXT_ZIP, &x, 1000000);
    ASSERT_EQ(1u, l.size());
    EXPECT_EQ(ARC_SKIPPED, l[0].r);
    EXPECT_EQ(ARC_TOOBIG, l[0].skip);
    EXPECT_EQ(Reason(692), l[0].reason);
    EXPECT_EQ(3000000u, l[0].size);

    // No size in the header (a compressed file): stopped while writing.
    writeFile(root / "plain/zeros.bin", std::string(3000000, '\0'));
    ASSERT_TRUE(Sh("gzip -c '" + (root / "plain/zeros.bin") + "' > '" + (root / "src/zeros.bin.gz") + "'"));
    // A gzip file is listed as ARC_OK, since its size is not known in advance. The limit is met
    // only during extraction, which is why the result is looked up in x.
    l = ReadAll(root / "src/zeros.bin.gz", EXT_COMP, &x, 1000000);
    ASSERT_EQ(1u, l.size());
    EXPECT_EQ(ARC_TOOBIG, x["zeros.bin"]);
    EXPECT_EQ(Reason(692), l[0].reason);
    // Part of the data had been produced when the limit struck, so neither the target nor a
    // temporary file may remain.
    EXPECT_FALSE(fs::exists(Extracted(root / "src/zeros.bin.gz", "zeros.bin")));
    EXPECT_TRUE(Leftovers().empty());

    // Ratio: 64 MB of zeros in a few kilobytes of xz.
    ASSERT_TRUE(Sh("head -c 64000000 /dev/zero | xz -c > '" + (root / "src/bomb.bin.xz") + "'"));
    // No member limit is passed, so the reader's own applies, and the expected result is the ratio
    // and not the size.
    l = ReadAll(root / "src/bomb.bin.xz", EXT_COMP, &x);
    EXPECT_EQ(ARC_RATIO, x["bomb.bin"]);
    EXPECT_EQ(Reason(693), l[0].reason);
    EXPECT_FALSE(fs::exists(Extracted(root / "src/bomb.bin.xz", "bomb.bin")));
    EXPECT_TRUE(Leftovers().empty());

    // Members that each pass, but together expand past the archive's ratio.
    std::string many;
    // 40 members of 900000 zeros make 36000000 bytes in all. The comma goes before every member
    // but the first.
    for (int i = 0; i < 40; ++i) many += std::string(i ? "," : "") + "{\"name\": \"z" + std::to_string(i) + "\", \"zeros\": 900000}";
    const std::string txz = Make("many.tar.xz", "tar", many, "\"compress\": \"xz\"");
    l = ReadAll(txz, EXT_TAR, &x);
    // Refused extractions do not end the listing: all 40 members are still seen.
    ASSERT_EQ(40u, l.size());
    EXPECT_EQ(ARC_OK, x["z0"]);
    EXPECT_EQ(ARC_RATIO, x["z39"]);
    EXPECT_EQ(Reason(693), l[39].reason);
    // Checks the test's own premise: what the ratio allows, plus one more member, must be less
    // than the 36000000 bytes in total. If the limits are raised past that, z39 would rightly pass
    // and the member count here has to grow.
    EXPECT_LT(fs::file_size(txz) * kMaxRatio + kRatioFloor + 900000, 40u * 900000);
    uint64_t written = 0;
    // Adds up what really reached the disk. The total over all members has to stay within
    // compressed size times kMaxRatio plus kRatioFloor.
    for (const std::string& p : Tree(fs::path(Extracted(txz, "z0")).parent_path().string()))
        written += fs::file_size(fs::path(Extracted(txz, p)));
    EXPECT_LE(written, fs::file_size(txz) * kMaxRatio + kRatioFloor);

    // Small compressible members pass whatever their ratio.
    const std::string small = Make("small.zip", "zip", "{\"name\": \"z.bin\", \"zeros\": 900000}");
    // 900000 zeros shrink to very little, but the ratio alone must not refuse so small an output.
    ReadAll(small, EXT_ZIP, &x);
    EXPECT_EQ(ARC_OK, x["z.bin"]);
    EXPECT_EQ(900000u, fs::file_size(Extracted(small, "z.bin")));
}

TEST_F(ArcReadTest, EncryptedCorruptAndTruncatedArchivesGiveAReason) {
    writeFile(root / "plain/secret.txt", "secret text\n");
    writeFile(root / "plain/open.txt", "open text\n");
    // The member's name and header can be read without the passphrase, so the member is listed and
    // then skipped as encrypted.
    ASSERT_TRUE(Sh("cd '" + (root / "plain") + "' && bsdtar --format zip --options zip:encryption=zipcrypt "
                   "--passphrase x -cf ../src/enc.zip secret.txt"));
    std::map<std::string, ARC_RESULT> x;
    std::vector<Listed> l = ReadAll(root / "src/enc.zip", EXT_ZIP, &x);
    ASSERT_EQ(1u, l.size());
    EXPECT_EQ(ARC_SKIPPED, l[0].r);
    EXPECT_EQ(ARC_ENCRYPTED, l[0].skip);
    EXPECT_EQ(Reason(694), l[0].reason);

    // A stored member whose bytes changed: its check sum fails.
    std::string zip = readFile(Make("crc.zip", "zip", "{\"name\": \"t.txt\", \"data\": \"abcdefgh\", \"store\": true}"));
    // The member is stored uncompressed, so its text can be found as it is in the archive's bytes.
    const size_t at = zip.find("abcdefgh");
    ASSERT_NE(std::string::npos, at);
    // One byte changes and the length does not, so the headers still fit and only the check sum
    // can show the damage.
    zip[at] = 'X';
    writeFile(root / "src/crc.zip", zip);
    l = ReadAll(root / "src/crc.zip", EXT_ZIP, &x);
    EXPECT_EQ(ARC_CORRUPT, x["t.txt"]);
    EXPECT_EQ(Reason(695), l[0].reason);
    EXPECT_FALSE(fs::exists(Extracted(root / "src/crc.zip", "t.txt")));

    // Truncated compressed tars: the first member is cut short.
    std::string big;
    // The numbers jump about (0, 7919, 5831 for the first three) so that gzip cannot shrink the
    // text to almost nothing. The archive has to stay well above 600 bytes for the cuts below to
    // remove something.
    for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i * 7919 % 10007) + " ";
    const std::string tgz = readFile(
        Make("full.tar.gz", "tar", "{\"name\": \"long.txt\", \"data\": \"" + big.substr(0, 60000) + "\"}",
             "\"compress\": \"gz\""));
    // The cuts fall in the middle of the data, shortly after the gzip header and early in the
    // compressed stream.
    for (size_t keep : {tgz.size() / 2, size_t(30), size_t(600)}) {
        SCOPED_TRACE(keep);
        writeFile(root / "src/cut.tar.gz", tgz.substr(0, keep));
        CArcReader rd;
        // How far the reader gets depends on the cut. Open, Next or the extraction may be the one
        // to fail, but each must give the same reason.
        if (!rd.Open(Dos(root / "src/cut.tar.gz").c_str(), EXT_TAR)) {
            EXPECT_EQ(Reason(695), rd.Reason());
            continue;
        }
        ArcMember m;
        ARC_RESULT r = rd.Next(m);
        if (r == ARC_OK) r = Extract(rd, root / "src/cut.tar.gz", m.name);
        EXPECT_EQ(ARC_CORRUPT, r);
        EXPECT_EQ(Reason(695), rd.Reason());
        // A corrupt archive ends there: the next call gives ARC_END, so a loop over the members
        // cannot go round on the same error.
        EXPECT_EQ(ARC_END, rd.Next(m));
        EXPECT_FALSE(fs::exists(Extracted(root / "src/cut.tar.gz", "long.txt")));
        EXPECT_TRUE(Leftovers().empty());
    }

    // No archive at all, of each kind.
    writeFile(root / "src/text.bin", "this is no archive, just some text that goes on for a while\n");
    // The kind is given by the caller and not taken from the name, so each one must reject the
    // same text by its content.
    for (EXT_TYPE kind : {EXT_LZH, EXT_ZIP, EXT_TAR, EXT_7Z, EXT_COMP}) {
        SCOPED_TRACE(kind);
        CArcReader rd;
        EXPECT_FALSE(rd.Open(Dos(root / "src/text.bin").c_str(), kind));
        EXPECT_EQ(Reason(695), rd.Reason());
    }
    CArcReader rd;
    // A file that is not there has its own reason, different from that of a file that is no
    // archive. The same reader is then used again after its failed open.
    EXPECT_FALSE(rd.Open(Dos(root / "src/missing.zip").c_str(), EXT_ZIP));
    EXPECT_EQ(Reason(661), rd.Reason());
    EXPECT_FALSE(rd.Open(Dos(root / "src").c_str(), EXT_ZIP)) << "a folder";
}

TEST_F(ArcReadTest, StopEndsAnExtractionWithoutAFileAndATargetIsReused) {
    const std::string host = Make("s.tar", "tar", "{\"name\": \"big.bin\", \"zeros\": 600000},"
                                                  "{\"name\": \"next.txt\", \"data\": \"N\"}");
    int asked = 0;
    CArcReader rd;
    ASSERT_TRUE(rd.Open(Dos(host).c_str(), EXT_TAR));
    ArcMember m;
    ASSERT_EQ(ARC_OK, rd.Next(m));
    // The callback answers false twice and true on the third call. The count of exactly 3 below
    // shows that it is not asked again after it said stop. The member must be large enough to be
    // asked about that often.
    EXPECT_EQ(ARC_STOPPED, Extract(rd, host, m.name, [&] { return ++asked > 2; }));
    EXPECT_EQ(3, asked);
    EXPECT_FALSE(fs::exists(Extracted(host, "big.bin")));
    EXPECT_TRUE(Leftovers().empty());
    ASSERT_EQ(ARC_OK, rd.Next(m)) << "the archive reads on after a stop";
    EXPECT_EQ(ARC_OK, Extract(rd, host, m.name));
    rd.Close();

    // A target already in place is complete: it is kept as it is.
    writeFile(Extracted(host, "next.txt"), "changed");
    std::map<std::string, ARC_RESULT> x;
    // The stopped big.bin left no file, so this pass writes it in full, while next.txt is found in
    // place and reported as ARC_OK without being rewritten.
    ReadAll(host, EXT_TAR, &x);
    EXPECT_EQ(ARC_OK, x["next.txt"]);
    EXPECT_EQ("changed", readFile(Extracted(host, "next.txt")));
    EXPECT_EQ(600000u, fs::file_size(Extracted(host, "big.bin")));
}

// The target is checked by the reader itself, whatever path the caller built.
TEST_F(ArcReadTest, TargetsOutsideTheWorkDirectoryAreRefused) {
    const std::string host = Make("t.zip", "zip", "{\"name\": \"a.txt\", \"data\": \"A\"}");
    const std::string base = Str(CWorkDir::Get().BaseDos());
    // The first three lead to elsewhere.txt in the scratch root: directly, by one step up, and by
    // two steps up from what looks like an archive folder. The last stays in the work directory
    // but in no archive folder, and is refused too.
    for (const std::string& target : {Dos(root / "elsewhere.txt"), base + "\\..\\elsewhere.txt",
                                      base + "\\a-x\\..\\..\\elsewhere.txt", base + "\\only"}) {
        SCOPED_TRACE(target);
        CArcReader rd;
        ASSERT_TRUE(rd.Open(Dos(host).c_str(), EXT_ZIP));
        ArcMember m;
        ASSERT_EQ(ARC_OK, rd.Next(m));
        // Calls the reader directly, since the fixture's Extract puts the archive folder in front
        // of the name and could not pass such a target.
        EXPECT_EQ(ARC_IOERR, rd.ExtractCurrent(target.c_str()));
        EXPECT_FALSE(fs::exists(root / "elsewhere.txt"));
    }
}

// A compressed tar is read to the end of its gzip layer, past the end of
// its members (a tar of large records ends in a long run of zeros), and the
// gzip trailer is checked there: the members read stay, then the archive
// is corrupt.
TEST_F(ArcReadTest, ACompressedTarIsCheckedToTheEndOfItsLayer) {
    writeFile(root / "tree/a.txt", "first member\n");
    const std::string host = root / "src/padded.tar.gz";
    ASSERT_TRUE(Sh("bsdtar -C '" + (root / "tree") + "' -b 2048 -cf - a.txt | gzip -c > '" + host + "'"));
    for (int flip : {0, 1}) {
        SCOPED_TRACE(flip ? "trailer changed" : "whole");
        std::string b = readFile(host);
        if (flip) b[b.size() - 8] = char(b[b.size() - 8] ^ 1);
        writeFile(root / "src/t.tar.gz", b);
        CArcReader rd;
        ASSERT_TRUE(rd.Open(Dos(root / "src/t.tar.gz").c_str(), EXT_TAR)) << rd.Reason();
        ArcMember m;
        ASSERT_EQ(ARC_OK, rd.Next(m));
        EXPECT_EQ("a.txt", Str(m.name));
        EXPECT_EQ(ARC_OK, Extract(rd, root / "src/t.tar.gz", m.name));
        EXPECT_EQ(flip ? ARC_CORRUPT : ARC_END, rd.Next(m));
        EXPECT_EQ(flip ? Reason(695) : "", rd.Reason());
        EXPECT_EQ(flip != 0, rd.FReadFault());
        EXPECT_EQ(ARC_END, rd.Next(m));
    }
}

// A tar made of a folder's "." holds that folder as "./": a folder with no
// name, passed over without a word; its members read as usual.
TEST_F(ArcReadTest, TheFolderATarWasMadeFromIsNoMember) {
    writeFile(root / "tree/docs/read.txt", "hello archive\n");
    for (const char* args : {"-cf", "-czf"}) {
        SCOPED_TRACE(args);
        const std::string host = root / "src/dot.tar";
        ASSERT_TRUE(Sh("bsdtar -C '" + (root / "tree") + "' " + args + " '" + host + "' ."));
        std::map<std::string, ARC_RESULT> x;
        for (const Listed& m : ReadAll(host, EXT_TAR, &x)) EXPECT_EQ(ARC_OK, m.r) << m.name << " " << m.reason;
        EXPECT_EQ(ARC_OK, x["docs\\read.txt"]);
        EXPECT_EQ("hello archive\n", readFile(Extracted(host, "docs/read.txt")));
    }
}

// Members of one name (a tar updated with tar -r, a ZIP written with a name
// twice, names that differ only in case) are told apart by their exact
// name and their ordinal among that name, and extracted again as such.
TEST_F(ArcReadTest, MembersOfOneNameAreToldApartByExactNameAndOrdinal) {
    const std::string members = "{\"name\": \"notes.txt\", \"data\": \"older\"},"
                                "{\"name\": \"Case.txt\", \"data\": \"upper\"},"
                                "{\"name\": \"case.txt\", \"data\": \"lower\"},"
                                "{\"name\": \"notes.txt\", \"data\": \"newer\"},"
                                "{\"name\": \"notes.txt\", \"data\": \"newest\"}";
    const struct {
        const char* name;
        const char* kind;
        EXT_TYPE ext;
    } cases[] = {{"d.tar", "tar", EXT_TAR}, {"d.zip", "zip", EXT_ZIP}, {"d.lzh", "lzh", EXT_LZH}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string host = Make(c.name, c.kind, members);
        CArcReader rd;
        ASSERT_TRUE(rd.Open(Dos(host).c_str(), c.ext)) << rd.Reason();
        std::vector<std::pair<std::string, int>> listed;
        ArcMember m;
        while (rd.Next(m) == ARC_OK) listed.emplace_back(Str(m.name), m.ordinal);
        rd.Close();
        const std::vector<std::pair<std::string, int>> want = {
            {"notes.txt", 1}, {"Case.txt", 1}, {"case.txt", 1}, {"notes.txt", 2}, {"notes.txt", 3}};
        EXPECT_EQ(want, listed);

        const struct {
            const char* member;
            int ordinal;
            ARC_RESULT r;
            const char* text;
        } again[] = {
            {"notes.txt", 1, ARC_OK, "older"},  {"notes.txt", 2, ARC_OK, "newer"},
            {"notes.txt", 3, ARC_OK, "newest"}, {"notes.txt", 4, ARC_END, nullptr},
            {"case.txt", 1, ARC_OK, "lower"},   {"Case.txt", 1, ARC_OK, "upper"},
            // A name in a case the archive does not hold, matching more than
            // one member ignoring case: none is taken for it.
            {"CASE.TXT", 1, ARC_END, nullptr},  {"NOTES.TXT", 1, ARC_END, nullptr},
        };
        const std::string target = Str(CWorkDir::Get().ArchiveDir(Dos(host).c_str())) + "out.txt";
        for (const auto& a : again) {
            SCOPED_TRACE(std::string(a.member) + " " + std::to_string(a.ordinal));
            testutil::removeTree(fs::path(Extracted(host, "out.txt")).parent_path().string());
            std::string why;
            EXPECT_EQ(a.r, ExtractArcMember(Dos(host).c_str(), c.ext, a.member, a.ordinal, target.c_str(), &why))
                << why;
            if (a.text) EXPECT_EQ(a.text, readFile(Extracted(host, "out.txt")));
            else EXPECT_FALSE(fs::exists(Extracted(host, "out.txt")));
        }
    }
}

// Every single-bit flip of a small archive of each kind with a check sum
// either fails the reading (corrupt, or a name refused) or changes nothing
// that is read; none gives other data, or fewer members, silently (a ZIP
// whose central directory is damaged lists fewer members than its end
// record states). For gzip the flips of the
// trailer (CRC-32 and length) must fail even though the data is whole.
TEST_F(ArcReadTest, EveryKindReportsAFlippedBitOrReadsTheSameData) {
    const std::string two = "{\"name\": \"a.txt\", \"data\": \"the needle is here\\n\"},"
                            "{\"name\": \"b.txt\", \"data\": \"and another line of text\\n\"}";
    writeFile(root / "plain/t.txt", "the needle is here, once and then once more: needle\n");
    const struct {
        const char* name;
        EXT_TYPE kind;
        std::string how; // mkarc kind[:compress], or a compressor of t.txt
        bool fGzipTrailer;
    } cases[] = {
        {"t.txt.gz", EXT_COMP, "gzip", true},      {"t.txt.bz2", EXT_COMP, "bzip2", false},
        {"t.txt.xz", EXT_COMP, "xz", false},       {"t.txt.zst", EXT_COMP, "zstd -q", false},
        {"f.tar.gz", EXT_TAR, "tar:gz", true},     {"f.tar.bz2", EXT_TAR, "tar:bz2", false},
        {"f.tar.xz", EXT_TAR, "tar:xz", false},    {"f.tar.zst", EXT_TAR, "tar:zst", false},
        {"f.zip", EXT_ZIP, "zip", false},          {"s.zip", EXT_ZIP, "zip:store", false},
        {"f.lzh", EXT_LZH, "lzh", false},
    };
    const int fd = memfd_create("flip", 0);
    ASSERT_GE(fd, 0);
    // The members' data in stream order, and whether the reading failed.
    auto read = [&](const std::string& host, EXT_TYPE kind, std::vector<std::string>& data) {
        data.clear();
        CArcReader rd;
        if (!rd.Open(Dos(host).c_str(), kind)) return false;
        ArcMember m;
        for (;;) {
            const ARC_RESULT r = rd.Next(m);
            if (r == ARC_END) return true;
            if (r != ARC_OK) return false;
            if (m.fDir) continue;
            if (ftruncate(fd, 0) != 0 || rd.ExtractCurrentToFd(fd) != ARC_OK) return false;
            std::string text(4096, '\0');
            const ssize_t n = pread(fd, text.data(), text.size(), 0);
            text.resize(n > 0 ? (size_t)n : 0);
            data.push_back(text);
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string host = root / ("src/" + std::string(c.name));
        if (c.how.find(':') != std::string::npos || c.how == "zip" || c.how == "lzh") {
            const std::string kind = c.how.substr(0, c.how.find(':'));
            const std::string opt = c.how.find(':') == std::string::npos ? "" : c.how.substr(c.how.find(':') + 1);
            std::string members = two;
            if (opt == "store")
                members = "{\"name\": \"a.txt\", \"data\": \"the needle is here\\n\", \"store\": true}";
            host = Make(c.name, kind, members, kind == "tar" ? "\"compress\": \"" + opt + "\"" : "");
        } else {
            ASSERT_TRUE(Sh(c.how + " -c '" + (root / "plain/t.txt") + "' > '" + host + "'"));
        }
        std::vector<std::string> good, got;
        ASSERT_TRUE(read(host, c.kind, good));
        ASSERT_FALSE(good.empty());
        const std::string bytes = readFile(host);
        const std::string flipped = root / ("src/x-" + std::string(c.name));
        int silent = 0, trailer = 0;
        for (size_t bit = 0; bit < bytes.size() * 8; ++bit) {
            std::string b = bytes;
            b[bit / 8] = char(b[bit / 8] ^ (1 << (bit % 8)));
            writeFile(flipped, b);
            if (!read(flipped, c.kind, got)) continue;
            if (got != good) ++silent;
            else if (c.fGzipTrailer && bit / 8 + 8 >= bytes.size()) ++trailer;
        }
        EXPECT_EQ(0, silent) << "flips that gave other data without a word, of " << bytes.size() * 8;
        EXPECT_EQ(0, trailer) << "flips of the gzip trailer read as whole";
    }
    close(fd);
}

} // namespace
