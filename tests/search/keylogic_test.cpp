// SPDX-License-Identifier: GPL-3.0-or-later
// The keyword expression language: cutting words with the metacharacter
// sets, the canonical form, named keywords, the syntax errors and their
// messages, the three-valued evaluation, and the two iterations the grep
// engine drives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/strtable.h"
#include "platform/uihooks.h"
#include "search/greppat.h"
#include "search/metachar.h"
#include "search/metastr.h"
#include "testutil/testutil.h"

using testutil::sj;

namespace {

STRSPEC_METACHARS Standard() {
    STRSPEC_METACHARS m;
    MetaCharsDataIni(m);
    return m;
}

STRSPEC_METACHARS Basic() {
    STRSPEC_METACHARS m;
    MetaCharsDataIni2(m);
    return m;
}

// A set of the user's own: every slot written differently, with a
// double-byte word for AND.
STRSPEC_METACHARS Custom() {
    STRSPEC_METACHARS m;
    MetaCharsDataIni(m);
    const char* forms[MC_MAX] = {"_", "@", "+", ",", "XO", "~", "{", "}", "$", "<", ">", ":", "#"};
    for (int i = 0; i < MC_MAX; ++i) m.strings[i] = forms[i];
    EXPECT_EQ(0, MetaCharsDataCheck(m));
    return m;
}

STRSPEC_METACHARS WithKanjiAnd() {
    STRSPEC_METACHARS m = Standard();
    m.strings[MC_AND] = sj("かつ").c_str();
    EXPECT_EQ(0, MetaCharsDataCheck(m));
    return m;
}

using testutil::MessageCapture;

// The compiled expression with each keyword written out: every operand of
// the outer logic becomes {inner}, where the inner logic shows each of its
// operands as the segment text.
std::string Render(const CKeyOutLogic& k) {
    std::string s;
    for (int i = 0; i < k.Length(); ++i) {
        char c = k.m_strLogic.GetAt(i);
        if (!CKeyLogic::FStrCh(c)) {
            s += c;
            continue;
        }
        const CKeyInLogic* in = k.SubLogic(i);
        if (!in) return "<no nested logic>";
        s += '{';
        for (int j = 0; j < in->Length(); ++j) {
            char d = in->m_strLogic.GetAt(j);
            if (!CKeyLogic::FStrCh(d)) {
                s += d;
                continue;
            }
            const CGrepPattern* p = in->m_aBlocks[(size_t)j]->Pattern();
            s += p ? p->m_strPattern.Data() : "<no pattern>";
        }
        s += '}';
    }
    return s;
}

// A named keyword list that is never saved.
struct Names {
    CMetaStringArray list{static_cast<const CMetaStringArray*>(nullptr)};
    void Add(const std::string& title, const std::string& key) {
        list.Add(new CMetaString(CString(title), CString(key)));
    }
};

void FillStandardNames(Names& n) {
    n.Add("x", "a || b");
    n.Add("self", "[[self]]");
    n.Add("p", "[[q]] && 1");
    n.Add("q", "[[r]]");
    n.Add("r", "[[s]]");
    n.Add("s", "![[p]]");
    n.Add("empty", "");
    n.Add("twice", "[[x]] % [[x]]");
    n.Add(sj("株"), sj("株式会社 || （株）"));
    for (int i = 0; i < 16; ++i)
        n.Add("b" + std::to_string(i), "[[b" + std::to_string(i + 1) + "]][[b" + std::to_string(i + 1) + "]]");
    n.Add("b16", std::string(100, 'z'));
}

std::string Msg(UINT id) {
    const char* s = LoadStringRes(id);
    return s ? s : "";
}

} // namespace

