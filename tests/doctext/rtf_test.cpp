// SPDX-License-Identifier: GPL-3.0-or-later
// The RTF reader: the text of groups and control words in reading order,
// code pages and Unicode, what is skipped, and damaged or hostile input.
#include <gtest/gtest.h>
#include <cstdio>
#include "doctext/doctest.h"
#include "doctext/rtf.h"
#include "testutil/testutil.h"

namespace {

using doctest::Lines;
using doctest::MemFd;
using Texts = std::vector<std::string>;

// RTF of a UTF-8 text in CP932: bytes from 0x80 on (and the RTF's own
// special characters, which CP932 trail bytes may be) as \'xx, the rest as
// they are, so trail bytes from 0x40 to 0x7E are often plain characters.
std::string Esc(const std::string& utf8) {
    std::string out;
    for (unsigned char b : testutil::sj(utf8)) {
        if (b >= 0x80 || b == '\\' || b == '{' || b == '}') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\'%02x", b);
            out += buf;
        } else {
            out += (char)b;
        }
    }
    return out;
}

DocOutcome Read(const std::string& rtf, Lines& sink, const DocLimits& limits = {}) {
    MemFd file(rtf);
    EXPECT_GE(file.fd(), 0);
    return ReadRtf(file.fd(), limits, sink);
}

const std::string kJaHead = "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 " + Esc("ＭＳ 明朝") +
                            ";}{\\f1\\froman\\fcharset0 Times New Roman;}}"
                            "{\\colortbl;\\red255\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}}"
                            "{\\info{\\title " + Esc("題名") + "}{\\author someone}}\\f0 ";

TEST(RtfReader, TextInReadingOrderOneLineAParagraphOrRow) {
    const struct {
        const char* what;
        std::string rtf;
        Texts want;
    } cases[] = {
        {"a phrase split by formatting groups comes out whole",
         kJaHead + Esc("今期は") + "{\\b " + Esc("前") + "}{\\i\\cf1 " + Esc("年") + "}" + Esc("比") + "\\par " +
             Esc("二行目ソ表") + "\\par}",
         {"今期は前年比", "二行目ソ表"}},
        {"a font's character set gives the code page of its bytes",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times;}{\\f1\\fnil\\fcharset128 Gothic;}}"
         "\\f0 caf\\'e9 {\\f1 " + Esc("日本") + "}\\par}",
         {"café 日本"}},
        {"other code pages through \\ansicpg and \\fcharset",
         "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset161 Greek;}}\\'cf\\'f0\\'e8 {\\f0 \\'e1}\\par}", {"При α"}},
        {"the default font's code page holds before any \\f",
         "{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0 Times;}{\\f1\\fcharset128 Gothic;}}" + Esc("売上") + "\\par}",
         {"売上"}},
        {"\\u with its fallback skipped, negative values, surrogate pairs",
         "{\\rtf1\\ansi\\uc1\\u26085?\\u26412?{\\uc2\\u35486\\'8c\\'ea} \\u-223?\\u-10179?\\u-8704?\\par}",
         {"日本語 Ａ😀"}},
        {"non-text and ignorable destinations are passed over",
         kJaHead + "{\\*\\generator Writer;}{\\*\\bkmkstart b1}" + Esc("本文") +
             "{\\pict\\pngblip 89504e47{}}{\\*\\shppict{\\pict 00ff}}{\\*\\unknownthing x}"
             "{\\field{\\*\\fldinst HYPERLINK \"http://example.com\"}{\\fldrslt " + Esc("リンク") + "}}"
             "{\\object{\\*\\objdata 0102}{\\result " + Esc("結果") + "}}"
             "{\\listtext 1.\\tab}" + Esc("です") + "\\par}",
         {"本文リンク結果です"}},
        {"table rows with their cells joined by tabs",
         kJaHead + "\\trowd\\cellx1000\\cellx2000\\cellx3000\\pard\\intbl " + Esc("品名") + "\\cell\\cell " + Esc("数") +
             "\\par " + Esc("量") + "\\cell\\row\\pard " + Esc("後") + "\\par}",
         {"品名\t\t数 量", "後"}},
        {"line and paragraph ends, tabs, special characters",
         "{\\rtf1\\ansi one\\line two\\tab three\\~four\\emdash five\\{\\}\\\\\\par\n"
         "six\\\nseven\\page eight\\-nine\\lquote q\\rquote\\par}",
         {"one", "two\tthree four—five{}\\", "six", "seven", "eightnine‘q’"}},
        {"source line breaks are no text, control bytes are spaces",
         "{\\rtf1\\ansi spl\r\nit\x01word\\par}", {"split word"}},
        {"binary data is passed over, braces in it too",
         "{\\rtf1\\ansi a\\bin3 }{xb{\\pict\\bin4 }}}}}c\\par}", {"abc"}},
        {"headers, footers, footnotes, comments and hidden text come after the body",
         "{\\rtf1\\ansi\\ansicpg932{\\header " + Esc("ヘッダ") + "\\par}{\\footer foot\\par}Body1{\\footnote Note\\par} end\\par"
         "{\\v hidden}visible\\par{\\*\\atnid me}{\\*\\annotation " + Esc("注釈") + "\\par}last\\par}",
         {"Body1 end", "visible", "last", "ヘッダ", "foot", "Note", "hidden", "注釈"}},
    };
    for (const auto& c : cases) {
        Lines sink;
        const DocOutcome out = Read(c.rtf, sink);
        EXPECT_EQ(DocResult::Ok, out.result) << c.what << ": " << out.detail;
        EXPECT_EQ(c.want, sink.lines) << c.what;
        for (const std::string& label : sink.labels) EXPECT_EQ("", label) << c.what;
        EXPECT_TRUE(sink.clean) << c.what;
    }
}

