// SPDX-License-Identifier: GPL-3.0-or-later
// Named character references of web pages ("amp", "nbsp", "eacute"...).
#pragma once
#include <string_view>

// The character a reference names (case matters, no "&" or ";"), 0 for none.
char32_t HtmlEntity(std::string_view name);
