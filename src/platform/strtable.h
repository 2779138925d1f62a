// The string table: every message, prompt and caption text with its id, kept
// UTF-8 in the source and served as CP932.
#pragma once
#include <string>
#include "platform/types.h"

// The CP932 text of a string id; nullptr when there is no such string.
const char* LoadStringRes(UINT id);
// The caption of message boxes ("Korvel" style program name), CP932.
const char* AppCaption();
