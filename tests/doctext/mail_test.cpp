// SPDX-License-Identifier: GPL-3.0-or-later
// The mail reader: headers and parts in order, charsets and transfer
// encodings decoded by our converters, attachments handed on, mbox files
// split and labelled, and the limits on mails built to pass them.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include "doctext/mail.h"
#include "doctext/mailsplit.h"
#include "doctext/mailtext.h"
#include "platform/codepage.h"

namespace {

std::string Base64(const std::string& in) {
    static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        const uint32_t n = (uint32_t)(uint8_t)in[i] << 16 | (i + 1 < in.size() ? (uint8_t)in[i + 1] << 8 : 0) |
                           (i + 2 < in.size() ? (uint8_t)in[i + 2] : 0);
        out += k[n >> 18 & 63];
        out += k[n >> 12 & 63];
        out += i + 1 < in.size() ? k[n >> 6 & 63] : '=';
        out += i + 2 < in.size() ? k[n & 63] : '=';
    }
    return out;
}

// ISO-2022-JP of a few words (kanji set designated, then ASCII again).
const std::string kJisSubject = "\x1B$BF|K\\8l$N7oL>\x1B(B"; // 日本語の件名
const std::string kJisYamada = "\x1B$B;3ED\x1B(B";          // 山田
const std::string kJisSales = "\x1B$BGd>e$OA0G/Hf\x1B(B";    // 売上は前年比
const std::string kJisCircled = "\x1B$B-!\x1B(B";            // ① (a CP932 extension)
const std::string kJisWave = "\x1B$B!A\x1B(B";               // 〜

struct Read {
    DocOutcome out;
    std::vector<std::pair<std::string, std::string>> lines; // text, label
    std::vector<std::pair<std::string, std::string>> attachments; // name, bytes
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const auto& l : lines) t.push_back(l.first);
        return t;
    }
};

struct Sink : CDocSink {
    Read& r;
    size_t nStopAfter;
    Sink(Read& read, size_t stopAfter) : r(read), nStopAfter(stopAfter) {}
    bool Line(std::string_view utf8, std::string_view location) override {
        r.lines.emplace_back(std::string(utf8), std::string(location));
        return r.lines.size() < nStopAfter;
    }
    bool Attachment(std::string_view name, std::string_view bytes) override {
        r.attachments.emplace_back(std::string(name), std::string(bytes));
        return true;
    }
};

// Reads the bytes as a mail file from a memory file (nothing on disk).
Read ReadBytes(const std::string& bytes, DocKind kind = DocKind::Mail, const DocLimits& limits = {},
               size_t stopAfter = SIZE_MAX) {
    Read r;
    const int fd = memfd_create("mail", MFD_CLOEXEC);
    EXPECT_GE(fd, 0);
    if (fd < 0) return r;
    EXPECT_EQ((ssize_t)bytes.size(), write(fd, bytes.data(), bytes.size()));
    Sink sink(r, stopAfter);
    r.out = ReadMail(fd, kind, limits, sink);
    close(fd);
    return r;
}

std::string Utf8OfCp932(const std::string& cp932) {
    std::string out;
    EXPECT_TRUE(Cp932ToUtf8(cp932, out));
    return out;
}

