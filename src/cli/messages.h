// SPDX-License-Identifier: GPL-3.0-or-later
// The language of korvel-find's messages: one per run, Japanese when the
// locale of messages is a Japanese one whose catalog is found (the gettext
// domain "korvel-find"), English otherwise. korvel-find's own texts are
// gettext messages with English msgids; the string table's texts the engine
// logs or reports keep their Japanese form under Japanese and take their
// English form otherwise. The engine itself, the search log it keeps and a
// tag file saved from it stay as the desktop program writes them: the
// texts are put into the run's language only when printed.
#pragma once
#include <string>
#include "platform/types.h"

namespace cli {

// Sets the locale of messages from the environment (only that category:
// numbers, character classes and times keep the C locale the engine reads
// and writes them in) and finds the catalog: in a "locale" folder beside the
// program (the build tree), else in share/locale beside its bin folder.
// Called once at start.
void InitMessages();
// A message of korvel-find's own in the run's language (UTF-8).
const char* Tr(const char* msgid);
// Marks a message translated later, where it is used (Tr(what)).
constexpr const char* N_(const char* msgid) { return msgid; }
// The system's text of an error number in the run's language (Japanese
// from the C library's own catalog, libc-l10n on Debian).
const char* ErrorText(int err);
// printf into a string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The string table's text of id in the run's language, UTF-8; fallback
// (English, untranslated) when the table has no such id.
std::string ResText(UINT id, const char* fallback);
// A CP932 text made of string-table texts (a whole text, or one followed by
// more, such as the ending summary's counts) in the run's language, CP932.
std::string InRunLanguage(const std::string& cp932);
// A line of the search log (CP932) as korvel-find prints it, UTF-8: a line
// "<DOS path> ：<reason>" names the host path and then the reason in the
// run's language; any other line is put into it as InRunLanguage does.
std::string LogLine(const std::string& cp932);

} // namespace cli
