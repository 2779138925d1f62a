// SPDX-License-Identifier: GPL-3.0-or-later
// The readers of Office Open XML, OpenDocument and EPUB over containers the
// tests write: reading order, runs joined, tables, labels, what comes after
// the body, and what a damaged, encrypted or oversized file gives.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <functional>
#include "doctext/xmldoc.h"
#include "doctext/xmlpart.h"
#include "doctext/zipfixture.h"
#include "testutil/testutil.h"

namespace {

using zipfixture::Member;
using zipfixture::Zip;
using Lines = std::vector<std::string>;
using Reader = std::function<DocOutcome(int, const DocLimits&, CDocSink&)>;

struct Read {
    DocOutcome outcome;
    Lines lines;
};

Read ReadBytes(const Reader& reader, const std::string& bytes, const DocLimits& limits = {}, size_t nStopAfter = 0) {
    testutil::TempDir tmp;
    const std::string path = tmp / "doc";
    testutil::writeFile(path, bytes);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    zipfixture::Lines sink;
    sink.m_nStopAfter = nStopAfter;
    Read r{reader(fd, limits, sink), {}};
    close(fd);
    r.lines = sink.m_lines;
    return r;
}

Reader Ooxml(DocKind kind) {
    return [kind](int fd, const DocLimits& l, CDocSink& s) { return ReadOoxml(fd, kind, l, s); };
}
Reader Odf(DocKind kind) {
    return [kind](int fd, const DocLimits& l, CDocSink& s) { return ReadOdf(fd, kind, l, s); };
}
const Reader kEpub = [](int fd, const DocLimits& l, CDocSink& s) { return ReadEpub(fd, l, s); };

const char kW[] = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";

std::string Rels(const std::vector<std::pair<std::string, std::string>>& typeTargets) {
    std::string s = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    int n = 1;
    for (const auto& [type, target] : typeTargets)
        s += "<Relationship Id=\"rId" + std::to_string(n++) +
             "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + type + "\" Target=\"" +
             target + "\"/>";
    return s + "</Relationships>";
}

std::string WordPart(const char* root, const std::string& body) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:") + root + " " + kW +
           " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">" + body + "</w:" + root + ">";
}

std::string Docx(const std::string& body) {
    return Zip({{"[Content_Types].xml", "<Types/>"},
                {"_rels/.rels", Rels({{"officeDocument", "word/document.xml"}})},
                {"word/document.xml", WordPart("document", "<w:body>" + body + "</w:body>")}});
}