TEST(KeyLogicCanonical, StandardSet) {
    STRSPEC_METACHARS meta = Standard();
    struct Case {
        std::string text, canonical;
    } cases[] = {
        {"a && b", "{a}&{b}"},
        {"a&&b", "{a}&{b}"},
        {"a || b && c", "{a}|{b}&{c}"},
        {"a || (b && c)", "{a}|({b}&{c})"},
        {"! a", "!{a}"},
        {"!a", "!{a}"},
        {"a % b", "{a}%{b}"},
        {"(a||b)&&!c", "({a}|{b})&!{c}"},
        {"a\\&&b", "{a\\&&b}"},          // an escaped ampersand starts no operator
        {"a\\||b", "{a\\||b}"},          // ...and the rest of the keyword is cut inside
        {"M[J]K", "{M[J]K}"},
        {"M[J|K] || x", "{M[J|K]}|{x}"},
        {"M[^J]", "{M[^J]}"},
        {"a*b?c", "{a*b?c}"},
        {"a\\[b\\]", "{a\\[b\\]}"},      // escaped block brackets are text
        {sj("表&&ソ"), "{" + sj("表") + "}&{" + sj("ソ") + "}"}, // trail byte 0x5C is no escape
        {sj("あ　||\tい"), "{" + sj("あ") + "}|{" + sj("い") + "}"},
    };
    for (const Case& c : cases) {
        CKeyOutLogic k;
        k.SetMetaChars(&meta);
        MessageCapture mc;
        ASSERT_EQ(1, k.Initialize(c.text.c_str())) << c.text;
        EXPECT_EQ(c.canonical, Render(k)) << c.text;
        EXPECT_TRUE(mc.texts().empty());
    }
    // Inside a keyword the alternative shares the character "|".
    CKeyOutLogic k;
    k.SetMetaChars(&meta);
    ASSERT_EQ(1, k.Initialize("a|b"));
    EXPECT_EQ("{a|b}", Render(k));
    EXPECT_STREQ("2", k.m_strLogic.c_str());
    EXPECT_STREQ("2|2", k.SubLogic(0)->m_strLogic.c_str());
}

TEST(KeyLogicCanonical, BasicLikeAndCustomSets) {
    STRSPEC_METACHARS basic = Basic(), custom = Custom(), kanji = WithKanjiAnd();
    struct Case {
        const STRSPEC_METACHARS* meta;
        std::string text, canonical;
    } cases[] = {
        {&basic, "a AND b", "{a}&{b}"},
        {&basic, "a and b", "{a}&{b}"},
        {&basic, "aANDb", "{a}&{b}"},
        {&basic, "word", "{w}|{d}"},     // the letters of OR cut the keyword
        {&basic, "a XOR b", "{a}%{b}"},
        {&basic, "NOT a Or (b aNd c)", "!{a}|({b}&{c})"},
        {&basic, "a||b", "{a||b}"},      // "||" means nothing between keywords here
        {&basic, "M[J|K]", "{M[J|K]}"},
        {&custom, "~{a,b}+c<d:e>", "!({a}|{b})&{c[d|e]}"},
        {&custom, "aXOb", "{a}%{b}"},
        {&custom, "a<#b>", "{a[^b]}"},
        {&custom, "a$+b", "{a$+b}"},     // the custom escape protects its operator
        {&custom, "a&&b", "{a&&b}"},
        {&kanji, sj("aかつb"), "{a}&{b}"},
        {&kanji, sj("かかつき"), "{" + sj("か") + "}&{" + sj("き") + "}"},
    };
    for (const Case& c : cases) {
        CKeyOutLogic k;
        k.SetMetaChars(c.meta);
        MessageCapture mc;
        ASSERT_EQ(1, k.Initialize(c.text.c_str())) << c.text;
        EXPECT_EQ(c.canonical, Render(k)) << c.text;
    }
    // Wildcards and escapes of the custom set reach the pattern compiler.
    CKeyOutLogic k;
    k.SetMetaChars(&custom);
    ASSERT_EQ(1, k.Initialize("_a@b$_"));
    CGrepPattern* p = nullptr;
    int off = 0;
    ASSERT_EQ(SL_NEXTWORD, k.ScanStrNext(p, off));
    ASSERT_EQ(1, InitGrepPattern(p, 1, 1, 0, 0, &custom));
    EXPECT_STREQ("a@b$_", p->m_strPattern.Data());
    EXPECT_EQ(GPT_ANYSTR | '@', p->Type(1));
    EXPECT_EQ('_', p->Form(0, 3));
}

