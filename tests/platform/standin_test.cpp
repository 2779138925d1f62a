// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>
#include "platform/codepage.h"
#include "platform/profile.h"
#include "platform/standin.h"
#include "testutil/testutil.h"

using testutil::TempDir;

namespace {

// Characters that need a code, from offset k on (CJK Extension B: no CP932
// form for any of them).
std::u32string Rare(size_t n, size_t k = 0) {
    std::u32string s;
    for (size_t i = 0; i < n; ++i) s += (char32_t)(0x20000 + k + i);
    return s;
}

} // namespace

TEST(Standin, FreeCodesAreTheUnassignedOnesOutsideTheUserArea) {
    std::set<uint16_t> seen;
    for (size_t i = 0; i < CStandinTable::kCapacity; ++i) {
        const uint16_t code = CStandinTable::FreeCode(i);
        ASSERT_NE(0, code);
        EXPECT_TRUE(code < 0xF040 || code > 0xF9FC) << std::hex << code;
        EXPECT_TRUE(IsDBCSLeadByte((BYTE)(code >> 8)));
        // iconv reads none of them.
        std::string u;
        EXPECT_FALSE(testutil::iconvText("UTF-8", "CP932", std::string{(char)(code >> 8), (char)code}, u))
            << std::hex << code;
        EXPECT_EQ((int)i, CStandinTable::FreeIndex(code));
        seen.insert(code);
    }
    EXPECT_EQ(CStandinTable::kCapacity, seen.size());
    EXPECT_EQ(0, CStandinTable::FreeCode(CStandinTable::kCapacity));
    EXPECT_EQ(-1, CStandinTable::FreeIndex(0xF040)); // user-defined area
    EXPECT_EQ(-1, CStandinTable::FreeIndex(0x82A0)); // あ
    // Which characters need one.
    EXPECT_TRUE(CStandinTable::NeedsCode(U'é'));
    EXPECT_TRUE(CStandinTable::NeedsCode(U'\u301C'));
    EXPECT_TRUE(CStandinTable::NeedsCode(U'\u00A5'));
    EXPECT_TRUE(CStandinTable::NeedsCode(U'\U0001F600'));
    EXPECT_FALSE(CStandinTable::NeedsCode(U'あ'));
    EXPECT_FALSE(CStandinTable::NeedsCode(U'a'));
    EXPECT_FALSE(CStandinTable::NeedsCode(0xD800));
}

TEST(Standin, CodesAreKeptInTheFileAndReadBackTomorrow) {
    TempDir dir;
    const std::string path = dir / "STANDIN.TXT";
    {
        CStandinTable t(path);
        ASSERT_TRUE(t.Add(U"café a〜b ¥ 😀 あ"));
        EXPECT_EQ(4u, t.Size()); // é 〜 ¥ 😀; あ and ASCII have forms
        EXPECT_EQ(CStandinTable::FreeCode(0), t.CodeOf(U'é'));
        EXPECT_EQ(CStandinTable::FreeCode(3), t.CodeOf(U'😀'));
        EXPECT_EQ(U'〜', t.CharOf(t.CodeOf(U'〜')));
        // Adding again changes nothing.
        ASSERT_TRUE(t.Add(U"é"));
        EXPECT_EQ(4u, t.Size());
    }
    CStandinTable later(path);
    ASSERT_TRUE(later.Reload());
    EXPECT_EQ(4u, later.Size());
    EXPECT_EQ(CStandinTable::FreeCode(1), later.CodeOf(U'〜'));
    EXPECT_EQ(U'¥', later.CharOf(CStandinTable::FreeCode(2)));
}

