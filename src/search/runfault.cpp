// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/runfault.h"

#include <exception>
#include <new>
#include "platform/object.h"
#include "text/dstring.h"

RunFault CurrentRunFault() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return RunFault::BadAlloc;
    } catch (const CMemoryException&) {
        return RunFault::NoMemory;
    } catch (const CDStringException& e) {
        // Cause 0: no memory for the string; else a string too long.
        return e.m_cause == 0 ? RunFault::NoMemory : RunFault::Program;
    } catch (const CException&) {
        return RunFault::Program;
    } catch (const std::exception&) {
        return RunFault::Library;
    } catch (...) {
        return RunFault::Unknown;
    }
}