TEST(KeyLogicErrors, SyntaxErrorsShowTheirMessage) {
    STRSPEC_METACHARS standard = Standard(), basic = Basic();
    struct Case {
        const STRSPEC_METACHARS* meta;
        std::string text;
        UINT id;
    } cases[] = {
        {&standard, "a b", 613},
        {&standard, "a &&", 613},
        {&standard, "&& a", 613},
        {&standard, "(a", 613},
        {&standard, "a)", 613},
        {&standard, "()", 613},
        {&standard, "!", 613},
        {&standard, "", 613},
        {&standard, "   ", 613},
        {&standard, "a || || b", 613},
        {&standard, "[a", 613},
        {&standard, "a]", 613},
        {&standard, "M[]", 613},
        {&standard, "a[|]", 613},
        {&standard, "[[x", 613},         // the marker stays text, and its brackets are unbalanced
        {&basic, "band", 613},
        {&basic, "a && b", 613},         // three keywords without operators
        {&standard, "[[self]]", 656},
        {&standard, "[[p]]", 656},       // refers to itself through three others
        {&standard, "[[nobody]]", 656},
        {&standard, "[[empty]]", 656},
        {&standard, "[[b0]]", 656},      // grows beyond the string limit
    };
    Names names;
    FillStandardNames(names);
    for (const Case& c : cases) {
        CKeyOutLogic k;
        k.SetMetaChars(c.meta);
        MessageCapture mc;
        EXPECT_EQ(0, k.Initialize(c.text.c_str(), &names.list)) << c.text;
        EXPECT_EQ((int)c.id, k.LastError()) << c.text;
        ASSERT_EQ(1u, mc.texts().size()) << c.text;
        EXPECT_EQ(Msg(c.id), mc.texts()[0]) << c.text;
        EXPECT_EQ((UINT)MB_ICONINFORMATION, mc.types()[0] & MB_ICONMASK) << c.text;
        // A refused expression leaves nothing to iterate.
        CGrepPattern* p = reinterpret_cast<CGrepPattern*>(1);
        int off = 0;
        EXPECT_EQ(SL_END, k.ScanStrNext(p, off)) << c.text;
        EXPECT_EQ(nullptr, p);
    }
}

TEST(KeyLogicErrors, HostileInputIsRefusedOrCompiled) {
    STRSPEC_METACHARS meta = Standard();
    Names names;
    FillStandardNames(names);
    struct Case {
        std::string text;
        int usable;
    } cases[] = {
        {std::string(100, '(') + "a" + std::string(100, ')'), 1},
        {std::string(5000, '(') + "a" + std::string(5000, ')'), 0},
        {std::string(5000, '!') + "a", 0},
        {"a" + std::string(3000, '['), 0},
        {"a" + std::string(3000, ']'), 0},
        {"a[" + std::string(3000, '^') + "b]", 0},
        {std::string(255, '&'), 0},
        {std::string(255, '|'), 0},
        {std::string(255, '?'), 1},      // one keyword of wildcards only
        {std::string(255, '\\'), 1},
        {"a\\", 1},
        {"?*\\[]|^&&||%!()", 0},
        {std::string(0xFFF0, 'a'), 0},   // a keyword longer than a pattern may be
    };
    for (const Case& c : cases) {
        CKeyOutLogic k;
        k.SetMetaChars(&meta);
        MessageCapture mc;
        EXPECT_EQ(c.usable, k.Initialize(c.text.c_str(), &names.list)) << c.text.substr(0, 40);
        EXPECT_EQ(c.usable ? 0u : 1u, mc.texts().size());
    }
}