TEST(Standin, TwoProcessesNeverGiveOneCodeTwice) {
    TempDir dir;
    const std::string path = dir / "STANDIN.TXT";
    CStandinTable a(path), b(path);
    ASSERT_TRUE(a.Add(U"é"));
    ASSERT_TRUE(b.Add(U"ü")); // b has not read a's entry yet, but reads it under the lock
    EXPECT_NE(a.CodeOf(U'é'), b.CodeOf(U'ü'));
    EXPECT_EQ(a.CodeOf(U'é'), b.CodeOf(U'é'));
    ASSERT_TRUE(a.Reload());
    EXPECT_EQ(b.CodeOf(U'ü'), a.CodeOf(U'ü'));

    // Real processes adding at once, overlapping sets.
    const int kProcs = 4;
    std::vector<pid_t> kids;
    for (int p = 0; p < kProcs; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            CStandinTable t(path);
            bool ok = true;
            for (int i = 0; i < 50; ++i) ok = t.Add(Rare(3, (size_t)(p * 100 + i * 2))) && ok;
            _exit(ok ? 0 : 1);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    CStandinTable all(path);
    ASSERT_TRUE(all.Reload());
    std::set<uint16_t> codes;
    size_t chars = 0;
    for (int p = 0; p < kProcs; ++p) {
        for (size_t k = 0; k < 101; ++k) {
            const uint16_t c = all.CodeOf((char32_t)(0x20000 + p * 100 + k));
            ASSERT_NE(0, c) << p << " " << k;
            codes.insert(c);
            ++chars;
        }
    }
    // Neighbouring processes share characters at 100, 200, ...: count each once.
    EXPECT_EQ(chars - (kProcs - 1), codes.size());
    EXPECT_EQ(codes.size() + 2, all.Size()); // with é and ü
    // The file holds every code once.
    const std::string text = testutil::readFile(path);
    std::set<std::string> lines;
    size_t n = 0;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        if (text[at] == '#') continue;
        lines.insert(text.substr(at, 4));
        ++n;
    }
    EXPECT_EQ(n, lines.size());
}

TEST(Standin, AFullTableSaysSoAndOverwritesNothing) {
    TempDir dir;
    const std::string path = dir / "STANDIN.TXT";
    CStandinTable t(path);
    ASSERT_TRUE(t.Add(Rare(CStandinTable::kCapacity - 1)));
    const std::string before = testutil::readFile(path);
    EXPECT_FALSE(t.Add(Rare(3, 5000))); // room for one of them
    EXPECT_EQ(CStandinTable::kCapacity, t.Size());
    EXPECT_NE(0, t.CodeOf(0x20000 + 5000));
    EXPECT_EQ(0, t.CodeOf(0x20000 + 5001));
    const std::string after = testutil::readFile(path);
    EXPECT_EQ(before, after.substr(0, before.size())); // only appended
    EXPECT_FALSE(t.Add(U"é"));
    EXPECT_EQ(after, testutil::readFile(path));
    // The earlier codes stand.
    EXPECT_EQ(CStandinTable::FreeCode(0), t.CodeOf(0x20000));
}

