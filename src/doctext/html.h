// SPDX-License-Identifier: GPL-3.0-or-later
// The text of a web page: tags dropped, scripts and styles dropped, comments
// dropped, character references decoded, white space collapsed as a browser
// does (kept in <pre>), one line a block (p, div, li, h1-h6, br...), a table
// row's cells joined by tabs. The encoding comes from a byte-order mark,
// then the charset given by the caller (a mail part's), then the page's own
// meta tag or XML declaration, then detection as for plain files (Shift_JIS,
// EUC-JP, ISO-2022-JP, UTF-8, UTF-16 without a mark). Lines have no label.
#pragma once
#include <string_view>
#include "doctext/doctext.h"

// Reads the page on fd (a readable, seekable regular file; pread, never
// closed). Ok at the end of the page (a page cut short is still a page);
// TooLarge: the text past limits.cbMaxText; Stopped: the sink said stop;
// Failed: a read error.
DocOutcome ReadHtml(int fd, const DocLimits& limits, CDocSink& sink);

// The same for a page held in memory (a mail's HTML part); charsetHint is
// the charset its container names ("" for none), used unless a byte-order
// mark says otherwise.
DocOutcome ReadHtmlBytes(std::string_view bytes, std::string_view charsetHint, const DocLimits& limits,
                         CDocSink& sink);
