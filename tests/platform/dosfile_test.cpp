// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/dosfile.h"
#include "platform/dosfind.h"
#include "platform/drivemap.h"
#include "testutil/testutil.h"

using testutil::readFile;
using testutil::sj;
using testutil::writeFile;

namespace {

// Drive c over a scratch directory.
class DosFile : public ::testing::Test {
protected:
    // Drives are numbered from a = 0, so 2 is c.
    void SetUp() override { SetDriveMap({{2, m_dir.path()}}); }
    void TearDown() override { SetDriveMap({{2, "/"}}); }
    testutil::TempDir m_dir;
};

using testutil::namesIn;

} // namespace

TEST_F(DosFile, ReadsSeeksAndReportsTheEnd) {
    std::string bytes;
    // The alphabet repeats every 26 bytes, so the expected text at an offset is easy to work out:
    // offset 26 is "a" again.
    for (int i = 0; i < 300000; ++i) bytes += char('a' + i % 26);
    writeFile(m_dir / "Data.TXT", bytes);
    CFile f;
    // The file was written as Data.TXT; opening it in lower case relies on the lookup that ignores
    // case.
    ASSERT_TRUE(f.Open("c:\\data.txt", CFile::modeRead | CFile::shareDenyWrite));
    EXPECT_TRUE(f.IsOpen());
    EXPECT_EQ((int64_t)bytes.size(), f.GetLength());
    std::string buf(bytes.size() + 100, '\0');
    // The whole file in one read; a read past the end gives what is left, then 0.
    EXPECT_EQ(bytes.size(), f.Read(buf.data(), (UINT)buf.size()));
    EXPECT_EQ(bytes, buf.substr(0, bytes.size()));
    EXPECT_EQ(0u, f.Read(buf.data(), 10));
    EXPECT_EQ(26, f.Seek(26, CFile::begin));
    EXPECT_EQ(3u, f.Read(buf.data(), 3));
    EXPECT_EQ("abc", buf.substr(0, 3));
    // The three bytes read from offset 26 leave the position at 29, and one step on makes 30.
    EXPECT_EQ(30, f.Seek(1, CFile::current));
    EXPECT_EQ((int64_t)bytes.size() - 2, f.Seek(-2, CFile::end));
    EXPECT_EQ(2u, f.Read(buf.data(), 10));
    // A position before the start is reported by an exception, not by a return value.
    EXPECT_THROW(f.Seek(-1, CFile::begin), CFileException);
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    try {
        f.Read(buf.data(), 1);
        ADD_FAILURE() << "read of a closed file";
    } catch (const CFileException& e) {
        EXPECT_EQ(CFileException::invalidFile, e.m_cause);
    }
}

// Reads of many sizes, each followed by a step back as the search's read
// buffer takes one, must give the file's bytes wherever the read-ahead
// happens to stand.
TEST_F(DosFile, SmallReadsAndStepsBackAgreeWithTheFile) {
    std::string bytes;
    // The pattern repeats only every 251 bytes, a prime, so data taken from the wrong place shows
    // up. Bytes from 65536 too far on, for instance, would be 25 places off in the pattern (65536
    // = 261 * 251 + 25).
    for (unsigned i = 0; i < 300007; ++i) bytes += char(i * 7919u % 251);
    writeFile(m_dir / "steps.bin", bytes);
    for (UINT chunk : {1u, 255u, 20479u, 65535u, 65536u, 65537u, 200000u}) {
        for (int64_t back : {0, 1, 256}) {
            if (back >= (int64_t)chunk) continue; // would never move on
            CFile f;
            ASSERT_TRUE(f.Open("c:\\steps.bin", CFile::modeRead));
            std::string buf(chunk, '\0');
            int64_t pos = 0;
            for (;;) {
                UINT got = f.Read(buf.data(), chunk);
                ASSERT_EQ(std::min<int64_t>(chunk, (int64_t)bytes.size() - pos), (int64_t)got) << chunk << " at " << pos;
                ASSERT_EQ(bytes.compare((size_t)pos, got, buf, 0, got), 0) << chunk << " at " << pos;
                pos += got;
                // A short read marks the end. If the last full read stops exactly there and no
                // step back follows, the next read gives 0 and ends the loop.
                if (got < chunk) break;
                // Seek returns the new absolute position, which is where the next read is
                // compared.
                pos = f.Seek(-back, CFile::current);
            }
            EXPECT_EQ(0u, f.Read(buf.data(), 1));
        }
    }
}

