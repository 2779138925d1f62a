// SPDX-License-Identifier: GPL-3.0-or-later
// The string table: every message, prompt and caption text with its id, kept
// UTF-8 in the source and served as CP932.
#pragma once
#include <string>
#include "platform/types.h"

// Names of the ids the search run and the archive step show and log.
enum : UINT {
    // The find dialog's state: its checks, its settings and the methods.
    IDS_METHOD_DEFAULT = 618,
    IDS_METHOD_FUZZY = 620,
    IDS_SETTINGS_UNSAVED = 626,
    IDS_NO_FILE_KIND = 632,
    IDS_NARROW_MARKER = 637,
    IDS_NAMED_KEYWORD_EXISTS = 648,
    IDS_KEYWORD_MISSING = 649,
    IDS_DATE_AFTER_NOW = 651,
    IDS_DATE_MISSING = 652,
    IDS_AREA_MISSING = 663,
    IDS_TEXT_TOO_LONG = 683,
    IDS_KEYWORD_TOO_LONG = 684,
    // How a run ends (its last log line and pane), and why it stops short.
    IDS_RUN_LIST_FULL = 629,     // memory ran out: the run stops
    IDS_RUN_STOPPED = 638,
    IDS_RUN_DONE = 647,
    IDS_RUN_NOTHING_FOUND = 662,
    IDS_STANDIN_TABLE_FULL = 674, // the run's stand-in codes: the table is full
    // Messages and questions of the run's reading.
    IDS_READ_BUFFER_NO_MEMORY = 634,
    IDS_ASK_OPEN_ERROR = 644,
    IDS_ASK_READ_ERROR = 680,
    IDS_ASK_OPEN_NO_DESCRIPTOR = 701,
    IDS_ASK_OPEN_NO_MEMORY = 703,
    // Reasons in the search log (each begins with "：").
    IDS_LOG_OPEN_ERROR = 661,
    IDS_LOG_FOLDER_UNREAD = 671,
    IDS_LOG_PATH_TOO_LONG = 672,
    IDS_LOG_INVALID_BYTES = 673,
    IDS_LOG_CANNOT_EXPAND = 675,
    IDS_LOG_READ_ERROR = 681,
    IDS_LOG_NO_DESCRIPTOR = 700,
    IDS_LOG_NO_MEMORY = 702,
    IDS_LOG_NAME_TABLE_FULL = 705,
    IDS_LOG_NAME_TABLE_UNWRITABLE = 706,
    // The archive step's pane text and reasons.
    IDS_EXTRACTING = 664,
    IDS_LOG_ARC_UNSAFE_NAME = 690,
    IDS_LOG_ARC_LINK = 691,
    IDS_LOG_ARC_TOO_BIG = 692,
    IDS_LOG_ARC_RATIO = 693,
    IDS_LOG_ARC_ENCRYPTED = 694,
    IDS_LOG_ARC_CORRUPT = 695,
    IDS_LOG_ARC_TOO_DEEP = 696,
    IDS_LOG_ARC_WRITE = 697,
    IDS_LOG_ARC_OVER_BUDGET = 715,
    IDS_LOG_ARC_NO_WORK_FOLDER = 716,
};

// The CP932 text of a string id; nullptr when there is no such string.
const char* LoadStringRes(UINT id);
// The caption of message boxes ("Korvel" style program name), CP932.
const char* AppCaption();

// The whole table in ascending id order, for checks over every entry:
// entry i has id StringTableId(i) and the UTF-8 text StringTableUtf8(i).
size_t StringTableSize();
UINT StringTableId(size_t i);
const char* StringTableUtf8(size_t i);

// The English form of a string id's text, for korvel-find under a locale
// that is not Japanese: ASCII (so CP932 too); nullptr when it has none.
const char* LoadStringResEnglish(UINT id);
