// SPDX-License-Identifier: GPL-3.0-or-later
// The one place where the run's steps turn an exception into their outcome.
// A step runs inside RunGuarded; an exception that leaves it is classified
// once (RunFault) and handed to the step's own answer, which either returns
// the step's result for it or passes it on with `throw;` (the exception is
// still the one being handled). Steps differ only in what they answer:
// the walk ends a run short of memory with its message, the idle step ends
// any run with one, a helper that only speeds the run up is left out.
#pragma once

enum class RunFault {
    BadAlloc,   // std::bad_alloc: the C++ library found no memory
    NoMemory,   // CMemoryException, or a string that found no memory
    Program,    // any other exception of the program's own (CException)
    Library,    // any other std::exception
    Unknown,    // anything else thrown
};

// Inside a catch handler only: the kind of the exception being handled.
RunFault CurrentRunFault();

// The run is short of memory.
inline bool FOutOfMemory(RunFault f) { return f == RunFault::BadAlloc || f == RunFault::NoMemory; }

// An exception of the program's own (CException, short of memory or not).
inline bool FProgramFault(RunFault f) { return f == RunFault::NoMemory || f == RunFault::Program; }

// fn(), or onFault(kind) when an exception leaves it; onFault may rethrow.
template <typename Fn, typename OnFault> auto RunGuarded(Fn&& fn, OnFault&& onFault) -> decltype(fn()) {
    try {
        return fn();
    } catch (...) {
        return onFault(CurrentRunFault());
    }
}
