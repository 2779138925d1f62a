// SPDX-License-Identifier: GPL-3.0-or-later
// The marks of hit rows: matches merged per row, a match over a line break
// marked on the later rows it reaches, nothing carried into another file,
// and rows the table drops forgotten.
#include <gtest/gtest.h>

#include <utility>
#include <vector>
#include "results/hitmarks.h"

namespace {

using Cols = std::vector<std::pair<int, int>>;

Cols ColsOf(const CHitMarks& m, int row) {
    Cols v;
    for (const CHitMarks::Span& s : m.Spans(row)) v.emplace_back(s.iFrom, s.iTo);
    return v;
}

TEST(HitMarks, MatchesOfARowAndThoseThatRunIntoIt) {
    CHitMarks m;
    m.NewFile();
    EXPECT_EQ(m.OpenRow(), -1);
    // Line 1 at offset 100: overlapping and touching matches merge, an empty
    // one (a keyword under NOT) marks nothing.
    m.NewRow(3, 100);
    m.AddMatch(102, 105);
    m.AddMatch(104, 107);
    m.AddMatch(107, 108);
    m.AddMatch(110, 110);
    m.AddMatch(115, 125); // runs on into the line at 120 and the one at 124
    EXPECT_EQ(m.OpenRow(), 3);
    EXPECT_EQ(ColsOf(m, 3), (Cols{{2, 8}, {15, 25}}));
    m.NewRow(4, 124);
    m.AddMatch(126, 128);
    EXPECT_EQ(ColsOf(m, 4), (Cols{{0, 1}, {2, 4}}));
    m.CloseRow();
    EXPECT_EQ(m.OpenRow(), -1);
    EXPECT_EQ(ColsOf(m, 3), (Cols{{2, 8}, {15, 25}}));
    // A match that ended before a line does not reach it.
    m.NewRow(5, 200);
    EXPECT_EQ(ColsOf(m, 5), Cols{});
    m.AddMatch(198, 203); // listed with the row, begins in front of its line
    EXPECT_EQ(ColsOf(m, 5), (Cols{{0, 3}}));

    // Another file: nothing of the last one's matches.
    m.NewFile();
    m.AddMatch(0, 4); // no row of this file yet: marks nothing
    m.NewRow(6, 201);
    EXPECT_EQ(ColsOf(m, 6), Cols{});
    EXPECT_EQ(ColsOf(m, 99), Cols{});
}

TEST(HitMarks, RowsTheTableDropsAreForgotten) {
    CHitMarks m;
    m.NewFile();
    m.NewRow(0, 0);
    m.AddMatch(0, 2);
    m.NewRow(1, 10);
    m.AddMatch(10, 12);
    m.Truncate(1);
    EXPECT_EQ(m.OpenRow(), -1);
    EXPECT_EQ(ColsOf(m, 1), Cols{});
    EXPECT_EQ(ColsOf(m, 0), (Cols{{0, 2}}));
    // The newest row went: a match of its line has no row to mark.
    m.AddMatch(11, 13);
    EXPECT_EQ(ColsOf(m, 0), (Cols{{0, 2}}));
    // The row number taken again starts afresh.
    m.NewRow(1, 20);
    m.AddMatch(21, 22);
    EXPECT_EQ(ColsOf(m, 1), (Cols{{1, 2}}));
}

} // namespace