TEST(KeyLogicNamed, Expansion) {
    STRSPEC_METACHARS meta = Standard();
    Names names;
    FillStandardNames(names);
    struct Case {
        std::string text, expanded;
    } cases[] = {
        {"[[x]] && c", "(a || b) && c"},
        {"a[[x]]b", "a(a || b)b"},
        {"[[twice]]", "((a || b) % (a || b))"},
        {"[[" + sj("株") + "]]", "(" + sj("株式会社 || （株）") + ")"},
        {"[[x", "[[x"},
        {"[[x]]]]", "(a || b)]]"},
        {"x]] [[", "x]] [["},
        {"M[J]K", "M[J]K"},
    };
    for (const Case& c : cases) {
        CKeyOutLogic k;
        k.SetMetaChars(&meta);
        EXPECT_EQ(c.expanded, k.TransFromEntryMetaString(c.text.c_str(), 1, &names.list).Data()) << c.text;
    }
    // The brackets make the entry one operand.
    CKeyOutLogic k;
    k.SetMetaChars(&meta);
    ASSERT_EQ(1, k.Initialize("[[x]] && c", &names.list));
    EXPECT_EQ("({a}|{b})&{c}", Render(k));

    // The markers follow the set: the custom set writes them << and >>.
    STRSPEC_METACHARS custom = Custom();
    Names cn;
    cn.Add("x", "a,b");
    CKeyOutLogic kc;
    kc.SetMetaChars(&custom);
    ASSERT_EQ(1, kc.Initialize("<<x>>+c", &cn.list));
    EXPECT_EQ("({a}|{b})&{c}", Render(kc));

    // A missing list and no program list: every reference is unknown.
    CMetaStringArray* saved = vpMetaStringArray;
    vpMetaStringArray = nullptr;
    CKeyOutLogic kn;
    kn.SetMetaChars(&meta);
    MessageCapture mc;
    EXPECT_EQ(0, kn.Initialize("[[x]]"));
    EXPECT_EQ(656, kn.LastError());
    EXPECT_EQ(1, kn.Initialize("plain && text"));
    vpMetaStringArray = saved;
}

TEST(KeyLogicNamed, ExpansionThrowsForBadNames) {
    STRSPEC_METACHARS meta = Standard();
    Names names;
    FillStandardNames(names);
    CKeyOutLogic k;
    k.SetMetaChars(&meta);
    for (const char* text : {"[[self]]", "[[p]]", "[[q]]", "[[none]]", "[[empty]]"}) {
        bool thrown = false;
        try {
            k.TransFromEntryMetaString(text, 1, &names.list);
        } catch (const CMacroException& e) {
            thrown = true;
            EXPECT_EQ(656, e.m_code);
        }
        EXPECT_TRUE(thrown) << text;
    }
    bool tooLong = false;
    try {
        k.TransFromEntryMetaString("[[b0]]", 1, &names.list);
    } catch (const CDStringException& e) {
        tooLong = e.m_cause == 1;
    }
    EXPECT_TRUE(tooLong);
    // A failed expansion leaves no stale chain behind.
    EXPECT_EQ("(a || b)", std::string(k.TransFromEntryMetaString("[[x]]", 1, &names.list).Data()));
}

TEST(KeyLogicTruth, TablesOfTheOperators) {
    const ReturnLogic F = RL_FALSE, T = RL_TRUE, N = RL_NEUTRAL;
    const ReturnLogic v[3] = {F, T, N};
    // Rows: first value F, T, N; columns: second value F, T, N.
    const ReturnLogic andT[3][3] = {{F, F, F}, {F, T, N}, {F, N, N}};
    const ReturnLogic orT[3][3] = {{F, T, N}, {T, T, T}, {N, T, N}};
    const ReturnLogic xorT[3][3] = {{F, T, N}, {T, F, N}, {N, N, N}};
    const ReturnLogic notT[3] = {T, F, N};
    CKeyOutLogic out;
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(notT[a], CKeyLogic::Not(v[a]));
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(andT[a][b], CKeyLogic::And(v[a], v[b])) << a << b;
            EXPECT_EQ(orT[a][b], CKeyLogic::Or(v[a], v[b])) << a << b;
            EXPECT_EQ(xorT[a][b], out.Xor(v[a], v[b])) << a << b;
        }
    }
}