TEST(MailReader, HeadersFirstThenTheBodyInItsCharset) {
    // The subject's ISO-2022-JP cut in the middle of a character between two
    // encoded words; the sender in Q; the body ISO-2022-JP with CP932's ①
    // and a wave dash; a phrase of the header line folded.
    const std::string jis = kJisSubject;
    const std::string mail = "Date: Sun, 3 Jan 2027 10:00:00 +0900\r\n"
                             "From: =?ISO-2022-JP?Q?" + std::string("=1B$B;3ED=1B(B") + "?= <yamada@example.jp>\r\n"
                             "Subject: =?iso-2022-jp?B?" + Base64(jis.substr(0, 6)) + "?=\r\n =?iso-2022-jp?B?" +
                             Base64(jis.substr(6)) + "?=\r\n"
                             "To: =?UTF-8?B?" + Base64("佐藤") + "?= <sato@example.jp>,\r\n\tsuzuki@example.jp\r\n"
                             "Cc: =?UTF-8?Q?boss=0Aone?= <boss@example.jp>\r\n"
                             "X-Other: not read\r\n"
                             "MIME-Version: 1.0\r\n"
                             "Content-Type: text/plain; charset=ISO-2022-JP\r\n"
                             "Content-Transfer-Encoding: 7bit\r\n\r\n" +
                             kJisSales + "120%\r\n" + kJisCircled + " a" + kJisWave + "b\r\n\r\nend\tof\x01text\r\n";
    const Read r = ReadBytes(mail);
    EXPECT_EQ(DocResult::Ok, r.out.result) << r.out.detail;
    const std::vector<std::string> want = {
        "Subject: 日本語の件名",
        "From: 山田 <yamada@example.jp>",
        "To: 佐藤 <sato@example.jp>,\tsuzuki@example.jp",
        "Cc: boss one <boss@example.jp>", // a line break decoded is no line's end
        "Date: Sun, 3 Jan 2027 10:00:00 +0900",
        "売上は前年比120%",
        "① a" + Utf8OfCp932("\x81\x60") + "b", // 〜 as a plain Shift_JIS file gives it
        "",
        "end\tof text",
    };
    EXPECT_EQ(want, r.Texts());
    for (const auto& l : r.lines) EXPECT_EQ("", l.second) << "a .eml has no labels";
}

TEST(MailReader, TransferEncodingsAndCharsetsOfTextParts) {
    const struct {
        const char* headers;
        std::string body;
        std::string want;
    } cases[] = {
        {"charset=Shift_JIS\r\nContent-Transfer-Encoding: base64", Base64("\x94\x84\x8F\xE3\x82\xCD\x91\x4F\x94\x4E\x94\xE4"), "売上は前年比"},
        // A soft line break inside a phrase: it comes out whole.
        {"charset=euc-jp\r\nContent-Transfer-Encoding: quoted-printable", "=C1=B0=C7=AF=\r\n=C8=E6=A4=CE", "前年比の"},
        {"charset=\"utf-8\"\r\nContent-Transfer-Encoding: base64", Base64("Été と UTF-8"), "Été と UTF-8"},
        // No charset: detected as a plain file's encoding is.
        {"format=flowed\r\nContent-Transfer-Encoding: 8bit", "\x8C\x8F\x96\xBC\x83\x65\x83\x58\x83\x67", "件名テスト"},
        {"charset=iso-2022-jp", kJisSales, "売上は前年比"},
        // Neither Japanese nor UTF-8: through iconv.
        {"charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable", "caf=E9", "café"},
    };
    for (const auto& c : cases) {
        const std::string mail = std::string("Subject: s\r\nContent-Type: text/plain; ") + c.headers + "\r\n\r\n" + c.body + "\r\n";
        const Read r = ReadBytes(mail);
        EXPECT_EQ(DocResult::Ok, r.out.result) << c.headers;
        EXPECT_EQ((std::vector<std::string>{"Subject: s", c.want}), r.Texts()) << c.headers;
    }
}

const std::string kMultipart =
    "From: a@example.jp\r\nSubject: parts\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
    "preamble is not read\r\n"
    "--outer\r\nContent-Type: text/plain; charset=iso-2022-jp\r\n\r\n" + kJisSales + "\r\n"
    "--outer\r\nContent-Type: multipart/alternative; boundary=alt\r\n\r\n"
    "--alt\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>html twin</p>\r\n"
    "--alt\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nplain twin\r\n"
    "--alt--\r\n"
    "--outer\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    "<b>=E5=A3=B2=E4=B8=8A</b>\r\n"
    "--outer\r\nContent-Type: application/vnd.openxmlformats-officedocument.wordprocessingml.document\r\n"
    "Content-Disposition: attachment; filename=\"=?UTF-8?B?" + Base64("報告書.docx") + "?=\"\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\n" + Base64(std::string("PK\x03\x04 docx bytes\0\xFF", 17)) + "\r\n"
    "--outer\r\nContent-Type: application/zip\r\n"
    "Content-Disposition: attachment; filename*=iso-2022-jp''%1B%24%42%4A%73%39%70%1B%28%42.zip\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\n" + Base64("PK zip") + "\r\n"
    "--outer\r\nContent-Type: text/csv; name=\"a\x01" "b.csv\"\r\n\r\nx,y\r\n"
    "--outer\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64("no name") + "\r\n"
    "--outer\r\nContent-Type: message/rfc822\r\n\r\n"
    "Subject: =?ISO-2022-JP?B?" + Base64(kJisYamada) + "?=\r\nFrom: inner@example.jp\r\n\r\ninner body\r\n"
    "--outer--\r\nepilogue is not read\r\n";

