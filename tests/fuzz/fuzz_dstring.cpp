// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the string class: first as an archive string form,
// then as text for every character-position, search and scan operation, with
// positions taken from the input. Any read past a buffer or a string left
// without its terminator shows up under the sanitizers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "text/dbcs.h"
#include "text/dstring.h"

namespace {

void Check(const CDString& s) {
    if (s.Data()[s.GetLength()] != 0 || s.GetAllocLength() < s.GetLength()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        CArchive ar(data, size);
        CDString s("x");
        ar >> s;
        Check(s);
    } catch (const CException&) {
    }
    if (size < 2) return 0;
    const int a = data[0] % 40 - 4, b = data[1] % 40 - 4;
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    text = text.c_str(); // up to the first NUL
    CDString s(text.c_str());
    Check(s);
    const WORD wch = WORD(data[0] << 8 | data[1]);
    Check(s.Mid(a, b));
    Check(s.Mid(a));
    Check(s.Left(a));
    Check(s.Right(b));
    (void)s.GetAt(a);
    (void)s.Find(wch);
    (void)s.Find(s.Right(2).Data());
    (void)s.ReverseFind(wch);
    (void)s.ComparePrefix(s.Left(b).Data());
    (void)s.ComparePrefixRight(s.Right(a).Data());
    for (int i = 0; i < s.GetLength(); ++i) {
        (void)s.CtByteAt(i);
        (void)CtOfDbcsPch(s.Data(), s.Data() + i);
    }
    int cursor = 0;
    while (s.ScanFind(cursor, wch) >= 0) {
    }
    cursor = 0;
    for (int n = 0; n <= s.GetLength() && !s.ScanWord(cursor).IsEmpty(); ++n) {
    }
    std::unique_ptr<CDString> cut(s.PMidRemove(a, b));
    Check(*cut);
    Check(s);
    s.InsertAt(b, cut->Data());
    Check(s);
    if (a >= 0 && a < s.CharCount()) {
        s.SetAt(a, wch);
        Check(s);
    }
    while (s.FRemoveTail()) Check(s);
    return 0;
}
