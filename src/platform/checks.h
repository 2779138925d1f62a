// SPDX-License-Identifier: GPL-3.0-or-later
// KORVEL_ASSERT(cond): the check of what a comment says must hold (a lock
// held, an order kept, a state a step leaves). It is on in the debug and
// sanitizer builds (NDEBUG not defined, or KORVEL_CHECKS defined, as the
// sanitize and tsan builds do), where a failed check names its place on
// stderr and aborts; elsewhere it compiles to nothing and its condition is
// not evaluated.
// KORVEL_ASSERT_HELD(lk, mtx): the unique_lock lk holds the mutex mtx.
#pragma once

#if !defined(NDEBUG) || defined(KORVEL_CHECKS)
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void KorvelCheckFailed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

#define KORVEL_ASSERT(cond) ((cond) ? (void)0 : ::KorvelCheckFailed(#cond, __FILE__, __LINE__))
#else
#define KORVEL_ASSERT(cond) ((void)sizeof(!(cond)))
#endif

#define KORVEL_ASSERT_HELD(lk, mtx) KORVEL_ASSERT((lk).owns_lock() && (lk).mutex() == &(mtx))
