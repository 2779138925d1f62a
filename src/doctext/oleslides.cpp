// SPDX-License-Identifier: GPL-3.0-or-later
// PowerPoint 97-2003: the "PowerPoint Document" stream is a tree of records
// (an 8-byte header: version and instance, type, length; version 0xF marks
// a container). Text lives in TextCharsAtom (UTF-16) and TextBytesAtom
// (8-bit) records: the slide list's outline text in the document container,
// each slide's own text boxes inside its SlideContainer.
#include <string>
#include <vector>

#include "doctext/olelines.h"

namespace {

enum : uint16_t {
    kSlide = 0x03EE, kNotes = 0x03F0, kMainMaster = 0x03F8, kSlideListWithText = 0x0FF0,
    kSlidePersistAtom = 0x03F3, kTextCharsAtom = 0x0FA0, kTextBytesAtom = 0x0FA8, kCryptSession = 0x2F14,
};
constexpr unsigned kMaxNesting = 64;

DocOutcome Corrupt(const char* detail) { return {DocResult::Corrupt, detail}; }

struct COpen {
    uint64_t end;
    uint16_t type;
    uint16_t instance;
};

// The text of one atom, a line per paragraph.
bool ReadAtom(COleReader& r, uint64_t off, uint32_t len, bool fWide, COleLines& lines) {
    uint8_t buf[8192];
    if (fWide) len &= ~1u;
    while (len) {
        const uint32_t n = std::min<uint32_t>(len, sizeof buf);
        if (!r.ReadAt(off, buf, n)) return false;
        for (uint32_t i = 0; i < n; i += fWide ? 2 : 1) {
            const uint16_t ch = fWide ? OleU16(buf + i) : uint16_t(OleCp1252Char(buf[i]));
            if (!(ch == '\r' ? lines.End() : lines.AddUnit(ch))) return true;
        }
        off += n;
        len -= n;
    }
    lines.End();
    return true;
}

} // namespace

DocOutcome ReadSlidesStream(COleStream& stream, const DocLimits& limits, CDocSink& sink) {
    COleReader r(stream);
    COleLines lines(limits, sink);
    std::vector<COpen> open;
    unsigned nSlides = 0, nNotes = 0, nListed = 0;
    uint64_t off = 0;
    bool fCut = false;
    while (off < r.Size()) {
        while (!open.empty() && off >= open.back().end) open.pop_back();
        uint8_t h[8];
        if (!r.ReadAt(off, h, 8)) {
            fCut = true;
            break;
        }
        const uint16_t verInst = OleU16(h), type = OleU16(h + 2);
        const uint32_t len = OleU32(h + 4);
        const uint64_t end = off + 8 + len;
        const uint64_t limit = open.empty() ? r.Size() : open.back().end;
        if (end > limit) {
            fCut = true;
            break;
        }
        if (type == kCryptSession) return {DocResult::Encrypted, "the presentation is encrypted"};
        if (!lines.Poll()) break;
        if ((verInst & 0x0F) == 0x0F) {
            if (open.size() >= kMaxNesting) return Corrupt("the records nest too deep");
            if (type == kSlide && ++nSlides > unsigned(limits.nMaxPages))
                return {DocResult::TooLarge, "too many slides"};
            if (type == kNotes) ++nNotes;
            if (type == kSlideListWithText) nListed = 0;
            open.push_back({end, type, uint16_t(verInst >> 4)});
            off += 8;
            continue;
        }
        if (type == kSlidePersistAtom) ++nListed;
        if (type == kTextCharsAtom || type == kTextBytesAtom) {
            // Where the atom lies: the innermost slide, notes page, master or
            // slide list around it.
            const COpen* owner = nullptr;
            for (auto it = open.rbegin(); it != open.rend() && !owner; ++it)
                if (it->type == kSlide || it->type == kNotes || it->type == kMainMaster ||
                    it->type == kSlideListWithText)
                    owner = &*it;
            bool fSkip = false;
            std::string label;
            if (!owner) {
            } else if (owner->type == kSlide) {
                label = "slide " + std::to_string(nSlides);
            } else if (owner->type == kNotes) {
                label = "slide " + std::to_string(nNotes);
            } else if (owner->type == kMainMaster) {
                fSkip = true;
            } else if (owner->instance == 1) { // the masters' list
                fSkip = true;
            } else if (nListed) {
                label = "slide " + std::to_string(nListed);
            }
            if (!fSkip) {
                lines.SetLocation(label);
                if (!ReadAtom(r, off + 8, len, type == kTextCharsAtom, lines)) {
                    fCut = true;
                    break;
                }
                if (lines.Result() != DocResult::Ok) break;
            }
        }
        off = end;
    }
    if (lines.Result() != DocResult::Ok) return lines.Outcome();
    if (fCut) return Corrupt("the presentation is cut short");
    return lines.Outcome();
}
