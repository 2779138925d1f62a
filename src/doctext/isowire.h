// SPDX-License-Identifier: GPL-3.0-or-later
// What the caller and the helper process of the isolated readers say to each
// other over their socket. The caller sends a request, with the document's
// descriptor passed beside it; the helper answers with line frames, then one
// end frame. Both sides are built from the same source, so the request is
// sent as its bytes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include "doctext/doctext.h"

// The descriptor the helper program finds its socket on.
constexpr int kIsoHelperSocket = 3;

struct IsoRequest {
    uint32_t magic = 0x4b445831; // "KDX1"
    int32_t kind = 0;            // DocKind
    uint64_t cbMaxText = 0, cbMaxPart = 0, cbMaxPartsTotal = 0;
    int32_t nMaxPages = 0, nMaxParts = 0, nMaxDepth = 0;
    int32_t cSecondsCpu = 0;
    uint64_t cbMaxMemory = 0;
};

// A frame: its header, then a + b bytes. Line: a bytes of text, b of label.
// End: a is the DocResult, b bytes of detail.
enum : uint8_t { kIsoLine = 'L', kIsoEnd = 'E' };
struct IsoFrameHead {
    uint8_t type;
    uint8_t pad[3];
    uint32_t a, b;
};

constexpr uint32_t kIsoMaxLabel = 256;
constexpr uint32_t kIsoMaxDetail = 4096;

// Appends the frame to out.
void IsoAppendFrame(std::string& out, uint8_t type, uint32_t a, std::string_view first, std::string_view second);

// One frame parsed from the front of buffered bytes.
struct IsoFrame {
    uint8_t type = 0;
    uint32_t a = 0;
    std::string_view first, second; // text and label, or the detail
    size_t cb = 0;                   // bytes the frame takes
};
// Complete: the frame is set; Partial: more bytes are needed; Bad: the bytes
// are no frame (an unknown type, a length past cbMaxLine or the limits above).
enum class IsoParse { Complete, Partial, Bad };
IsoParse IsoParseFrame(std::string_view buffered, uint64_t cbMaxLine, IsoFrame& frame);

// Makes text fit for a line: invalid UTF-8 bytes become U+FFFD, control
// characters (line breaks among them) but the tab become spaces. Replaces out.
void IsoCleanText(std::string_view text, std::string& out);

// The helper's side: answers requests on the socket until it closes.
// Returns the helper program's exit status.
int IsoServe(int sock);
