// SPDX-License-Identifier: GPL-3.0-or-later
// Small ZIP files written by the tests themselves (members stored or
// deflated through zlib, loaded as the product loads it), and a sink that
// keeps the lines a reader writes.
#pragma once
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "doctext/doctext.h"

namespace zipfixture {

struct Member {
    std::string name, data;
    bool fEncrypted = false; // the traditional encryption flag (the data is not enciphered)
};

inline uint32_t Crc32(const std::string& s) {
    uint32_t c = 0xffffffffu;
    for (const unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Raw deflate of s, or s itself when zlib cannot be had (method stored then).
inline bool Deflate(const std::string& s, std::string& out) {
    static void* lib = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    auto init = reinterpret_cast<decltype(&::deflateInit2_)>(dlsym(lib, "deflateInit2_"));
    auto def = reinterpret_cast<decltype(&::deflate)>(dlsym(lib, "deflate"));
    auto end = reinterpret_cast<decltype(&::deflateEnd)>(dlsym(lib, "deflateEnd"));
    if (!init || !def || !end) return false;
    z_stream z{};
    if (init(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY, ZLIB_VERSION, sizeof z) != Z_OK) return false;
    out.assign(s.size() + s.size() / 100 + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
    z.avail_in = static_cast<uInt>(s.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    const int r = def(&z, Z_FINISH);
    out.resize(z.total_out);
    end(&z);
    return r == Z_STREAM_END;
}

// The bytes of a ZIP holding the members in order; deflated when fDeflate.
inline std::string Zip(const std::vector<Member>& members, bool fDeflate = true) {
    std::string out, dir;
    auto u16 = [](std::string& s, unsigned v) { s += static_cast<char>(v & 0xff), s += static_cast<char>(v >> 8 & 0xff); };
    auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xffff), u16(s, v >> 16); };
    for (const Member& m : members) {
        std::string packed;
        const bool fDef = fDeflate && Deflate(m.data, packed);
        if (!fDef) packed = m.data;
        const uint32_t crc = Crc32(m.data), at = static_cast<uint32_t>(out.size());
        const unsigned flags = (m.fEncrypted ? 1u : 0u) | 0x800u, method = fDef ? 8 : 0;
        u32(out, 0x04034b50), u16(out, 20), u16(out, flags), u16(out, method), u16(out, 0), u16(out, 0x5021);
        u32(out, crc), u32(out, static_cast<uint32_t>(packed.size())), u32(out, static_cast<uint32_t>(m.data.size()));
        u16(out, static_cast<unsigned>(m.name.size())), u16(out, 0);
        out += m.name + packed;
        u32(dir, 0x02014b50), u16(dir, 20), u16(dir, 20), u16(dir, flags), u16(dir, method), u16(dir, 0), u16(dir, 0x5021);
        u32(dir, crc), u32(dir, static_cast<uint32_t>(packed.size())), u32(dir, static_cast<uint32_t>(m.data.size()));
        u16(dir, static_cast<unsigned>(m.name.size())), u16(dir, 0), u16(dir, 0), u16(dir, 0), u16(dir, 0), u32(dir, 0);
        u32(dir, at);
        dir += m.name;
    }
    const uint32_t dirAt = static_cast<uint32_t>(out.size());
    out += dir;
    u32(out, 0x06054b50), u16(out, 0), u16(out, 0), u16(out, static_cast<unsigned>(members.size()));
    u16(out, static_cast<unsigned>(members.size())), u32(out, static_cast<uint32_t>(dir.size())), u32(out, dirAt), u16(out, 0);
    return out;
}

// Keeps each line as "label|text" (or "text" without a label); stops after
// nStopAfter lines when that is set.
class Lines : public CDocSink {
public:
    bool Line(std::string_view utf8, std::string_view location) override {
        m_lines.push_back(location.empty() ? std::string(utf8) : std::string(location) + "|" + std::string(utf8));
        return m_lines.size() != m_nStopAfter;
    }
    std::vector<std::string> m_lines;
    size_t m_nStopAfter = 0;
};

} // namespace zipfixture
