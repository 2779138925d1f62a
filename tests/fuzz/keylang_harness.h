// SPDX-License-Identifier: GPL-3.0-or-later
// The work of the keyword-language fuzz target, shared with the test that
// replays its corpus: compiles an input as an expression with the standard
// and the basic-like metacharacter sets and a named keyword list holding
// plain, cyclic and exponentially growing entries; walks every compiled
// expression with the set-up iteration, its patterns compiled in every flag
// combination; drives the matching iteration with outcomes taken from the
// input; and compiles the input as one pattern in every flag combination.
// Each check that fails is described in the answer (empty: all held).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/uihooks.h"
#include "search/greppat.h"
#include "search/metachar.h"
#include "search/metastr.h"

namespace keylang_harness {

struct Fixture {
    STRSPEC_METACHARS standard, basic;
    CMetaStringArray names{static_cast<const CMetaStringArray*>(nullptr)};
    Fixture() {
        MetaCharsDataIni(standard);
        MetaCharsDataIni2(basic);
        auto add = [this](const char* t, const char* k) { names.Add(new CMetaString(t, k)); };
        add("x", "a || b");
        add("y", "M[J|K] && !z");
        add("self", "[[self]]");
        add("c1", "[[c2]]");
        add("c2", "[[c3]]");
        add("c3", "[[c4]]");
        add("c4", "[[c1]]");
        add("empty", "");
        // b0 doubles sixteen times: far beyond the string limit.
        for (int i = 0; i < 16; ++i) {
            std::string t = "b" + std::to_string(i);
            std::string k = "[[b" + std::to_string(i + 1) + "]][[b" + std::to_string(i + 1) + "]]";
            add(t.c_str(), k.c_str());
        }
        add("b16", "abcdefghijklmnopqrstuvwxyz0123456789");
    }
};

inline std::string CheckPattern(const CGrepPattern* p, bool fLogic) {
    if (!p->FCompiled()) return "pattern not compiled";
    if (p->m_cUnits < 1 || p->m_cUnits > p->m_cbText) return "unit count out of range";
    if (p->m_iLastWild < -1 || p->m_iLastWild >= p->m_cUnits) return "last wildcard out of range";
    if (p->m_cbTail < 1 || p->m_cbTail > p->m_cbText) return "tail length out of range";
    if (fLogic) {
        WORD t = p->Type(p->m_cUnits - 1) & GPT_TYPEMASK;
        if (t == GPT_ANYCHAR || t == GPT_ANYSTR) return "segment ends with a wildcard";
    }
    return {};
}

inline std::string RunExpression(CKeyOutLogic& logic, const STRSPEC_METACHARS& meta,
                                 const uint8_t* data, size_t size) {
    for (int flags = 0; flags < 8; ++flags) {
        int fDbcs = flags & 1, fCase = (flags >> 1) & 1, fWidth = (flags >> 2) & 1;
        CGrepPattern* p = nullptr;
        int iOffset = 0, steps = 0;
        for (ScanLogic sl = logic.ScanStrNext(p, iOffset); sl != SL_END; sl = logic.ScanStrNext(p, iOffset)) {
            if (!p) return "set-up gave no pattern";
            if (++steps > 100000) return "set-up does not end";
            if (!InitGrepPattern(p, 1, fDbcs, fCase, fWidth, &meta)) return "segment does not compile";
            std::string e = CheckPattern(p, true);
            if (!e.empty()) return e;
            iOffset += p->m_cbTail;
        }
        if (steps == 0) return "set-up gave no pattern at all";
        int minLen = logic.GetMinMatchedForGrep();
        if (minLen < 1 || minLen > 4095) return "shortest keyword out of range";
    }

    // Matching, with outcomes and counts from the input.
    logic.SetNutralForAll();
    size_t k = 0;
    auto next = [&]() -> uint8_t { return size ? data[k++ % size] : 0; };
    bool decided = false;
    for (int candidate = 0; candidate < 64 && !decided; ++candidate) {
        CGrepPattern* p = nullptr;
        logic.ScanPatternFirst(p);
        if (!p) return "no first pattern";
        int step = 0;
        for (;; ++step) {
            if (step > 10000) return "a candidate does not end";
            uint8_t b = next();
            ReturnLogic outcome = b % 3 == 0 ? RL_TRUE : b % 3 == 1 ? RL_FALSE : RL_NEUTRAL;
            int iCount = next() % 40;
            ReturnLogic rlWord = RL_ERROR, rlAll = RL_ERROR;
            int iXor = logic.m_iSel;
            ScanLogic r = logic.ScanPatternNext(p, outcome, iCount, rlWord, rlAll);
            if (rlAll != RL_FALSE && rlAll != RL_TRUE && rlAll != RL_NEUTRAL) return "bad verdict while matching";
            if (rlWord == RL_FALSE && (b & 8)) logic.FResetSXorIndexLogic(iXor);
            if (r == SL_DECIDED) {
                if (rlAll != RL_FALSE) return "decided without a false verdict";
                decided = true;
                break;
            }
            if (r == SL_END) break;
            if (!p) return "no next pattern";
        }
    }
    logic.SetFalseForAllNutral();
    ReturnLogic verdict = logic.CheckLogic();
    if (verdict != RL_TRUE && verdict != RL_FALSE) return "no verdict at the end of the file";
    return {};
}

inline std::string RunInput(Fixture& fx, const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str(); // up to the first NUL
    if (text.size() > 0xFFFE) text.resize(0xFFFE);

    for (const STRSPEC_METACHARS* meta : {&fx.standard, &fx.basic}) {
        CKeyOutLogic logic;
        logic.SetMetaChars(meta);
        if (logic.Initialize(text.c_str(), &fx.names)) {
            std::string e = RunExpression(logic, *meta, data, size);
            if (!e.empty()) return e;
        } else {
            int id = logic.LastError();
            if (id != 613 && id != 614 && id != 615 && id != 656) return "refused without a message";
        }
    }

    if (!text.empty() && text.size() <= (size_t)kMaxPatternBytes) {
        for (int flags = 0; flags < 16; ++flags) {
            CGrepPattern p;
            p.Initialize(text.c_str());
            int fLogic = flags & 1;
            if (!InitGrepPattern(&p, fLogic, (flags >> 1) & 1, (flags >> 2) & 1, (flags >> 3) & 1, &fx.standard))
                return "whole input does not compile as a pattern";
            std::string e = CheckPattern(&p, fLogic != 0);
            if (!e.empty()) return e;
        }
    }
    return {};
}

} // namespace keylang_harness