namespace {

// Gives the operands of a compiled logic the values of a string of "0",
// "1", "2" (in operand order) and evaluates it afresh.
ReturnLogic Evaluate(CKeyLogic& k, const std::string& values) {
    size_t n = 0;
    for (int i = 0; i < k.Length(); ++i)
        if (CKeyLogic::FStrCh(k.m_strLogic.GetAt(i))) k.m_strLogic.SetAt(i, values.at(n++));
    EXPECT_EQ(values.size(), n);
    k.m_rl = RL_NEUTRAL;
    return k.CheckLogic();
}

} // namespace

TEST(KeyLogicTruth, ExpressionsBetweenKeywords) {
    STRSPEC_METACHARS meta = Standard();
    struct Case {
        const char* text;
        const char* values;
        ReturnLogic rl;
    } cases[] = {
        {"a || b && c", "100", RL_FALSE},  // (a || b) && c
        {"a || (b && c)", "100", RL_TRUE},
        {"a || b && c", "001", RL_FALSE},
        {"a || b && c", "101", RL_TRUE},
        {"!a", "2", RL_NEUTRAL},
        {"!a", "0", RL_TRUE},
        {"a % b", "11", RL_FALSE},
        {"a % b", "12", RL_NEUTRAL},
        {"!(a && b) || c", "110", RL_FALSE},
        {"!(a && b) || c", "102", RL_TRUE},
    };
    for (const Case& c : cases) {
        CKeyOutLogic k;
        k.SetMetaChars(&meta);
        ASSERT_EQ(1, k.Initialize(c.text)) << c.text;
        EXPECT_EQ(c.rl, Evaluate(k, c.values)) << c.text << " " << c.values;
    }
}

TEST(KeyLogicTruth, InsideAKeyword) {
    STRSPEC_METACHARS meta = Standard();
    struct Case {
        const char* text;
        const char* values;
        ReturnLogic rl;
    } cases[] = {
        {"M[J]K", "202", RL_NEUTRAL},
        {"M[J]K", "101", RL_TRUE},   // the single block in the middle is optional
        {"M[J]K", "111", RL_TRUE},
        {"M[J]K", "001", RL_FALSE},
        {"[J]MK", "01", RL_FALSE},   // a leading block is required
        {"[J]MK", "11", RL_TRUE},
        {"[J]M[L]K", "0111", RL_FALSE},
        {"M[J|K]", "100", RL_FALSE},
        {"M[J|K]", "102", RL_NEUTRAL},
        {"M[J|K]", "101", RL_TRUE},
        {"M[^J]", "12", RL_NEUTRAL},
        {"M[^J]", "10", RL_TRUE},
        {"M[^J]", "11", RL_FALSE},   // the negated part found: false at this candidate
        {"M[^J]", "01", RL_FALSE},
        {"M^J", "10", RL_TRUE},
        {"M^J", "11", RL_FALSE},
        {"^J", "1", RL_FALSE},
        {"^J", "0", RL_TRUE},
        {"|J", "0", RL_FALSE},
    };
    for (const Case& c : cases) {
        CKeyInLogic k;
        k.SetMetaChars(&meta);
        ASSERT_EQ(RL_NEUTRAL, k.Initialize(c.text)) << c.text;
        EXPECT_EQ(c.rl, Evaluate(k, c.values)) << c.text << " " << c.values;
    }
}

