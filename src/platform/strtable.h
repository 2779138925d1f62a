// SPDX-License-Identifier: GPL-3.0-or-later
// The string table: every message, prompt and caption text with its id, kept
// UTF-8 in the source and served as CP932.
#pragma once
#include <string>
#include "platform/types.h"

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