// Files of the system that claim no size still read in full.
TEST_F(DosFile, FilesClaimingNoSizeReadToTheirEnd) {
    SetDriveMap({{2, "/proc/self"}});
    CFile f;
    ASSERT_TRUE(f.Open("c:\\status", CFile::modeRead));
    ASSERT_EQ(0, f.GetLength());
    std::string text(100000, '\0');
    UINT got = f.Read(text.data(), (UINT)text.size());
    text.resize(got);
    EXPECT_NE(std::string::npos, text.find("Name:"));
    EXPECT_NE(std::string::npos, text.find("Pid:"));
}

TEST_F(DosFile, PositionsBeyondFourGigabytes) {
    // The cast comes before the shift because 5 << 30 does not fit an int. The size is above 2^32,
    // so a length cut to 32 bits would show as 1 GiB.
    const int64_t size = (int64_t)5 << 30;
    std::string host = m_dir / "big.bin";
    int fd = open(host.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // A sparse file: a few bytes written after a hole of about 4.5 GiB.
    ASSERT_EQ(6, pwrite(fd, "marker", 6, size - 100));
    // Extends the file past the marker, which ends 94 bytes before the final size.
    ASSERT_EQ(0, ftruncate(fd, size));
    close(fd);
    CFile f;
    ASSERT_TRUE(f.Open("c:\\big.bin", CFile::modeRead));
    EXPECT_EQ(size, f.GetLength());
    EXPECT_EQ(size - 100, f.Seek(size - 100, CFile::begin));
    char buf[6];
    ASSERT_EQ(6u, f.Read(buf, 6));
    EXPECT_EQ("marker", std::string(buf, 6));
    CFileStatus st;
    ASSERT_TRUE(CFile::GetStatus("c:\\big.bin", st));
    EXPECT_EQ((uint64_t)size, st.m_size);
}

TEST_F(DosFile, OpenFailuresCarryTheirCause) {
    writeFile(m_dir / "sub/x", "");
    ASSERT_EQ(0, mkfifo((m_dir / "pipe").c_str(), 0644));
    struct Case { const char* path; int cause; };
    // Only a missing last component counts as fileNotFound; a path leading through a plain file,
    // or a drive that is not mapped, is badPath.
    for (Case c : {Case{"c:\\missing.txt", CFileException::fileNotFound},
                   Case{"c:\\sub", CFileException::accessDenied},     // a directory
                   Case{"c:\\pipe", CFileException::accessDenied},    // never waits for a writer
                   Case{"c:\\sub\\x\\y", CFileException::badPath},
                   Case{"q:\\x", CFileException::badPath}}) {
        CFile f;
        CFileException e;
        EXPECT_FALSE(f.Open(c.path, CFile::modeRead, &e)) << c.path;
        EXPECT_EQ(c.cause, e.m_cause) << c.path;
        // The record keeps the DOS path as the caller gave it, not the host path.
        EXPECT_EQ(c.path, e.m_strFileName);
        EXPECT_FALSE(f.IsOpen());
        EXPECT_FALSE(f.Open(c.path, CFile::modeRead)); // without a record
    }
}

TEST_F(DosFile, StatusOfFilesAndDirectories) {
    writeFile(m_dir / "Plain.txt", "12345");
    writeFile(m_dir / "ro.txt", "");
    writeFile(m_dir / ".dot", "");
    writeFile(m_dir / "Dir/x", "");
    chmod((m_dir / "ro.txt").c_str(), 0444);
    ASSERT_EQ(0, mkfifo((m_dir / "pipe").c_str(), 0644));
    // Leaves the access time alone and sets only the modification time.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, (m_dir / "Plain.txt").c_str(), times, 0));

    struct Case { const char* path; BOOL found; BYTE attr; const char* full; };
    // 0x20 is a plain file, 1 is added for read-only and 2 for a leading dot, and 0x10 is a
    // directory. The full name comes back in the case stored on disk, without a trailing
    // backslash.
    for (Case c : {Case{"c:\\plain.txt", TRUE, 0x20, "c:\\Plain.txt"}, Case{"c:\\RO.TXT", TRUE, 0x21, "c:\\ro.txt"},
                   Case{"c:\\.dot", TRUE, 0x22, "c:\\.dot"}, Case{"c:\\dir\\", TRUE, 0x10, "c:\\Dir"},
                   Case{"c:\\pipe", FALSE, 0, ""}, Case{"c:\\none", FALSE, 0, ""}}) {
        CFileStatus st;
        EXPECT_EQ(c.found, CFile::GetStatus(c.path, st)) << c.path;
        if (!c.found) continue;
        EXPECT_EQ(c.attr, st.m_attribute) << c.path;
        EXPECT_EQ(c.full, st.m_szFullName);
    }
    CFileStatus st;
    ASSERT_TRUE(CFile::GetStatus("c:\\plain.txt", st));
    EXPECT_EQ(5u, st.m_size);
    EXPECT_EQ(1000000000, st.m_mtime);
}

TEST_F(DosFile, RemovingFilesDirectoriesAndLinks) {
    writeFile(m_dir / "a.txt", "");
    writeFile(m_dir / "full/x", "");
    writeFile(m_dir / "target/keep", "k");
    ASSERT_EQ(0, symlink((m_dir / "target").c_str(), (m_dir / "dirlink").c_str()));
    for (const char* dos : {"c:\\A.TXT", "c:\\full", "c:\\new", "c:\\dirlink"}) ASSERT_TRUE(testutil::isScratchDos(dos)) << dos;

    CFile::Remove("c:\\A.TXT");
    EXPECT_EQ(-1, access((m_dir / "a.txt").c_str(), F_OK));
    for (const char* bad : {"c:\\a.txt", "c:\\full", "q:\\x"}) {
        try {
            CFile::Remove(bad);
            ADD_FAILURE() << bad << " was removed";
        } catch (const CFileException& e) {
            EXPECT_NE(CFileException::none, e.m_cause);
            EXPECT_EQ(bad, e.m_strFileName);
        }
    }

    ASSERT_TRUE(DosMakeDir("c:\\new"));
    EXPECT_FALSE(DosMakeDir("c:\\new"));
    EXPECT_TRUE(DosRemoveDir("c:\\new\\"));
    EXPECT_FALSE(DosRemoveDir("c:\\full"));    // not empty
    EXPECT_FALSE(DosRemoveDir("c:\\dirlink")); // a link is no directory to remove

    EXPECT_TRUE(DosIsLink("c:\\DIRLINK"));
    EXPECT_FALSE(DosIsLink("c:\\target"));
    EXPECT_FALSE(DosIsLink("c:\\none"));
    EXPECT_FALSE(DosRemoveLink("c:\\target"));
    EXPECT_TRUE(DosRemoveLink("c:\\dirlink\\"));
    EXPECT_FALSE(DosIsLink("c:\\dirlink"));
    EXPECT_EQ("k", readFile(m_dir / "target/keep")); // the target stays
}

TEST_F(DosFile, TemporaryNames) {
    const char* old = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer from getenv; later, old only tells whether
    // the variable was set.
    std::string saved = old ? old : "";
    std::string tmp = m_dir / "tmp";
    ASSERT_EQ(0, mkdir(tmp.c_str(), 0755));
    setenv("TMPDIR", tmp.c_str(), 1);

    EXPECT_EQ("c:\\tmp\\", GetTempDirDos());
    EXPECT_TRUE(namesIn(tmp).empty()); // learning the directory leaves nothing behind

    std::string a = MakeTempFileName("KVLX", 0), b = MakeTempFileName("KVL", 0);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(0u, a.find("c:\\tmp\\KVL"));
    EXPECT_EQ(2u, namesIn(tmp).size()); // number 0 keeps the name taken
    CFileStatus st;
    EXPECT_TRUE(CFile::GetStatus(a.c_str(), st));
    EXPECT_EQ(0u, st.m_size);

    // A number other than 0 is only formatted, as at least four hex digits, and creates no file,
    // so the count below stays at 2.
    EXPECT_EQ("c:\\tmp\\KVL1A2B.tmp", MakeTempFileName("KVL", 0x1A2B));
    EXPECT_EQ("c:\\tmp\\x0001.tmp", MakeTempFileName("../x", 1)); // nothing leads out of the directory
    EXPECT_EQ(2u, namesIn(tmp).size());

    // No drive covers the temporary directory: no name, and no file left.
    SetDriveMap({{3, m_dir / "elsewhere"}});
    EXPECT_EQ("", GetTempDirDos());
    EXPECT_EQ("", MakeTempFileName("KVL", 0));
    EXPECT_EQ(2u, namesIn(tmp).size());

    if (old) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
}
