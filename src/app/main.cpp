// The desktop program's entry point.
#include <wx/app.h>
#include "app/korvapp.h"
#include "platform/dostime.h"

wxIMPLEMENT_APP_NO_MAIN(CKorvelApp);

int main(int argc, char** argv) {
    // Before any thread exists: it sets an environment variable.
    PinLocalTimeZone();
    return wxEntry(argc, argv);
}
