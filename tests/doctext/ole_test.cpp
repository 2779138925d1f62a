// SPDX-License-Identifier: GPL-3.0-or-later
// The legacy Office readers: Word's pieces, Excel's records, PowerPoint's
// text atoms, and the compound files around them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>

#include "doctext/ole.h"
#include "doctext/olebuild.h"
#include "testutil/testutil.h"

using namespace olebuild;

namespace {

struct Got {
    std::string text, location;
    bool operator==(const Got&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Got& l) { return o << "[" << l.location << "] " << l.text; }

// Keeps the lines; says stop after nStop of them when asked to.
struct Sink : CDocSink {
    std::vector<Got> lines;
    size_t nStop = SIZE_MAX;
    bool Line(std::string_view text, std::string_view location) override {
        EXPECT_EQ(std::string_view::npos, text.find_first_of("\r\n"));
        lines.push_back({std::string(text), std::string(location)});
        return lines.size() < nStop;
    }
};

std::vector<Got> Texts(std::initializer_list<const char*> texts) {
    std::vector<Got> v;
    for (const char* t : texts) v.push_back({t, ""});
    return v;
}

DocOutcome ReadWord(const WordStreams& w, Sink& sink, const DocLimits& limits = {}) {
    COleMemStream word(w.word), table(w.table);
    return ReadWordStreams(word, nullptr, &table, limits, sink);
}

TEST(LegacyWord, JoinsPiecesOfBothFormsIntoParagraphsInStoryOrder) {
    // 「前年比」 split over three pieces; an 8-bit piece in Windows-1252; the
    // header story's text after the body.
    Sink sink;
    const DocOutcome out = ReadWord(MakeWord({{u"今期の売上は前"},
                                              {u"年"},
                                              {u"比120%でした。\r"},
                                              {u"Caf\u00e9 \u0093ok\u0094\r", true},
                                              {u"\r\r本文の後のヘッダー\r"}}),
                                    sink);
    EXPECT_EQ(DocResult::Ok, out.result) << out.detail;
    EXPECT_EQ(Texts({"今期の売上は前年比120%でした。", "Café “ok”", "本文の後のヘッダー"}), sink.lines);
}

TEST(LegacyWord, SkipsFieldCodesAndJoinsTableCells) {
    const struct {
        std::u16string text;
        std::vector<Got> want;
    } cases[] = {
        {u"\x13 HYPERLINK \"http://x/\" \x14リンク\x15先\r", Texts({"リンク先"})},
        {u"\x13 IF \x13 PAGE \x14 1\x15 = 1 \x14はい\x15です\r", Texts({"はいです"})},
        {u"前\x13 XE \"索引\" \x15後\r", Texts({"前後"})},
        {u"名前\x07値\x07\x07" u"a\x07" u"b\x07\x07", Texts({"名前\t値", "a\tb"})},
        // A manual line break is dropped, pictures and marks too; other
        // control characters become spaces; a non-breaking hyphen stays one.
        {u"行\x0b続き\x01\x08x\x1e" u"y\x03z\x0c次\r", Texts({"行続きx-y z", "次"})},
        // A lone surrogate stands for U+FFFD, a pair for its character.
        {u"\xd83d\xde00|\xd800|\r", Texts({"😀|\xEF\xBF\xBD|"})},
    };
    for (const auto& c : cases) {
        Sink sink;
        EXPECT_EQ(DocResult::Ok, ReadWord(MakeWord({{c.text}}), sink).result);
        EXPECT_EQ(c.want, sink.lines);
    }
}

TEST(LegacyWord, EncryptedDamagedAndCutDocuments) {
    const WordStreams good = MakeWord({{u"本文\r"}});
    auto with = [&](size_t at, const std::string& bytes, const WordStreams& from) {
        WordStreams w = from;
        w.word.replace(at, bytes.size(), bytes);
        return w;
    };
    WordStreams pastEnd = good;
    pastEnd.word.resize(1024 + 2); // the piece's second character is gone
    WordStreams badTable = good;
    badTable.table[5] = '\x07'; // no piece table after the property list
    WordStreams outOfOrder = MakeWord({{u"a"}, {u"b"}});
    outOfOrder.table.replace(4 + 5 + 4, 4, Le32(5)); // the second piece's start past its end
    // Three pieces of blanks over one run of the stream: more than it holds.
    const std::u16string blanks(300, u' ');
    WordStreams overlap = MakeWord({{blanks}, {blanks}, {blanks}});
    const size_t pcds = 4 + 5 + 4 * 4;
    for (int k = 1; k < 3; ++k) overlap.table.replace(pcds + 8 * k + 2, 4, overlap.table.substr(pcds + 2, 4));
    overlap.word.resize(1024 + 600);
    const struct {
        WordStreams w;
        DocResult want;
    } cases[] = {
        {overlap, DocResult::Corrupt},
        {MakeWord({{u"秘密\r"}}, kWordOneTable | kWordEncrypted), DocResult::Encrypted},
        {MakeWord({{u"秘密\r"}}, kWordOneTable | 0x8000), DocResult::Encrypted},
        {with(0, Le16(0x1234), good), DocResult::Corrupt},
        {MakeWord({{u"古い\r"}}, kWordOneTable, 0x0065), DocResult::Corrupt},
        {{good.word.substr(0, 200), good.table}, DocResult::Corrupt},
        {pastEnd, DocResult::Corrupt},
        {{good.word, good.table.substr(0, 10)}, DocResult::Corrupt},
        {badTable, DocResult::Corrupt},
        {outOfOrder, DocResult::Corrupt},
    };
    for (const auto& c : cases) {
        Sink sink;
        EXPECT_EQ(c.want, ReadWord(c.w, sink).result) << &c - cases;
    }
    // The document names 0Table, which is missing.
    const WordStreams zero = MakeWord({{u"本文\r"}}, 0);
    COleMemStream word(zero.word), table(zero.table);
    Sink sink;
    EXPECT_EQ(DocResult::Corrupt, ReadWordStreams(word, nullptr, &table, {}, sink).result);
    EXPECT_EQ(DocResult::Ok, ReadWordStreams(word, &table, nullptr, {}, sink).result);
    EXPECT_EQ(Texts({"本文"}), sink.lines);
}

TEST(LegacyWord, StopsAtTheTextLimitAndWhenTheSinkSaysSo) {
    const WordStreams w = MakeWord({{u"一行目\r二行目\r三行目\r"}});
    DocLimits limits;
    limits.cbMaxText = 20; // two lines of 9 bytes, not three
    Sink small;
    EXPECT_EQ(DocResult::TooLarge, ReadWord(w, small, limits).result);
    EXPECT_EQ(Texts({"一行目", "二行目"}), small.lines);
    Sink stop;
    stop.nStop = 1;
    EXPECT_EQ(DocResult::Stopped, ReadWord(w, stop).result);
    EXPECT_EQ(Texts({"一行目"}), stop.lines);
    // A paragraph longer than a line may be goes out in pieces.
    Sink longer;
    EXPECT_EQ(DocResult::Ok, ReadWord(MakeWord({{std::u16string((1 << 20) + 5, u'a') + u"\r"}}), longer).result);
    ASSERT_EQ(2u, longer.lines.size());
    EXPECT_EQ(size_t(1) << 20, longer.lines[0].text.size());
    EXPECT_EQ("aaaaa", longer.lines[1].text);
}

// A shared string table of three strings: the second's characters go on in a
// CONTINUE record that switches from 8-bit to UTF-16; the third has rich-text
// runs and an extension block, the extension split over another CONTINUE.
std::string Sst() {
    const std::string s0 = Le16(2) + "\x01" + U16(u"売上");
    const std::string s1a = Le16(6) + std::string(1, '\0') + "Tot";
    const std::string s1b = "\x01" + U16(u"合計!");
    const std::string s2 = Le16(2) + "\x0d" + Le16(1) + Le32(6) + U16(u"経費") + Le32(0) + "abc";
    return Rec(0x00FC, Le32(3) + Le32(3) + s0 + s1a) + Rec(0x003C, s1b + s2) + Rec(0x003C, "def");
}

TEST(LegacySheet, RowsOfEachSheetWithSharedStringsLabelsAndNumbers) {
    const std::string chart = Bof(0x0020) + LabelSst(9, 9, 0) + Eof(); // inside a sheet: not cells of it
    const std::string book = MakeWorkbook(
        {{u"売上", LabelSst(0, 0, 0) + LabelSst(0, 1, 1) + Number(1, 0, 1.5) + Rk(1, 1, 100 << 2 | 2) +
                       Rk(1, 2, 12345 << 2 | 3) + Label(1, 3, u"前年比\n120%") + chart +
                       Rec(0x0006, Cell(2, 1) + std::string(6, '\0') + Le16(0xFFFF) + std::string(6, '\0')) +
                       Rec(0x0207, XlString(u"式の値")) +
                       Rec(0x00BD, Le16(3) + Le16(4) + Le16(0) + Le32(7 << 2 | 2) + Le16(0) + Le32(8 << 2 | 2) + Le16(5)) +
                       // A comment: its text over two CONTINUE records, then its formatting.
                       Rec(0x01B6, std::string(10, '\0') + Le16(7) + std::string(6, '\0')) +
                       Rec(0x003C, "\x01" + U16(u"メモ")) + Rec(0x003C, std::string("\0Note:", 6)) +
                       Rec(0x003C, std::string(16, '\0'))},
         {u"経費", LabelSst(4, 27, 2)}},
        Sst());
    COleMemStream s(book);
    Sink sink;
    const DocOutcome out = ReadSheetStream(s, {}, sink);
    EXPECT_EQ(DocResult::Ok, out.result) << out.detail;
    const std::vector<Got> want = {
        {"売上\tTot合計!", "売上!A1"},
        {"1.5\t100\t123.45\t前年比120%", "売上!A2"},
        {"式の値", "売上!B3"},
        {"7\t8", "売上!E4"},
        {"メモNote:", "売上"},
        {"経費", "経費!AB5"},
    };
    EXPECT_EQ(want, sink.lines);
}

TEST(LegacySheet, EncryptedOlderCutAndTooLargeWorkbooks) {
    const std::string cells = LabelSst(0, 0, 0);
    const std::string book = MakeWorkbook({{u"S", cells}}, Sst());
    std::string biff5 = book;
    biff5.replace(4, 2, Le16(0x0500));
    DocLimits tiny;
    tiny.cbMaxText = 8;
    DocLimits oneSheet;
    oneSheet.nMaxPages = 1;
    const struct {
        std::string book;
        DocLimits limits;
        DocResult want;
    } cases[] = {
        {MakeWorkbook({{u"S", cells}}, Rec(0x002F, std::string(6, '\0')) + Sst()), {}, DocResult::Encrypted},
        {biff5, {}, DocResult::Corrupt},
        {"not a workbook at all", {}, DocResult::Corrupt},
        {book.substr(0, book.size() - 3), {}, DocResult::Corrupt},
        {book.substr(0, 60), {}, DocResult::Corrupt},
        {book, tiny, DocResult::TooLarge},
        {MakeWorkbook({{u"S", cells}, {u"T", cells}}, Sst()), oneSheet, DocResult::TooLarge},
    };
    for (const auto& c : cases) {
        COleMemStream s(c.book);
        Sink sink;
        EXPECT_EQ(c.want, ReadSheetStream(s, c.limits, sink).result) << &c - cases;
    }
}

// A presentation's stream: the document container with its slide list (the
// outline text) and the masters' list, a master, two slides, a notes page.
std::string Presentation() {
    const std::string slideList = Container(0x0FF0, SlidePersist() + TextChars(u"表題\r本文の一行目") + SlidePersist() +
                                                        TextBytes("Second \x93title\x94"));
    const std::string masterList = Container(0x0FF0, SlidePersist() + TextBytes("Click to edit"), 1);
    const std::string drawing = Container(0xF002, Container(0xF004, Container(0xF00D, TextChars(u"図の中の文字"))));
    return Container(0x03E8, masterList + slideList) + Container(0x03F8, TextBytes("Master title")) +
           Container(0x03EE, Atom(0x03EF, std::string(24, '\0')) + drawing) +
           Container(0x03EE, Container(0x040C, TextBytes("box\x0bwith break"))) +
           Container(0x03F0, TextChars(u"ノート"));
}

TEST(LegacySlides, WithoutADirectoryTextAtomsInStreamOrderLabelledBySlide) {
    const std::string doc = Presentation();
    COleMemStream s(doc);
    Sink sink;
    const DocOutcome out = ReadSlidesStream(s, nullptr, {}, sink);
    EXPECT_EQ(DocResult::Ok, out.result) << out.detail;
    const std::vector<Got> want = {
        {"表題", "slide 1"}, {"本文の一行目", "slide 1"}, {"Second “title”", "slide 2"},
        {"図の中の文字", "slide 1"}, {"boxwith break", "slide 2"}, {"ノート", "slide 1"},
    };
    EXPECT_EQ(want, sink.lines);
}

TEST(LegacySlides, EncryptedCutAndTooDeepPresentations) {
    const std::string doc = Presentation();
    std::string deep = TextBytes("x");
    for (int i = 0; i < 80; ++i) deep = Container(0xF003, deep);
    DocLimits oneSlide;
    oneSlide.nMaxPages = 1;
    const struct {
        std::string doc;
        DocLimits limits;
        DocResult want;
    } cases[] = {
        {doc + Container(0x2F14, Atom(0x2F15, "x")), {}, DocResult::Encrypted},
        {doc.substr(0, doc.size() - 4), {}, DocResult::Corrupt},
        {doc + "abc", {}, DocResult::Corrupt},
        {deep, {}, DocResult::Corrupt},
        {doc, oneSlide, DocResult::TooLarge},
    };
    for (const auto& c : cases) {
        COleMemStream s(c.doc);
        Sink sink;
        EXPECT_EQ(c.want, ReadSlidesStream(s, nullptr, c.limits, sink).result) << &c - cases;
    }
}

// A presentation saved twice: slide 1 was changed by the second save, its
// old container left in the stream; slide 2 lies before slide 1.
struct Saved {
    std::string doc, user;
};
Saved SavedTwice(bool fEncrypted = false) {
    std::string doc;
    auto put = [&](const std::string& rec) {
        const uint32_t at = uint32_t(doc.size());
        doc += rec;
        return at;
    };
    const uint32_t oldOne = put(Container(0x03EE, TextBytes("old text")));
    const uint32_t two = put(Container(0x03EE, Container(0xF002, Container(0xF00D, TextChars(u"二枚目の図")))));
    const uint32_t one = put(Container(0x03EE, Container(0xF00D, TextChars(u"一枚目の図"))));
    put(Container(0x03F8, TextBytes("Master")));
    const uint32_t notes =
        put(Container(0x03F0, Atom(0x03F1, Le32(257) + Le32(0)) + Container(0xF00D, TextChars(u"ノート"))));
    const uint32_t document =
        put(Container(0x03E8, Container(0x0FF0, SlidePersist(4) + TextBytes("Click to edit"), 1) +
                                  Container(0x0FF0, SlidePersist(2, 256) + TextChars(u"表題一\r本文") +
                                                        SlidePersist(3, 257) + TextBytes("Title two")) +
                                  Container(0x0FF0, SlidePersist(5), 2)));
    uint32_t edit1 = 0, edit2 = 0;
    put(Edit(uint32_t(doc.size()), {{1, document}, {2, oldOne}, {3, two}}, 0, 1, edit1));
    put(Edit(uint32_t(doc.size()), {{2, one}, {5, notes}}, edit1, 1, edit2, fEncrypted));
    return {doc, CurrentUser(edit2)};
}

TEST(LegacySlides, SlidesInTheListsOrderThroughThePersistDirectory) {
    const Saved p = SavedTwice();
    COleMemStream doc(p.doc), user(p.user);
    Sink sink;
    const DocOutcome out = ReadSlidesStream(doc, &user, {}, sink);
    EXPECT_EQ(DocResult::Ok, out.result) << out.detail;
    const std::vector<Got> want = {
        {"表題一", "slide 1"}, {"本文", "slide 1"}, {"一枚目の図", "slide 1"},
        {"Title two", "slide 2"}, {"二枚目の図", "slide 2"}, {"ノート", "slide 2"},
    };
    EXPECT_EQ(want, sink.lines);
    // An edit that names an encryption session.
    const Saved e = SavedTwice(true);
    COleMemStream edoc(e.doc), euser(e.user);
    Sink esink;
    EXPECT_EQ(DocResult::Encrypted, ReadSlidesStream(edoc, &euser, {}, esink).result);
    // A Current User that points nowhere: the stream in its own order.
    const std::string lost = CurrentUser(7);
    COleMemStream ldoc(p.doc), luser(lost);
    Sink lsink;
    EXPECT_EQ(DocResult::Ok, ReadSlidesStream(ldoc, &luser, {}, lsink).result);
    ASSERT_FALSE(lsink.lines.empty());
    EXPECT_EQ((Got{"old text", "slide 1"}), lsink.lines[0]);
}

TEST(LegacySlides, ADirectoryThatNamesOnePageForEverySlideIsDamaged) {
    // Slide entries that all name one slide of blank records: read once,
    // not once a slide.
    std::string doc = Container(0x03EE, std::string(3000, '\0'));
    std::string list;
    for (int k = 0; k < 50; ++k) list += SlidePersist(2, 256 + k);
    const uint32_t document = uint32_t(doc.size());
    doc += Container(0x03E8, Container(0x0FF0, list));
    uint32_t edit = 0;
    doc += Edit(uint32_t(doc.size()), {{1, document}, {2, 0}}, 0, 1, edit);
    const std::string user = CurrentUser(edit);
    COleMemStream d(doc), u(user);
    Sink sink;
    EXPECT_EQ(DocResult::Corrupt, ReadSlidesStream(d, &u, {}, sink).result);
}

// A compound file with the named streams, written by libgsf.
void WriteCompound(const std::string& path, const std::vector<std::pair<const char*, std::string>>& streams) {
    GError* err = nullptr;
    GsfOutput* out = gsf_output_stdio_new(path.c_str(), &err);
    ASSERT_NE(nullptr, out);
    GsfOutfile* ole = gsf_outfile_msole_new(out);
    for (const auto& [name, bytes] : streams) {
        GsfOutput* child = gsf_outfile_new_child(ole, name, FALSE);
        gsf_output_write(child, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
        gsf_output_close(child);
        g_object_unref(child);
    }
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole); // closed with it
    g_object_unref(out);
}

DocOutcome ReadFile(const std::string& path, DocKind kind, Sink& sink) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    const DocOutcome out = ReadLegacyOffice(fd, kind, {}, sink);
    EXPECT_NE(-1, fcntl(fd, F_GETFD)) << "the descriptor stays open";
    close(fd);
    return out;
}

TEST(LegacyOffice, FindsTheStreamsOfEachKindInTheCompoundFile) {
    testutil::TempDir dir;
    const WordStreams w = MakeWord({{u"文書の本文\r"}});
    // Streams larger than the small-block limit, so both kinds of blocks are read.
    const std::string big(5000, '\0');
    WriteCompound(dir / "a.doc", {{"WordDocument", w.word + big}, {"1Table", w.table}});
    WriteCompound(dir / "b.xls", {{"Workbook", MakeWorkbook({{u"表", LabelSst(2, 1, 0)}}, Sst()) + big}});
    const Saved saved = SavedTwice();
    WriteCompound(dir / "c.ppt", {{"PowerPoint Document", saved.doc}, {"Current User", saved.user}});
    const struct {
        const char* name;
        DocKind kind;
        Got first;
    } cases[] = {
        {"a.doc", DocKind::LegacyWord, {"文書の本文", ""}},
        {"b.xls", DocKind::LegacySheet, {"売上", "表!B3"}},
        {"c.ppt", DocKind::LegacySlides, {"表題一", "slide 1"}},
    };
    for (const auto& c : cases) {
        Sink sink;
        const DocOutcome out = ReadFile(dir / c.name, c.kind, sink);
        EXPECT_EQ(DocResult::Ok, out.result) << c.name << ": " << out.detail;
        ASSERT_FALSE(sink.lines.empty()) << c.name;
        EXPECT_EQ(c.first, sink.lines[0]);
    }
}

TEST(LegacyOffice, EncryptedMissingAndForeignFiles) {
    testutil::TempDir dir;
    WriteCompound(dir / "ooxml.doc", {{"EncryptionInfo", "x"}, {"EncryptedPackage", "y"}});
    WriteCompound(dir / "user.ppt", {{"PowerPoint Document", Presentation()}, {"Current User", CurrentUser(0, 0xF3D1C4DF)}});
    WriteCompound(dir / "none.doc", {{"Other", "x"}});
    WriteCompound(dir / "book.xls", {{"Book", "x"}});
    testutil::writeFile(dir / "text.doc", "plain text, not a compound file\n");
    const struct {
        const char* name;
        DocKind kind;
        DocResult want;
    } cases[] = {
        {"ooxml.doc", DocKind::LegacyWord, DocResult::Encrypted},
        {"user.ppt", DocKind::LegacySlides, DocResult::Encrypted},
        {"none.doc", DocKind::LegacyWord, DocResult::Corrupt},
        {"book.xls", DocKind::LegacySheet, DocResult::Corrupt},
        {"text.doc", DocKind::LegacyWord, DocResult::Corrupt},
    };
    for (const auto& c : cases) {
        Sink sink;
        EXPECT_EQ(c.want, ReadFile(dir / c.name, c.kind, sink).result) << c.name;
        EXPECT_TRUE(sink.lines.empty()) << c.name;
    }
}

// xls2csv (catdoc's) reads the same rows from the same workbook, where it is
// installed: a check of the records against a reader that is not ours.
TEST(LegacyOffice, SheetRowsAgreeWithXls2csv) {
    if (system("command -v xls2csv >/dev/null 2>&1") != 0) GTEST_SKIP() << "xls2csv is not installed";
    testutil::TempDir dir;
    const std::string path = dir / "b.xls";
    WriteCompound(path, {{"Workbook", MakeWorkbook({{u"売上", LabelSst(0, 0, 0) + LabelSst(0, 1, 1) + Number(1, 0, 1.5) +
                                                                  Rk(1, 1, 100 << 2 | 2) + Label(1, 2, u"前年比")}},
                                                   Sst())}});
    Sink sink;
    ASSERT_EQ(DocResult::Ok, ReadFile(path, DocKind::LegacySheet, sink).result);
    FILE* p = popen(("xls2csv -d utf-8 '" + path + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(nullptr, p);
    std::string csv;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) csv.append(buf, n);
    ASSERT_EQ(0, pclose(p));
    // "a","b" rows to a<TAB>b.
    std::vector<std::string> theirs;
    for (size_t at = 0, end; at < csv.size(); at = end + 1) {
        end = csv.find('\n', at);
        if (end == std::string::npos) end = csv.size();
        std::string row = csv.substr(at, end - at);
        if (row.empty() || row == "\f") continue;
        for (size_t q; (q = row.find("\",\"")) != std::string::npos;) row.replace(q, 3, "\t");
        theirs.push_back(row.substr(1, row.size() - 2));
    }
    std::vector<std::string> ours;
    for (const Got& g : sink.lines) ours.push_back(g.text);
    EXPECT_EQ(theirs, ours);
    EXPECT_EQ(2u, ours.size());
}

} // namespace