TEST(Ooxml, WordReadsParagraphsTablesAndTextBoxesThenCommentsNotesHeadersAndFooters) {
    const std::string body =
        // 「前年比」 split across three runs, one of them hidden; a tab stop
        // definition is no tab, a run's tab is.
        R"(<w:p><w:pPr><w:tabs><w:tab w:val="left" w:pos="720"/></w:tabs></w:pPr>)"
        R"(<w:r><w:t>今期の売上は前</w:t></w:r><w:r><w:rPr><w:vanish/></w:rPr><w:t>年</w:t></w:r>)"
        R"(<w:r><w:t xml:space="preserve">比120%でした。 </w:t></w:r><w:r><w:tab/><w:t>次</w:t></w:r></w:p>)"
        // A line break inside a paragraph; deleted text and field codes are no text.
        R"(<w:p><w:r><w:t>一行目</w:t><w:br/><w:t>二行目</w:t></w:r><w:del><w:r><w:delText>消した</w:delText></w:r></w:del>)"
        R"(<w:r><w:instrText> PAGE </w:instrText></w:r></w:p>)"
        // A table: a row a line, cells joined by tabs, a cell's paragraphs by a space.
        R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>品目</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>数量</w:t></w:r></w:p></w:tc></w:tr>)"
        R"(<w:tr><w:tc><w:p><w:r><w:t>りんご</w:t></w:r></w:p><w:p><w:r><w:t>青森</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc>)"
        R"(<w:tc><w:p><w:r><w:t>3</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
        // A text box inside a paragraph, with the fallback copy of it.
        R"(<w:p><w:r><w:t>前</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><w:txbxContent>)"
        R"(<w:p><w:r><w:t>箱の中</w:t></w:r></w:p></w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict><w:txbxContent>)"
        R"(<w:p><w:r><w:t>箱の中</w:t></w:r></w:p></w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r>)"
        R"(<w:r><w:t>後</w:t></w:r></w:p>)";
    const std::string docx = Zip({
        {"[Content_Types].xml", "<Types/>"},
        {"_rels/.rels", Rels({{"officeDocument", "word/document.xml"}})},
        {"word/header10.xml", WordPart("hdr", "<w:p><w:r><w:t>第十ヘッダー</w:t></w:r></w:p>")},
        {"word/footer1.xml", WordPart("ftr", "<w:p><w:r><w:t>フッター</w:t></w:r></w:p>")},
        {"word/header2.xml", WordPart("hdr", "<w:p><w:r><w:t>ヘッダー</w:t></w:r></w:p>")},
        {"word/document.xml", WordPart("document", "<w:body>" + body + "</w:body>")},
        {"word/comments.xml",
         WordPart("comments", R"(<w:comment w:id="0"><w:p><w:r><w:t>コメント</w:t></w:r></w:p></w:comment>)")},
        {"word/footnotes.xml",
         WordPart("footnotes", R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>)"
                               R"(<w:footnote w:id="1"><w:p><w:r><w:t>脚注</w:t></w:r></w:p></w:footnote>)")},
        {"word/_rels/document.xml.rels",
         Rels({{"footer", "footer1.xml"}, {"header", "header10.xml"}, {"header", "header2.xml"},
               {"footnotes", "footnotes.xml"}, {"comments", "comments.xml"}, {"styles", "styles.xml"},
               {"hyperlink", "http://example.com/"}})},
    });
    const Read r = ReadBytes(Ooxml(DocKind::Word), docx);
    EXPECT_EQ(DocResult::Ok, r.outcome.result) << r.outcome.detail;
    EXPECT_EQ((Lines{"今期の売上は前年比120%でした。\t次", "一行目", "二行目", "品目\t数量", "りんご 青森\t3", "前", "箱の中",
                     "後", "コメント", "脚注", "ヘッダー", "第十ヘッダー", "フッター"}),
              r.lines);
    // The same body stored instead of deflated reads the same.
    const Read stored = ReadBytes(Ooxml(DocKind::Word), Zip({{"word/document.xml", WordPart("document", "<w:body>" + body + "</w:body>")}}, false));
    EXPECT_EQ(Lines(r.lines.begin(), r.lines.begin() + 8), stored.lines);
}

TEST(Ooxml, LineBreaksAndControlsInTextAreSpacesAndPartNamesMatchInEitherCase) {
    const std::string docx =
        Zip({{"_rels/.rels", Rels({{"officeDocument", "/Word/Document.XML"}})},
             {"word/document.xml",
              WordPart("document", "<w:body><w:p><w:r><w:t>改&#x2028;行&#x85;と&#10;改&#13;行&#x2029;終&#x7f;</w:t></w:r></w:p></w:body>")}});
    const Read r = ReadBytes(Ooxml(DocKind::Word), docx);
    EXPECT_EQ(DocResult::Ok, r.outcome.result) << r.outcome.detail;
    EXPECT_EQ(Lines{"改 行 と 改 行 終"}, r.lines);
}

