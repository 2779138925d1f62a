// SPDX-License-Identifier: GPL-3.0-or-later
// File content in every encoding Japanese text comes in: the same text gives
// the same hit lines, numbers and texts as its Shift-JIS copy, with every
// comparison; the byte offsets shown are those of the file as stored; broken
// files are searched on with the later hits in their right places.
#include <algorithm>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "testutil/testutil.h"

namespace {

struct Encoding {
    const char* dir;   // folder of its copy, also the --encoding name where one is
    const char* iconv; // the C library's name of the encoding
    std::string mark;  // a byte-order mark put in front
};

const std::vector<Encoding>& AllEncodings() {
    static const std::vector<Encoding> v = {
        {"sjis", "CP932", ""},
        {"utf8", "UTF-8", ""},
        {"utf8bom", "UTF-8", "\xEF\xBB\xBF"},
        {"utf16le", "UTF-16LE", "\xFF\xFE"},
        {"utf16be", "UTF-16BE", "\xFE\xFF"},
        {"utf16lenomark", "UTF-16LE", ""},
        {"eucjp", "EUC-JP", ""},
        {"jis", "ISO-2022-JP-3", ""},
    };
    return v;
}

std::string Encode(const Encoding& e, const std::string& utf8) {
    std::string out;
    EXPECT_TRUE(testutil::iconvText(e.iconv, "UTF-8", utf8, out)) << e.dir;
    return e.mark + out;
}

// The text of every copy: ASCII, kanji, kana of both widths, full-width
// letters, spaced words, a 表 whose Shift-JIS trail byte is a backslash, and
// a long Japanese line that carries later hits across several blocks (its
// length differs in every encoding).
std::string Text() {
    std::string t = "Korvel 検索のテスト\n";
    t += "ＡＢＣ全角と abc 半角\n";
    t += "表示 ソフト 能力 c:\\work\n";
    t += "ﾃｽﾄ 半角カナ テスト\n";
    t += "spaced 検 索 ABC\n";
    std::string longLine;
    for (int i = 0; i < 6000; ++i) longLine += "漢字かな";
    t += longLine + "検索 in the middle " + longLine + "\n";
    t += "after the long line: Abc 検索\r\n";
    t += "last ﾃｽﾄ line without a line feed";
    return t;
}

class Encodings : public ::testing::Test {
protected:
    void SetUp() override {
        // An exact method besides the profile's default.
        testutil::writeFile(m_home / "KORVEL.INI",
                            "[StrSpec]\nFindStrSel=0\nFindStrEnt0=exact\nFindStrAttr0=100000000\n");
    }

    clitest::Result Korvel(std::vector<std::string> args, const std::string& dir) {
        std::vector<std::string> all = {"--no-summary", "-d", "list", "--profile", m_home.path()};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(dir);
        return clitest::Run(all, m_home.path());
    }

    // The rows of a search with the folder taken off each: "name [line] text".
    std::vector<std::string> Rows(const std::vector<std::string>& args, const std::string& dir,
                                  std::string* err = nullptr) {
        clitest::Result r = Korvel(args, dir);
        EXPECT_TRUE(r.status == 0 || r.status == 1) << r.err;
        if (err) *err = r.err;
        std::vector<std::string> rows;
        for (const std::string& line : r.lines()) {
            const size_t bs = line.rfind('\\', line.find(" ["));
            std::string row = bs == std::string::npos ? line : line.substr(bs + 1);
            while (!row.empty() && row.back() == ' ') row.pop_back(); // behind a row without text
            rows.push_back(row);
        }
        return rows;
    }

