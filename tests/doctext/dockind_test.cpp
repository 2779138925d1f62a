// SPDX-License-Identifier: GPL-3.0-or-later
// The document kinds by their names' endings.
#include <gtest/gtest.h>
#include "doctext/doctext.h"

namespace {

TEST(DocKind, ByTheEndingOfTheBareName) {
    const struct {
        const char* name;
        DocKind kind;
    } cases[] = {
        {"報告書.docx", DocKind::Word},      {"c:\\a\\B.DOCM", DocKind::Word},   {"t.dotx", DocKind::Word},
        {"s.xlsx", DocKind::Sheet},          {"s.XLSM", DocKind::Sheet},         {"p.pptx", DocKind::Slides},
        {"a/b.odt", DocKind::OdfText},       {"x.fods", DocKind::OdfSheet},      {"x.odp", DocKind::OdfSlides},
        {"book.epub", DocKind::Epub},        {"memo.rtf", DocKind::Rtf},         {"i.HTM", DocKind::Html},
        {"i.xhtml", DocKind::Html},          {"m.eml", DocKind::Mail},           {"inbox.mbox", DocKind::Mbox},
        {"/var/mail/mbox", DocKind::Mbox},   {"MBOX", DocKind::Mbox},            {"doc.pdf", DocKind::Pdf},
        {"old.doc", DocKind::LegacyWord},    {"old.xls", DocKind::LegacySheet},  {"old.ppt", DocKind::LegacySlides},
        {"readme.txt", DocKind::None},       {".docx", DocKind::None},           {"mboxes", DocKind::None},
        {"my.mbox.txt", DocKind::None},      {"docx", DocKind::None},            {"a.tar.gz", DocKind::None},
    };
    for (const auto& c : cases) EXPECT_EQ(c.kind, DocKindOfName(c.name)) << c.name;
}

} // namespace