TEST(Ooxml, SheetsInTheWorkbooksOrderARowALineLabelledWithTheFirstCell) {
    const char kS[] = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
    const std::string workbook = std::string("<workbook ") + kS +
                                 R"(><sheets><sheet name="売上" sheetId="7" r:id="rId2"/><sheet name="Chart" sheetId="8" r:id="rId9"/>)"
                                 R"(<sheet name="Notes" sheetId="1" r:id="rId1"/></sheets></workbook>)";
    // Shared strings with rich runs and furigana (rPh): the reading is not the cell's text.
    const std::string shared = std::string("<sst ") + kS +
                               R"(><si><t>品目</t></si><si><r><t>前年</t></r><r><rPr/><t>比</t></r><rPh sb="0" eb="2"><t>ゼンネン</t></rPh></si>)"
                               R"(<si><t xml:space="preserve"> a&amp;b </t></si></sst>)";
    const std::string sales = std::string("<worksheet ") + kS +
                              R"(><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="s"><v>1</v></c></row>)"
                              R"(<row r="3"><c r="A3"/><c r="B3"><f>1+1</f><v>120.5</v></c><c r="C3" t="b"><v>1</v></c>)"
                              R"(<c r="D3" t="inlineStr"><is><t>直接</t></is></c><c r="E3" t="str"><v>式</v></c><c r="F3" t="s"><v>99</v></c></row>)"
                              R"(<row><c><v>5</v></c><c t="s"><v>2</v></c></row><row r="9"><c r="A9" t="s"/></row></sheetData></worksheet>)";
    const std::string notes = std::string("<worksheet ") + kS + R"(><sheetData><row r="2"><c r="AA2" t="e"><v>#DIV/0!</v></c></row></sheetData></worksheet>)";
    const std::string xlsx = Zip({
        {"_rels/.rels", Rels({{"officeDocument", "xl/workbook.xml"}})},
        {"xl/worksheets/sheet1.xml", notes},
        {"xl/worksheets/sheet2.xml", sales},
        {"xl/workbook.xml", workbook},
        {"xl/sharedStrings.xml", shared},
        {"xl/_rels/workbook.xml.rels",
         Rels({{"worksheet", "worksheets/sheet1.xml"}, {"worksheet", "/xl/worksheets/sheet2.xml"}, {"sharedStrings", "sharedStrings.xml"},
               {"chartsheet", "chartsheets/sheet1.xml"}})},
    });
    const Read r = ReadBytes(Ooxml(DocKind::Sheet), xlsx);
    EXPECT_EQ(DocResult::Ok, r.outcome.result) << r.outcome.detail;
    EXPECT_EQ((Lines{"売上!A1|品目\t前年比", "売上!B3|120.5\tTRUE\t直接\t式", "売上!A4|5\t a&b", "Notes!AA2|#DIV/0!"}), r.lines);
}

const char kP[] = R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

std::string Slide(const std::string& tree, const char* root = "sld") {
    return std::string("<p:") + root + " " + kP + "><p:cSld><p:spTree>" + tree + "</p:spTree></p:cSld></p:" + root + ">";
}

std::string Shape(const std::string& paras) { return "<p:sp><p:txBody>" + paras + "</p:txBody></p:sp>"; }

TEST(Ooxml, SlidesInThePresentationsOrderThenTheirNotes) {
    const std::string pres = std::string("<p:presentation ") + kP +
                             R"(><p:sldIdLst><p:sldId id="256" r:id="rId2"/><p:sldId id="257" r:id="rId1"/></p:sldIdLst></p:presentation>)";
    const std::string first = Slide(Shape(R"(<a:p><a:r><a:t>題</a:t></a:r><a:r><a:t>名</a:t></a:r><a:br/><a:r><a:t>副題</a:t></a:r></a:p>)") +
                                    Shape(R"(<a:p><a:r><a:t>本文</a:t></a:r><a:fld type="slidenum"><a:t>1</a:t></a:fld></a:p>)") +
                                    R"(<p:graphicFrame><a:tbl><a:tr><a:tc><a:txBody><a:p><a:r><a:t>左</a:t></a:r></a:p></a:txBody></a:tc>)"
                                    R"(<a:tc><a:txBody><a:p><a:r><a:t>右</a:t></a:r></a:p></a:txBody></a:tc></a:tr></a:tbl></p:graphicFrame>)");
    const std::string second = Slide(Shape("<a:p><a:r><a:t>二枚目</a:t></a:r></a:p>"));
    const std::string notes = Slide(Shape("<a:p><a:r><a:t>話すこと</a:t></a:r></a:p>"), "notes");
    const std::string pptx = Zip({
        {"_rels/.rels", Rels({{"officeDocument", "ppt/presentation.xml"}})},
        {"ppt/presentation.xml", pres},
        {"ppt/slides/slide1.xml", second},
        {"ppt/slides/slide2.xml", first},
        {"ppt/notesSlides/notesSlide1.xml", notes},
        {"ppt/slides/_rels/slide2.xml.rels", Rels({{"slideLayout", "../slideLayouts/slideLayout1.xml"}, {"notesSlide", "../notesSlides/notesSlide1.xml"}})},
        {"ppt/_rels/presentation.xml.rels", Rels({{"slide", "slides/slide1.xml"}, {"slide", "slides/slide2.xml"}})},
    });
    const Read r = ReadBytes(Ooxml(DocKind::Slides), pptx);
    EXPECT_EQ(DocResult::Ok, r.outcome.result) << r.outcome.detail;
    EXPECT_EQ((Lines{"slide 1|題名", "slide 1|副題", "slide 1|本文", "slide 1|左\t右", "slide 2|二枚目", "slide 1|話すこと"}), r.lines);
}

