/*
 * Keeps the shared search state in a function-local static, built on first call.
 */
#include "platform/appcore.h"

CAppCore& AppCore() {
    static CAppCore core;
    return core;
}
