// SPDX-License-Identifier: GPL-3.0-or-later
// The English forms of the string table's texts, for korvel-find under a
// locale that is not Japanese. Plain ASCII, so each is its own CP932 form.
#include <algorithm>
#include <iterator>

#include "platform/strtable.h"

namespace {

struct EnglishEntry {
    UINT id;
    const char* text;
};

// In ascending id order; the ids are those of the string table, each text
// with the same line breaks and, for a reason of the search log, led by ": "
// where the Japanese one is led by "：".
const EnglishEntry kEnglish[] = {
    {1, "Korvel\nLoading.....\nTag document\nTag files (*.tax)\n.tax\nKorvel.Document\nTag document"},
    {100, "Searches for files"},
    {101, "Sets the options"},
    {103, "Stops the search"},
    {104, "Keeps the window on top"},
    {105, "Leaves no list item selected"},
    {107, "Opens with the associated application"},
    {108, "Opens with the editor"},
    {109, "Starts the editor"},
    {110, "Shows an icon while searching"},
    {117, "Stores the result by path"},
    {118, "Stores the result by file"},
    {119, "Sorts the result by file name [Esc] stops"},
    {120, "Sorts the result by extension [Esc] stops"},
    {121, "Sorts the result by size [Esc] stops"},
    {122, "Sorts the result by date [Esc] stops"},
    {123, "Shows the result as a tree"},
    {124, "Shows the result grouped by path"},
    {125, "Shows the result as a list"},
    {126, "Shows the result grouped by file"},
    {127, "Turns the drag and drop server on or off"},
    {131, "Registers and edits keywords"},
    {133, "Shows the search log"},
    {134, "Quits Korvel"},
    {280, "00000"},
    {281, "000000"},
    {282, "01234567890123456789012345678"},
    {283, "0000"},
    {284, "000"},
    {600, "\"AB?D\"\n  matches any one character, full-width or half-width, such as \"ABCD\" or \"ABcD\"."},
    {601, "\"AB*D\"\n  matches any text, such as \"ABCDEFG\" or \"ABcD_EFG\"."},
    {602, "\"keyword A && keyword B\"\n  finds the documents that hold \"keyword A\" and \"keyword B\"."},
    {603, "\"keyword A || keyword B\"\n  finds the documents that hold at least one of \"keyword A\" and \"keyword B\"."},
    {604, "\"keyword A % keyword B\"\n  finds the documents that hold only one of \"keyword A\" and \"keyword B\"."},
    {605, "\"! keyword A\"\n  finds the documents that do not hold \"keyword A\"."},
    {606, "\"keyword A && (keyword B || keyword C)\"\n  changes the order of evaluation. The example finds the documents that hold at least one of \"keyword B\" and \"keyword C\", and \"keyword A\"."},
    {607, "\"keyword A && (keyword B || keyword C)\"\n  changes the order of evaluation. The example finds the documents that hold at least one of \"keyword B\" and \"keyword C\", and \"keyword A\"."},
    {608, "\"\\?\\*\\\\\"  finds the characters of the expression syntax themselves.\n\"\\t\\n\"  finds a tab or a line break.\n\"E\\x4E\"  finds a half-width character by its code; \\x gives it in hexadecimal."},
    {609, "\"text M[text J]text K\"\n  marks a block. The example finds \"text M\" and \"text K\", perhaps with \"text J\" between them."},
    {610, "\"text M[text J]text K\"\n  marks a block. The example finds \"text M\" and \"text K\", perhaps with \"text J\" between them."},
    {611, "\"text M[text J|text K]\"\n  inside a block. The example finds \"text M\" followed by \"text J\" or \"text K\"."},
    {612, "\"text M[^text J]\"\n  inside a block. The example finds \"text M\" followed by anything but \"text J\" (or nothing)."},
    {613, "Syntax error in the expression: the keyword is not written correctly."},
    {614, "The keyword is not written correctly: no file can match."},
    {615, "The keyword is not written correctly: every file given always matches."},
    {616, "Register and edit keywords"},
    {617, "Input helper"},
    {618, "Default"},
    {619, "Search file entry"},
    {620, "Fuzzy"},
    {625, "Cannot start the application associated with \"TXT\": its registered path may be wrong."},
    {626, "Disk error: the settings cannot be stored in the profile file."},
    {629, "The memory of the list is used up. No more items can be added: the search stops."},
    {630, "The file type is not set up, or its application is not found.\n( [Ctrl+VIEW] shows the file in the editor.)\nTo set up the file type, associate it with an application in a file manager."},
    {631, "Out of memory: the action could not be carried out.\nIt stops."},
    {632, "Give at least one kind of file to search."},
    {634, "The memory of the read buffer could not be allocated.\nMake the read buffer smaller in the options, or quit other applications to free memory."},
    {636, "Area"},
    {637, "Narrowing search"},
    {638, "The search was interrupted"},
    {639, "Korving"},
    {640, "List"},
    {641, "Launch"},
    {642, "Regular expression"},
    {643, "File conversion"},
    {644, "File open error: the file could not be opened (it may be in use by another process)."},
    {645, "Japanese"},
    {646, "English"},
    {647, "Search finished"},
    {648, "An entry of that name is registered already."},
    {649, "Enter a keyword"},
    {650, "Enter a character"},
    {651, "The start time given is later than now"},
    {652, "Enter a date and time"},
    {653, "Entry name"},
    {654, "The list has reached the largest number of lines to show."},
    {656, "This keyword cannot be used: there is no keyword given, or it expands without end."},
    {660, "The version of the TAX file differs. It is not read."},
    {661, ": cannot open the file"},
    {662, "Nothing found"},
    {663, "The path given does not exist."},
    {664, "Extracting"},
    {671, ": cannot read the folder"},
    {672, ": the path is too long"},
    {673, ": bytes with no character in the encoding searched as the geta mark (U+3013)"},
    {674, "The table of stand-in codes is full: characters not in it become the geta mark (U+3013)"},
    {675, ": cannot extract"},
    {680, "File read error: the file could not be read."},
    {681, ": cannot read the file"},
    {683, "The text entered is too long."},
    {684, "Enter at most 255 characters."},
    {690, ": not extracted: the name is unsafe"},
    {691, ": links, devices and FIFOs are not extracted"},
    {692, ": not extracted: too large"},
    {693, ": extraction stopped: the compression ratio is too high"},
    {694, ": not extracted: encrypted"},
    {695, ": broken or cut short"},
    {696, ": not extracted: nested too deep"},
    {697, ": cannot write where it is extracted"},
    {700, ": the limit of open files is reached"},
    {701, "File open error: the file could not be opened: the limit of files open at once is reached."},
    {702, ": out of memory"},
    {703, "File open error: the file could not be opened: out of memory."},
    {705, ": the name cannot be shown: the table of stand-in codes is full"},
    {706, ": the name cannot be shown: the table of stand-in codes cannot be written"},
    {710, "The characters of the TAX file cannot be put in the table of stand-in codes. It is not read."},
    {715, ": not extracted: over the limit of work files"},
    {716, ": cannot use the work folder"},
    {717, "Work files are kept in: "},
    {57344, "Korvel"},
    {57601, "Opens a saved tag file"},
    {57603, "Saves the tag file in hand over itself"},
    {57604, "Saves the tag file in hand under a new name"},
    {57616, "Opens the file given"},
    {57664, "Shows the program's information, version and copyright"},
    {57665, "Quits Korvel"},
    {59392, "Shows or hides the tool bar"},
    {59393, "Shows or hides the status bar"},
};

} // namespace

const char* LoadStringResEnglish(UINT id) {
    const EnglishEntry* end = std::end(kEnglish);
    const EnglishEntry* p =
        std::lower_bound(std::begin(kEnglish), end, id, [](const EnglishEntry& e, UINT v) { return e.id < v; });
    return p == end || p->id != id ? nullptr : p->text;
}