// ---- OpenDocument ----

const char kO[] = R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/")";

const std::string kOdtBody =
    "<office:text><text:tracked-changes><text:changed-region><text:deletion><text:p>消した</text:p></text:deletion>"
    "</text:changed-region></text:tracked-changes>"
    "<text:h>見出し</text:h><text:p>\n  今期の<text:span>売上は前</text:span><office:annotation><dc:creator>某</dc:creator><text:p>注記</text:p>"
    "</office:annotation><text:span>年</text:span><text:note><text:note-citation>1</text:note-citation><text:note-body>"
    "<text:p>脚注</text:p></text:note-body></text:note>比  120%\n"
    "でした。<text:s text:c=\"3\"/>終<text:tab/>次<text:line-break/>二行目</text:p>"
    "<text:list><text:list-item><text:p>項目</text:p></text:list-item></text:list>"
    "<table:table table:name=\"表1\"><table:table-row><table:table-cell><text:p>品目</text:p><text:p>青森</text:p></table:table-cell>"
    "<table:table-cell/><table:table-cell><text:p>3</text:p></table:table-cell></table:table-row></table:table></office:text>";
const std::string kOdtStyles =
    "<office:master-styles><style:master-page><style:header><text:p>ヘッダー</text:p></style:header>"
    "<style:footer><text:p>フッター</text:p></style:footer></style:master-page></office:master-styles>";
const Lines kOdtLines = {"見出し", "今期の売上は前年比 120% でした。   終\t次", "二行目", "項目", "品目 青森\t3", "注記", "脚注", "ヘッダー", "フッター"};

std::string OdfPart(const char* root, const std::string& inner) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:") + root + " " + kO + ">" + inner + "</office:" + root + ">";
}

std::string Odf(const std::string& body, const std::string& styles = "", const std::string& manifest = "<manifest/>") {
    return Zip({{"mimetype", "application/vnd.oasis.opendocument.text"},
                {"content.xml", OdfPart("document-content", "<office:body>" + body + "</office:body>")},
                {"styles.xml", OdfPart("document-styles", styles)},
                {"META-INF/manifest.xml", manifest}},
               false);
}

TEST(Odf, TextThenHeadersAndFootersZippedOrFlat) {
    const Read zipped = ReadBytes(Odf(DocKind::OdfText), Odf(kOdtBody, kOdtStyles));
    EXPECT_EQ(DocResult::Ok, zipped.outcome.result) << zipped.outcome.detail;
    EXPECT_EQ(kOdtLines, zipped.lines);
    // The flat form holds the master pages before the body: they still come after it.
    const Read flat = ReadBytes(Odf(DocKind::OdfText),
                                OdfPart("document", kOdtStyles + "<office:body>" + kOdtBody + "</office:body>"));
    EXPECT_EQ(DocResult::Ok, flat.outcome.result) << flat.outcome.detail;
    EXPECT_EQ(kOdtLines, flat.lines);
}

