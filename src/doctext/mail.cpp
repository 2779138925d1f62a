// SPDX-License-Identifier: GPL-3.0-or-later
// The mail walk: GMime parses each message (the splitter has found and
// measured it first), our converters decode its text.
#include "doctext/mail.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <mutex>
#include <string>
#include <gmime/gmime.h>
#include "doctext/mailsplit.h"
#include "doctext/mailtext.h"
#include "platform/dynlib.h"

namespace {

// GMime's functions (and GObject's, reached through it), loaded at the first
// mail: a search without mail never loads them.
#define KORVEL_GMIME_FUNCTIONS(X)                                                                            \
    X(g_mime_init) X(g_mime_stream_fs_new_with_bounds) X(g_mime_stream_fs_set_owner)                         \
    X(g_mime_parser_new_with_stream) X(g_mime_parser_set_persist_stream) X(g_mime_parser_construct_message)  \
    X(g_mime_object_get_header_list) X(g_mime_header_list_get_header) X(g_mime_header_list_get_count)        \
    X(g_mime_header_get_raw_value) X(g_mime_message_get_mime_part) X(g_mime_object_get_content_type)         \
    X(g_mime_content_type_get_media_type) X(g_mime_content_type_get_media_subtype)                           \
    X(g_mime_content_type_get_parameter) X(g_mime_multipart_get_count) X(g_mime_multipart_get_part)          \
    X(g_mime_message_part_get_message) X(g_mime_part_get_filename) X(g_mime_part_get_content)                \
    X(g_mime_data_wrapper_get_stream) X(g_mime_data_wrapper_get_encoding) X(g_mime_stream_filter_new)        \
    X(g_mime_stream_filter_add) X(g_mime_filter_basic_new) X(g_mime_stream_read) X(g_mime_stream_reset)      \
    X(g_mime_multipart_get_type) X(g_mime_message_part_get_type) X(g_mime_part_get_type)                     \
    X(g_type_check_instance_is_a) X(g_object_unref)

struct CGMimeLib {
#define KORVEL_GMIME_SLOT(fn) decltype(&::fn) fn = nullptr;
    KORVEL_GMIME_FUNCTIONS(KORVEL_GMIME_SLOT)
#undef KORVEL_GMIME_SLOT
};

const CGMimeLib* GMimeLib() {
    static std::once_flag once;
    static const CGMimeLib* s_pLib = nullptr;
    std::call_once(once, [] {
        void* lib = OpenLibrary("libgmime-3.0.so.0");
        if (!lib) return;
        static CGMimeLib table;
        bool ok = true;
#define KORVEL_GMIME_RESOLVE(fn) ok = ok && ResolveSymbol(lib, #fn, table.fn);
        KORVEL_GMIME_FUNCTIONS(KORVEL_GMIME_RESOLVE)
#undef KORVEL_GMIME_RESOLVE
        if (!ok) return;
        table.g_mime_init();
        s_pLib = &table;
    });
    return s_pLib;
}

// The headers a mail's text begins with, in this order.
const char* const kHeaders[] = {"Subject", "From", "To", "Cc", "Date"};

// Nesting of multiparts, mails in mails counted in with them; the splitter
// keeps GMime's own far below what a thread's stack takes.
const int kMaxNesting = 64;

const size_t kReadBlock = 65536;

bool EndsNoCase(const std::string& s, const char* tail) {
    const size_t n = strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[s.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

// Whether a (a MIME token, any case) is b (lower case).
bool Is(const char* a, const char* b) {
    if (!a) return false;
    for (; *a && *b; ++a, ++b)
        if ((*a >= 'A' && *a <= 'Z' ? *a - 'A' + 'a' : *a) != *b) return false;
    return *a == *b;
}

// One file's walk: the messages, their parts, the limits' counts.
class CMailWalk {
public:
    CMailWalk(const CGMimeLib& g, const DocLimits& limits, CDocSink& sink)
        : m_g(g), m_limits(limits), m_sink(sink), m_lines(sink, limits.cbMaxText) {}

    void SetLabel(std::string label) { m_lines.SetLabel(std::move(label)); }
    // Reads one message; false: stop reading the file (result set).
    bool Message(GMimeMessage* msg, int depth, int nesting = 0);
    // What ended the walk, or what it met on the way.
    DocResult m_result = DocResult::Ok;
    std::string m_detail;
    bool m_fEncrypted = false;

private:
    bool Object(GMimeObject* obj, int depth, int nesting);
    bool Part(GMimePart* part, GMimeContentType* ct);
    // A part's file name, UTF-8 without control characters; empty for none.
    std::string FileName(GMimePart* part);
    // The decoded bytes of a part, block by block, to fn; false when fn
    // says stop or the part cannot be read.
    template <typename Fn> bool Decoded(GMimePart* part, Fn fn);
    bool Fail(DocResult r, const char* detail) {
        m_result = r;
        m_detail = detail;
        return false;
    }
    bool LinesStopped() {
        return m_lines.Stopped() ? Fail(DocResult::Stopped, "stopped") : Fail(DocResult::TooLarge, "text past its limit");
    }
    bool IsA(void* obj, GType t) const { return m_g.g_type_check_instance_is_a((GTypeInstance*)obj, t); }

    const CGMimeLib& m_g;
    const DocLimits& m_limits;
    CDocSink& m_sink;
    CMailLines m_lines;
    CMailCharset m_charset;
    std::string m_utf8;
    int m_nParts = 0;
    uint64_t m_cbAttached = 0;
    std::vector<char> m_block = std::vector<char>(kReadBlock);
};

bool CMailWalk::Message(GMimeMessage* msg, int depth, int nesting) {
    // A mail has a part at least: none left, its headers are not read either.
    if (m_nParts >= m_limits.nMaxParts) return Fail(DocResult::TooLarge, "parts past their limit");
    GMimeHeaderList* headers = m_g.g_mime_object_get_header_list((GMimeObject*)msg);
    for (const char* name : kHeaders) {
        GMimeHeader* h = headers ? m_g.g_mime_header_list_get_header(headers, name) : nullptr;
        const char* raw = h ? m_g.g_mime_header_get_raw_value(h) : nullptr;
        if (!raw) continue;
        if (!m_lines.Line(std::string(name) + ": " + DecodeMailHeader(raw))) return LinesStopped();
    }
    GMimeObject* body = m_g.g_mime_message_get_mime_part(msg);
    return !body || Object(body, depth, nesting);
}

bool CMailWalk::Object(GMimeObject* obj, int depth, int nesting) {
    if (m_sink.FStop()) return Fail(DocResult::Stopped, "stopped");
    GMimeContentType* ct = m_g.g_mime_object_get_content_type(obj);
    const char* type = ct ? m_g.g_mime_content_type_get_media_type(ct) : nullptr;
    const char* sub = ct ? m_g.g_mime_content_type_get_media_subtype(ct) : nullptr;
    if (IsA(obj, m_g.g_mime_multipart_get_type())) {
        if (Is(sub, "encrypted")) {
            m_fEncrypted = true;
            return true;
        }
        if (nesting >= kMaxNesting) return Fail(DocResult::TooLarge, "parts nested past their limit");
        GMimeMultipart* mp = (GMimeMultipart*)obj;
        const int n = m_g.g_mime_multipart_get_count(mp);
        if (Is(sub, "alternative")) {
            // The plain text when the mail has one; the other forms say the same.
            for (int i = 0; i < n; ++i) {
                GMimeObject* child = m_g.g_mime_multipart_get_part(mp, i);
                GMimeContentType* cct = m_g.g_mime_object_get_content_type(child);
                if (IsA(child, m_g.g_mime_part_get_type()) && cct &&
                    Is(m_g.g_mime_content_type_get_media_type(cct), "text") &&
                    Is(m_g.g_mime_content_type_get_media_subtype(cct), "plain"))
                    return Object(child, depth, nesting + 1);
            }
        }
        for (int i = 0; i < n; ++i)
            if (!Object(m_g.g_mime_multipart_get_part(mp, i), depth, nesting + 1)) return false;
        return true;
    }
    // Parts that hold something count; the multiparts around them are
    // bounded by their nesting (and by the splitter's count of boundaries).
    if (++m_nParts > m_limits.nMaxParts) return Fail(DocResult::TooLarge, "parts past their limit");
    if (IsA(obj, m_g.g_mime_message_part_get_type())) {
        GMimeMessage* inner = m_g.g_mime_message_part_get_message((GMimeMessagePart*)obj);
        if (!inner) return true;
        if (depth >= m_limits.nMaxDepth || nesting >= kMaxNesting)
            return Fail(DocResult::TooLarge, "mails nested past their limit");
        return Message(inner, depth + 1, nesting + 1);
    }
    if (IsA(obj, m_g.g_mime_part_get_type())) {
        if (Is(type, "application") && (Is(sub, "pkcs7-mime") || Is(sub, "x-pkcs7-mime"))) {
            const char* smime = m_g.g_mime_content_type_get_parameter(ct, "smime-type");
            if (!smime || Is(smime, "enveloped-data") || Is(smime, "authenveloped-data")) {
                m_fEncrypted = true;
                return true;
            }
        }
        return Part((GMimePart*)obj, ct);
    }
    return true;
}

template <typename Fn> bool CMailWalk::Decoded(GMimePart* part, Fn fn) {
    GMimeDataWrapper* content = m_g.g_mime_part_get_content(part);
    GMimeStream* raw = content ? m_g.g_mime_data_wrapper_get_stream(content) : nullptr;
    if (!raw) return true; // a part without content
    m_g.g_mime_stream_reset(raw);
    GMimeStream* filtered = m_g.g_mime_stream_filter_new(raw);
    const GMimeContentEncoding enc = m_g.g_mime_data_wrapper_get_encoding(content);
    if (enc == GMIME_CONTENT_ENCODING_BASE64 || enc == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
        enc == GMIME_CONTENT_ENCODING_UUENCODE) {
        GMimeFilter* f = m_g.g_mime_filter_basic_new(enc, FALSE);
        m_g.g_mime_stream_filter_add((GMimeStreamFilter*)filtered, f);
        m_g.g_object_unref(f);
    }
    bool go = true;
    for (;;) {
        const ssize_t n = m_g.g_mime_stream_read(filtered, m_block.data(), m_block.size());
        if (n < 0) {
            go = Fail(DocResult::Failed, "a part could not be read");
            break;
        }
        if (n == 0) {
            go = fn(nullptr, 0, true);
            break;
        }
        if (!fn(m_block.data(), (size_t)n, false)) {
            go = false;
            break;
        }
        if (m_sink.FStop()) {
            go = Fail(DocResult::Stopped, "stopped");
            break;
        }
    }
    m_g.g_object_unref(filtered);
    return go;
}

std::string CMailWalk::FileName(GMimePart* part) {
    // From the raw headers, decoded by our converters (Shift_JIS names,
    // ISO-2022-JP with CP932's characters); GMime's own reading else.
    std::string name;
    GMimeHeaderList* headers = m_g.g_mime_object_get_header_list((GMimeObject*)part);
    const struct {
        const char* header;
        const char* param;
    } where[] = {{"Content-Disposition", "filename"}, {"Content-Type", "name"}};
    for (const auto& w : where) {
        GMimeHeader* h = headers ? m_g.g_mime_header_list_get_header(headers, w.header) : nullptr;
        const char* raw = h ? m_g.g_mime_header_get_raw_value(h) : nullptr;
        if (raw && !(name = MailFileName(raw, w.param)).empty()) break;
    }
    if (name.empty()) {
        if (const char* fname = m_g.g_mime_part_get_filename(part)) {
            m_charset.Start("utf-8");
            m_charset.Feed(fname, strlen(fname), true, name);
        }
    }
    // No control character in a name (a line break could forge a log line).
    for (char& c : name)
        if ((BYTE)c < 0x20 || c == 0x7F) c = '_';
    return name;
}

bool CMailWalk::Part(GMimePart* part, GMimeContentType* ct) {
    const char* type = ct ? m_g.g_mime_content_type_get_media_type(ct) : "text";
    const char* sub = ct ? m_g.g_mime_content_type_get_media_subtype(ct) : "plain";
    if (Is(type, "text") && Is(sub, "plain")) {
        m_charset.Start(m_g.g_mime_content_type_get_parameter(ct, "charset"));
        const bool ok = Decoded(part, [&](const char* p, size_t n, bool fEnd) {
            m_utf8.clear();
            m_charset.Feed(p, n, fEnd, m_utf8);
            if (!m_lines.Add(m_utf8) || (fEnd && !m_lines.Finish())) return LinesStopped();
            return true;
        });
        return ok;
    }
    std::string name = FileName(part);
    const bool html = Is(type, "text") && Is(sub, "html");
    if (html && !EndsNoCase(name, ".html")) name += name.empty() ? "part.html" : ".html";
    if (name.empty()) return true; // no reader could take it by its name
    std::string bytes;
    bool fTooBig = false;
    const uint64_t cbMax = std::min(m_limits.cbMaxPart, m_limits.cbMaxPartsTotal - std::min(m_cbAttached, m_limits.cbMaxPartsTotal));
    const bool ok = Decoded(part, [&](const char* p, size_t n, bool) {
        if (bytes.size() + n > cbMax) {
            fTooBig = true;
            return false;
        }
        bytes.append(p, n);
        return true;
    });
    if (fTooBig) {
        // Passed over; the rest of the mail is still read.
        m_result = DocResult::TooLarge;
        m_detail = "an attachment past its limit";
        return true;
    }
    if (!ok) return false;
    m_cbAttached += bytes.size();
    if (!m_sink.Attachment(name, bytes)) return Fail(DocResult::Stopped, "stopped");
    return true;
}

} // namespace

DocOutcome ReadMail(int fd, DocKind kind, const DocLimits& limits, CDocSink& sink) {
    const CGMimeLib* g = GMimeLib();
    if (!g) return {DocResult::NoLibrary, "libgmime-3.0.so.0 cannot be loaded"};
    const bool fMbox = kind == DocKind::Mbox;
    CMailSplitter split(fd, fMbox, limits);
    CMailWalk walk(*g, limits, sink);
    int nMail = 0, nRead = 0;
    int64_t start, end;
    while (split.Next(start, end)) {
        ++nMail;
        if (fMbox) walk.SetLabel("mail " + std::to_string(nMail));
        // GMime keeps process-wide caches (the canonical charset names among
        // them) that it does not guard: one thread at a time works with it.
        // Recursive, as a mail attached to a mail may be read from the sink.
        static std::recursive_mutex s_gmime;
        const std::lock_guard<std::recursive_mutex> hold(s_gmime);
        GMimeStream* stream = g->g_mime_stream_fs_new_with_bounds(fd, start, end);
        if (!stream) return {DocResult::Failed, "no stream"};
        g->g_mime_stream_fs_set_owner((GMimeStreamFs*)stream, FALSE);
        GMimeParser* parser = g->g_mime_parser_new_with_stream(stream);
        g->g_mime_parser_set_persist_stream(parser, TRUE);
        GMimeMessage* msg = g->g_mime_parser_construct_message(parser, nullptr);
        g->g_object_unref(parser);
        bool go = true;
        if (msg) {
            GMimeHeaderList* headers = g->g_mime_object_get_header_list((GMimeObject*)msg);
            // Bytes without a single header are no mail.
            if (headers && g->g_mime_header_list_get_count(headers) > 0) {
                ++nRead;
                go = walk.Message(msg, 0);
            }
            g->g_object_unref(msg);
        }
        g->g_object_unref(stream);
        if (!go) return {walk.m_result, walk.m_detail};
    }
    if (split.ReadError()) return {DocResult::Failed, "read error"};
    if (split.Cut()) return {DocResult::TooLarge, "a mail's headers or parts past their limit"};
    if (walk.m_result != DocResult::Ok) return {walk.m_result, walk.m_detail};
    if (nRead == 0) return {DocResult::Corrupt, fMbox ? "no mail in the mbox" : "not a mail"};
    if (walk.m_fEncrypted) return {DocResult::Encrypted, "an encrypted part"};
    return {};
}