namespace {

// Compiles an expression and runs the set-up iteration over it, compiling
// every pattern single-row; answers "text@offset" per pattern.
std::vector<std::string> WalkSetUp(CKeyOutLogic& k, const STRSPEC_METACHARS& meta) {
    std::vector<std::string> seen;
    CGrepPattern* p = nullptr;
    int off = 0;
    for (ScanLogic sl = k.ScanStrNext(p, off); sl != SL_END; sl = k.ScanStrNext(p, off)) {
        if (!p || seen.size() > 100) {
            ADD_FAILURE() << "set-up does not end";
            break;
        }
        EXPECT_EQ(1, InitGrepPattern(p, 1, 1, 0, 0, &meta));
        seen.push_back(std::string(p->m_strPattern.Data()) + "@" + std::to_string(off));
        off += p->m_cbTail;
    }
    return seen;
}

} // namespace

TEST(KeyLogicSetUp, OffsetsAndShortestKeyword) {
    STRSPEC_METACHARS meta = Standard();
    struct Case {
        const char* text;
        std::vector<std::string> patterns;
        int shortest;
    } cases[] = {
        {"abc", {"abc@0"}, 3},
        {"a && bc", {"bc@0", "a@0"}, 1},
        {"M[J]K", {"K@0", "J@1", "M@1"}, 2},
        {"M[J|KL]", {"KL@0", "J@0", "M@1"}, 2},
        {"[J]MK", {"MK@0", "J@2"}, 2},      // the leading block counts with nothing
        {"[J]M[L]K", {"K@0", "L@1", "M@1", "J@2"}, 2},
        {"M[^J]", {"J@0", "M@0"}, 1},
        {"ab*cd", {"ab*cd@0"}, 2},        // only the tail counts
        {"xyz || M[J]K", {"K@0", "J@1", "M@1", "xyz@0"}, 2},
        {"!(ab % cde)", {"cde@0", "ab@0"}, 2},
    };
    for (const Case& c : cases) {
        CKeyOutLogic k;
        k.SetMetaChars(&meta);
        ASSERT_EQ(1, k.Initialize(c.text)) << c.text;
        EXPECT_EQ(c.patterns, WalkSetUp(k, meta)) << c.text;
        EXPECT_EQ(c.shortest, k.GetMinMatchedForGrep()) << c.text;
        // A second set-up gives the same walk.
        EXPECT_EQ(c.patterns, WalkSetUp(k, meta)) << c.text;
    }
    CKeyOutLogic empty;
    EXPECT_EQ(4095, empty.GetMinMatchedForGrep());
}

namespace {

// One attempt of a scripted matching run: the pattern the logic offers, the
// outcome and matched count the engine reports, and what the logic answers.
struct Step {
    const char* pattern; // expected current pattern; nullptr: a new candidate starts
    ReturnLogic outcome;
    int count;
    ScanLogic answer;
    ReturnLogic rlWord;
    ReturnLogic rlAll;
    int countAfter = -1;  // expected iCount after the call (-1: not checked)
    // The engine's withdrawal test after a failed keyword right behind a
    // provisional hit: -1 not made, else the answer FResetSXorIndexLogic must give.
    int withdraw = -1;
};

struct Script {
    const char* text;
    std::vector<Step> steps;
    ReturnLogic verdict; // at the end of the file
};

void RunScript(const Script& s) {
    STRSPEC_METACHARS meta = Standard();
    CKeyOutLogic k;
    k.SetMetaChars(&meta);
    ASSERT_EQ(1, k.Initialize(s.text)) << s.text;
    WalkSetUp(k, meta);
    k.SetNutralForAll();
    CGrepPattern* p = nullptr;
    bool candidate = false;
    int n = 0;
    for (const Step& st : s.steps) {
        ++n;
        if (!candidate) {
            k.ScanPatternFirst(p);
            candidate = true;
        }
        ASSERT_NE(nullptr, p) << s.text << " step " << n;
        EXPECT_STREQ(st.pattern, p->m_strPattern.Data()) << s.text << " step " << n;
        int iXor = k.m_iSel;
        int count = st.count;
        ReturnLogic rlWord = RL_ERROR, rlAll = RL_ERROR;
        ScanLogic r = k.ScanPatternNext(p, st.outcome, count, rlWord, rlAll);
        EXPECT_EQ(st.answer, r) << s.text << " step " << n;
        EXPECT_EQ(st.rlWord, rlWord) << s.text << " step " << n;
        EXPECT_EQ(st.rlAll, rlAll) << s.text << " step " << n;
        if (st.countAfter >= 0) {
            EXPECT_EQ(st.countAfter, count) << s.text << " step " << n;
        }
        if (st.withdraw >= 0) {
            EXPECT_EQ(st.withdraw, k.FResetSXorIndexLogic(iXor)) << s.text << " step " << n;
        }
        if (r == SL_END) candidate = false;
        if (r == SL_DECIDED) break;
    }
    k.SetFalseForAllNutral();
    EXPECT_EQ(s.verdict, k.CheckLogic()) << s.text;
}

const ReturnLogic F = RL_FALSE, T = RL_TRUE, N = RL_NEUTRAL;

} // namespace

