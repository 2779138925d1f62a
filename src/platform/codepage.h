// SPDX-License-Identifier: GPL-3.0-or-later
// Code page 932 (Shift-JIS) inside, UTF-8 at every edge. The lead-byte test is
// the one the whole program uses to tell single from double-byte characters.
#pragma once
#include <string>
#include "platform/types.h"

// CP932 lead bytes: 0x81-0x9F and 0xE0-0xFC.
inline BOOL IsDBCSLeadByte(BYTE b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Convert between CP932 and UTF-8. Both return false, leaving `out` empty,
// when the input has a byte sequence with no form in the other encoding
// (invalid input included); they never substitute characters.
bool Cp932ToUtf8(const std::string& in, std::string& out);
bool Utf8ToCp932(const std::string& in, std::string& out);
// CP932 to a host name: as Cp932ToUtf8, except that a stand-in code for a
// byte the host name held outside UTF-8 gives back that byte.
bool Cp932ToHostName(const std::string& in, std::string& out);

// Conveniences for edges that cannot fail usefully (diagnostics): an
// unconvertible text comes back with each bad byte as "?".
std::string Cp932ToUtf8Lossy(const std::string& in);
