// The desktop program's entry point.
#include <wx/app.h>
#include "app/korvapp.h"

wxIMPLEMENT_APP(CKorvelApp);