TEST(MailReader, PartsInOrderAlternativesAttachmentsAndInnerMails) {
    const Read r = ReadBytes(kMultipart);
    EXPECT_EQ(DocResult::Ok, r.out.result) << r.out.detail;
    const std::vector<std::string> want = {"Subject: parts", "From: a@example.jp", "売上は前年比", "plain twin",
                                           "Subject: 山田", "From: inner@example.jp", "inner body"};
    EXPECT_EQ(want, r.Texts());
    const std::vector<std::pair<std::string, std::string>> attached = {
        {"part.html", "<b>売上</b>"}, // the line break before a boundary is the boundary's
        {"報告書.docx", std::string("PK\x03\x04 docx bytes\0\xFF", 17)},
        {"報告.zip", "PK zip"},
        {"a_b.csv", "x,y"},
    };
    EXPECT_EQ(attached, r.attachments);
}

TEST(MailReader, WorkersReadMailsAtOnce) {
    // The first mail loads GMime on whichever thread comes first.
    std::vector<Read> reads(6);
    std::vector<std::thread> threads;
    for (auto& r : reads) threads.emplace_back([&r] { r = ReadBytes(kMultipart); });
    for (auto& t : threads) t.join();
    const Read one = ReadBytes(kMultipart);
    for (const auto& r : reads) {
        EXPECT_EQ(one.lines, r.lines);
        EXPECT_EQ(one.attachments, r.attachments);
    }
}

TEST(MailReader, MboxMessagesSplitAtFromLinesAndLabelled) {
    std::string mbox = "junk before the first message\n";
    for (int i = 1; i <= 3; ++i)
        mbox += "From sender@example.jp Sun Jan  3 10:00:00 2027\n"
                "Subject: mail " + std::to_string(i) + "\n\nbody " + std::to_string(i) + "\n>From an escaped line\n\n";
    const Read r = ReadBytes(mbox, DocKind::Mbox);
    EXPECT_EQ(DocResult::Ok, r.out.result) << r.out.detail;
    std::vector<std::pair<std::string, std::string>> want;
    for (int i = 1; i <= 3; ++i) {
        const std::string n = std::to_string(i), label = "mail " + n;
        want.insert(want.end(), {{"Subject: mail " + n, label}, {"body " + n, label}, {">From an escaped line", label}, {"", label}});
    }
    EXPECT_EQ(want, r.lines);
}

TEST(MailReader, EncryptedCorruptAndStopped) {
    const std::string encrypted = "Subject: secret\r\nContent-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\"; boundary=b\r\n\r\n"
                                  "--b\r\nContent-Type: application/pgp-encrypted\r\n\r\nVersion: 1\r\n"
                                  "--b\r\nContent-Type: application/octet-stream\r\n\r\n-----BEGIN PGP MESSAGE-----\r\n--b--\r\n";
    Read r = ReadBytes(encrypted);
    EXPECT_EQ(DocResult::Encrypted, r.out.result);
    EXPECT_EQ((std::vector<std::string>{"Subject: secret"}), r.Texts());
    const std::string smime = "Subject: s\r\nContent-Type: application/pkcs7-mime; smime-type=enveloped-data; name=smime.p7m\r\n\r\nMIAGCSqGSIb3DQEHA6CAMIACAQAx\r\n";
    EXPECT_EQ(DocResult::Encrypted, ReadBytes(smime).out.result);

    for (const std::string& junk : {std::string(), std::string("\n\n\x01\x02 no headers at all\n")})
        EXPECT_EQ(DocResult::Corrupt, ReadBytes(junk).out.result);
    EXPECT_EQ(DocResult::Corrupt, ReadBytes("Subject: no From line\n\nbody\n", DocKind::Mbox).out.result);
    // Cut short inside a base64 attachment: what is there is read.
    r = ReadBytes(kMultipart.substr(0, kMultipart.find(Base64("PK zip")) + 3));
    EXPECT_EQ(DocResult::Ok, r.out.result);
    EXPECT_EQ("plain twin", r.Texts().at(3));

    r = ReadBytes(kMultipart, DocKind::Mail, {}, 2);
    EXPECT_EQ(DocResult::Stopped, r.out.result);
    EXPECT_EQ(2u, r.lines.size());
}

