// SPDX-License-Identifier: GPL-3.0-or-later
// libarchive's functions as the archive reader calls them, through a table
// filled the first time an archive is opened (the library is not linked, so
// a run without archives does not load it).
#pragma once
#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#define KORVEL_ARC_FUNCTIONS(X)                                                                         \
    X(archive_read_new) X(archive_read_free) X(archive_read_open_fd) X(archive_read_open)                 \
    X(archive_read_next_header)                                                                         \
    X(archive_read_data_block) X(archive_read_set_format_option) X(archive_error_string) X(archive_errno) \
    X(archive_filter_bytes) X(archive_filter_count) X(archive_read_support_filter_bzip2)                 \
    X(archive_read_support_filter_compress) X(archive_read_support_filter_gzip)                          \
    X(archive_read_support_filter_lzma) X(archive_read_support_filter_xz)                                \
    X(archive_read_support_filter_zstd) X(archive_read_support_format_7zip)                              \
    X(archive_read_support_format_lha) X(archive_read_support_format_raw)                                \
    X(archive_read_support_format_tar) X(archive_read_support_format_zip) X(archive_entry_filetype)      \
    X(archive_entry_hardlink) X(archive_entry_is_encrypted) X(archive_entry_mtime)                       \
    X(archive_entry_mtime_is_set) X(archive_entry_pathname) X(archive_entry_pathname_utf8) X(archive_entry_perm) X(archive_entry_size)  \
    X(archive_entry_size_is_set) X(archive_entry_symlink)

struct CArcLib {
#define KORVEL_ARC_SLOT(fn) decltype(&::fn) fn = nullptr;
    KORVEL_ARC_FUNCTIONS(KORVEL_ARC_SLOT)
#undef KORVEL_ARC_SLOT
};

// The table, loading the library at the first call (from any thread); null
// when the library or one of its functions is missing, or when it could not
// be loaded for want of descriptors or memory (errno says so; a later call
// tries again).
const CArcLib* ArcLib();

// zlib's inflation, for the gzip layer the reader checks itself (libarchive
// needs zlib, so it is there whenever libarchive is).
struct CZLib {
    decltype(&::inflateInit2_) inflateInit2_ = nullptr;
    decltype(&::inflate) inflate = nullptr;
    decltype(&::inflateReset) inflateReset = nullptr;
    decltype(&::inflateEnd) inflateEnd = nullptr;
};

// As ArcLib; null when zlib cannot be loaded.
const CZLib* ZLib();