    testutil::TempDir m_home, m_tree;
};

TEST_F(Encodings, EveryCopyGivesTheShiftJisLinesWithEveryMethod) {
    const std::string text = Text();
    for (const Encoding& e : AllEncodings()) testutil::writeFile(m_tree / (std::string(e.dir) + "/a.txt"), Encode(e, text));
    struct Search {
        std::vector<std::string> args;
        size_t hits; // lines found in the Shift-JIS copy
    };
    const std::vector<Search> searches = {
        {{"-M", "exact", "--lines", "検索"}, 3},
        {{"-M", "exact", "--lines", "abc"}, 1},
        {{"--lines", "-i", "abc"}, 3},
        {{"--lines", "--ignore-width", "ABC"}, 2},
        {{"--lines", "--ignore-width", "テスト"}, 3},
        {{"--lines", "--ignore-space", "検索"}, 4},
        {{"--lines", "-M", "exact", "\\"}, 1},
        {{"--lines", "-e", "(表示 || 全角) && ! ｶﾅ"}, 2},
        {{"--lines", "-e", "ソフト && 能力"}, 1},
    };
    for (const Search& s : searches) {
        const std::vector<std::string> expected = Rows(s.args, m_tree / "sjis");
        ASSERT_EQ(s.hits, expected.size()) << s.args.back() << "\n" << testing::PrintToString(expected);
        for (const Encoding& e : AllEncodings()) {
            EXPECT_EQ(expected, Rows(s.args, m_tree / e.dir)) << e.dir << ": " << s.args.back();
            std::vector<std::string> forced = s.args;
            forced.insert(forced.begin(), {"--encoding", e.iconv == std::string("ISO-2022-JP-3") ? "jis"
                                                         : e.dir == std::string("utf8bom")      ? "utf8"
                                                         : e.dir == std::string("utf16lenomark") ? "utf16le"
                                                                                                  : e.dir});
            EXPECT_EQ(expected, Rows(forced, m_tree / e.dir)) << "forced " << e.dir << ": " << s.args.back();
        }
    }
    // Reading every file as Shift-JIS, as the original program did, finds
    // the kanji of the UTF-8 copy no more.
    EXPECT_TRUE(Rows({"--encoding", "sjis", "-M", "exact", "検索"}, m_tree / "utf8").empty());
    testutil::TempDir sjisHome;
    testutil::writeFile(sjisHome / "KORVEL.INI", "[FindOption]\niEncoding=1\n");
    const clitest::Result asSjis =
        clitest::Run({"--no-summary", "-d", "list", "--profile", sjisHome.path(), "検索", m_tree / "utf8"}, sjisHome.path());
    EXPECT_EQ(1, asSjis.status) << asSjis.out;
    EXPECT_EQ(0, clitest::Run({"--no-summary", "--profile", sjisHome.path(), "--encoding", "auto", "検索", m_tree / "utf8"},
                              sjisHome.path()).status);
    const clitest::Result bad = Korvel({"--encoding", "latin1", "x"}, m_tree.path());
    EXPECT_EQ(2, bad.status);
    EXPECT_NE(std::string::npos, bad.err.find("--encoding takes auto"));
}

// WAVE DASH and its kin: Japanese text converted with the JIS tables (a
// UTF-8 file made from EUC-JP, what a Linux input method types) holds U+301C
// where CP932 reads 0x8160 as U+FF5E. Either form, typed, finds the line in
// every encoding.
TEST_F(Encodings, WaveDashAndItsKinFindTheSameLinesInEveryEncoding) {
    const std::string line = "時間 10〜12 ‖ −5 ¢ £ ¬ 印\n";
    const struct {
        const char* name;
        const char* iconv; // the JIS tables, not CP932's
        const char* mark;
    } files[] = {
        {"sjis.txt", "SHIFT_JIS", ""}, {"euc.txt", "EUC-JP", ""},       {"jis.txt", "ISO-2022-JP", ""},
        {"utf8.txt", "UTF-8", ""},     {"utf16.txt", "UTF-16LE", "\xFF\xFE"},
    };
    std::vector<std::string> names;
    for (const auto& f : files) {
        std::string bytes;
        ASSERT_TRUE(testutil::iconvText(f.iconv, "UTF-8", line, bytes)) << f.iconv;
        testutil::writeFile(m_tree / f.name, std::string(f.mark) + bytes);
        names.push_back(f.name);
    }
    std::sort(names.begin(), names.end());
    const char* const keywords[] = {"〜", "～", "‖", "∥", "−", "－", "¢", "￠", "£", "￡", "¬", "￢", "10〜12"};
    for (const char* k : keywords) {
        std::vector<std::string> found;
        for (const std::string& row : Rows({"-M", "exact", k}, m_tree.path())) found.push_back(row.substr(0, row.find(' ')));
        std::sort(found.begin(), found.end());
        EXPECT_EQ(names, found) << k;
    }
}

// The offsets of the byte-position display, parsed from "name [hex] text".
std::vector<long> Offsets(const std::vector<std::string>& rows) {
    std::vector<long> v;
    for (const std::string& row : rows) v.push_back(std::stol(row.substr(row.find(" [") + 2), nullptr, 16));
    return v;
}

// Where each occurrence of a keyword begins in a file as stored (one a line).
std::vector<long> Occurrences(const std::string& bytes, const std::string& keyword) {
    std::vector<long> v;
    for (size_t at = bytes.find(keyword); at != std::string::npos; at = bytes.find(keyword, at + keyword.size()))
        v.push_back((long)at);
    return v;
}

TEST_F(Encodings, OffsetsAreThoseOfTheFileAsStored) {
    const std::string text = Text();
    for (const Encoding& e : AllEncodings()) {
        if (std::string(e.iconv) == "ISO-2022-JP-3") continue; // escapes stand between the characters
        const std::string bytes = Encode(e, text);
        testutil::writeFile(m_tree / (std::string(e.dir) + "/a.txt"), bytes);
        std::string keyword = Encode(Encoding{e.dir, e.iconv, ""}, "検索");
        const std::vector<long> expected = Occurrences(bytes, keyword);
        ASSERT_EQ(3u, expected.size()) << e.dir;
        EXPECT_EQ(expected, Offsets(Rows({"-M", "exact", "--offsets", "検索"}, m_tree / e.dir))) << e.dir;
    }
    // An ASCII keyword in the ISO-2022-JP copy: behind the escape that ends
    // the kanji before it.
    const Encoding& jis = AllEncodings().back();
    const std::string bytes = Encode(jis, text);
    testutil::writeFile(m_tree / "jis/a.txt", bytes);
    EXPECT_EQ(Occurrences(bytes, "abc"), Offsets(Rows({"-M", "exact", "--offsets", "abc"}, m_tree / "jis")));
}

TEST_F(Encodings, BrokenFilesAreSearchedOnWithLaterHitsInPlace) {
    // Faults past the window the encoding is decided from: the file is
    // decided as UTF-8 or EUC-JP and turns out not to decode later.
    std::string pad = "padding";
    for (int i = 0; i < 400; ++i) pad += "日本語";
    pad += "\n";
    std::string eucPad;
    testutil::iconvText("EUC-JP", "UTF-8", pad, eucPad);
    struct Case {
        const char* name;
        std::string bytes;
        bool invalid; // undecodable bytes are named in the log
    };
    std::string utf16nul;
    testutil::iconvText("UTF-16LE", "UTF-8", "head 検索\n", utf16nul);
    std::string nul(6, '\0'); // three U+0000 characters
    std::string tail;
    testutil::iconvText("UTF-16LE", "UTF-8", " nul\nthird 検索\n", tail);
    const std::vector<Case> cases = {
        // Cut and stray UTF-8 sequences in the middle of lines, one at the end.
        {"cut8.txt", pad + "first 検索 \xE6\x97 x\n\x80\xBF second \xF0\x9F 検索\nthird 検索 \xE3", true},
        // A UTF-8 mark followed by bytes that are no UTF-8.
        {"mark8.txt", "\xEF\xBB\xBF\xFF\xFE\x81\x40 first 検索\n\xC0\xAF 検索\nthird 検索\n", true},
        // NUL characters in UTF-16, and a last unit cut in half.
        {"nul16.txt", "\xFF\xFE" + utf16nul + nul + tail + "x", true},
        // EUC-JP with a lone lead byte and a code that holds no character.
        {"euc.txt", eucPad + "first \xB8\xA1\xBA\xF7\n\xB8 \xA9\xA1 x\nthird \xB8\xA1\xBA\xF7\n", true},
        // A mark of UTF-16 followed by Shift-JIS text: read as UTF-16.
        {"mark16.txt", std::string("\xFE\xFF") + "first \x8C\x9F\x8D\xF5\n" + "\x8C\x9F\x8D\xF5\n", false},
    };
    for (const Case& c : cases) testutil::writeFile(m_tree / (std::string("b/") + c.name), c.bytes);
    std::string err;
    const std::vector<std::string> rows = Rows({"-M", "exact", "--lines", "--no-text", "検索"}, m_tree / "b", &err);
    std::map<std::string, std::vector<int>> lines;
    for (const std::string& row : rows) lines[row.substr(0, row.find(" ["))].push_back(std::stoi(row.substr(row.find(" [") + 2)));
    EXPECT_EQ((std::vector<int>{2, 3, 4}), lines["cut8.txt"]);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), lines["mark8.txt"]);
    EXPECT_EQ((std::vector<int>{1, 3}), lines["nul16.txt"]);
    EXPECT_EQ((std::vector<int>{2, 4}), lines["euc.txt"]);
    EXPECT_TRUE(lines["mark16.txt"].empty());
    for (const Case& c : cases) {
        const std::string logged = "/" + std::string(c.name) + ": bytes with no character in the encoding searched as the geta mark (U+3013)";
        size_t n = 0;
        for (size_t at = err.find(logged); at != std::string::npos; at = err.find(logged, at + 1)) ++n;
        EXPECT_EQ(c.invalid ? 1u : 0u, n) << c.name << "\n" << err;
    }
    // The offsets of the later hits are those of the bytes in the file.
    const std::vector<std::string> cut = Rows({"-M", "exact", "--offsets", "--no-text", "検索"}, m_tree / "b");
    std::vector<std::string> cutRows;
    for (const std::string& row : cut)
        if (row.rfind("cut8.txt", 0) == 0) cutRows.push_back(row);
    EXPECT_EQ(Occurrences(cases[0].bytes, "検索"), Offsets(cutRows));
}

TEST_F(Encodings, AFiftyMegabyteLineKeepsTheLinesAndOffsetsAfterIt) {
    std::string bytes = "first 検索\n";
    bytes.reserve(51u << 20);
    while (bytes.size() < (50u << 20)) bytes += "あいうえおかきくけこ";
    bytes += " 検索 end of the long line\nthird line\nfourth 検索\n";
    testutil::writeFile(m_tree / "big/u.txt", bytes);
    const std::vector<std::string> rows = Rows({"-M", "exact", "--lines", "--no-text", "検索"}, m_tree / "big");
    EXPECT_EQ((std::vector<std::string>{"u.txt [1]", "u.txt [2]", "u.txt [4]"}), rows);
    const std::vector<std::string> at = Rows({"-M", "exact", "--offsets", "--no-text", "検索"}, m_tree / "big");
    EXPECT_EQ(Occurrences(bytes, "検索"), Offsets(at));
}

} // namespace
