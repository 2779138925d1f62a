// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/statuspanes.h"

#include <chrono>
#include <cstdio>
#include "platform/appcore.h"
#include "text/dbcs.h"

namespace {

constexpr int kPanes = 6;

struct PaneState {
    PaneTextFn hook;
    std::string texts[kPanes];
    std::function<void(bool)> waitCursor;
    // Set later: the path of pane 0, a counter and its format per pane.
    bool fPathPending = false;
    std::string pendingPath;
    const char* pendingFmt[kPanes] = {};
    int32_t pendingCount[kPanes] = {};
    std::chrono::steady_clock::time_point tPushed;
};

PaneState& Panes() {
    static PaneState s;
    return s;
}

// The pane's text set later made now (and pushed to the hook); true when
// there was one.
bool MakePending(PaneState& s, int pane) {
    if (pane == 0 && s.fPathPending) {
        s.fPathPending = false;
        MbsLower(s.pendingPath.data());
        s.texts[0] = s.pendingPath;
    } else if (s.pendingFmt[pane]) {
        char buf[32];
        std::snprintf(buf, sizeof buf, s.pendingFmt[pane], (int)s.pendingCount[pane]);
        s.pendingFmt[pane] = nullptr;
        s.texts[pane] = buf;
    } else {
        return false;
    }
    if (s.hook) s.hook(s.texts[pane].c_str(), pane);
    return true;
}

void DropPending(PaneState& s, int pane) {
    if (pane == 0) s.fPathPending = false;
    s.pendingFmt[pane] = nullptr;
}

// With a hook, what waits is pushed at once outside a run, during one once
// the interval has passed.
void PushPendingIfDue(PaneState& s) {
    if (!s.hook) return;
    const auto now = std::chrono::steady_clock::now();
    if (AppCore().m_fFinding && now - s.tPushed < std::chrono::milliseconds(kPendingPaneIntervalMs)) return;
    s.tPushed = now;
    for (int i = 0; i < kPanes; ++i) MakePending(s, i);
}

} // namespace

void SetPaneTextHook(PaneTextFn fn) { Panes().hook = std::move(fn); }

void SetPaneText(const char* text, int pane) {
    PaneState& s = Panes();
    if (!text) {
        for (int i = 1; i < kPanes; ++i) {
            DropPending(s, i);
            s.texts[i].clear();
        }
        if (s.hook) s.hook(nullptr, pane);
        return;
    }
    if (pane < 0 || pane >= kPanes) return;
    DropPending(s, pane);
    s.texts[pane] = text;
    if (s.hook) s.hook(text, pane);
}

std::string GetPaneText(int pane) {
    if (pane < 0 || pane >= kPanes) return std::string();
    PaneState& s = Panes();
    MakePending(s, pane);
    return s.texts[pane];
}

void SetPathPaneLater(const char* path, size_t n) {
    PaneState& s = Panes();
    s.pendingPath.assign(path, n);
    s.fPathPending = true;
    PushPendingIfDue(s);
}

void SetCountPaneLater(int pane, const char* fmt, int32_t n) {
    if (pane < 0 || pane >= kPanes) return;
    PaneState& s = Panes();
    s.pendingFmt[pane] = fmt;
    s.pendingCount[pane] = n;
    PushPendingIfDue(s);
}

void ShowPendingPanes() {
    PaneState& s = Panes();
    for (int i = 0; i < kPanes; ++i) MakePending(s, i);
}

void SetWaitCursorHook(std::function<void(bool on)> fn) { Panes().waitCursor = std::move(fn); }

void SetWaitCursor(bool on) {
    if (Panes().waitCursor) Panes().waitCursor(on);
}
