// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/appcore.h"
#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "testutil/testutil.h"
#include "text/dstring.h"
#include "text/message.h"

using testutil::sj;

namespace {

// Records every box, beep and log line, and answers the boxes from a script.
class MessageFixture : public ::testing::Test {
protected:
    struct Box { std::string text, caption; UINT type; };
    std::vector<Box> boxes;
    std::vector<UINT> beeps;
    std::vector<std::pair<std::string, int>> logged;
    std::vector<std::string> events; // "beep" and "box" in the order they came
    int answer = IDOK;
    bool noErrDsp = false;

    void SetUp() override {
        SetMessageBoxHook([this](const std::string& text, const std::string& caption, UINT type) {
            boxes.push_back({text, caption, type});
            events.push_back("box");
            return answer;
        });
        SetBeepHook([this](UINT type) {
            beeps.push_back(type);
            events.push_back("beep");
        });
        SetSearchLogHook([this](const char* text, int flag) { logged.push_back({text, flag}); });
        SetNoErrDspQuery([this] { return noErrDsp; });
        AppCore().m_fFinding = FALSE;
    }
    void TearDown() override {
        SetMessageBoxHook({});
        SetBeepHook({});
        SetSearchLogHook({});
        SetNoErrDspQuery({});
        AppCore().m_fFinding = FALSE;
    }
};

// A message of the string table, as the user should read it.
const UINT kIdMaxLines = 654;
const std::string kMaxLinesText = sj("リストが、指定した最大表示行数に達しました。");

} // namespace

TEST_F(MessageFixture, BeepMessageShowsBeepsAndLogsAsAsked) {
    ASSERT_EQ(kMaxLinesText, std::string(LoadStringRes(kIdMaxLines)));
    struct Case { BOOL beep, show, log; int boxes, beeps, logged, result; };
    const Case cases[] = {
        {FALSE, TRUE, FALSE, 1, 0, 0, IDRETRY},
        {TRUE, TRUE, FALSE, 1, 1, 0, IDRETRY},
        {TRUE, TRUE, TRUE, 1, 1, 1, IDRETRY},
        {TRUE, FALSE, TRUE, 0, 0, 1, IDOK},     // not shown: no beep either, answers OK
        {FALSE, FALSE, FALSE, 0, 0, 0, IDOK},
    };
    for (const Case& c : cases) {
        boxes.clear();
        beeps.clear();
        logged.clear();
        events.clear();
        answer = IDRETRY;
        const UINT type = MB_RETRYCANCEL | MB_ICONEXCLAMATION;
        EXPECT_EQ(c.result, BeepMessage(kIdMaxLines, type, c.beep, c.show, c.log));
        ASSERT_EQ((size_t)c.boxes, boxes.size());
        ASSERT_EQ((size_t)c.beeps, beeps.size());
        ASSERT_EQ((size_t)c.logged, logged.size());
        if (c.boxes) {
            EXPECT_EQ(kMaxLinesText, boxes[0].text);
            EXPECT_EQ(std::string(AppCaption()), boxes[0].caption);
            EXPECT_EQ(type, boxes[0].type);
        }
        if (c.beeps) {
            EXPECT_EQ((UINT)MB_ICONASTERISK, beeps[0]);
            EXPECT_EQ((std::vector<std::string>{"beep", "box"}), events); // the beep comes first
        }
        if (c.logged) {
            EXPECT_EQ(std::make_pair(kMaxLinesText, 1), logged[0]);
        }
    }
    // Message: shown without beep or log.
    boxes.clear();
    beeps.clear();
    logged.clear();
    answer = IDCANCEL;
    EXPECT_EQ(IDCANCEL, Message(kIdMaxLines, MB_OKCANCEL));
    EXPECT_EQ(1u, boxes.size());
    EXPECT_TRUE(beeps.empty());
    EXPECT_TRUE(logged.empty());
}

TEST_F(MessageFixture, BeepMessageLogDependsOnTheSearchAndTheOption) {
    struct Case { BOOL finding; bool noErrDsp; bool shown, logged; };
    const Case cases[] = {
        {FALSE, false, true, false},
        {FALSE, true, true, false},    // the option matters only during a search
        {TRUE, false, true, true},
        {TRUE, true, false, true},     // logged only; answers OK
    };
    for (const Case& c : cases) {
        boxes.clear();
        beeps.clear();
        logged.clear();
        AppCore().m_fFinding = c.finding;
        noErrDsp = c.noErrDsp;
        answer = IDNO;
        const int r = BeepMessageLog(kIdMaxLines, MB_YESNO | MB_ICONINFORMATION, TRUE);
        EXPECT_EQ(c.shown ? IDNO : IDOK, r) << c.finding << c.noErrDsp;
        EXPECT_EQ(c.shown ? 1u : 0u, boxes.size()) << c.finding << c.noErrDsp;
        EXPECT_EQ(c.shown ? 1u : 0u, beeps.size()) << c.finding << c.noErrDsp;
        ASSERT_EQ(c.logged ? 1u : 0u, logged.size()) << c.finding << c.noErrDsp;
        if (c.logged) {
            EXPECT_EQ(std::make_pair(kMaxLinesText, 1), logged[0]);
        }
    }
}

TEST_F(MessageFixture, TextsWithoutHooksOrStrings) {
    // A text put together by the caller goes out unchanged.
    AppCore().m_fFinding = TRUE;
    const std::string text = sj("ファイル") + "c:\\a.txt";
    BeepMessageLogText(text.c_str(), MB_OK, FALSE);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(text, boxes[0].text);
    EXPECT_EQ(std::make_pair(text, 1), logged.at(0));
    // Without log hook or option query: nothing is logged, errors are shown.
    SetSearchLogHook({});
    SetNoErrDspQuery({});
    boxes.clear();
    logged.clear();
    EXPECT_EQ(answer, BeepMessageLog(kIdMaxLines, MB_OK, FALSE));
    EXPECT_EQ(1u, boxes.size());
    EXPECT_TRUE(logged.empty());
    // A missing string shows an empty text rather than failing.
    boxes.clear();
    EXPECT_EQ(answer, Message(0xFFFF0u, MB_OK));
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("", boxes[0].text);
    // CDString::LoadString: the text, or empty, and TRUE in both cases.
    CDString s("old");
    EXPECT_EQ(TRUE, s.LoadString(kIdMaxLines));
    EXPECT_EQ(kMaxLinesText, std::string(s.Data()));
    EXPECT_EQ(TRUE, s.LoadString(0xFFFF0u));
    EXPECT_TRUE(s.IsEmpty());
}