std::string ManyParts(int n) {
    std::string mail = "Subject: many\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n";
    for (int i = 0; i < n; ++i) mail += "--b\r\n\r\np" + std::to_string(i) + "\r\n";
    return mail + "--b--\r\n";
}

TEST(MailReader, PartsTextNestingAndAttachmentsKeepTheirLimits) {
    // 10,000 parts are read; one more passes the limit after 10,000.
    Read r = ReadBytes(ManyParts(10000));
    EXPECT_EQ(DocResult::Ok, r.out.result) << r.out.detail;
    ASSERT_EQ(10001u, r.lines.size());
    EXPECT_EQ("p9999", r.lines.back().first);
    r = ReadBytes(ManyParts(10001));
    EXPECT_EQ(DocResult::TooLarge, r.out.result);
    EXPECT_EQ(10001u, r.lines.size());

    // Boundary lines far past what the parts allow: GMime sees the first ones only.
    DocLimits few;
    few.nMaxParts = 50;
    r = ReadBytes(ManyParts(100000), DocKind::Mail, few);
    EXPECT_EQ(DocResult::TooLarge, r.out.result);
    EXPECT_LE(r.lines.size(), 51u);
    // Parts per mbox as per mail.
    std::string mbox;
    for (int i = 0; i < 60; ++i) mbox += "From x\nSubject: " + std::to_string(i) + "\n\nb\n";
    r = ReadBytes(mbox, DocKind::Mbox, few);
    EXPECT_EQ(DocResult::TooLarge, r.out.result);
    EXPECT_EQ("mail 50", r.lines.back().second);

    // Text: past the limit the reading ends, what came before is there.
    DocLimits text;
    text.cbMaxText = 100;
    r = ReadBytes("Subject: t\n\n" + std::string(40, 'a') + "\n" + std::string(40, 'b') + "\n" + std::string(40, 'c') + "\n",
                  DocKind::Mail, text);
    EXPECT_EQ(DocResult::TooLarge, r.out.result);
    EXPECT_EQ((std::vector<std::string>{"Subject: t", std::string(40, 'a'), std::string(40, 'b')}), r.Texts());

    // A line without line feeds comes in pieces, never whole.
    r = ReadBytes("Subject: t\n\n" + std::string(3 * CMailLines::kMaxLine + 5, 'x'));
    ASSERT_EQ(5u, r.lines.size());
    EXPECT_EQ(CMailLines::kMaxLine, r.lines[1].first.size());
    EXPECT_EQ(5u, r.lines[4].first.size());

    // Mails in mails: read to the depth allowed.
    std::string nested = "Subject: level 9\n\ninnermost\n";
    for (int i = 8; i >= 0; --i) nested = "Subject: level " + std::to_string(i) + "\nContent-Type: message/rfc822\n\n" + nested;
    DocLimits shallow;
    shallow.nMaxDepth = 2;
    r = ReadBytes(nested, DocKind::Mail, shallow);
    EXPECT_EQ(DocResult::TooLarge, r.out.result);
    EXPECT_EQ((std::vector<std::string>{"Subject: level 0", "Subject: level 1", "Subject: level 2"}), r.Texts());

    // Multiparts nested far past any mail: cut, no crash.
    std::string deep = "Subject: deep\n";
    for (int i = 0; i < 5000; ++i) deep += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\n\n--b" + std::to_string(i) + "\n";
    r = ReadBytes(deep + "\nbottom\n");
    EXPECT_EQ(DocResult::TooLarge, r.out.result);
    EXPECT_EQ("Subject: deep", r.Texts().at(0));

    // An attachment past its size is passed over; the rest is read.
    DocLimits part;
    part.cbMaxPart = 10;
    r = ReadBytes("Subject: a\nContent-Type: multipart/mixed; boundary=b\n\n"
                  "--b\nContent-Type: application/zip; name=big.zip\n\n" + std::string(11, 'z') + "\n"
                  "--b\nContent-Type: application/zip; name=small.zip\n\nzzz\n"
                  "--b\nContent-Type: text/plain\n\nafter\n--b--\n",
                  DocKind::Mail, part);
    EXPECT_EQ(DocResult::TooLarge, r.out.result);
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"small.zip", "zzz"}}), r.attachments);
    EXPECT_EQ("after", r.Texts().back());
}

