// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "platform/strtable.h"
#include "testutil/testutil.h"

using testutil::sj;

TEST(StringTable, EveryEntryServesItsTextAsCp932) {
    ASSERT_GT(StringTableSize(), 0u);
    for (size_t i = 0; i < StringTableSize(); ++i) {
        const UINT id = StringTableId(i);
        // The first entry has no predecessor, and i - 1 would wrap around in a size_t. Strict
        // less-than also rules out duplicate ids.
        if (i > 0) {
            EXPECT_LT(StringTableId(i - 1), id) << "ids out of order at " << id;
        }
        const char* p = LoadStringRes(id);
        ASSERT_NE(nullptr, p) << id;
        std::string back;
        ASSERT_TRUE(Cp932ToUtf8(p, back)) << id;
        EXPECT_EQ(StringTableUtf8(i), back) << id;
        // The same pointer every time: converted once and kept.
        EXPECT_EQ(p, LoadStringRes(id));
    }
}

TEST(StringTable, SpotChecks) {
    struct Case { UINT id; const char* utf8; };
    for (Case c : {Case{638, "処理は中断されました"},
                   Case{619, "検索ﾌｧｲﾙｴﾝﾄﾘｰ"},
                   Case{613, "正規表現の文法エラー：キーワードの記述が間違っています。"},
                   Case{661, "：ﾌｧｲﾙｵｰﾌﾟﾝ･ｴﾗｰ"},
                   Case{625, "\"TXT\"関連ｱﾌﾟﾘｹｰｼｮﾝの登録ﾊﾟｽの間違いなどの理由で起動できません。"},
                   Case{631, "メモリ不足で、アクションを実行できませんでした。\n処理を中断します。"},
                   Case{605, "\"! ｷｰﾜｰﾄﾞＡ\"\n　\"ｷｰﾜｰﾄﾞＡ\"が存在しない文書ファイルを見つけます。"},
                   Case{641, "起動"}, Case{646, "英文"}, Case{617, "入力ﾍﾙﾊﾟｰ"},
                   Case{57665, "ｺﾙｳﾞｪﾙ を終了します"}, Case{57344, "Korvel"}, Case{284, "000"}})
        EXPECT_STREQ(sj(c.utf8).c_str(), LoadStringRes(c.id)) << c.id;
    // Half-width kana stay single bytes.
    EXPECT_EQ(std::string("\xB7\xB0\xDC\xB0\xC4\xDE"), std::string(LoadStringRes(649)).substr(0, 6));
    // The escape help keeps its backslashes as written.
    EXPECT_NE(nullptr, std::strstr(LoadStringRes(608), "\"\\?\\*\\\\\""));
    // An id without a text gives null, even one lying between used ids, as 655 does between 649
    // and 661.
    EXPECT_EQ(nullptr, LoadStringRes(0));
    EXPECT_EQ(nullptr, LoadStringRes(655));
    EXPECT_EQ(nullptr, LoadStringRes(99999));
    EXPECT_STREQ("Korvel", AppCaption());
}

// korvel-find under a locale that is not Japanese prints the English forms:
// every entry has one, in ASCII, with the Japanese text's line breaks, and a
// reason of the search log ("：...") is led by ": " as the program appends
// it to a path.
TEST(StringTable, EveryEntryHasAnEnglishForm) {
    for (size_t i = 0; i < StringTableSize(); ++i) {
        const UINT id = StringTableId(i);
        const char* en = LoadStringResEnglish(id);
        ASSERT_NE(nullptr, en) << id;
        const std::string text = en, ja = StringTableUtf8(i);
        for (const char ch : text) EXPECT_LT((unsigned char)ch, 0x80) << id << ": " << text;
        EXPECT_EQ(std::count(ja.begin(), ja.end(), '\n'), std::count(text.begin(), text.end(), '\n')) << id;
        EXPECT_EQ(ja.rfind("：", 0) == 0, text.rfind(": ", 0) == 0) << id << ": " << text;
    }
    EXPECT_EQ(nullptr, LoadStringResEnglish(655));
    EXPECT_STREQ("Search finished", LoadStringResEnglish(647));
}
