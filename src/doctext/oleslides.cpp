// SPDX-License-Identifier: GPL-3.0-or-later
// PowerPoint 97-2003: the "PowerPoint Document" stream is a tree of records
// (an 8-byte header: version and instance, type, length; version 0xF marks
// a container). Text lives in TextCharsAtom (UTF-16) and TextBytesAtom
// (8-bit) records: the slide list's outline text in the document container,
// each slide's own text boxes inside its SlideContainer. The "Current User"
// stream points at the last edit, whose persist directory (with those of
// the edits before it) gives each slide's and the document's place; slides
// are read in the list's order from there, so that text an incremental save
// left behind is not read. Without a usable directory the stream is read in
// its own order.
#include <string>
#include <unordered_map>
#include <vector>

#include "doctext/olelines.h"

namespace {

enum : uint16_t {
    kDocument = 0x03E8, kSlide = 0x03EE, kNotes = 0x03F0, kNotesAtom = 0x03F1, kMainMaster = 0x03F8,
    kSlideListWithText = 0x0FF0, kSlidePersistAtom = 0x03F3, kTextCharsAtom = 0x0FA0, kTextBytesAtom = 0x0FA8,
    kUserEditAtom = 0x0FF5, kPersistDirectoryAtom = 0x1772, kCryptSession = 0x2F14,
};
enum : uint16_t { kListSlides = 0, kListMasters = 1, kListNotes = 2 };
constexpr unsigned kMaxNesting = 64;
constexpr uint32_t kNoPlace = UINT32_MAX;

DocOutcome Corrupt(const char* detail) { return {DocResult::Corrupt, detail}; }

struct CHead {
    uint16_t verInst = 0, type = 0;
    uint32_t len = 0;
    bool Container() const { return (verInst & 0x0F) == 0x0F; }
    uint16_t Instance() const { return uint16_t(verInst >> 4); }
};

bool ReadHead(COleReader& r, uint64_t off, CHead& h) {
    uint8_t b[8];
    if (!r.ReadAt(off, b, 8)) return false;
    h = {OleU16(b), OleU16(b + 2), OleU32(b + 4)};
    return true;
}

struct COpen {
    uint64_t end;
    uint16_t type;
    uint16_t instance;
};

enum class Visit { Enter, Skip, Stop };
enum class Walked { Done, Cut, TooDeep, Stopped };

// Visits each record in [off, end) depth first: visit(open, head, off) says
// whether to go into a container, pass over it, or stop.
template <class F> Walked WalkRecords(COleReader& r, uint64_t off, uint64_t end, COleLines& lines, F visit) {
    std::vector<COpen> open;
    while (off < end) {
        while (!open.empty() && off >= open.back().end) open.pop_back();
        CHead h;
        if (!ReadHead(r, off, h)) return Walked::Cut;
        const uint64_t recEnd = off + 8 + h.len;
        if (recEnd > (open.empty() ? end : open.back().end)) return Walked::Cut;
        if (!lines.Poll()) return Walked::Stopped;
        const Visit v = visit(open, h, off);
        if (v == Visit::Stop) return Walked::Stopped;
        if (h.Container() && v == Visit::Enter) {
            if (open.size() >= kMaxNesting) return Walked::TooDeep;
            open.push_back({recEnd, h.type, h.Instance()});
            off += 8;
        } else {
            off = recEnd;
        }
    }
    return Walked::Done;
}

bool FText(uint16_t type) { return type == kTextCharsAtom || type == kTextBytesAtom; }

// The text of one atom, a line per paragraph: false when the stream ends
// inside it.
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

DocOutcome Finish(Walked w, bool fEncrypted, const COleLines& lines) {
    if (fEncrypted) return {DocResult::Encrypted, "the presentation is encrypted"};
    if (lines.Result() != DocResult::Ok) return lines.Outcome();
    if (w == Walked::TooDeep) return Corrupt("the records nest too deep");
    if (w == Walked::Cut) return Corrupt("the presentation is cut short");
    return lines.Outcome();
}

// The whole stream in its own order, each text atom labelled by the
// innermost slide, notes page or slide list around it.
DocOutcome ReadInStreamOrder(COleReader& r, const DocLimits& limits, COleLines& lines) {
    unsigned nSlides = 0, nNotes = 0, nListed = 0;
    bool fEncrypted = false, fTooMany = false, fCut = false;
    const Walked w =
        WalkRecords(r, 0, r.Size(), lines, [&](const std::vector<COpen>& open, const CHead& h, uint64_t off) {
            if (h.type == kCryptSession) {
                fEncrypted = true;
                return Visit::Stop;
            }
            if (h.Container()) {
                if (h.type == kSlide && ++nSlides > unsigned(limits.nMaxPages)) {
                    fTooMany = true;
                    return Visit::Stop;
                }
                if (h.type == kNotes) ++nNotes;
                if (h.type == kSlideListWithText) nListed = 0;
                return h.type == kMainMaster ? Visit::Skip : Visit::Enter;
            }
            if (h.type == kSlidePersistAtom) ++nListed;
            if (!FText(h.type)) return Visit::Enter;
            const COpen* owner = nullptr;
            for (auto it = open.rbegin(); it != open.rend() && !owner; ++it)
                if (it->type == kSlide || it->type == kNotes || it->type == kSlideListWithText) owner = &*it;
            unsigned n = 0;
            if (owner && owner->type == kSlide)
                n = nSlides;
            else if (owner && owner->type == kNotes)
                n = nNotes;
            else if (owner && owner->instance == kListMasters)
                return Visit::Skip;
            else if (owner)
                n = nListed;
            lines.SetLocation(n ? "slide " + std::to_string(n) : std::string());
            if (!ReadAtom(r, off + 8, h.len, h.type == kTextCharsAtom, lines)) fCut = true;
            return lines.Result() == DocResult::Ok && !fCut ? Visit::Skip : Visit::Stop;
        });
    if (fTooMany) return {DocResult::TooLarge, "too many slides"};
    return Finish(fCut ? Walked::Cut : w, fEncrypted, lines);
}

// The places of the persistent objects, from the last edit's directory and
// those of the edits before it (a later edit's entry wins); the document's
// persist id. False when there is none to use.
bool ReadDirectory(COleReader& r, COleStream& currentUser, std::vector<uint32_t>& places, uint32_t& docRef,
                   bool& fEncrypted) {
    uint8_t cu[20];
    if (!currentUser.ReadAt(0, cu, sizeof cu)) return false;
    uint64_t offEdit = OleU32(cu + 16);
    bool fLast = true;
    // Directories of different edits do not overlap: together they hold no
    // more than the stream (edits that share one would read it again and again).
    uint64_t cbDirs = 0;
    for (unsigned nEdits = 0; nEdits < 4096; ++nEdits) {
        CHead h;
        uint8_t e[0x20] = {};
        if (!ReadHead(r, offEdit, h) || h.type != kUserEditAtom || h.len < 0x1C ||
            !r.ReadAt(offEdit + 8, e, std::min<uint32_t>(h.len, sizeof e)))
            return !fLast;
        if (fLast) {
            docRef = OleU32(e + 16);
            fEncrypted = h.len >= 0x20; // names the encryption session
            fLast = false;
        }
        const uint64_t offDir = OleU32(e + 12);
        CHead d;
        if (!ReadHead(r, offDir, d) || d.type != kPersistDirectoryAtom) return true;
        cbDirs += d.len;
        if (cbDirs > r.Size()) return true;
        for (uint64_t at = offDir + 8, dirEnd = offDir + 8 + d.len; at + 4 <= dirEnd;) {
            uint8_t b[4];
            if (!r.ReadAt(at, b, 4)) return true;
            const uint32_t entry = OleU32(b), first = entry & 0xFFFFF, count = entry >> 20;
            at += 4;
            for (uint32_t k = 0; k < count && at + 4 <= dirEnd; ++k, at += 4) {
                const uint32_t id = first + k;
                if (id > 0xFFFFF || !r.ReadAt(at, b, 4)) return true;
                if (places.size() <= id) places.resize(id + 1, kNoPlace);
                if (places[id] == kNoPlace) places[id] = OleU32(b);
            }
        }
        const uint64_t offPrev = OleU32(e + 8);
        if (offPrev == 0 || offPrev >= offEdit) return true; // the first edit, or a loop
        offEdit = offPrev;
    }
    return true;
}

struct CTextRef {
    uint64_t off;
    uint32_t len;
    bool fWide;
};

// A slide or notes page of the document's lists: its persist id, its slide
// id, and the outline text the list holds for it.
struct CListed {
    uint32_t persistId, slideId;
    std::vector<CTextRef> texts;
};

// The slides and the notes pages by the lists of the document container at off.
bool ReadLists(COleReader& r, uint64_t off, std::vector<CListed>& slides, std::vector<CListed>& notes,
               COleLines& lines) {
    CHead h;
    if (!ReadHead(r, off, h) || h.type != kDocument || !h.Container()) return false;
    std::vector<CListed>* list = nullptr;
    const Walked w = WalkRecords(r, off + 8, off + 8 + h.len, lines,
                                 [&](const std::vector<COpen>& open, const CHead& c, uint64_t at) {
                                     if (open.empty()) {
                                         list = c.type != kSlideListWithText  ? nullptr
                                                : c.Instance() == kListSlides ? &slides
                                                : c.Instance() == kListNotes  ? &notes
                                                                              : nullptr;
                                         return list ? Visit::Enter : Visit::Skip;
                                     }
                                     uint8_t b[16];
                                     if (c.type == kSlidePersistAtom && c.len >= 16 && r.ReadAt(at + 8, b, 16))
                                         list->push_back({OleU32(b), OleU32(b + 12), {}});
                                     else if (FText(c.type) && !list->empty())
                                         list->back().texts.push_back({at + 8, c.len, c.type == kTextCharsAtom});
                                     return Visit::Skip;
                                 });
    return w == Walked::Done;
}

// The text atoms inside the container at off (a slide or a notes page); a
// notes page's NotesAtom names the slide it belongs to.
// cbPages counts the pages' bytes: pages do not overlap, so together they
// hold no more than the stream (entries that name one page again and again
// would otherwise read it without end).
Walked ReadPage(COleReader& r, uint64_t off, uint16_t type, const std::unordered_map<uint32_t, size_t>& bySlideId,
                std::string label, uint64_t& cbPages, COleLines& lines) {
    CHead h;
    if (!ReadHead(r, off, h) || h.type != type || !h.Container()) return Walked::Done; // a dangling entry
    cbPages += h.len;
    if (cbPages > r.Size()) return Walked::Cut;
    bool fCut = false;
    lines.SetLocation(label);
    const Walked w =
        WalkRecords(r, off + 8, off + 8 + h.len, lines, [&](const std::vector<COpen>&, const CHead& c, uint64_t at) {
            uint8_t b[4];
            if (c.type == kNotesAtom && c.len >= 4 && r.ReadAt(at + 8, b, 4)) {
                const auto it = bySlideId.find(OleU32(b));
                if (it != bySlideId.end()) lines.SetLocation("slide " + std::to_string(it->second + 1));
            }
            if (!FText(c.type)) return Visit::Enter;
            if (!ReadAtom(r, at + 8, c.len, c.type == kTextCharsAtom, lines)) fCut = true;
            return lines.Result() == DocResult::Ok && !fCut ? Visit::Skip : Visit::Stop;
        });
    return fCut ? Walked::Cut : w;
}

} // namespace

