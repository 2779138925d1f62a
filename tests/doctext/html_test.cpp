// SPDX-License-Identifier: GPL-3.0-or-later
// The web page reader: the text a browser shows, line by line, in the
// encoding the page's mark, its container, its meta tag or its bytes say.
#include <gtest/gtest.h>
#include <iconv.h>
#include "doctext/doctest.h"
#include "doctext/html.h"
#include "testutil/testutil.h"

namespace {

using doctest::Lines;
using doctest::MemFd;
using Texts = std::vector<std::string>;

// The bytes of a UTF-8 text in another encoding (iconv's name).
std::string Enc(const std::string& utf8, const char* to) {
    iconv_t cd = iconv_open(to, "UTF-8");
    EXPECT_NE((iconv_t)-1, cd) << to;
    if (cd == (iconv_t)-1) return {};
    std::string out(utf8.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(utf8.data());
    size_t left = utf8.size(), room = out.size();
    char* dst = out.data();
    EXPECT_NE((size_t)-1, iconv(cd, &src, &left, &dst, &room)) << to;
    iconv(cd, nullptr, nullptr, &dst, &room);
    iconv_close(cd);
    out.resize(out.size() - room);
    return out;
}

DocOutcome Read(const std::string& html, Lines& sink, const DocLimits& limits = {}) {
    MemFd file(html);
    EXPECT_GE(file.fd(), 0);
    return ReadHtml(file.fd(), limits, sink);
}

TEST(HtmlReader, TheTextABrowserShowsOneLineABlock) {
    const struct {
        const char* what;
        std::string html;
        Texts want;
    } cases[] = {
        {"a phrase split by inline elements comes out whole",
         "<html><body><p>今期は<b>前</b><i class=\"x\">年</i><span>比</span></p><P>次の段落</P></body></html>",
         {"今期は前年比", "次の段落"}},
        {"scripts, styles and comments are dropped; the title is a line",
         "<head><title>題名</title><style>p { color: red }</style>"
         "<script>if (a<b) document.write('</p>x'); var s = '</scr' + 'ipt>';</script></head>"
         "<body><!-- <p>no</p> -- still -->本文<!---->と<!-->続き<SCRIPT type=x>y</Script >後</body>",
         {"題名", "本文と続き後"}},
        {"character references",
         "<p>&lt;a&gt; &amp; &copy;&#x41;&#66;&eacute; &nbsp;x &unknown; &amp &#128;&#0;&#x110000;&quot;&apos;</p>",
         {"<a> & ©ABé  x &unknown; & €\xEF\xBF\xBD\xEF\xBF\xBD\"'"}},
        {"white space collapsed, kept in pre",
         "<p>  a \n\t b  </p><pre>x  y\n  z</pre>\n<p>\n</p>", {"a b", "x  y", "z"}},
        {"table rows with their cells joined by tabs",
         "<table><tr><td>品名</td><td><p>数</p><p>量</p></td></tr>\n<tr><th>a</th><td></td><td>b</td></tr></table>after",
         {"品名\t数 量", "a\t\tb", "after"}},
        {"headings, list items, breaks and divisions end lines",
         "<h1>題</h1><ul><li>一<li>二</ul>a<br>b<br/>c<div>d</div>e<hr>f", {"題", "一", "二", "a", "b", "c", "d", "e", "f"}},
        {"attributes, quoted or not, are no text",
         "<a title=\"x>y\" href='z>' data-q=a\"b>link</a><img alt=\"画像\">!", {"link!"}},
        {"a < that opens no tag is text; CDATA is text; declarations are not",
         "<!DOCTYPE html><?php x ?>a < b, a<3 <![CDATA[x<y]]]></>", {"a < b, a<3 x<y]"}},
        {"control characters are spaces", "a\x01" "b\x7f" "c", {"a b c"}},
        {"a page cut short inside a tag", "<p>abc</p><b class=\"", {"abc"}},
    };
    for (const auto& c : cases) {
        Lines sink;
        const DocOutcome out = Read(c.html, sink);
        EXPECT_EQ(DocResult::Ok, out.result) << c.what << ": " << out.detail;
        EXPECT_EQ(c.want, sink.lines) << c.what;
        for (const std::string& label : sink.labels) EXPECT_EQ("", label) << c.what;
        EXPECT_TRUE(sink.clean) << c.what;
    }
}

TEST(HtmlReader, TheEncodingFromTheMarkTheMetaTagOrTheBytes) {
    // A wave dash read from CP932, EUC-JP or ISO-2022-JP is the character
    // CP932 gives its code (U+FF5E), the one that reads back to that code.
    const std::string text = "売上ソ表〜①", cpText = "売上ソ表～①";
    const std::string body = "<p>" + text + "</p>";
    const std::string meta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
    const std::string longAscii = "<p>" + std::string(70000, 'a') + "</p>";
    const struct {
        const char* what;
        std::string html;
        Texts want;
    } cases[] = {
        {"Shift_JIS from http-equiv", meta + "Shift_JIS\">" + testutil::sj(body), {cpText}},
        {"EUC-JP from meta charset", "<meta charset='euc-jp'>" + Enc(body, "EUC-JP-MS"), {cpText}},
        {"ISO-2022-JP from the XML declaration",
         "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?><html>" + Enc("<p>売上ソ表</p>", "ISO-2022-JP"),
         {"売上ソ表"}},
        {"the byte-order mark before the meta tag", "\xEF\xBB\xBF" + meta + "Shift_JIS\">" + body, {text}},
        {"UTF-16LE with its mark", Enc("\uFEFF" + meta + "Shift_JIS\">" + body, "UTF-16LE"), {text}},
        {"UTF-16BE with its mark", Enc("\uFEFF" + body, "UTF-16BE"), {text}},
        {"a UTF-16 label in the page means UTF-8", "<meta charset=utf-16>" + body, {text}},
        {"windows-1252 for latin1", "<meta charset=iso-8859-1><p>caf\xE9 \x80</p>", {"café €"}},
        {"detected Shift_JIS", "<p>x</p>" + testutil::sj(body), {"x", cpText}},
        {"detected EUC-JP", Enc(body, "EUC-JP-MS"), {cpText}},
        {"detected ISO-2022-JP", Enc("<p>売上ソ表</p>", "ISO-2022-JP"), {"売上ソ表"}},
        {"detected UTF-8", body, {text}},
        {"detected past a long ASCII beginning", longAscii + testutil::sj(body), {std::string(70000, 'a'), cpText}},
        {"bytes that do not decode", "<meta charset=utf-8><p>a\xFF" "b\xC0\xAF" "c\xED\xA0\x80" "d\xE5\xA3</p>",
         {"a〓b〓〓c〓〓〓d〓〓"}},
        {"a character cut by the blocks of the input", "<p>" + std::string(65532, 'a') + "売上</p>",
         {std::string(65532, 'a') + "売上"}},
    };
    for (const auto& c : cases) {
        Lines sink;
        const DocOutcome out = Read(c.html, sink);
        EXPECT_EQ(DocResult::Ok, out.result) << c.what << ": " << out.detail;
        EXPECT_EQ(c.want, sink.lines) << c.what;
    }
}

TEST(HtmlReader, PagesInMemoryTakeTheirContainersCharset) {
    const std::string jis = "<meta charset=utf-8><p>" + Enc("売上ソ表", "ISO-2022-JP") + "</p>";
    const std::string euc = "<p>" + Enc("売上", "EUC-JP-MS") + "</p>";
    const struct {
        std::string bytes;
        const char* hint;
        Texts want;
    } cases[] = {
        {jis, "ISO-2022-JP", {"売上ソ表"}},
        {euc, "euc-jp", {"売上"}},
        {testutil::sj("<p>売上</p>"), "shift_jis", {"売上"}},
        {"\xEF\xBB\xBF<p>売上</p>", "shift_jis", {"売上"}},
        {Enc("<p>売上</p>", "UTF-16LE"), "utf-16", {"売上"}},
        {testutil::sj("<p>売上</p>"), "no-such-charset", {"売上"}},
    };
    for (const auto& c : cases) {
        Lines sink;
        EXPECT_EQ(DocResult::Ok, ReadHtmlBytes(c.bytes, c.hint, {}, sink).result) << c.hint;
        EXPECT_EQ(c.want, sink.lines) << c.hint;
    }
}

TEST(HtmlReader, LimitsAndStops) {
    DocLimits small;
    small.cbMaxText = 10;
    Lines sink;
    const DocOutcome out = Read("<p>0123456</p><p>0123456</p>", sink, small);
    EXPECT_EQ(DocResult::TooLarge, out.result);
    EXPECT_FALSE(out.detail.empty());
    EXPECT_EQ((Texts{"0123456"}), sink.lines);

    Lines two;
    two.stopAfter = 2;
    EXPECT_EQ(DocResult::Stopped, Read("a<br>b<br>c<br>d", two).result);
    EXPECT_EQ((Texts{"a", "b"}), two.lines);

    doctest::Stopped stopped;
    EXPECT_EQ(DocResult::Stopped, Read("<p>a</p>", stopped).result);
    EXPECT_TRUE(stopped.lines.empty());

    // One paragraph of many megabytes comes in pieces of bounded size, no
    // character cut.
    Lines big;
    const std::string para = "<p>" + std::string(1, 'x') + [] {
        std::string s;
        for (int i = 0; i < 500000; ++i) s += "売";
        return s;
    }() + "</p>";
    EXPECT_EQ(DocResult::Ok, Read(para, big).result);
    ASSERT_GT(big.lines.size(), 1u);
    std::string joined;
    for (const std::string& l : big.lines) {
        EXPECT_LE(l.size(), (size_t)(1 << 20));
        joined += l;
    }
    EXPECT_EQ(para.substr(3, para.size() - 7), joined);
}

} // namespace
