// SPDX-License-Identifier: GPL-3.0-or-later
// What the caller takes from a document helper: frames, and texts made fit
// for lines.
#include <gtest/gtest.h>

#include "doctext/isowire.h"

namespace {

TEST(IsoWire, TextsBecomeValidUtf8WithoutControls) {
    const struct {
        std::string in, want;
    } cases[] = {
        {"plain\tcells", "plain\tcells"},
        {"a\rb\nc\fd\x01" "e\x7f", "a b c d e "},
        {"\xc2\x85next\xe2\x80\xa8line", " next line"},        // NEL, LINE SEPARATOR
        {"売上\xff" "前\xe5\xb9", "売上\xef\xbf\xbd前\xef\xbf\xbd\xef\xbf\xbd"}, // a stray byte, a cut character
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                 // an overlong "/"
    };
    std::string out;
    for (const auto& c : cases) {
        IsoCleanText(c.in, out);
        EXPECT_EQ(c.want, out) << c.in;
    }
}

TEST(IsoWire, FramesParseWholeOrWaitOrAreRefused) {
    std::string bytes;
    IsoAppendFrame(bytes, kIsoLine, 0, "前年比", "p.3");
    IsoAppendFrame(bytes, kIsoEnd, static_cast<uint32_t>(DocResult::Encrypted), {}, "a user password is needed");
    IsoFrame f;
    ASSERT_EQ(IsoParse::Complete, IsoParseFrame(bytes, 100, f));
    EXPECT_EQ(kIsoLine, f.type);
    EXPECT_EQ("前年比", f.first);
    EXPECT_EQ("p.3", f.second);
    const std::string_view rest = std::string_view(bytes).substr(f.cb);
    ASSERT_EQ(IsoParse::Complete, IsoParseFrame(rest, 100, f));
    EXPECT_EQ(kIsoEnd, f.type);
    EXPECT_EQ(static_cast<uint32_t>(DocResult::Encrypted), f.a);
    EXPECT_EQ("a user password is needed", f.second);
    EXPECT_EQ(rest.size(), f.cb);
    for (size_t n = 0; n < rest.size(); ++n) EXPECT_EQ(IsoParse::Partial, IsoParseFrame(rest.substr(0, n), 100, f));
    // A line longer than the caller takes, an unknown type, a result past the last.
    EXPECT_EQ(IsoParse::Bad, IsoParseFrame(bytes, 8, f));
    std::string odd = bytes;
    odd[0] = 'X';
    EXPECT_EQ(IsoParse::Bad, IsoParseFrame(odd, 100, f));
    std::string end;
    IsoAppendFrame(end, kIsoEnd, 99, {}, {});
    EXPECT_EQ(IsoParse::Bad, IsoParseFrame(end, 100, f));
}

} // namespace