TEST(Odf, SheetRowsWithRepeatsLabelledAndSlidesThenNotes) {
    const std::string sheets =
        "<office:spreadsheet><table:table table:name=\"売上\"><table:table-row table:number-rows-repeated=\"2\"><table:table-cell/></table:table-row>"
        "<table:table-row><table:table-cell table:number-columns-repeated=\"2\"/><table:table-cell table:number-columns-repeated=\"2\">"
        "<text:p>同</text:p></table:table-cell><table:covered-table-cell/><table:table-cell><text:p>1</text:p></table:table-cell>"
        "<table:table-cell table:number-columns-repeated=\"16380\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell/><table:table-cell><text:p>繰</text:p></table:table-cell></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell table:number-columns-repeated=\"1024\"/></table:table-row>"
        "</table:table><table:table table:name=\"二\"><table:table-row><table:table-cell><text:p>x</text:p></table:table-cell></table:table-row></table:table>"
        "</office:spreadsheet>";
    const Read ods = ReadBytes(Odf(DocKind::OdfSheet), Odf(sheets));
    EXPECT_EQ(DocResult::Ok, ods.outcome.result) << ods.outcome.detail;
    EXPECT_EQ((Lines{"売上!C3|同\t同\t1", "売上!B4|繰", "売上!B5|繰", "二!A1|x"}), ods.lines);

    const std::string slides =
        "<office:presentation><draw:page draw:name=\"p1\"><draw:frame><draw:text-box><text:p>一枚目</text:p></draw:text-box></draw:frame>"
        "<presentation:notes><draw:frame><draw:text-box><text:p>メモ</text:p></draw:text-box></draw:frame></presentation:notes></draw:page>"
        "<draw:page><draw:frame><draw:text-box><text:p>二枚目</text:p></draw:text-box></draw:frame></draw:page></office:presentation>";
    const Read odp = ReadBytes(Odf(DocKind::OdfSlides), Odf(slides));
    EXPECT_EQ(DocResult::Ok, odp.outcome.result) << odp.outcome.detail;
    EXPECT_EQ((Lines{"slide 1|一枚目", "slide 2|二枚目", "slide 1|メモ"}), odp.lines);
}

// ---- EPUB ----

std::string Epub(const std::vector<Member>& extra) {
    std::vector<Member> m = {
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml",
         R"(<container xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>)"},
        {"OEBPS/content.opf",
         R"(<package xmlns="http://www.idpf.org/2007/opf"><manifest><item id="c1" href="text/ch%201.xhtml" media-type="application/xhtml+xml"/>)"
         R"(<item id="c2" href="text/ch2.xhtml" media-type="application/xhtml+xml"/><item id="gone" href="missing.xhtml"/></manifest>)"
         R"(<spine><itemref idref="c2"/><itemref idref="gone"/><itemref idref="c1"/></spine></package>)"}};
    m.insert(m.end(), extra.begin(), extra.end());
    return Zip(m);
}

const std::string kChapter1 =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" \"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>題</title><style>p{}</style></head><body>"
    "<h1>第一章</h1><p><ruby>漢<rp>(</rp><rt>かん</rt><rp>)</rp></ruby>字は&nbsp;<em>読</em>める。<br/>次の行</p>"
    "<div>外<p>内</p>後</div><table><tr><td><p>左</p></td><td>右</td></tr></table><pre>a  b\nc</pre></body></html>";

TEST(Epub, SpineOrderBlocksAsLinesLabelledWithTheChapterFile) {
    const std::string ch2 = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>二章が先</p></body></html>";
    const Read r = ReadBytes(kEpub, Epub({{"OEBPS/text/ch 1.xhtml", kChapter1}, {"OEBPS/text/ch2.xhtml", ch2}}));
    EXPECT_EQ(DocResult::Ok, r.outcome.result) << r.outcome.detail;
    EXPECT_EQ((Lines{"ch2.xhtml|二章が先", "ch 1.xhtml|第一章", "ch 1.xhtml|漢字は 読める。", "ch 1.xhtml|次の行", "ch 1.xhtml|外",
                     "ch 1.xhtml|内", "ch 1.xhtml|後", "ch 1.xhtml|左\t右", "ch 1.xhtml|a  b", "ch 1.xhtml|c"}),
              r.lines);
}

