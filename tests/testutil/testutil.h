// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the test programs: scratch directories and files, CP932
// text from UTF-8 literals, and the message boxes a test sees.
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "platform/types.h"
#include "text/dstring.h"

namespace testutil {

// Every test program runs with a program folder (KORVEL_HOME) and a cache
// folder (XDG_CACHE_HOME) of its own beside the program, test-home and
// test-cache, whether ctest starts it or a developer does by hand: a test
// never reads or writes the user's settings or work folder.
std::string testHome();
std::string testCache();

// Removes a file or a folder tree; links are removed as links, never
// followed, and unwritable folders are made writable first. Refuses, and
// ends the test program with a message, any path that is not absolute,
// holds a "." or ".." part, or does not lie strictly inside one of this
// program's scratch folders (a TempDir alive now, testCache(), testHome()):
// a fixture path that came out empty or wrong must never reach the system.
// Every removal a test makes goes through here.
void removeTree(const std::string& hostPath);
// Whether a path lies strictly inside one of those scratch folders (its
// folder part resolved, so a link cannot lead out).
bool isScratch(const std::string& hostPath);
// The same for a DOS path through the drive map as it is now: a test that
// has the product remove through a DOS path checks it first, since a drive
// left mapped to the root would reach the system.
bool isScratchDos(const std::string& dosPath);

// A fresh directory under $TMPDIR (or /tmp), or under the folder given,
// removed with its contents when the object goes away.
class TempDir {
public:
    TempDir();
    explicit TempDir(const std::string& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    // path() + "/" + rel
    std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }

private:
    std::string m_path;
};

// Watches the work done while it lives: when it has not gone out of scope
// 60 seconds after it was made, the work is taken to hang, and the test
// program ends, failed, naming `what`. A hang detector, not a measure of
// speed: nothing that works comes near the time.
class HangWatch {
public:
    explicit HangWatch(std::string what);
    ~HangWatch();
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;

private:
    std::string m_what;
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_fDone = false;
    std::thread m_thread;
};

// CP932 bytes of a UTF-8 literal; aborts the test program if it has no form.
std::string sj(const std::string& utf8);
// Writes bytes to a host file, creating parent directories.
void writeFile(const std::string& hostPath, const std::string& bytes);
std::string readFile(const std::string& hostPath);
// Runs work(i) for i = 0 .. n - 1, each in a child process of its own; the
// children start together (each waits for the parent to close a pipe).
// True when every one exited with 0, that is, its work answered true.
bool InProcesses(int n, const std::function<bool(int)>& work);
// The names in a host directory, without "." and "..", in the order listed;
// none when it cannot be read.
std::vector<std::string> namesIn(const std::string& hostDir);

// The C library's conversion of in from one code set to another (the oracle
// of the converters' tests). False when iconv refuses any of it.
bool iconvText(const char* to, const char* from, const std::string& in, std::string& out);

// The bytes of a CDString.
std::string Str(const CDString& s);

// Captures the message boxes shown while it lives: records each text and
// type and answers IDOK, or the answers given in turn (then `otherwise`), or
// what a function says. Its destructor removes the hook, so a test that
// returns early (a failed ASSERT) leaves none behind.
class MessageCapture {
public:
    using Answer = std::function<int(const std::string& text, UINT type)>;

    MessageCapture();
    MessageCapture(std::vector<int> answers, int otherwise);
    explicit MessageCapture(Answer answer);
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    const std::vector<std::string>& texts() const { return m_texts; }
    const std::vector<UINT>& types() const { return m_types; }
    size_t count() const { return m_texts.size(); }
    // The text of the last box shown, "" when none was.
    std::string last() const { return m_texts.empty() ? std::string() : m_texts.back(); }
    // Forgets the boxes seen so far (the answers in turn go on).
    void clear() {
        m_texts.clear();
        m_types.clear();
    }

private:
    std::vector<std::string> m_texts;
    std::vector<UINT> m_types;
};

// The sanitizer builds. Both reserve address space of their own, so a memory
// limit says nothing about the program there; the address sanitizer's build
// also checks object types by reading the process's memory map, which needs
// a descriptor, so a descriptor limit breaks the checks rather than the code.
#if defined(__has_feature)
#define KORVEL_TEST_HAS(feature) __has_feature(feature)
#else
#define KORVEL_TEST_HAS(feature) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || KORVEL_TEST_HAS(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#if defined(__SANITIZE_THREAD__) || KORVEL_TEST_HAS(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

} // namespace testutil
