// A stand-in archiver library for the binding tests: the twelve LZH and ZIP
// entry points over a fixed list of two members. FAKE_VERSION sets the
// version it reports.
#include <cstdint>
#include <cstring>

namespace {

// Answers archiver calls with fixed results, ignoring the paths, patterns and modes it is given. A
// listing runs on one cursor, g_next: Open and First set it back to 0, and Next fills the caller's
// record from kMembers and moves it on. The Unlha and Unzip functions share that cursor, so two
// listings running at once would disturb each other.
struct Member {
    const char* name;
    uint32_t size;
    uint16_t date, time;
    const char* attr;
};
const Member kMembers[] = {
    {"Docs/Read.TXT", 1234, 0x2A21, 0x5000, "A"},
    {"sub", 0, 0x2A21, 0x5000, "D"},
};
int g_next = 0;
uintptr_t g_owner = 0;

void Fill(unsigned char* info, const Member& m) {
    // The caller's buffer must hold 164 bytes. Clearing it first leaves byte 130 as the terminator
    // of a name that fills all 130 bytes. The numbers go in with memcpy because offsets such as
    // 131 are not aligned.
    std::memset(info, 0, 164);
    std::strncpy(reinterpret_cast<char*>(info), m.name, 130);
    std::memcpy(info + 131, &m.size, 4);
    std::memcpy(info + 141, &m.date, 2);
    std::memcpy(info + 143, &m.time, 2);
    std::strncpy(reinterpret_cast<char*>(info + 149), m.attr, 14);
}

uint16_t Version() { return FAKE_VERSION; }
int16_t Mode(int16_t) { return 1; }
int Command(const char*, char* out, uint32_t size) {
    if (size) out[0] = 0;
    return 0;
}
int16_t Check(const char*, int) { return 1; }
uintptr_t Open(uintptr_t, const char*, uint32_t) {
    g_next = 0;
    return 7;
}
int Close(uintptr_t) { return 0; }
int Next(uintptr_t, unsigned char* info) {
    // The bound is the length of kMembers and must change with it. After two members the result
    // stays -1 until Open or First resets the cursor.
    if (g_next >= 2) return -1;
    Fill(info, kMembers[g_next++]);
    return 0;
}
int First(uintptr_t h, const char*, unsigned char* info) {
    g_next = 0;
    return Next(h, info);
}
int16_t SetOwner(uintptr_t h) {
    g_owner = h;
    return 1;
}
int16_t ClearOwner() {
    g_owner = 0;
    return 1;
}
int Running() { return 0; }

} // namespace

// P is pasted in front of each name, so Unlha gives UnlhaGetVersion; extern "C" keeps the names
// unmangled, so they can be looked up as written.
#define FAKE_ENTRIES(P)                                                                          \
    extern "C" uint16_t P##GetVersion() { return Version(); }                                    \
    extern "C" int16_t P##SetBackGroundMode(int16_t f) { return Mode(f); }                       \
    extern "C" int16_t P##SetCursorMode(int16_t f) { return Mode(f); }                           \
    extern "C" int16_t P##CheckArchive(const char* p, int m) { return Check(p, m); }             \
    extern "C" uintptr_t P##OpenArchive(uintptr_t w, const char* p, uint32_t m) { return Open(w, p, m); } \
    extern "C" int P##CloseArchive(uintptr_t h) { return Close(h); }                             \
    extern "C" int P##FindFirst(uintptr_t h, const char* w, unsigned char* i) { return First(h, w, i); } \
    extern "C" int P##FindNext(uintptr_t h, unsigned char* i) { return Next(h, i); }             \
    extern "C" int16_t P##SetOwnerWindow(uintptr_t h) { return SetOwner(h); }                    \
    extern "C" int16_t P##ClearOwnerWindow() { return ClearOwner(); }                            \
    extern "C" int P##GetRunning() { return Running(); }

FAKE_ENTRIES(Unlha)
FAKE_ENTRIES(Unzip)

extern "C" int Unlha(const char* c, char* o, uint32_t n) { return Command(c, o, n); }
extern "C" int Unzip(const char* c, char* o, uint32_t n) { return Command(c, o, n); }