// ---- faults and limits ----

const std::string kLaughs =
    "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY a \"hahahahahahahahahaha\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
    "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>";
const std::string kExternal = "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>";

TEST(XmlDoc, DamagedEncryptedAndOversizedDocumentsEndWithTheirResult) {
    const std::string good = Docx("<w:p><w:r><w:t>本文</w:t></w:r></w:p>");
    std::string encryptedOle(4096, '\0');
    encryptedOle.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    const char16_t kInfo[] = u"EncryptionInfo";
    encryptedOle.replace(1100, sizeof kInfo - 2, reinterpret_cast<const char*>(kInfo), sizeof kInfo - 2);
    std::string plainOle(encryptedOle);
    plainOle.replace(1100, sizeof kInfo, sizeof kInfo, 'x');
    std::vector<Member> many;
    for (int i = 0; i < 40; i++) many.push_back({"m" + std::to_string(i), "x"});
    DocLimits small;
    small.cbMaxPart = 600;
    DocLimits fewParts;
    fewParts.nMaxParts = 30;
    DocLimits tinyTotal;
    tinyTotal.cbMaxPartsTotal = 400;
    DocLimits shortText;
    shortText.cbMaxText = 10;
    DocLimits onePage;
    onePage.nMaxPages = 1;
    DocLimits shallow;
    shallow.nMaxDepth = 2;
    const std::string nested3 = "<w:tbl><w:tr><w:tc><w:tbl><w:tr><w:tc><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl></w:tc></w:tr></w:tbl></w:tc></w:tr></w:tbl>";
    // A member whose bytes no longer match their check sum.
    std::string damaged = Zip({{"word/document.xml", WordPart("document", "<w:body><w:p><w:r><w:t>本文</w:t></w:r></w:p></w:body>")}}, false);
    damaged.replace(damaged.find("本文"), 3, "abc");
    const std::string big = Docx("<w:p><w:r><w:t>" + std::string(700, 'a') + "</w:t></w:r></w:p>");
    const struct {
        const char* what;
        Reader reader;
        std::string bytes;
        DocLimits limits;
        DocResult want;
    } cases[] = {
        {"entity bomb", Ooxml(DocKind::Word), Zip({{"_rels/.rels", ""}, {"word/document.xml", kLaughs + WordPart("document", "<w:p><w:r><w:t>&d;</w:t></w:r></w:p>")}}), {}, DocResult::Corrupt},
        {"external entity", Ooxml(DocKind::Word), Zip({{"word/document.xml", kExternal + WordPart("document", "<w:p><w:r><w:t>&x;</w:t></w:r></w:p>")}}), {}, DocResult::Corrupt},
        {"malformed XML", Ooxml(DocKind::Word), Zip({{"word/document.xml", WordPart("document", "<w:p><w:r><w:t>a</w:r>")}}), {}, DocResult::Corrupt},
        {"no main part", Ooxml(DocKind::Word), Zip({{"word/other.xml", "<a/>"}}), {}, DocResult::Corrupt},
        {"damaged member", Ooxml(DocKind::Word), damaged, {}, DocResult::Corrupt},
        {"cut short", Ooxml(DocKind::Word), good.substr(0, good.size() / 2), {}, DocResult::Corrupt},
        {"not a ZIP", Ooxml(DocKind::Sheet), "hello, world", {}, DocResult::Corrupt},
        {"empty file", Odf(DocKind::OdfText), "", {}, DocResult::Corrupt},
        {"OLE2 without encryption", Ooxml(DocKind::Word), plainOle, {}, DocResult::Corrupt},
        {"encrypted OOXML", Ooxml(DocKind::Slides), encryptedOle, {}, DocResult::Encrypted},
        {"encrypted member", Ooxml(DocKind::Word), Zip({{"word/document.xml", "<a/>", true}}, false), {}, DocResult::Encrypted},
        {"encrypted ODF", Odf(DocKind::OdfText), Odf(kOdtBody, "", "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"><manifest:file-entry manifest:full-path=\"content.xml\"><manifest:encryption-data/></manifest:file-entry></manifest:manifest>"), {}, DocResult::Encrypted},
        {"encrypted book", kEpub, Epub({{"OEBPS/text/ch2.xhtml", "<html/>"}, {"META-INF/encryption.xml", "<encryption><EncryptedData><CipherData><CipherReference URI=\"OEBPS/text/ch2.xhtml\"/></CipherData></EncryptedData></encryption>"}}), {}, DocResult::Encrypted},
        {"part past its size", Ooxml(DocKind::Word), big, small, DocResult::TooLarge},
        {"flat file past the part size", Odf(DocKind::OdfText), OdfPart("document", "<office:body><office:text><text:p>" + std::string(700, 'a') + "</text:p></office:text></office:body>"), small, DocResult::TooLarge},
        {"parts past their total", Ooxml(DocKind::Word), big, tinyTotal, DocResult::TooLarge},
        {"too many members", kEpub, Zip(many), fewParts, DocResult::TooLarge},
        {"text past its limit", Ooxml(DocKind::Word), Docx("<w:p><w:r><w:t>0123456789abc</w:t></w:r></w:p>"), shortText, DocResult::TooLarge},
        {"more sheets than the limit", Odf(DocKind::OdfSheet), Odf("<office:spreadsheet><table:table/><table:table/></office:spreadsheet>"), onePage, DocResult::TooLarge},
        {"more slides than the limit", Odf(DocKind::OdfSlides), Odf("<office:presentation><draw:page/><draw:page/></office:presentation>"), onePage, DocResult::TooLarge},
        {"tables nested too deep", Ooxml(DocKind::Word), Docx(nested3), shallow, DocResult::TooLarge},
    };
    for (const auto& c : cases) {
        const Read r = ReadBytes(c.reader, c.bytes, c.limits);
        EXPECT_EQ(c.want, r.outcome.result) << c.what << ": " << r.outcome.detail;
        EXPECT_FALSE(r.outcome.detail.empty()) << c.what;
        for (const std::string& line : r.lines) EXPECT_EQ(std::string::npos, line.find("haha")) << c.what;
    }
}

