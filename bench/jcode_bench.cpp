// SPDX-License-Identifier: GPL-3.0-or-later
// The converters alone: MB/s of each encoding -> CP932 against glibc iconv,
// and the cost of detection per file against the cost of opening it.
//
//   jcode_bench CORPUS_DIR [MB]
//
// The corpus is Shift-JIS (bench/make_corpus.py); its first MB megabytes
// (default 64) are joined and converted with iconv into the other encodings
// in memory. Two texts are measured: the corpus as it is (manual pages, much
// ASCII markup) and its lines that are mostly Japanese. One thread; each
// figure is the best of nine passes, in MB of input per second.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>
#include "platform/jblock.h"
#include "platform/jcode.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// iconv in pieces, as a stream would use it; the bytes it refuses are
// dropped (the texts are made so that it refuses none).
std::string Iconv(const char* to, const char* from, const std::string& in, size_t* pOut = nullptr) {
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) {
        std::fprintf(stderr, "iconv cannot convert %s to %s\n", from, to);
        std::exit(1);
    }
    std::string out;
    std::vector<char> buf(65536 * 4);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    size_t total = 0;
    while (left > 0) {
        size_t chunk = std::min<size_t>(left, 65536);
        size_t chunkLeft = chunk;
        char* dst = buf.data();
        size_t room = buf.size();
        if (iconv(cd, &src, &chunkLeft, &dst, &room) == (size_t)-1 && errno != EINVAL && errno != E2BIG) {
            ++src; // refused: drop the byte
            --chunkLeft;
        }
        left -= chunk - chunkLeft;
        total += buf.size() - room;
        if (!pOut) out.append(buf.data(), buf.size() - room);
    }
    iconv_close(cd);
    if (pOut) *pOut = total;
    return out;
}

// The lines of a Shift-JIS text that iconv can take to UTF-8 and back.
std::string CleanLines(const std::string& sjis, bool mostlyJapanese) {
    std::string out;
    for (size_t at = 0; at < sjis.size();) {
        size_t end = sjis.find('\n', at);
        end = end == std::string::npos ? sjis.size() : end + 1;
        const std::string line = sjis.substr(at, end - at);
        at = end;
        size_t high = 0;
        for (char c : line) high += (unsigned char)c >= 0x80;
        if (mostlyJapanese && high * 3 < line.size() * 2) continue;
        out += line;
    }
    return out;
}

// Reads the whole text through a reader the way the read buffer does:
// 20 KB reads.
size_t ReadThrough(CJReader& r, JCode code, const std::string& src, std::vector<char>& buf) {
    size_t at = 0;
    r.Start(code, nullptr, [&](void* p, size_t n) {
        const size_t k = std::min(n, src.size() - at);
        std::memcpy(p, src.data() + at, k);
        at += k;
        return k;
    });
    size_t total = 0;
    for (;;) {
        const size_t got = r.Read(buf.data(), buf.size());
        total += got;
        r.ForgetBefore(r.ConvPos());
        if (got < buf.size()) break;
    }
    return total;
}