TEST(MailHeader, EncodedWordsAndPlainText) {
    const struct {
        std::string raw, want;
    } cases[] = {
        {" plain ascii \r\n", "plain ascii"},
        {"=?UTF-8?Q?caf=C3=A9_au_lait?=", "café au lait"},
        // Blanks between two encoded words are dropped, not those beside text.
        {"=?UTF-8?B?" + Base64("前年") + "?= \r\n\t=?UTF-8?B?" + Base64("比") + "?= and =?utf-8?q?x?=", "前年比 and x"},
        // One character's bytes cut between words of one charset.
        {"=?UTF-8?B?" + Base64("\xE5\x89") + "?= =?UTF-8?B?" + Base64("\x8D") + "?=", "前"},
        {"Re: =?ISO-2022-JP?B?" + Base64(kJisSubject) + "?=", "Re: 日本語の件名"},
        {"=?shift_jis?B?" + Base64("\x8C\x8F\x96\xBC") + "?==?euc-jp?Q?=C1=B0?=", "件名前"},
        // Raw bytes in a header: read as undeclared text.
        {"\x8C\x8F\x96\xBC\x83\x65\x83\x58\x83\x67", "件名テスト"},
        {kJisYamada + " <y@example.jp>", "山田 <y@example.jp>"},
        // Not encoded words: left as they are.
        {"=?utf-8?X?abc?= =?broken", "=?utf-8?X?abc?= =?broken"},
        {"=?unknown-charset?Q?abc?=", "abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, DecodeMailHeader(c.raw)) << c.raw;
}

TEST(MailCharset, PiecesCutAnywhereGiveTheWholeText) {
    const struct {
        const char* charset;
        std::string bytes, want;
    } cases[] = {
        {"iso-2022-jp", kJisSales + "x" + kJisCircled, "売上は前年比x①"},
        {"utf-8", "Été\xFF" "と", "Été〓と"},
        {nullptr, "\xC1\xB0\xC7\xAF\xC8\xE6\xA4\xCE\xCA\xF3\xB9\xF0", "前年比の報告"},
        {"iso-8859-1", "caf\xE9", "café"},
        // A name iconv takes for UTF-8: what it passes must be UTF-8 still.
        {"utf-\x80" "8", "\xF4\xB0\xB0\xB0", "〓〓〓〓"},
    };
    for (const auto& c : cases)
        for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            CMailCharset cs;
            cs.Start(c.charset);
            std::string out;
            cs.Feed(c.bytes.data(), cut, false, out);
            cs.Feed(c.bytes.data() + cut, c.bytes.size() - cut, true, out);
            EXPECT_EQ(c.want, out) << (c.charset ? c.charset : "none") << " cut at " << cut;
        }
}

} // namespace