TEST(XmlDoc, TheSinksStopEndsTheDocument) {
    const Read r = ReadBytes(Ooxml(DocKind::Word), Docx("<w:p><w:r><w:t>一</w:t></w:r></w:p><w:p><w:r><w:t>二</w:t></w:r></w:p>"), {}, 1);
    EXPECT_EQ(DocResult::Stopped, r.outcome.result);
    EXPECT_EQ(Lines{"一"}, r.lines);

    // A long run of elements without text asks the sink whether to stop.
    struct Stopping : CDocSink {
        bool Line(std::string_view, std::string_view) override { return true; }
        bool FStop() override { return ++n > 1; }
        int n = 0;
    } sink;
    std::string empties;
    for (int i = 0; i < 20000; i++) empties += "<w:p/>";
    testutil::TempDir tmp;
    testutil::writeFile(tmp / "d.docx", Docx(empties));
    const int fd = open((tmp / "d.docx").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(DocResult::Stopped, ReadOoxml(fd, DocKind::Word, {}, sink).result);
    close(fd);
    EXPECT_EQ(2, sink.n);
}

TEST(XmlDoc, MembersAreNamedRelativeToTheirPart) {
    const struct {
        const char *from, *target, *want;
    } cases[] = {
        {"word/document.xml", "media/a.png", "word/media/a.png"},
        {"ppt/slides/slide1.xml", "../notesSlides/n1.xml", "ppt/notesSlides/n1.xml"},
        {"xl/workbook.xml", "/xl/worksheets/sheet2.xml", "xl/worksheets/sheet2.xml"},
        {"", "a/./b/../c.xml", "a/c.xml"},
        {"OEBPS/content.opf", "text/ch%201.xhtml#top", "OEBPS/text/ch 1.xhtml"},
        {"a.xml", "../../../etc/passwd", "etc/passwd"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, ZipResolve(c.from, c.target)) << c.from << " + " << c.target;
}

} // namespace
