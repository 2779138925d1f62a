// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program's entry point.
#include <cstdio>
#include <cstring>
#include <wx/app.h>
#include "app/korvapp.h"
#include "platform/dostime.h"

wxIMPLEMENT_APP_NO_MAIN(CKorvelApp);

namespace {

const char kUsage[] =
    "usage: korvel [TAGFILE]\n"
    "       korvel --help | --version\n"
    "\n"
    "Opens Korvel's main window, with TAGFILE (a saved result, *.tax) loaded,\n"
    "else the automatic tag file. When Korvel runs already, TAGFILE is handed to\n"
    "the running program and this one ends. korvel-find runs the same search on\n"
    "the command line.\n"
    "\n"
    "  -h, --help     this text\n"
    "      --version  the program's version\n"
    "\n"
    "Settings live in $KORVEL_HOME, else ~/.config/korvel.\n";

} // namespace

int main(int argc, char** argv) {
    // Answered on the terminal before the toolkit starts, so that they need
    // no display.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("korvel (Korvel) %s\n", KORVEL_VERSION);
        return 0;
    }
    // Before any thread exists: it sets an environment variable.
    PinLocalTimeZone();
    return wxEntry(argc, argv);
}
