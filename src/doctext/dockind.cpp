// SPDX-License-Identifier: GPL-3.0-or-later
#include "doctext/doctext.h"

#include <cctype>

namespace {

struct Ending {
    const char* ending;
    DocKind kind;
};

constexpr Ending kEndings[] = {
    {".docx", DocKind::Word},       {".docm", DocKind::Word},       {".dotx", DocKind::Word},
    {".xlsx", DocKind::Sheet},      {".xlsm", DocKind::Sheet},      {".pptx", DocKind::Slides},
    {".pptm", DocKind::Slides},     {".odt", DocKind::OdfText},     {".fodt", DocKind::OdfText},
    {".ods", DocKind::OdfSheet},    {".fods", DocKind::OdfSheet},   {".odp", DocKind::OdfSlides},
    {".fodp", DocKind::OdfSlides},  {".epub", DocKind::Epub},       {".rtf", DocKind::Rtf},
    {".htm", DocKind::Html},        {".html", DocKind::Html},       {".xhtml", DocKind::Html},
    {".eml", DocKind::Mail},        {".mbox", DocKind::Mbox},       {".pdf", DocKind::Pdf},
    {".doc", DocKind::LegacyWord},  {".xls", DocKind::LegacySheet}, {".ppt", DocKind::LegacySlides},
};

bool EndsWithNoCase(std::string_view s, std::string_view end) {
    if (s.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i)
        if (std::tolower((unsigned char)s[s.size() - end.size() + i]) != (unsigned char)end[i]) return false;
    return true;
}

} // namespace

DocKind DocKindOfName(std::string_view name) {
    // The bare name: after the last "/" or "\" (a backslash is never the
    // second byte of a CP932 character that matters here: the endings are
    // ASCII and come last).
    const size_t cut = name.find_last_of("/\\");
    const std::string_view base = cut == std::string_view::npos ? name : name.substr(cut + 1);
    if (base.size() == 4 && EndsWithNoCase(base, "mbox")) return DocKind::Mbox;
    for (const Ending& e : kEndings)
        if (base.size() > std::string_view(e.ending).size() && EndsWithNoCase(base, e.ending)) return e.kind;
    return DocKind::None;
}
