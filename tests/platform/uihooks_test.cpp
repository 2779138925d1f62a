// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/uihooks.h"
#include "testutil/testutil.h"

using testutil::sj;

TEST(UiHooks, ConsoleAnswersTheDefaultButton) {
    ClearScriptedAnswers();
    struct Case { UINT type; int answer; };
    // MB_DEFBUTTON2 on Yes/No picks the second button, No. Abort/Retry/Ignore does not follow this
    // rule: it is answered with Ignore even when the second button, Retry, is the default.
    for (Case c : {Case{MB_OK, IDOK}, Case{MB_OKCANCEL, IDOK}, Case{MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                   Case{MB_YESNO | MB_ICONQUESTION, IDYES}, Case{MB_YESNO | MB_DEFBUTTON2, IDNO},
                   Case{MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL}, Case{MB_RETRYCANCEL, IDRETRY},
                   Case{MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION, IDIGNORE},
                   Case{MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDIGNORE},
                   // A default button the type does not have falls back to the first.
                   Case{MB_OK | MB_DEFBUTTON3, IDOK}, Case{MB_YESNO | MB_DEFBUTTON3, IDYES}})
        EXPECT_EQ(c.answer, ConsoleMessageBox("x", "Korvel", c.type)) << std::hex << c.type;
}

TEST(UiHooks, ConsolePrintsUtf8AndTakesScriptedAnswersFirst) {
    ClearScriptedAnswers();
    PushScriptedAnswer(IDRETRY);
    PushScriptedAnswer(IDABORT);
    ::testing::internal::CaptureStderr();
    // The text goes in as CP932 and is expected on stderr as UTF-8. Two answers are queued, so the
    // third call finds the queue empty and gets Ignore.
    int first = ShowMessageBox(sj("検索終了"), "Korvel", MB_ABORTRETRYIGNORE);
    int second = ShowMessageBox("b", "Korvel", MB_ABORTRETRYIGNORE);
    int third = ShowMessageBox("c", "Korvel", MB_ABORTRETRYIGNORE);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(IDRETRY, first);
    EXPECT_EQ(IDABORT, second);
    EXPECT_EQ(IDIGNORE, third);
    EXPECT_EQ("Korvel: 検索終了\nKorvel: b\nKorvel: c\n", err);
}

TEST(UiHooks, InstalledHooksReplaceTheConsoleOnes) {
    std::string seenText;
    UINT seenType = 0;
    SetMessageBoxHook([&](const std::string& text, const std::string&, UINT type) {
        seenText = text;
        seenType = type;
        return IDNO;
    });
    EXPECT_EQ(IDNO, ShowMessageBox("q", "Korvel", MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ("q", seenText);
    EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), seenType);
    // The hook holds references to locals of this test, so it must be gone before they are.
    SetMessageBoxHook(nullptr);
    ClearScriptedAnswers();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(IDYES, ShowMessageBox("q", "Korvel", MB_YESNO));
    ::testing::internal::GetCapturedStderr();

    int beeps = 0, polls = 0;
    MessageBeep(MB_ICONASTERISK); // silent by default
    SetBeepHook([&](UINT t) { beeps += t == MB_ICONASTERISK; });
    SetPollHook([&] { ++polls; });
    MessageBeep(MB_ICONASTERISK);
    PollMessages();
    PollMessages();
    SetBeepHook(nullptr);
    SetPollHook(nullptr);
    // With the hooks removed this beep and the poll after it count nothing, which leaves 1 and 2.
    MessageBeep(MB_ICONASTERISK);
    PollMessages();
    EXPECT_EQ(1, beeps);
    EXPECT_EQ(2, polls);

    int w = 0, h = 0;
    GetScreenSize(w, h);
    EXPECT_EQ(640, w);
    EXPECT_EQ(480, h);
    SetScreenSizeHook([](int& cx, int& cy) { cx = 1920; cy = 1080; });
    GetScreenSize(w, h);
    EXPECT_EQ(1920, w);
    EXPECT_EQ(1080, h);
    SetScreenSizeHook(nullptr);
}
