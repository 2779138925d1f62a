// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/prefilter.h"

#include <algorithm>
#include <cstdlib>
#include "platform/codepage.h"
#include "search/grep.h"

namespace {

// The forms of a character as CP932 text, without repeats.
void AddForm(JNeedleChar& ch, std::string form) {
    if (std::find(ch.begin(), ch.end(), form) == ch.end()) ch.push_back(std::move(form));
}

// Whether a form is 〓, which every byte that does not decode turns into.
bool FGeta(const std::string& form) {
    return form.size() == 2 && (BYTE)form[0] == (kJGeta >> 8) && (BYTE)form[1] == (kJGeta & 0xFF);
}

// The characters of a compiled pattern as the engine compares them, in
// runs that a wildcard, the newline escape or a character that cannot be
// used splits. Without width folding a double-byte character is a lead and
// a trail unit that the engine takes as one character of the text; each
// unit takes its byte or, with case folding, its other row, so the forms
// are every pair of them. With width folding a unit is a character of up
// to four forms.
void RunsOf(const CGrepEngin& e, const CGrepPattern* p, std::vector<JNeedleRun>& runs) {
    runs.emplace_back();
    const int n = p->m_cUnits;
    const bool fCase = e.m_fIgnoreCase != 0;
    auto bytesOf = [&](int u) {
        std::string b(1, (char)(BYTE)p->Form(0, u));
        if (fCase && (BYTE)p->Form(1, u) != (BYTE)b[0]) b += (char)(BYTE)p->Form(1, u);
        return b;
    };
    for (int u = 0; u < n; ++u) {
        JNeedleChar ch;
        if (p->Type(u) == 0) {
            if (p->m_fWidth) {
                for (int r = 0; r < 4; ++r) {
                    const WORD f = p->Form(r, u);
                    if (f == 0) continue;
                    if (f <= 0xFF) AddForm(ch, std::string(1, (char)f));
                    else AddForm(ch, std::string{(char)(f & 0xFF), (char)(f >> 8)});
                }
            } else if (IsDBCSLeadByte((BYTE)p->Form(0, u)) && u + 1 < n && p->Type(u + 1) == 0) {
                const std::string lead = bytesOf(u), trail = bytesOf(u + 1);
                for (char a : lead)
                    for (char b : trail) AddForm(ch, std::string{a, b});
                ++u;
            } else {
                for (char a : bytesOf(u)) AddForm(ch, std::string(1, a));
            }
        }
        const bool fUsable = !ch.empty() && std::none_of(ch.begin(), ch.end(), FGeta);
        if (!fUsable) {
            if (!runs.back().empty()) runs.emplace_back();
            continue;
        }
        runs.back().push_back(std::move(ch));
    }
}

// How rare a character is in ordinary text, roughly: kanji before kana and
// symbols before ASCII (its commonest form counts).
int Weight(const JNeedleChar& ch) {
    int w = 100;
    for (const std::string& f : ch) {
        const BYTE b = (BYTE)f[0];
        int v;
        if (f.size() == 2 && IsDBCSLeadByte(b)) v = (b >= 0x88) ? 12 : 6;
        else if ((b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') || (b >= 0xA1 && b <= 0xDF)) v = 3;
        else v = 1;
        w = std::min(w, v);
    }
    return w;
}

// How many byte patterns a character may need: one for ASCII forms, which
// come from their one byte each, else about one a form.
size_t Shapes(const JNeedleChar& ch) {
    const bool fAscii =
        std::all_of(ch.begin(), ch.end(), [](const std::string& f) { return f.size() == 1 && (BYTE)f[0] < 0x80; });
    return fAscii ? 1 : ch.size();
}

// The best stretch of a keyword's runs: the rarest characters in a row,
// with few patterns. Single characters only where ignorable characters may
// come between two of them.
bool ChooseWindow(const std::vector<JNeedleRun>& runs, bool fSingle, JNeedleRun& out) {
    constexpr size_t kMaxChars = 16, kMaxShapes = 8;
    int best = 0;
    size_t bestShapes = 0;
    for (const JNeedleRun& run : runs) {
        for (size_t i = 0; i < run.size(); ++i) {
            size_t shapes = 1;
            int score = 0;
            for (size_t j = i; j < run.size() && j - i < (fSingle ? 1 : kMaxChars); ++j) {
                shapes *= Shapes(run[j]);
                if (shapes > kMaxShapes) break;
                score += Weight(run[j]);
                if (score > best || (score == best && shapes < bestShapes)) {
                    best = score;
                    bestShapes = shapes;
                    out.assign(run.begin() + (ptrdiff_t)i, run.begin() + (ptrdiff_t)j + 1);
                }
            }
        }
    }
    return best > 0;
}

// The segments of an in-keyword logic that every match of the keyword
// holds: those outside every block, when no alternative or negation stands
// outside them. False when there is none, or a block is not a pattern.
bool MandatorySegments(const CKeyInLogic& in, std::vector<const CGrepPattern*>& out) {
    int depth = 0;
    for (int k = 0; k < in.Length(); ++k) {
        const char c = in.m_strLogic.GetAt(k);
        if (c == '[') ++depth;
        else if (c == ']') --depth;
        else if ((c == '|' || c == '^') && depth == 0) return false;
        else if (CKeyLogic::FStrCh(c) && depth == 0) {
            const CGrepPattern* p = (size_t)k < in.m_aBlocks.size() ? in.m_aBlocks[(size_t)k]->Pattern() : nullptr;
            if (!p) return false;
            out.push_back(p);
        }
    }
    return !out.empty();
}

// The canonical expression with every operand false, as the logic reads it:
// its three operators in a row from left to right, NOT and brackets.
struct AbsentEval {
    const CString& s;
    int i = 0;
    bool fOk = true;
    char At() const { return i < s.GetLength() ? s.GetAt(i) : 0; }
    bool Fact(int depth) {
        if (depth > kMaxLogicDepth) fOk = false;
        if (!fOk) return true;
        const char c = At();
        if (c == '(') {
            ++i;
            const bool v = Term(depth + 1);
            if (At() != ')') fOk = false;
            ++i;
            return v;
        }
        if (c == '!') {
            ++i;
            return !Fact(depth + 1);
        }
        if (CKeyLogic::FStrCh(c)) {
            ++i;
            return false;
        }
        fOk = false;
        return true;
    }
    bool Term(int depth) {
        bool v = Fact(depth);
        while (fOk && (At() == '&' || At() == '|' || At() == '%')) {
            const char op = At();
            ++i;
            const bool w = Fact(depth);
            v = op == '&' ? v && w : op == '|' ? v || w : v != w;
        }
        return v;
    }
};

} // namespace

bool TrueWithEveryKeywordAbsent(const CKeyOutLogic& logic) {
    AbsentEval ev{logic.m_strLogic};
    const bool v = ev.Term(0);
    return !ev.fOk || ev.i != logic.Length() || v;
}

bool ChooseNeedleText(const CGrepEngin& e, std::vector<JNeedleRun>& keywords) {
    keywords.clear();
    // Units of a search that is not double-byte aware match bytes inside
    // characters too.
    if (!e.m_fDbcs) return false;
    const bool fSingle = e.m_fIgnoreSpace || e.m_fIgnoreLineBreak || (e.m_pAttr && !e.m_pAttr->strOther.IsEmpty());
    auto choose = [&](const std::vector<const CGrepPattern*>& patterns) {
        std::vector<JNeedleRun> runs;
        for (const CGrepPattern* p : patterns) {
            if (!p || !p->FCompiled() || (p->m_fWidth != 0) != (e.m_fIgnoreWidth != 0)) return false;
            RunsOf(e, p, runs);
        }
        JNeedleRun run;
        if (!ChooseWindow(runs, fSingle, run)) return false;
        keywords.push_back(std::move(run));
        return true;
    };
    if (!e.m_fLogic) return choose({e.m_pPattern});
    const CKeyOutLogic* L = e.m_pKeyLogic;
    if (!L || TrueWithEveryKeywordAbsent(*L)) return false;
    for (int k = 0; k < L->Length(); ++k) {
        if (!CKeyLogic::FStrCh(L->m_strLogic.GetAt(k))) continue;
        const CKeyBlock* b = (size_t)k < L->m_aBlocks.size() ? L->m_aBlocks[(size_t)k] : nullptr;
        std::vector<const CGrepPattern*> patterns;
        if (!b) return false;
        if (const CGrepPattern* p = b->Pattern()) patterns.push_back(p);
        else if (const CKeyInLogic* in = b->Logic()) {
            if (!MandatorySegments(*in, patterns)) return false;
        } else {
            return false;
        }
        if (!choose(patterns)) return false;
    }
    return !keywords.empty();
}

std::shared_ptr<const CJNeedles> MakeRunNeedles(const CGrepEngin& engin,
                                               std::shared_ptr<const CStandinSnapshot> pStandin) {
    static const bool fOff = std::getenv("KORVEL_NO_PREFILTER") != nullptr;
    if (fOff) return nullptr;
    std::vector<JNeedleRun> keywords;
    if (!ChooseNeedleText(engin, keywords)) return nullptr;
    return CJNeedles::Make(keywords, std::move(pStandin));
}