TEST(KeyLogicMatching, BetweenKeywords) {
    const Script scripts[] = {
        // 'a && b' on a file with b first, then a.
        {"a && b",
         {{"b", T, 1, SL_NEXTWORD, T, N}, {"a", F, 0, SL_END, F, N},
          {"b", F, 0, SL_NEXTWORD, F, N}, {"a", T, 1, SL_END, T, T}},
         T},
        // Only b: false at the end of the file.
        {"a && b", {{"b", T, 1, SL_NEXTWORD, T, N}, {"a", F, 0, SL_END, F, N}}, F},
        // '! a' without a: decided only at the end, true.
        {"! a", {{"a", F, 0, SL_END, F, N}, {"a", F, 0, SL_END, F, N}}, T},
        // '! a' with a: decided false at once.
        {"! a", {{"a", F, 0, SL_END, F, N}, {"a", T, 1, SL_DECIDED, T, F}}, F},
        // 'a % b' with both: the second one found decides.
        {"a % b",
         {{"b", T, 1, SL_NEXTWORD, T, N}, {"a", F, 0, SL_END, F, N},
          {"b", F, 0, SL_NEXTWORD, F, N}, {"a", T, 1, SL_DECIDED, T, F}},
         F},
        {"a % b", {{"b", F, 0, SL_NEXTWORD, F, N}, {"a", T, 1, SL_END, T, N}}, T},
        // Ran off the buffer start: a failure of the keyword.
        {"a || b", {{"b", N, 0, SL_NEXTWORD, F, N}, {"a", N, 0, SL_END, F, N}}, F},
    };
    for (const Script& s : scripts) RunScript(s);
}

TEST(KeyLogicMatching, SegmentsOfOneKeyword) {
    const Script scripts[] = {
        // 'M[J]K' on 'MK': K, then J fails, then M right before K.
        {"M[J]K",
         {{"K", T, 1, SL_INWORD, N, N, 1}, {"J", F, 1, SL_INWORD, N, N, 1}, {"M", T, 2, SL_END, T, T}},
         T},
        // 'M[J]K' on 'MJK'.
        {"M[J]K",
         {{"K", T, 1, SL_INWORD, N, N, 1}, {"J", T, 2, SL_INWORD, N, N, 2}, {"M", T, 3, SL_END, T, T}},
         T},
        // 'M[J]K' on 'MXK': no hit.
        {"M[J]K",
         {{"K", T, 1, SL_INWORD, N, N}, {"J", F, 1, SL_INWORD, N, N}, {"M", F, 1, SL_END, F, N}},
         F},
        // '[J]MK' on 'MK': the leading block is required.
        {"[J]MK", {{"MK", T, 2, SL_INWORD, N, N, 2}, {"J", F, 2, SL_END, F, N}}, F},
        {"[J]MK", {{"MK", T, 2, SL_INWORD, N, N, 2}, {"J", T, 3, SL_END, T, T}}, T},
        // 'M[J|K]': the alternative that matched skips the other one.
        {"M[J|K]", {{"K", T, 1, SL_INWORD, N, N, 1}, {"M", T, 2, SL_END, T, T}}, T},
        {"M[J|K]",
         {{"K", F, 0, SL_INWORD, N, N, 0}, {"J", T, 1, SL_INWORD, N, N, 1}, {"M", T, 2, SL_END, T, T}},
         T},
        {"M[J|K]", {{"K", F, 0, SL_INWORD, N, N}, {"J", F, 0, SL_END, F, N}}, F},
        // Running off the buffer start fails the rest of the keyword at once.
        {"M[J]K", {{"K", T, 1, SL_INWORD, N, N}, {"J", N, 1, SL_END, F, N}}, F},
        // A keyword after a multi-segment one at the same candidate.
        {"x && M[J]K",
         {{"K", F, 0, SL_NEXTWORD, F, N}, {"x", T, 1, SL_END, T, N},
          {"K", T, 1, SL_INWORD, N, N}, {"J", F, 1, SL_INWORD, N, N}, {"M", T, 2, SL_NEXTWORD, T, T},
          {"x", F, 0, SL_END, F, T}},
         T},
    };
    for (const Script& s : scripts) RunScript(s);
}

