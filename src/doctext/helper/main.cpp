// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-doctext: the helper process that reads documents for Korvel's
// search (doctext/isolated.h starts it, with its socket on descriptor 3).
#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include "doctext/isowire.h"

int main() {
    struct stat st{};
    if (fstat(kIsoHelperSocket, &st) != 0 || !S_ISSOCK(st.st_mode)) {
        fputs("korvel-doctext: reads documents for korvel and korvel-find; not to be run by hand\n", stderr);
        return 2;
    }
    // Nothing of the caller's but the socket stays open here.
    close_range(kIsoHelperSocket + 1, ~0U, 0);
    return IsoServe(kIsoHelperSocket);
}