namespace {

struct Span {
    int64_t start, end;
    bool operator==(const Span&) const = default;
};

// The messages the splitter finds in the bytes, and whether it cut one.
std::vector<Span> Split(const std::string& bytes, bool fMbox, const DocLimits& limits, bool& cut) {
    std::vector<Span> spans;
    const int fd = memfd_create("mail", MFD_CLOEXEC);
    EXPECT_GE(fd, 0);
    if (fd < 0) return spans;
    EXPECT_EQ((ssize_t)bytes.size(), write(fd, bytes.data(), bytes.size()));
    CMailSplitter split(fd, fMbox, limits);
    int64_t s, e;
    while (split.Next(s, e)) spans.push_back({s, e});
    cut = split.Cut();
    close(fd);
    return spans;
}

TEST(MailSplitter, MboxMessagesLieBetweenFromLines) {
    const std::string a = "Subject: a\n\nx\n", b = "Subject: b\n\nFrom: not at a line start\n";
    const std::string from = "From me Sun Jan  3 10:00:00 2027\n";
    // A long block of bytes before: lines cross the reading blocks.
    const std::string before = std::string(70000, 'j') + "\n";
    const std::string mbox = before + from + a + from + from + b + "From last";
    bool cut = true;
    const int64_t s1 = (int64_t)(before.size() + from.size()), s2 = s1 + (int64_t)(a.size() + 2 * from.size());
    EXPECT_EQ((std::vector<Span>{{s1, s1 + (int64_t)a.size()}, {s2, s2 + (int64_t)b.size()}}), Split(mbox, true, {}, cut));
    EXPECT_FALSE(cut);
    // A .eml is one message, whatever lines it holds.
    EXPECT_EQ((std::vector<Span>{{0, (int64_t)mbox.size()}}), Split(mbox, false, {}, cut));
}

TEST(MailSplitter, MailsPastWhatTheLimitsHoldAreCutBeforeGMimeSeesThem) {
    DocLimits few;
    few.nMaxParts = 50;
    std::string headers = "Subject: h\n";
    for (int i = 0; i < 250000; ++i) headers += "X: y\n";
    std::string containers = "Subject: c\n";
    for (int i = 0; i < 2000; ++i) containers += "Content-Type: multipart/mixed; boundary=b\n\n--b\n";
    const std::string longHeader = "Subject: " + std::string(CMailSplitter::kMaxHeaderBytes, 's') + "\n\nbody\n";
    const struct {
        const char* what;
        std::string mail;
        DocLimits limits;
        int64_t maxEnd;
    } cases[] = {
        {"boundaries", ManyParts(100000), few, (int64_t)ManyParts(2 * 50 + 16).size()},
        {"header lines", headers, {}, (int64_t)CMailSplitter::kMaxHeaderLines * 5 + 11},
        {"containers", containers, {}, (int64_t)(11 + 47 * CMailSplitter::kMaxContainers)},
        {"header bytes", longHeader, {}, 0},
    };
    for (const auto& c : cases) {
        bool cut = false;
        const std::vector<Span> spans = Split(c.mail, false, c.limits, cut);
        EXPECT_TRUE(cut) << c.what;
        if (!spans.empty()) EXPECT_LE(spans.back().end, c.maxEnd) << c.what;
        EXPECT_LE(spans.size(), 1u) << c.what;
    }
    // Within the limits nothing is cut.
    bool cut = true;
    EXPECT_EQ(1u, Split(ManyParts(50), false, few, cut).size());
    EXPECT_FALSE(cut);
}

} // namespace

namespace {

TEST(MailHeader, FileNamesInEveryFormMailersWrite) {
    const struct {
        std::string raw;
        const char* param;
        std::string want;
    } cases[] = {
        {" attachment; filename=plain.zip", "filename", "plain.zip"},
        {"attachment;\r\n\tsize=3; filename=\"with \\\"quote\\\".txt\"; other=1", "filename", "with \"quote\".txt"},
        // ISO-2022-JP with CP932's ①, in an encoded word inside quotes.
        {"attachment; filename=\"=?ISO-2022-JP?B?" + Base64(kJisCircled + ".zip") + "?=\"", "filename", "①.zip"},
        // Raw Shift_JIS, as older mailers write it.
        {"attachment; filename=\"\x95\xF1\x8D\x90.xls\"", "filename", "報告.xls"},
        // RFC 2231: a charset, continuations out of order, percent escapes.
        {"attachment; filename*1*=%4A%73%39%70%1B%28%42.zip; filename*0*=iso-2022-jp'ja'%1B%24%42", "filename", "報告.zip"},
        {"attachment; filename*=UTF-8''%E5%A0%B1%E5%91%8A.pdf", "filename", "報告.pdf"},
        {"application/zip; charset=x; name=\"a b.zip\"", "name", "a b.zip"},
        {"attachment; filenamex=no.zip; size=1", "filename", ""},
        {"inline", "filename", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, MailFileName(c.raw, c.param)) << c.raw;
}

} // namespace