template <typename F>
double BestMBs(size_t bytes, F f) {
    double best = 0;
    for (int pass = 0; pass < 9; ++pass) {
        const auto t0 = Clock::now();
        f();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        best = std::max(best, bytes / 1e6 / s);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: jcode_bench CORPUS_DIR [MB]\n");
        return 2;
    }
    const size_t limit = (argc > 2 ? (size_t)std::atol(argv[2]) : 64) << 20;
    std::vector<std::string> files;
    std::string corpus;
    for (const auto& e : fs::recursive_directory_iterator(argv[1])) {
        if (!e.is_regular_file()) continue;
        files.push_back(e.path().string());
        if (corpus.size() < limit) {
            std::ifstream f(e.path(), std::ios::binary);
            corpus.append(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
    }
    std::sort(files.begin(), files.end());

    std::printf("| Text | Encoding | Input MB | Korvel MB/s | iconv MB/s | Ratio |\n");
    std::printf("|---|---|---|---|---|---|\n");
    std::vector<char> buf(20480 - 1);
    for (int kind = 0; kind < 2; ++kind) {
        const std::string sjis = CleanLines(corpus, kind == 1);
        const std::string utf8 = Iconv("UTF-8", "CP932", sjis);
        struct Input {
            const char* name;
            const char* iconvName;
            JCode code;
            std::string text;
        } inputs[] = {
            {"UTF-8", "UTF-8", JCode::Utf8, utf8},
            {"EUC-JP", "EUC-JP-MS", JCode::EucJp, Iconv("EUC-JP-MS", "UTF-8", utf8)},
            {"UTF-16LE", "UTF-16LE", JCode::Utf16LE, Iconv("UTF-16LE", "UTF-8", utf8)},
            {"ISO-2022-JP", "ISO-2022-JP-3", JCode::Jis, Iconv("ISO-2022-JP-3", "UTF-8", utf8)},
            {"Shift-JIS (detected)", "CP932", JCode::Auto, sjis},
        };
        for (const Input& in : inputs) {
            CJReader reader;
            const double ours = BestMBs(in.text.size(), [&] { ReadThrough(reader, in.code, in.text, buf); });
            size_t n = 0;
            const double theirs = BestMBs(in.text.size(), [&] { Iconv("CP932", in.iconvName, in.text, &n); });
            std::printf("| %s | %s | %.1f | %.0f | %.0f | %.1fx |\n", kind ? "mostly Japanese lines" : "corpus",
                        in.name, in.text.size() / 1e6, ours, theirs, ours / theirs);
        }
    }

    // Detection per file, on the first block of each file as the read
    // buffer has it (20 KB, just copied in, so in the cache as after a read):
    // looked at up to the first byte that is not ASCII and decided there.
    // Against it: opening and closing each file.
    std::vector<std::string> heads;
    for (const std::string& p : files) {
        std::ifstream f(p, std::ios::binary);
        std::string h(20479, '\0');
        f.read(h.data(), (std::streamsize)h.size());
        h.resize((size_t)f.gcount());
        heads.push_back(std::move(h));
    }
    std::vector<BYTE> block(20480);
    size_t sink = 0;
    // Each block is decided 16 times in a row after its copy; the clock is
    // read once per file.
    const auto pass = [&] {
        double ns = 0;
        for (const std::string& h : heads) {
            std::memcpy(block.data(), h.data(), h.size());
            const BYTE* p = block.data();
            const auto t0 = Clock::now();
            for (int k = 0; k < 16; ++k) {
                size_t mark = 0;
                JCode c = JDetectStart(p, h.size(), mark);
                if (c == JCode::Auto) {
                    const size_t at = JAsciiPrefix(p, h.size());
                    if (at < h.size()) c = JDetectWindow(p + at, h.size() - at, h.size() < 20479);
                }
                sink += (size_t)c;
            }
            ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        }
        return ns / (double)heads.size() / 16;
    };
    double detectNs = 1e18, openNs = 1e18;
    for (int round = 0; round < 5; ++round) {
        detectNs = std::min(detectNs, pass());
        const auto t0 = Clock::now();
        for (const std::string& p : files) {
            const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) close(fd);
        }
        openNs = std::min(openNs, std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / files.size());
    }
    if (sink == 0) std::printf(" ");
    std::printf("\nDetection: %.0f ns a file (%zu files); open and close: %.0f ns a file.\n", detectNs, files.size(),
                openNs);

    // The read buffer's blocks (20 KB, 256 repeated) of whole files from
    // memory, each file started afresh: plain reads as the buffer makes them
    // today, against CJBlockReader with detection, for the Shift-JIS corpus
    // and for the same files in UTF-8.
    std::vector<std::string> whole;
    size_t total = 0;
    for (const std::string& p : files) {
        std::ifstream f(p, std::ios::binary);
        whole.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        total += whole.back().size();
        if (total > limit) break;
    }
    std::vector<char> blockBuf(20480);
    const auto plainBlocks = [&](const std::vector<std::string>& texts) {
        size_t sum = 0;
        for (const std::string& t : texts) {
            // Today's buffer: a read, then each next read 256 bytes back.
            for (size_t at = 0;; at += blockBuf.size() - 1 - 256) {
                const size_t n = std::min(blockBuf.size() - 1, t.size() - at);
                std::memcpy(blockBuf.data(), t.data() + at, n);
                sum += n;
                if (n < blockBuf.size() - 1) break;
            }
        }
        return sum;
    };
    CJBlockReader blocks;
    const auto convertedBlocks = [&](const std::vector<std::string>& texts) {
        size_t sum = 0;
        for (const std::string& t : texts) {
            size_t at = 0;
            blocks.Start(JCode::Auto, nullptr, [&](void* p, size_t n) {
                const size_t k = std::min(n, t.size() - at);
                std::memcpy(p, t.data() + at, k);
                at += k;
                return k;
            });
            int64_t pos;
            while (int32_t n = blocks.NextBlock(blockBuf.data(), (int32_t)blockBuf.size(), 256, pos)) sum += (size_t)n;
        }
        return sum;
    };
    std::vector<std::string> utf8Files;
    for (const std::string& t : whole) utf8Files.push_back(Iconv("UTF-8", "CP932", t));
    size_t utf8Total = 0;
    for (const std::string& t : utf8Files) utf8Total += t.size();
    const double plain = BestMBs(total, [&] { plainBlocks(whole); });
    const double sjis = BestMBs(total, [&] { convertedBlocks(whole); });
    const double utf8 = BestMBs(utf8Total, [&] { convertedBlocks(utf8Files); });
    const double extraNs = std::max(0.0, (total / sjis - total / plain) / (double)whole.size() * 1e3);
    std::printf("\nRead buffer blocks of %zu files from memory (%.1f MB Shift-JIS): plain blocks %.0f MB/s; "
                "with detection, Shift-JIS %.0f MB/s (%.0f ns more a file), the same files in UTF-8 %.0f MB/s.\n",
                whole.size(), total / 1e6, plain, sjis, extraNs, utf8);
    return 0;
}
