// SPDX-License-Identifier: GPL-3.0-or-later
// Build-time generator of the conversion tables of platform/jtables.h, asked
// of the C library's iconv so that the converters and their oracle agree:
//
//   gen_jtables OUTPUT.cpp
//
// CP932 is glibc's "CP932", EUC-JP and ISO-2022-JP double-byte positions are
// read as glibc's "EUC-JP-MS" (the JIS X 0208 rows with the vendor rows and
// the user-defined rows of CP932, and JIS X 0212 behind 0x8F), and positions
// of the two-byte plane that EUC-JP-MS leaves empty as "EUC-JISX0213"
// (JIS X 0213 plane 1) when that gives one character.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

// Converts one sequence; the UTF-32 code points, empty when iconv refuses it.
std::vector<uint32_t> toUnicode(iconv_t cd, const std::string& in) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    uint32_t out[8];
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char* dst = reinterpret_cast<char*>(out);
    size_t room = sizeof out;
    if (iconv(cd, &src, &left, &dst, &room) == (size_t)-1 || left != 0) return {};
    if (iconv(cd, nullptr, nullptr, &dst, &room) == (size_t)-1) return {};
    return std::vector<uint32_t>(out, out + (sizeof out - room) / 4);
}

std::string fromUnicode(iconv_t cd, uint32_t u) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = reinterpret_cast<char*>(&u);
    size_t left = 4;
    char buf[16];
    char* dst = buf;
    size_t room = sizeof buf;
    if (iconv(cd, &src, &left, &dst, &room) == (size_t)-1 || left != 0) return {};
    if (iconv(cd, nullptr, nullptr, &dst, &room) == (size_t)-1) return {};
    return std::string(buf, sizeof buf - room);
}

iconv_t open(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) {
        std::fprintf(stderr, "gen_jtables: iconv cannot convert %s to %s\n", from, to);
        std::exit(1);
    }
    return cd;
}

template <typename T>
void emit(FILE* f, const char* type, const char* name, const std::vector<T>& v) {
    std::fprintf(f, "extern const %s %s[%zu] = {\n", type, name, v.size());
    for (size_t i = 0; i < v.size(); ++i)
        std::fprintf(f, "%s0x%X,%s", i % 16 ? "" : "  ", (unsigned)v[i], i % 16 == 15 ? "\n" : "");
    std::fprintf(f, "};\n\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_jtables OUTPUT.cpp\n");
        return 2;
    }
    iconv_t fromCp = open("UTF-32LE", "CP932");
    iconv_t toCp = open("CP932", "UTF-32LE");
    iconv_t fromMs = open("UTF-32LE", "EUC-JP-MS");
    iconv_t from213 = open("UTF-32LE", "EUC-JISX0213");

    // CP932 -> Unicode for every single byte and every double-byte code.
    std::vector<uint16_t> cpToUni(0x10000, 0);
    for (int b = 0; b < 0x100; ++b) {
        std::vector<uint32_t> u = toUnicode(fromCp, std::string(1, (char)b));
        if (u.size() == 1 && u[0] <= 0xFFFF) cpToUni[b] = (uint16_t)u[0];
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            std::vector<uint32_t> u = toUnicode(fromCp, std::string{(char)lead, (char)trail});
            if (u.size() == 1 && u[0] <= 0xFFFF && u[0] != 0) cpToUni[lead << 8 | trail] = (uint16_t)u[0];
        }
    }
    // Unicode -> CP932, only where the code reads back as the same character
    // (so U+00A5, whose CP932 form 0x5C reads back as a backslash, has none).
    std::vector<uint16_t> uniToCp(0x10000, 0);
    for (uint32_t u = 1; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        std::string s = fromUnicode(toCp, u);
        if (s.empty() || s.size() > 2) continue;
        unsigned code = s.size() == 1 ? (uint8_t)s[0] : ((uint8_t)s[0] << 8 | (uint8_t)s[1]);
        if (cpToUni[code] == u) uniToCp[u] = (uint16_t)code;
    }
    // The characters iconv writes as a double-byte CP932 code that reads back
    // as another character: the JIS forms of CP932's own (U+301C WAVE DASH for
    // 0x8160, which reads back as U+FF5E), in pairs of character and code.
    std::vector<uint32_t> variants;
    for (uint32_t u = 0x80; u <= 0xFFFF; ++u) {
        if ((u >= 0xD800 && u <= 0xDFFF) || uniToCp[u]) continue;
        std::string s = fromUnicode(toCp, u);
        if (s.size() != 2) continue;
        variants.push_back(u);
        variants.push_back((uint8_t)s[0] << 8 | (uint8_t)s[1]);
    }

    // The 94 x 94 positions of the EUC-JP two-byte plane and of JIS X 0212.
    std::vector<uint32_t> e208Uni(94 * 94, 0), e212Uni(94 * 94, 0);
    std::vector<uint16_t> e208Cp(94 * 94, 0), e212Cp(94 * 94, 0);
    for (int r = 0; r < 94; ++r) {
        for (int c = 0; c < 94; ++c) {
            const char a = (char)(0xA1 + r), b = (char)(0xA1 + c);
            std::vector<uint32_t> u = toUnicode(fromMs, std::string{a, b});
            if (u.size() != 1 || u[0] == 0) {
                u = toUnicode(from213, std::string{a, b});
                if (u.size() != 1 || u[0] == 0) u.clear();
            }
            if (!u.empty()) {
                e208Uni[r * 94 + c] = u[0];
                if (u[0] <= 0xFFFF) e208Cp[r * 94 + c] = uniToCp[u[0]];
            }
            u = toUnicode(fromMs, std::string{(char)0x8F, a, b});
            if (u.size() == 1 && u[0] != 0) {
                e212Uni[r * 94 + c] = u[0];
                if (u[0] <= 0xFFFF) e212Cp[r * 94 + c] = uniToCp[u[0]];
            }
        }
    }

    FILE* f = std::fopen(argv[1], "w");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(f, "// Generated by gen_jtables from the C library's iconv tables. Do not edit.\n");
    std::fprintf(f, "#include \"platform/jtables.h\"\n\n");
    emit(f, "uint16_t", "kJCp932ToUni", cpToUni);
    emit(f, "uint16_t", "kJUniToCp932", uniToCp);
    std::fprintf(f, "extern const size_t kJTextVariantCount = %zu;\n", variants.size() / 2);
    emit(f, "uint32_t", "kJTextVariant", variants);
    emit(f, "uint16_t", "kJEucToCp932", e208Cp);
    emit(f, "uint32_t", "kJEucToUni", e208Uni);
    emit(f, "uint16_t", "kJ0212ToCp932", e212Cp);
    emit(f, "uint32_t", "kJ0212ToUni", e212Uni);
    iconv_close(fromCp);
    iconv_close(toCp);
    iconv_close(fromMs);
    iconv_close(from213);
    if (std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
