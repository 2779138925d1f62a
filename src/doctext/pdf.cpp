// SPDX-License-Identifier: GPL-3.0-or-later
#include "doctext/pdf.h"

#include <fcntl.h>
#include <mutex>
#include <poppler.h>
#include <string>
#include <unistd.h>
#include "platform/dynlib.h"

namespace {

// poppler-glib's functions and the GLib ones its objects need, resolved
// through poppler's handle (GLib and GObject are its dependencies).
#define KORVEL_PDF_FUNCTIONS(X)                                                                      \
    X(poppler_document_new_from_fd) X(poppler_document_get_n_pages) X(poppler_document_get_page)      \
    X(poppler_page_get_text) X(poppler_error_quark) X(g_object_unref) X(g_free) X(g_error_free)

struct CPopplerLib {
#define KORVEL_PDF_SLOT(fn) decltype(&::fn) fn = nullptr;
    KORVEL_PDF_FUNCTIONS(KORVEL_PDF_SLOT)
#undef KORVEL_PDF_SLOT
};

const CPopplerLib* PopplerLib() {
    static std::once_flag s_once;
    static const CPopplerLib* s_pLib = nullptr;
    std::call_once(s_once, [] {
        void* lib = OpenLibrary("libpoppler-glib.so.8");
        if (!lib) return;
        static CPopplerLib table;
        bool ok = true;
#define KORVEL_PDF_RESOLVE(fn) ok = ok && ResolveSymbol(lib, #fn, table.fn);
        KORVEL_PDF_FUNCTIONS(KORVEL_PDF_RESOLVE)
#undef KORVEL_PDF_RESOLVE
        if (ok) s_pLib = &table;
    });
    return s_pLib;
}

// Hands one page's text to the sink a line at a time (poppler ends lines
// with "\n"; blank lines between blocks carry nothing). cbText counts the
// text given so far against the limit.
DocResult PageLines(const char* text, const std::string& label, const DocLimits& limits, uint64_t& cbText,
                    CDocSink& sink) {
    std::string_view rest(text);
    while (!rest.empty()) {
        const size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\f'))
            line.remove_suffix(1);
        while (!line.empty() && line.front() == '\f') line.remove_prefix(1);
        if (line.empty()) continue;
        if (line.size() > limits.cbMaxText - cbText) return DocResult::TooLarge;
        cbText += line.size();
        if (!sink.Line(line, label)) return DocResult::Stopped;
    }
    return DocResult::Ok;
}

int OwnDescriptor(int fd) {
    const int own = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    return own >= 0 ? own : fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

} // namespace

bool LoadPdfLibrary() { return PopplerLib() != nullptr; }

DocOutcome ReadPdf(int fd, const DocLimits& limits, CDocSink& sink) {
    const CPopplerLib* lib = PopplerLib();
    if (!lib) return {DocResult::NoLibrary, "libpoppler-glib.so.8 cannot be loaded"};
    // The document owns the descriptor it is given and closes it, and moves
    // its offset: it is given one of its own (a fresh opening of the file,
    // else a duplicate whose offset is put back at the end).
    const int own = OwnDescriptor(fd);
    if (own < 0) return {DocResult::Failed, "no descriptor for the document"};
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    struct Restore {
        int fd;
        off_t offset;
        ~Restore() {
            if (offset >= 0) lseek(fd, offset, SEEK_SET);
        }
    } restore{fd, offset};
    GError* err = nullptr;
    PopplerDocument* doc = lib->poppler_document_new_from_fd(own, nullptr, &err);
    if (!doc) {
        DocOutcome out{DocResult::Corrupt, "poppler cannot open it"};
        if (err) {
            if (err->domain == lib->poppler_error_quark() && err->code == POPPLER_ERROR_ENCRYPTED)
                out = {DocResult::Encrypted, "a user password is needed"};
            else if (err->message)
                out.detail = std::string("poppler: ") + err->message;
            lib->g_error_free(err);
        } else {
            close(own);
        }
        return out;
    }
    DocOutcome out;
    const int cPages = lib->poppler_document_get_n_pages(doc);
    uint64_t cbText = 0;
    for (int i = 0; i < cPages && out.result == DocResult::Ok; ++i) {
        if (i >= limits.nMaxPages) {
            out = {DocResult::TooLarge, "more than " + std::to_string(limits.nMaxPages) + " pages"};
            break;
        }
        if (sink.FStop()) {
            out.result = DocResult::Stopped;
            break;
        }
        PopplerPage* page = lib->poppler_document_get_page(doc, i);
        if (!page) continue;
        if (char* text = lib->poppler_page_get_text(page)) {
            out.result = PageLines(text, "p." + std::to_string(i + 1), limits, cbText, sink);
            if (out.result == DocResult::TooLarge) out.detail = "more text than the limit";
            lib->g_free(text);
        }
        lib->g_object_unref(page);
    }
    lib->g_object_unref(doc);
    return out;
}
