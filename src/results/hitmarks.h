// SPDX-License-Identifier: GPL-3.0-or-later
// CHitMarks: where the matches lie in the hit lines of the result list, for
// a display that marks them (the command line's colour). The result list
// feeds it, when one is attached, from the extents the grep engine reports
// with each hit; nothing of it reaches the table or a tag file. Offsets are
// those of the text read (CP932), as the engine and the read buffer count.
#pragma once
#include <cstdint>
#include <vector>

class CHitMarks {
public:
    // A marked part of a hit line's text: byte columns [iFrom, iTo).
    struct Span {
        int32_t iFrom;
        int32_t iTo;
    };

    // A file starts: matches of the one before no longer reach into its lines.
    void NewFile();
    // A new hit row at table row `row` for the line that begins at text
    // offset lLineStart. Matches of earlier rows of the file that run on
    // into this line are marked on it too.
    // lFileLineStart: where the line begins in the file's stored bytes.
    void NewRow(int row, int64_t lLineStart, int64_t lFileLineStart = -1);
    // A match [lStart, lEnd) of the newest hit row (an empty one marks
    // nothing).
    void AddMatch(int64_t lStart, int64_t lEnd);
    // The table keeps only its first nRows rows.
    void Truncate(int nRows);
    // The table kept only the rows `kept` (ascending), which are now its
    // rows 0, 1, ...
    void KeepRows(const std::vector<int>& kept);
    // The row whose matches may still grow (the newest hit row of the file
    // being scanned), -1 when none.
    int OpenRow() const { return m_iOpen; }
    // The scan went past the newest hit row's line: it is complete.
    void CloseRow() { m_iOpen = -1; }
    // The marked parts of a row's line, sorted, overlapping and touching
    // ones merged; empty for a row without any.
    std::vector<Span> Spans(int row) const;
    // Where a row's line begins in the file's stored bytes; -1 unknown.
    int64_t FileLineStart(int row) const;

private:
    struct Match {
        int64_t lStart, lEnd;
    };
    struct RowMarks {
        int64_t lLineStart = 0;
        int64_t lFileLineStart = -1;
        std::vector<Match> matches;
    };
    std::vector<RowMarks> m_aRows; // by table row
    std::vector<Match> m_aFile;    // matches of the file that may reach a later line
    int m_iOpen = -1;
    int m_iNewest = -1;            // the newest hit row of the file, -1 none
};
