// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/workchain.h"

#include "text/dbcs.h"

std::vector<std::string> SplitChain(const char* pszChain) {
    std::vector<std::string> parts(1);
    for (const char* p = pszChain ? pszChain : ""; *p;) {
        const int w = MbsCharWidth(p);
        if (w == 1 && *p == ';') parts.emplace_back();
        else parts.back().append(p, (size_t)w);
        p += w;
    }
    return parts;
}

std::string MemberWorkPath(const char* pszArcDir, const char* pszMember, int iOrdinal) {
    std::string s = pszArcDir ? pszArcDir : "";
    if (iOrdinal > 1) s += "<" + std::to_string(iOrdinal) + ">\\";
    s += pszMember ? pszMember : "";
    return s;
}

int WorkFileOrdinal(const char* pszWork, const char* pszMember) {
    const std::string work = pszWork ? pszWork : "", member = pszMember ? pszMember : "";
    if (member.empty() || work.size() <= member.size()) return 1;
    const size_t end = work.size() - member.size();
    if (work.compare(end, std::string::npos, member) != 0) return 1;
    // "\<n>\" before the member: ASCII bytes, none of which can be the trail
    // byte of a double-byte character.
    size_t p = end;
    if (p < 1 || work[--p] != '\\' || p < 1 || work[--p] != '>') return 1;
    const size_t digitsEnd = p;
    while (p > 0 && work[p - 1] >= '0' && work[p - 1] <= '9' && digitsEnd - p < 9) --p;
    if (p == digitsEnd || p < 2 || work[p - 1] != '<' || work[p - 2] != '\\') return 1;
    const int n = std::stoi(work.substr(p, digitsEnd - p));
    return n >= 2 ? n : 1;
}

std::string OrdinalShown(int iOrdinal) { return iOrdinal > 1 ? " (" + std::to_string(iOrdinal) + ")" : ""; }

std::string ShownWithOrdinals(const char* pszNames, const char* pszWorks) {
    std::vector<std::string> names = SplitChain(pszNames), works = SplitChain(pszWorks);
    std::string s = names[0];
    for (size_t i = 1; i < names.size(); ++i) {
        s += ';';
        s += names[i];
        s += OrdinalShown(i < works.size() ? WorkFileOrdinal(works[i].c_str(), names[i].c_str()) : 1);
    }
    return s;
}