DocOutcome ReadSlidesStream(COleStream& stream, COleStream* currentUser, const DocLimits& limits, CDocSink& sink) {
    COleReader r(stream);
    COleLines lines(limits, sink);
    std::vector<uint32_t> places;
    uint32_t docRef = 0;
    bool fEncrypted = false;
    std::vector<CListed> slides, notes;
    if (!currentUser || !ReadDirectory(r, *currentUser, places, docRef, fEncrypted))
        return ReadInStreamOrder(r, limits, lines);
    if (fEncrypted) return {DocResult::Encrypted, "the presentation is encrypted"};
    if (docRef >= places.size() || places[docRef] == kNoPlace || !ReadLists(r, places[docRef], slides, notes, lines) ||
        slides.empty()) {
        if (lines.Result() != DocResult::Ok) return lines.Outcome();
        return ReadInStreamOrder(r, limits, lines);
    }
    if (slides.size() > size_t(limits.nMaxPages)) return {DocResult::TooLarge, "too many slides"};
    std::unordered_map<uint32_t, size_t> bySlideId;
    for (size_t k = 0; k < slides.size(); ++k) bySlideId.emplace(slides[k].slideId, k);
    // The outline text lies in the document container, the slides elsewhere:
    // a window of its own for each, taken in turns.
    COleReader outline(stream);
    Walked w = Walked::Done;
    uint64_t cbPages = 0;
    for (size_t k = 0; k < slides.size() && w == Walked::Done; ++k) {
        const std::string label = "slide " + std::to_string(k + 1);
        lines.SetLocation(label);
        for (const CTextRef& t : slides[k].texts) {
            if (!ReadAtom(outline, t.off, t.len, t.fWide, lines)) return Finish(Walked::Cut, false, lines);
            if (lines.Result() != DocResult::Ok) return lines.Outcome();
        }
        const uint32_t id = slides[k].persistId;
        if (id < places.size() && places[id] != kNoPlace)
            w = ReadPage(r, places[id], kSlide, bySlideId, label, cbPages, lines);
    }
    for (size_t k = 0; k < notes.size() && w == Walked::Done; ++k) {
        const uint32_t id = notes[k].persistId;
        if (id < places.size() && places[id] != kNoPlace)
            w = ReadPage(r, places[id], kNotes, bySlideId, {}, cbPages, lines);
    }
    return Finish(w, false, lines);
}
