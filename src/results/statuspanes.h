// SPDX-License-Identifier: GPL-3.0-or-later
// The status bar's texts as the core sets them, and the wait cursor: kept
// here, and handed to the desktop's hooks when it has set them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The status bar: six panes (0 messages, 1 paths, 2 files, 3 hit lines,
// 4 files searched, 5 the keyword). A null text empties panes 1 to 5. The
// desktop sets a hook to its status bar; without one the texts are kept
// here and can be read back (the command line and the tests).
using PaneTextFn = std::function<void(const char* textCp932, int pane)>;
void SetPaneTextHook(PaneTextFn fn);
void SetPaneText(const char* textCp932, int pane);
// The text last set for a pane (kept whether or not a hook is set).
std::string GetPaneText(int pane);
// The texts a run sets for every file cost more to make than a small file's
// search: the path in pane 0 (shown in lower case) and a counter. They are
// kept as given and made into texts when read, when ShowPendingPanes is
// called (at the end of a run, before the desktop shows its panes or asks
// something) or, with a hook set, at once outside a run and during one when
// kPendingPaneIntervalMs have passed since the hook last had them. A text
// set meanwhile by SetPaneText wins.
constexpr int kPendingPaneIntervalMs = 5;
void SetPathPaneLater(const char* pathCp932, size_t n);
void SetCountPaneLater(int pane, const char* fmt, int32_t n);
void ShowPendingPanes();

// The wait cursor around sorting (desktop); no-op by default.
void SetWaitCursorHook(std::function<void(bool on)> fn);
void SetWaitCursor(bool on);
