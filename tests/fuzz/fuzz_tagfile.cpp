// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target over the tag-file reader: any bytes are either read
// whole or refused without touching the loaded result.
#include <cstdint>
#include <cstdlib>
#include <string>
#include "document/tagfile.h"
#include "files/dfile.h"
#include "platform/uihooks.h"
#include "results/findlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_init = [] {
        SetMessageBoxHook([](const std::string&, const std::string&, UINT) { return IDOK; });
        // Document kinds without the desktop's registry.
        SetDocTypeLookup([](const std::string& ext) { return ext == "txt"; });
        return true;
    }();
    (void)s_init;
    static CFindList list;
    static CTagFindDef find;
    vpFindList = &list;
    std::string before = CTagFile::Store(list, find);
    CTagFile::Result r = CTagFile::Load(data, size, list, find);
    if (r != CTagFile::TAG_OK) {
        // A refused file changes nothing.
        if (CTagFile::Store(list, find) != before) std::abort();
        return 0;
    }
    // What was read shows, texts and all, and writes back.
    CListEntryArray& t = *list.GetEntryArray();
    CFixedPitchDC dc(7);
    for (int i = 0; i < t.GetCount(); ++i) {
        // A file row read is a name, never a path.
        const int kind = t.Entry(i).GetRowKind();
        if (kind != ENTRY_LINE && kind != ENTRY_PATH && !FIsRowName(t.Entry(i).m_pFile->m_strPath.Data())) std::abort();
        int tab = 0;
        t.GetEntryString(i, &dc, &tab);
        t.GetFName(i, 0, LSTENT_DOC);
    }
    list.SortList(SORT_SIZE);
    list.ListInPathOrFile(1);
    if (list.List().GetCount() > 0) {
        list.List().SetCurSel(0);
        list.EnterListItem(1, 1);
        list.EnterListItem(1, 1);
    }
    std::string again = CTagFile::Store(list, find);
    CTagFindDef find2;
    CFindList list2;
    vpFindList = &list2;
    if (CTagFile::Load(reinterpret_cast<const BYTE*>(again.data()), again.size(), list2, find2) != CTagFile::TAG_OK)
        std::abort();
    vpFindList = &list;
    return 0;
}
