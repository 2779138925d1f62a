// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cmdtable.h"
#include <iterator>

namespace {

// The Ctrl+O here is text only, as fAccel is false; the entry that binds the key is ID_OPT_FIND in
// kOption.
const MENU_ITEM kFile[] = {
    {ID_FILE_OPEN, "開く(&Oﾋ)...", "Ctrl+O", false, false},
    {ID_FILE_SAVE, "上書き保存(&Sｳ)", "Ctrl+S", false, false},
    {ID_FILE_SAVE_AS, "名前を付けて保存(&Aﾅ)...", nullptr, false, false},
    {0, nullptr, nullptr, false, false},
    {ID_ACT_EDITER, "ｴﾃﾞｨﾀ起動(&Eｴ)", nullptr, false, false},
    {ID_F_TOTOP, "常に手前に表示(&Tﾄ)", nullptr, false, true},
    {0, nullptr, nullptr, false, false},
    {ID_FILE_MRU_FILE1, "最新のファイル", nullptr, false, false},
    {0, nullptr, nullptr, false, false},
    {ID_APP_EXIT, "終了(&Xｼ)", nullptr, false, false},
};

// The Esc of ID_FIND_STOP is text only too: during a run CKorvelApp::FilterEvent takes that key
// itself.
const MENU_ITEM kAction[] = {
    {ID_FIND, "ｺﾙｳﾞｨﾝｸﾞ(&Fｺ)...", "Ctrl+F", true, false},
    {ID_FIND_STOP, "ｺﾙｳﾞｨﾝｸﾞ中止(&Tﾁ)", "Esc", false, false},
    {0, nullptr, nullptr, false, false},
    {ID_ACT_DISPDOC, "文書ﾋﾞｭｰ(&Oｵ)", nullptr, false, false},
    {ID_ACT_DISPDOCEDIT, "ｴﾃﾞｨﾀ強制ﾋﾞｭｰ(&Eｴ)", nullptr, false, false},
    {0, nullptr, nullptr, false, false},
    {ID_F_CLEARSEL, "ﾘｽﾄ選択ｸﾘｱ(&Cｸ)", nullptr, false, false},
};

const MENU_ITEM kView[] = {
    {ID_OPT_DISPTREE, "ﾂﾘｰﾀｲﾌﾟ(&Tﾂ)", nullptr, false, true},
    {ID_OPT_DISPLIST, "ﾘｽﾄﾀｲﾌﾟ(&Lﾘ)", nullptr, false, true},
    {ID_OPT_DISPBYPATH, "ﾊﾟｽ分類ﾀｲﾌﾟ(&Aﾊ)", nullptr, false, true},
    {ID_OPT_DISPBYFILE, "ﾌｧｲﾙ分類ﾀｲﾌﾟ(&Eﾌ)", nullptr, false, true},
    {0, nullptr, nullptr, false, false},
    {ID_DSP_SORTBYNAME, "名前順(&Nﾅ)", nullptr, false, true},
    {ID_DSP_SORTBYEXP, "拡張子順(&Kｶ)", nullptr, false, true},
    {ID_DSP_SORTBYSIZE, "ｻｲｽﾞ順(&Sｻ)", nullptr, false, true},
    {ID_DSP_SORTBYDATE, "日付順(&Dﾋ)", nullptr, false, true},
    {0, nullptr, nullptr, false, false},
    {ID_DSP_CLOSETODIR, "ﾊﾟｽ格納(&Pﾊ)", nullptr, false, false},
    {ID_DSP_CLOSETOFILE, "ﾌｧｲﾙ格納(&Fﾌ)", nullptr, false, false},
};

const MENU_ITEM kOption[] = {
    {ID_VIEW_TOOLBAR, "ﾂｰﾙﾊﾞｰ(&Tﾂ)", nullptr, false, true},
    {ID_VIEW_STATUS_BAR, "ｽﾃｰﾀｽﾊﾞｰ(&Sｽ)", nullptr, false, true},
    {ID_OPT_DSPFINDLOG, "検索ﾛｸﾞ(&Lﾛ)...", "Ctrl+K", false, false},
    {0, nullptr, nullptr, false, false},
    {ID_OPT_ICON, "検索時ｱｲｺﾝ(&Iｱ)", nullptr, false, true},
    {ID_OPT_DRAGSERVER, "ﾄﾞﾗｯｸﾞ&&ﾄﾞﾛｯﾌﾟ･ｻｰﾊﾞｰ(&Dﾄ)", nullptr, false, true},
    {ID_OPT_FIND, "ｵﾌﾟｼｮﾝ設定(&Oｵ)...", "Ctrl+O", true, false},
    {0, nullptr, nullptr, false, false},
    {ID_OPT_KEYENTRY, "ｷｰﾜｰﾄﾞ登録編集(&Kｷ)...", "Ctrl+K", false, false},
};

const MENU_ITEM kHelp[] = {
    {ID_HELP_INDEX, "目次(&Cﾓ)", "F1", true, false},
    {0, nullptr, nullptr, false, false},
    {ID_APP_ABOUT, "ﾊﾞｰｼﾞｮﾝ情報(&Aﾊ)...", nullptr, false, false},
};

const MENU_DEF kMenus[] = {
    {"ﾌｧｲﾙ(&Fﾌ)", kFile, std::size(kFile)},
    {"ｱｸｼｮﾝ(&Aｱ)", kAction, std::size(kAction)},
    {"表示(&Vﾋ)", kView, std::size(kView)},
    {"ｵﾌﾟｼｮﾝ(&Oｵ)", kOption, std::size(kOption)},
    {"ﾍﾙﾌﾟ(&Hﾍ)", kHelp, std::size(kHelp)},
};

const int kToolBar[] = {
    ID_F_TOTOP, ID_FILE_OPEN, 0, ID_FIND, ID_FIND_STOP, 0, ID_F_CLEARSEL, ID_ACT_DISPDOCEDIT,
    ID_DSP_CLOSETODIR, ID_DSP_CLOSETOFILE, 0, ID_OPT_FIND, ID_HELP_INDEX, ID_APP_EXTFROMBTN,
};

// Must keep the order of the non-zero entries of kToolBar; no check ties the two together. ID_FIND
// is the fourth entry there but the third command, so it gets the third name, "find".
const char* const kToolPictures[] = {
    "totop", "open", "find", "stop", "clearsel", "editor",
    "closetodir", "closetofile", "options", "help", "exit",
};

} // namespace

const MENU_DEF* MenuTable(size_t& count) {
    count = std::size(kMenus);
    return kMenus;
}

const int* ToolBarTable(size_t& count) {
    // The count takes in the separators: 14 entries for 11 buttons.
    count = std::size(kToolBar);
    return kToolBar;
}

const char* ToolBarPictureName(int position) {
    // Positions start at 1: 1 gives "totop", 11 gives "exit", while 0 and 12 give nullptr.
    if (position < 1 || position > (int)std::size(kToolPictures)) return nullptr;
    return kToolPictures[position - 1];
}