TEST(RtfReader, DamagedOrHostileDocumentsEndWithTheirResult) {
    DocLimits small;
    small.cbMaxText = 20;
    const struct {
        const char* what;
        std::string rtf;
        DocLimits limits;
        DocResult result;
        Texts want;
    } cases[] = {
        {"not RTF", "hello {\\rtf1 x}", {}, DocResult::Corrupt, {}},
        {"empty", "", {}, DocResult::Corrupt, {}},
        {"cut short inside a group", "{\\rtf1\\ansi abc\\par {\\b def", {}, DocResult::Corrupt, {"abc", "def"}},
        {"cut short inside a skipped group", "{\\rtf1\\ansi abc\\par {\\pict 0011", {}, DocResult::Corrupt, {"abc"}},
        {"cut short in a control word", "{\\rtf1\\ansi abc\\", {}, DocResult::Corrupt, {"abc"}},
        {"groups nested without end", "{\\rtf1 " + std::string(200000, '{'), {}, DocResult::TooLarge, {}},
        {"text past the limit", "{\\rtf1 0123456789\\par 0123456789\\par 0123456789\\par}", small,
         DocResult::TooLarge, {"0123456789"}},
    };
    for (const auto& c : cases) {
        Lines sink;
        const DocOutcome out = Read(c.rtf, sink, c.limits);
        EXPECT_EQ(c.result, out.result) << c.what << ": " << out.detail;
        EXPECT_FALSE(out.detail.empty()) << c.what;
        EXPECT_EQ(c.want, sink.lines) << c.what;
    }
}

TEST(RtfReader, StopsWhenTheSinkSaysSo) {
    Lines sink;
    sink.stopAfter = 2;
    EXPECT_EQ(DocResult::Stopped, Read("{\\rtf1 a\\par b\\par c\\par d\\par}", sink).result);
    EXPECT_EQ((Texts{"a", "b"}), sink.lines);

    doctest::Stopped stopped;
    EXPECT_EQ(DocResult::Stopped, Read("{\\rtf1 a\\par}", stopped).result);
    EXPECT_TRUE(stopped.lines.empty());
}

// A long document read block by block: a phrase across the blocks' edge
// (a double-byte character cut there included) and deep, long skipped
// destinations keep the text right.
TEST(RtfReader, TextAcrossBlocksOfTheInput) {
    std::string rtf = kJaHead + "{\\pict " + std::string(70000, '0') + "}";
    rtf += std::string(65536 - rtf.size() % 65536 - 3, ' ');
    rtf += Esc("前年比") + "\\par}"; // the first \'xx cut by the block's end
    Lines sink;
    EXPECT_EQ(DocResult::Ok, Read(rtf, sink).result);
    EXPECT_EQ((Texts{"前年比"}), sink.lines);
}

} // namespace