TEST(KeyLogicMatching, NegatedBlockAndProvisionalHit) {
    const Script scripts[] = {
        // 'M[^J]' on 'MX': a provisional hit at M that nothing withdraws.
        {"M[^J]", {{"J", F, 0, SL_INWORD, N, N, 0}, {"M", T, 1, SL_END, T, N}}, T},
        // On 'MJ': the hit at M is withdrawn when J is found right after it.
        {"M[^J]",
         {{"J", F, 0, SL_INWORD, N, N}, {"M", T, 1, SL_END, T, N},
          {"J", T, 1, SL_END, F, N, -1, 1}},
         F},
        // A failure right behind a keyword without a standing hit withdraws nothing.
        {"M[^J]", {{"J", T, 1, SL_END, F, N, -1, 0}}, F},
        // 'MJ' and later 'MX': the file hits at the second place.
        {"M[^J]",
         {{"J", F, 0, SL_INWORD, N, N}, {"M", T, 1, SL_END, T, N},
          {"J", T, 1, SL_END, F, N, -1, 1},
          {"J", F, 0, SL_INWORD, N, N}, {"M", T, 1, SL_END, T, N}},
         T},
        // Two standing hits in a row make the keyword true for good.
        {"M[^J]",
         {{"J", F, 0, SL_INWORD, N, N}, {"M", T, 1, SL_END, T, N},
          {"J", F, 0, SL_INWORD, N, N}, {"M", T, 1, SL_END, T, T}},
         T},
    };
    for (const Script& s : scripts) RunScript(s);
}

TEST(KeyLogicState, NeutralResetsAndEndOfFile) {
    STRSPEC_METACHARS meta = Standard();
    CKeyOutLogic k;
    k.SetMetaChars(&meta);
    ASSERT_EQ(1, k.Initialize("a || M[^J]"));
    k.SetNutralForAll();
    EXPECT_STREQ("2|2", k.m_strLogic.c_str());
    EXPECT_STREQ("222", k.m_strXor.c_str());
    EXPECT_EQ(3, k.m_iSel);
    k.m_strXor.SetAt(2, '1');
    k.SetFalseForAllNutral();
    EXPECT_STREQ("0|1", k.m_strLogic.c_str());
    EXPECT_EQ(RL_TRUE, k.CheckLogic());
    EXPECT_EQ(1, k.FResetSXorIndexLogic(2));
    EXPECT_EQ(0, k.FResetSXorIndexLogic(2));
    EXPECT_EQ(0, k.FResetSXorIndexLogic(99));
    k.SetNutralForAll();
    EXPECT_STREQ("2|2", k.m_strLogic.c_str());
    EXPECT_EQ(RL_NEUTRAL, k.CheckLogic());
    k.Clear();
    EXPECT_EQ(0, k.Length());
    EXPECT_EQ(nullptr, k.m_pwPos);
    EXPECT_TRUE(k.m_aBlocks.empty());
}
