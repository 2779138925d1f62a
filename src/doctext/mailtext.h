// SPDX-License-Identifier: GPL-3.0-or-later
// The text pieces of a mail as our own converters read them: a part's bytes
// in its charset turned into UTF-8 as the bytes come (the Japanese charsets
// through platform/jcode, as plain files are read; others through iconv),
// the UTF-8 cut into the lines a document reader hands on, and a header's
// raw value with its RFC 2047 encoded words decoded. No GMime here: the mail
// reader (doctext/mail.cpp) takes the bytes from GMime and passes them on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include "doctext/doctext.h"
#include "platform/jcode.h"

// One text's bytes in a charset to UTF-8, piece by piece. A character cut by
// the end of a piece waits for the next one. What does not decode becomes 〓
// (Japanese charsets and UTF-8) or is dropped by iconv's rules; the output is
// always valid UTF-8. A charset that is missing, us-ascii or unknown is
// detected as a plain file's encoding is (ISO-2022-JP, UTF-8, Shift_JIS,
// EUC-JP). Not thread-safe; one per text.
class CMailCharset {
public:
    CMailCharset();
    ~CMailCharset();
    CMailCharset(const CMailCharset&) = delete;
    CMailCharset& operator=(const CMailCharset&) = delete;

    // A new text in the charset named (the MIME name, any case; null or
    // empty for none).
    void Start(const char* charset);
    // Appends the UTF-8 of p[0..n) to out; fEnd: no more bytes follow.
    void Feed(const char* p, size_t n, bool fEnd, std::string& out);

private:
    void FeedJapanese(const char* p, size_t n, bool fEnd, std::string& out);
    void FeedUtf8(const char* p, size_t n, bool fEnd, std::string& out);
    void FeedIconv(const char* p, size_t n, bool fEnd, std::string& out);

    enum class Path { Japanese, Utf8, Iconv } m_path = Path::Japanese;
    CJConverter m_conv;
    std::string m_carry; // bytes of a character cut by the end of a piece
    std::string m_cp932; // the CP932 of one piece, reused
    void* m_iconv = nullptr; // iconv_t, kept open from text to text of a charset
    std::string m_iconvName;
};

// The UTF-8 text of a part cut into lines for a sink: a line ends at a line
// feed; a carriage return before it is dropped; a control character other
// than a tab becomes a space. A line longer than kMaxLine is handed on in
// pieces of that size (cut between characters), so a text without line
// feeds is never held whole. Counts the text handed on against a budget.
class CMailLines {
public:
    static constexpr size_t kMaxLine = 1u << 20;

    CMailLines(CDocSink& sink, uint64_t cbBudget) : m_sink(sink), m_cbLeft(cbBudget) {}
    void SetLabel(std::string label) { m_label = std::move(label); }
    // Takes UTF-8 text (valid, whole characters); false when the sink said
    // stop or the budget is spent (Stopped() / OverBudget() say which).
    bool Add(std::string_view utf8);
    // Ends the text: hands on an unfinished last line.
    bool Finish();
    // One whole line (a header): as Add of it and a line feed, a line feed
    // inside it taken for a blank.
    bool Line(std::string_view utf8);
    bool Stopped() const { return m_fStopped; }
    bool OverBudget() const { return m_fOver; }

private:
    bool Emit();

    CDocSink& m_sink;
    uint64_t m_cbLeft;
    std::string m_label;
    std::string m_line;
    bool m_fStopped = false;
    bool m_fOver = false;
};

// A header's raw value (folded, as the mail holds it) as UTF-8: lines
// unfolded, RFC 2047 encoded words (B and Q, any charset CMailCharset reads)
// decoded, the blanks between two encoded words dropped, the bytes of
// neighbouring words in one charset decoded together (a character may be cut
// between them), other text read as an undeclared part is.
std::string DecodeMailHeader(std::string_view raw);

// A file name parameter ("filename" of Content-Disposition, "name" of
// Content-Type) from the header's raw value, as UTF-8: RFC 2231 (charset,
// continuations, percent escapes), RFC 2047 words in a quoted value, raw
// bytes read as undeclared text (Shift_JIS names of older mailers). Empty
// when the header has no such parameter.
std::string MailFileName(std::string_view raw, std::string_view param);
