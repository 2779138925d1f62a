// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command table: the command ids, the menus with their labels,
// mnemonic pairs and key hints, the accelerators and the tool bar order. The
// frame builds its menu bar, accelerator table and tool bar from here; the
// status-bar prompt of a command is the string-table text of its id.
#pragma once
#include <cstddef>

// The framework's commands (57601 and up) are shifted below the toolkit's
// limit for menu ids; their prompts keep the string ids of the table.
constexpr int kFrameworkIdShift = 30000;

enum CommandId : int {
    ID_FIND = 100,
    ID_OPT_FIND = 101,
    ID_FIND_STOP = 103,
    ID_F_TOTOP = 104,
    ID_F_CLEARSEL = 105,
    ID_ACT_DISPDOC = 107,
    ID_ACT_DISPDOCEDIT = 108,
    ID_ACT_EDITER = 109,
    ID_OPT_ICON = 110,
    ID_DSP_CLOSETODIR = 117,
    ID_DSP_CLOSETOFILE = 118,
    ID_DSP_SORTBYNAME = 119,
    ID_DSP_SORTBYEXP = 120,
    ID_DSP_SORTBYSIZE = 121,
    ID_DSP_SORTBYDATE = 122,
    ID_OPT_DISPTREE = 123,
    ID_OPT_DISPBYPATH = 124,
    ID_OPT_DISPLIST = 125,
    ID_OPT_DISPBYFILE = 126,
    ID_OPT_DRAGSERVER = 127,
    ID_OPT_KEYENTRY = 131,
    ID_OPT_DSPFINDLOG = 133,
    ID_APP_EXTFROMBTN = 134,
    ID_FILE_OPEN = 57601 - kFrameworkIdShift,
    ID_FILE_SAVE = 57603 - kFrameworkIdShift,
    ID_FILE_SAVE_AS = 57604 - kFrameworkIdShift,
    ID_FILE_MRU_FILE1 = 57616 - kFrameworkIdShift,
    ID_APP_ABOUT = 57664 - kFrameworkIdShift,
    ID_APP_EXIT = 57665 - kFrameworkIdShift,
    ID_HELP_INDEX = 57666 - kFrameworkIdShift,
    ID_VIEW_TOOLBAR = 59392 - kFrameworkIdShift,
    ID_VIEW_STATUS_BAR = 59393 - kFrameworkIdShift,
};

// Status-bar indicator ids: their string-table texts size panes 1 to 5.
enum : int {
    ID_INDICATOR_PATHS = 284,
    ID_INDICATOR_FILES = 283,
    ID_INDICATOR_LINES = 280,
    ID_INDICATOR_SCANNED = 281,
    ID_INDICATOR_KEYWORD = 282,
};

// One menu entry. id 0 is a separator. The label is UTF-8 in the toolkit's
// form ("&" before the mnemonic letter, "&&" for an ampersand); hint is the
// key text shown after the label; fAccel marks the hints that are real key
// bindings (the others are text only).
struct MENU_ITEM {
    int id;
    const char* label;
    const char* hint;
    bool fAccel;
    bool fCheck;
};

struct MENU_DEF {
    const char* title;
    const MENU_ITEM* items;
    size_t count;
};

const MENU_DEF* MenuTable(size_t& count);
// The string-table id of a command's prompt.
inline unsigned PromptIdOf(int id) { return unsigned(id >= 57601 - kFrameworkIdShift ? id + kFrameworkIdShift : id); }
// The eleven tool bar commands in order (0 marks a separator).
const int* ToolBarTable(size_t& count);
// The picture file of a tool bar button (its order on the bar, 1-11).
const char* ToolBarPictureName(int position);
