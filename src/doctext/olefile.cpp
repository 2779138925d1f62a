// SPDX-License-Identifier: GPL-3.0-or-later
// The compound file of a legacy Office document through libgsf, loaded with
// GLib's object library the first time such a document is read.
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>

#include "doctext/olelines.h"
#include "platform/dynlib.h"

namespace {

struct CGsfLib {
    decltype(&::gsf_input_stdio_new_FILE) input_stdio_new_FILE = nullptr;
    decltype(&::gsf_infile_msole_new) infile_msole_new = nullptr;
    decltype(&::gsf_infile_child_by_name) infile_child_by_name = nullptr;
    decltype(&::gsf_input_size) input_size = nullptr;
    decltype(&::gsf_input_seek) input_seek = nullptr;
    decltype(&::gsf_input_read) input_read = nullptr;
    decltype(&::g_object_unref) object_unref = nullptr;
    decltype(&::g_error_free) error_free = nullptr;
};

const CGsfLib* GsfLib() {
    static std::mutex s_lock;
    static const CGsfLib* s_pLib = nullptr;
    static bool s_fTried = false;
    std::lock_guard<std::mutex> g(s_lock);
    if (s_fTried) return s_pLib;
    s_fTried = true;
    void* gsf = OpenLibrary("libgsf-1.so.114");
    void* gobject = OpenLibrary("libgobject-2.0.so.0");
    void* glib = OpenLibrary("libglib-2.0.so.0");
    if (!gsf || !gobject || !glib) return nullptr;
    static CGsfLib table;
    const bool ok = ResolveSymbol(gsf, "gsf_input_stdio_new_FILE", table.input_stdio_new_FILE) &&
                    ResolveSymbol(gsf, "gsf_infile_msole_new", table.infile_msole_new) &&
                    ResolveSymbol(gsf, "gsf_infile_child_by_name", table.infile_child_by_name) &&
                    ResolveSymbol(gsf, "gsf_input_size", table.input_size) &&
                    ResolveSymbol(gsf, "gsf_input_seek", table.input_seek) &&
                    ResolveSymbol(gsf, "gsf_input_read", table.input_read) &&
                    ResolveSymbol(gobject, "g_object_unref", table.object_unref) &&
                    ResolveSymbol(glib, "g_error_free", table.error_free);
    if (ok) s_pLib = &table;
    return s_pLib;
}

// One stream of the compound file; holds its reference to the library's object.
class CGsfStream : public COleStream {
public:
    CGsfStream(const CGsfLib& lib, GsfInput* input) : m_lib(lib), m_input(input) {
        m_size = input ? uint64_t(std::max<gsf_off_t>(0, lib.input_size(input))) : 0;
    }
    ~CGsfStream() override {
        if (m_input) m_lib.object_unref(m_input);
    }
    CGsfStream(const CGsfStream&) = delete;
    CGsfStream& operator=(const CGsfStream&) = delete;
    bool Present() const { return m_input != nullptr; }
    uint64_t Size() const override { return m_size; }
    bool ReadAt(uint64_t off, void* buf, size_t n) override {
        if (!m_input || off > m_size || n > m_size - off) return false;
        if (n == 0) return true;
        if (m_lib.input_seek(m_input, gsf_off_t(off), G_SEEK_SET)) return false; // true: failed
        return m_lib.input_read(m_input, n, static_cast<guint8*>(buf)) != nullptr;
    }

private:
    const CGsfLib& m_lib;
    GsfInput* m_input;
    uint64_t m_size = 0;
};

// A reference to a library object, given up at the end of its scope.
struct CGsfRef {
    const CGsfLib& lib;
    void* p;
    ~CGsfRef() {
        if (p) lib.object_unref(p);
    }
};

// PowerPoint's "Current User" stream opens with an atom whose token says
// whether the document stream is encrypted.
bool FEncryptedSlides(COleStream& currentUser) {
    constexpr uint32_t kTokenEncrypted = 0xF3D1C4DF;
    uint8_t b[16];
    return currentUser.ReadAt(0, b, sizeof b) && OleU32(b + 12) == kTokenEncrypted;
}

} // namespace

DocOutcome ReadLegacyOffice(int fd, DocKind kind, const DocLimits& limits, CDocSink& sink) {
    const CGsfLib* lib = GsfLib();
    if (!lib) return {DocResult::NoLibrary, "libgsf cannot be loaded"};
    if (lseek(fd, 0, SEEK_SET) != 0) return {DocResult::Failed, "the document cannot be read"};
    // libgsf registers its object types when it first makes one of each, and
    // not safely from two threads at once: the objects are made one document
    // at a time, then read in parallel.
    static std::mutex s_opening;
    std::unique_lock<std::mutex> opening(s_opening);
    const int dupfd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (dupfd < 0) return {DocResult::Failed, "no descriptor for the document"};
    FILE* f = fdopen(dupfd, "rb");
    if (!f) {
        close(dupfd);
        return {DocResult::Failed, "no stream for the document"};
    }
    GsfInput* input = lib->input_stdio_new_FILE("document", f, FALSE); // owns f from here
    if (!input) {
        fclose(f);
        return {DocResult::Failed, "the document cannot be read"};
    }
    CGsfRef inputRef{*lib, input};
    GError* err = nullptr;
    GsfInfile* ole = lib->infile_msole_new(input, &err);
    if (err) lib->error_free(err);
    if (!ole) return {DocResult::Corrupt, "not a compound file"};
    CGsfRef oleRef{*lib, ole};

    auto child = [&](const char* name) { return lib->infile_child_by_name(ole, name); };
    {
        CGsfStream info(*lib, child("EncryptionInfo")), package(*lib, child("EncryptedPackage"));
        if (info.Present() || package.Present())
            return {DocResult::Encrypted, "an encrypted Office Open XML package"};
    }
    const char* mainName = kind == DocKind::LegacyWord    ? "WordDocument"
                           : kind == DocKind::LegacySheet ? "Workbook"
                           : kind == DocKind::LegacySlides ? "PowerPoint Document"
                                                           : nullptr;
    if (!mainName) return {DocResult::Failed, "not a legacy Office kind"};
    CGsfStream main(*lib, child(mainName));
    if (!main.Present()) {
        if (kind == DocKind::LegacySheet && CGsfStream(*lib, child("Book")).Present())
            return {DocResult::Corrupt, "an Excel format before Excel 97"};
        return {DocResult::Corrupt, "the document's stream is missing"};
    }
    const bool fWord = kind == DocKind::LegacyWord, fSlides = kind == DocKind::LegacySlides;
    CGsfStream table0(*lib, fWord ? child("0Table") : nullptr), table1(*lib, fWord ? child("1Table") : nullptr);
    CGsfStream user(*lib, fSlides ? child("Current User") : nullptr);
    opening.unlock();

    if (main.Size() > limits.cbMaxPart || table0.Size() > limits.cbMaxPart || table1.Size() > limits.cbMaxPart)
        return {DocResult::TooLarge, "the document's stream passes its limit"};
    if (fWord)
        return ReadWordStreams(main, table0.Present() ? &table0 : nullptr, table1.Present() ? &table1 : nullptr,
                               limits, sink);
    if (!fSlides) return ReadSheetStream(main, limits, sink);
    if (FEncryptedSlides(user)) return {DocResult::Encrypted, "the presentation is encrypted"};
    return ReadSlidesStream(main, user.Present() ? &user : nullptr, limits, sink);
}