TEST(Standin, CodesAnotherTableGaveAreTakenWithTheirOwnCodesWhereFree) {
    TempDir dir;
    const std::string path = dir / "STANDIN.TXT";
    const uint16_t c0 = CStandinTable::FreeCode(0), c1 = CStandinTable::FreeCode(1), c7 = CStandinTable::FreeCode(7);
    const uint16_t c9 = CStandinTable::FreeCode(9);
    CStandinTable t(path);
    ASSERT_TRUE(t.Add(U"ü")); // ü holds the first code here
    struct Case {
        std::vector<std::pair<uint16_t, char32_t>> entries;
        std::vector<uint16_t> codes;
    } cases[] = {
        {{}, {}},
        // Known: its own code, whatever the other table said.
        {{{c7, U'ü'}}, {c0}},
        // Unknown with a free code: that code.
        {{{c7, U'é'}}, {c7}},
        // Unknown, its code given here to another character: the next free
        // one; a code this very call gave counts as given.
        {{{c0, U'ñ'}, {c9, U'ø'}, {c9, U'å'}}, {c1, c9, CStandinTable::FreeCode(2)}},
        // All of them known now, in another order.
        {{{c1, U'é'}, {c7, U'ñ'}}, {c7, c1}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> codes;
        EXPECT_TRUE(t.Take(c.entries, codes));
        EXPECT_EQ(c.codes, codes) << (c.entries.empty() ? 0 : (unsigned)c.entries[0].second);
    }
    // In the file for the next process, every code once.
    CStandinTable again(path);
    ASSERT_TRUE(again.Reload());
    EXPECT_EQ(5u, again.Size());
    EXPECT_EQ(U'é', again.CharOf(c7));
    EXPECT_EQ(U'ø', again.CharOf(c9));
    // A full table gives what it can and says the rest found no code.
    ASSERT_FALSE(t.Add(Rare(CStandinTable::kCapacity)));
    std::vector<uint16_t> codes;
    EXPECT_FALSE(t.Take({{c0, U'ü'}, {c1, U'\u00E6'}}, codes));
    EXPECT_EQ((std::vector<uint16_t>{c0, 0}), codes);
}

TEST(Standin, DamagedLinesAreIgnoredAndTheFileGoesOn) {
    TempDir dir;
    const std::string path = dir / "STANDIN.TXT";
    const uint16_t c0 = CStandinTable::FreeCode(0), c1 = CStandinTable::FreeCode(1);
    char text[256];
    // A good line, a line with a code that is not free, one that gives c0
    // again, one that gives é again, and a last line a crash cut off.
    std::snprintf(text, sizeof text, "%04X U+00E9 x\nF040 U+00FC x\n%04X U+00FC x\n%04X U+00E9 x\n%04X U+00F6", c0,
                  c0, c1, c1);
    testutil::writeFile(path, text);
    CStandinTable t(path);
    ASSERT_TRUE(t.Reload());
    EXPECT_EQ(1u, t.Size());
    EXPECT_EQ(c0, t.CodeOf(U'é'));
    ASSERT_TRUE(t.Add(U"ö"));
    CStandinTable again(path);
    ASSERT_TRUE(again.Reload());
    EXPECT_EQ(t.CodeOf(U'ö'), again.CodeOf(U'ö'));
    EXPECT_EQ(c1, t.CodeOf(U'ö'));
}

TEST(Standin, SnapshotsStayAsTheyWere) {
    CStandinTable t(""); // in memory
    ASSERT_TRUE(t.Add(U"é"));
    std::shared_ptr<const CStandinSnapshot> run = t.Snapshot();
    ASSERT_TRUE(t.Add(U"ü"));
    EXPECT_EQ(0, run->StandinOf(U'ü'));
    EXPECT_NE(0, run->StandinOf(U'é'));
    EXPECT_NE(0, t.Snapshot()->StandinOf(U'ü'));
    bool full = true;
    std::shared_ptr<const CStandinSnapshot> next = t.SnapshotForRun(U"検索ö", full);
    EXPECT_FALSE(full);
    EXPECT_EQ(3u, next->Size());
    EXPECT_EQ(U'ö', next->CharOf(next->StandinOf(U'ö')));
}

TEST(Standin, TextSurvivesTheTripThroughCp932) {
    CStandinTable t("");
    const std::string names[] = {"café.txt", "a〜b.txt", "¥100", "😀 emoji", "𠮷野家", "表示\\ソ", "ｶﾀｶﾅ"};
    for (const std::string& name : names) {
        std::string cp, back;
        ASSERT_TRUE(Utf8ToCp932Standin(name, cp, t, true)) << name;
        ASSERT_TRUE(Cp932ToUtf8Standin(cp, back, *t.Snapshot())) << name;
        EXPECT_EQ(name, back);
        // Characters with a CP932 form have iconv's code.
        bool plain = true;
        char32_t ch;
        for (size_t i = 0, len; i < name.size(); i += len) {
            len = JUtf8Decode(reinterpret_cast<const BYTE*>(name.data()) + i, name.size() - i, ch);
            plain = plain && !CStandinTable::NeedsCode(ch);
        }
        std::string viaIconv;
        if (plain) {
            ASSERT_TRUE(testutil::iconvText("CP932", "UTF-8", name, viaIconv));
            EXPECT_EQ(viaIconv, cp) << name;
        }
    }
    std::string cp;
    EXPECT_FALSE(Utf8ToCp932Standin("new é\xC3", cp, t, true)); // invalid UTF-8
    EXPECT_FALSE(Utf8ToCp932Standin("ñ", cp, t, false));       // no code yet, none given
    EXPECT_TRUE(cp.empty());
    std::string u;
    EXPECT_FALSE(Cp932ToUtf8Standin("\x85\x50", u, *t.Snapshot())); // a free code not given
    EXPECT_FALSE(Cp932ToUtf8Standin("\x82", u, *t.Snapshot()));     // a lone lead byte
    // The converters take the same codes.
    CJConverter conv;
    std::shared_ptr<const CStandinSnapshot> snap = t.Snapshot();
    conv.Start(JCode::Utf8, snap.get());
    const std::string src = "café";
    BYTE out[16];
    size_t used = 0;
    const size_t w = conv.Convert(reinterpret_cast<const BYTE*>(src.data()), src.size(), out, sizeof out, true, used);
    std::string viaTable;
    ASSERT_TRUE(Utf8ToCp932Standin(src, viaTable, t, false));
    EXPECT_EQ(viaTable, std::string(reinterpret_cast<char*>(out), w));
}

// A host name's bytes that are no UTF-8 take codes as escaped bytes and come
// back as themselves for the disk, visibly for the screen; typed text (the
// strict form) still refuses them.
TEST(Standin, HostNameBytesThatAreNoUtf8SurviveTheTrip) {
    CStandinTable t("");
    const std::string rep = "\xEF\xBF\xBD"; // U+FFFD
    const struct {
        std::string host, shown;
    } cases[] = {
        {"caf\xE9.txt", "caf" + rep + "E9.txt"},
        {"bad\xFF\xFF", "bad" + rep + "FF" + rep + "FF"},
        {"cut\xE3\x80", "cut" + rep + "E3" + rep + "80"},               // a sequence cut short
        {"\xED\xB2\x80", rep + "ED" + rep + "B2" + rep + "80"},         // an encoded surrogate
        {"\xC3\xA9\x80\xE3\x80\x9C", "\xC3\xA9" + rep + "80\xE3\x80\x9C"}, // mixed with real characters
    };
    for (const auto& c : cases) {
        std::string cp, host, shown;
        EXPECT_FALSE(Utf8ToCp932Standin(c.host, cp, t, true)) << c.host;
        ASSERT_TRUE(Utf8ToCp932Standin(c.host, cp, t, true, true)) << c.host;
        ASSERT_TRUE(Cp932ToUtf8Standin(cp, host, *t.Snapshot(), true)) << c.host;
        EXPECT_EQ(c.host, host);
        ASSERT_TRUE(Cp932ToUtf8Standin(cp, shown, *t.Snapshot())) << c.host;
        EXPECT_EQ(c.shown, shown);
    }
    // One code a byte value, however often it occurs: E9 FF E3 80 ED B2, and é and 〜.
    EXPECT_EQ(8u, t.Size());
    EXPECT_EQ(kEscapedByteBase + 0xFF, t.CharOf(t.CodeOf(kEscapedByteBase + 0xFF)));
}

TEST(Standin, TheProgramFolderHoldsTheTable) {
    TempDir dir;
    SetProgramDir(dir.path());
    std::shared_ptr<CStandinTable> t = ProgramStandinTable();
    ASSERT_TRUE(t);
    EXPECT_EQ(dir / "STANDIN.TXT", t->Path());
    ASSERT_TRUE(t->Add(U"é"));
    EXPECT_NE(std::string::npos, testutil::readFile(dir / "STANDIN.TXT").find("U+00E9 é"));
    EXPECT_EQ(t, ProgramStandinTable());
    SetProgramDir("");
}
