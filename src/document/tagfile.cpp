// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/tagfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>
#include "platform/codepage.h"
#include "platform/dosfile.h"
#include "platform/drivemap.h"
#include "platform/standin.h"
#include "platform/uihooks.h"
#include "results/findlist.h"
#include "results/listent.h"
#include "text/dbcs.h"
#include "text/message.h"

namespace {

// A tag file whose characters the table cannot take.
class CStandinRefused : public CException {
public:
    const char* What() const override { return "no stand-in codes for the tag file"; }
};

constexpr UINT IDS_TAG_STANDIN = 710;

bool IsDrive(const std::string& part) {
    const unsigned char c = part.size() >= 2 ? (unsigned char)part[0] : 0;
    return ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && part[1] == ':';
}

// The parts of s between single-byte separators seps (a trail byte is never
// taken for one).
std::vector<std::string> SplitAt(const std::string& s, const char* seps) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (IsDBCSLeadByte((BYTE)c) && i + 1 < s.size()) {
            parts.back().append(s, i++, 2);
        } else if (c && std::strchr(seps, c)) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// The double-byte code at s[i], s[i + 1].
inline uint16_t CodeAt(const std::string& s, size_t i) { return (uint16_t)((BYTE)s[i] << 8 | (BYTE)s[i + 1]); }

// Calls f(i) for each double-byte character s[i], s[i + 1] whose code is a
// free one (where a stand-in code may stand).
template <class F> void ForEachFreeCode(const std::string& s, F f) {
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (!IsDBCSLeadByte((BYTE)s[i])) continue;
        if (CStandinTable::IsFreeCode(CodeAt(s, i))) f(i);
        ++i;
    }
}

// Every text a tag file keeps, for reading or rewriting its stand-in codes:
// f(bytes) may change the bytes (never their length) and says whether it did.
template <class F> void ForEachText(CListEntryArray& table, CFindLog& log, CTagFindDef& def, F f) {
    std::string bytes;
    auto each = [&](CDString& s) {
        bytes.assign(s.Data(), (size_t)s.GetLength());
        if (f(bytes)) s.SetByteLengthString(bytes.data(), (int)bytes.size());
    };
    for (int i = 0; i < table.GetCount(); ++i) {
        CListEntry& e = table.Entry(i);
        each(e.m_pFile->m_strPath);
        each(*e.m_pLine);
    }
    bytes = log.GetLog().str();
    if (f(bytes)) log.SetLog(CString(bytes));
    each(def.m_strKeyword);
    each(def.m_FindSpec);
    each(def.m_Path);
}

// The stand-in record for the codes the texts hold that the table gives.
std::string StandinRecord(CListEntryArray& table, CFindLog& log, CTagFindDef& def) {
    const std::shared_ptr<CStandinTable> standins = ProgramStandinTable();
    if (!standins) return {};
    const std::shared_ptr<const CStandinSnapshot> snap = standins->Snapshot();
    std::map<uint16_t, char32_t> used;
    ForEachText(table, log, def, [&](std::string& s) {
        ForEachFreeCode(s, [&](size_t i) {
            if (const char32_t ch = snap->CharOf(CodeAt(s, i))) used.emplace(CodeAt(s, i), ch);
        });
        return false;
    });
    CArchive rec;
    for (const auto& [code, ch] : used) rec << WORD(code) << DWORD(ch);
    return std::string(rec.Buffer().begin(), rec.Buffer().end());
}

// The trailer after the find part, empty when it has no record.
std::string Trailer(const std::string& standinRecord) {
    if (standinRecord.empty()) return {};
    CArchive ar;
    ar.Write(CTagFile::kTrailerMark, sizeof CTagFile::kTrailerMark);
    ar << DWORD(2 + 4 + standinRecord.size());
    ar << WORD(CTagFile::REC_STANDIN) << DWORD(standinRecord.size());
    ar.Write(standinRecord.data(), standinRecord.size());
    return std::string(ar.Buffer().begin(), ar.Buffer().end());
}

// Reads the trailer, if one begins here: the stand-in entries it brings.
// Throws CArchiveException for a malformed one.
std::vector<std::pair<uint16_t, char32_t>> ReadTrailer(CArchive& ar) {
    std::vector<std::pair<uint16_t, char32_t>> entries;
    BYTE mark[sizeof CTagFile::kTrailerMark];
    if (ar.Remaining() < sizeof mark) return entries;
    ar.Read(mark, sizeof mark);
    if (std::memcmp(mark, CTagFile::kTrailerMark, sizeof mark) != 0) return entries; // bytes of no trailer
    DWORD total;
    ar >> total;
    if (total > ar.Remaining()) throw CArchiveException(CArchiveException::endOfFile);
    for (DWORD done = 0; done < total;) {
        WORD kind;
        DWORD len;
        if (total - done < 6) throw CArchiveException(CArchiveException::badIndex);
        ar >> kind >> len;
        done += 6;
        if (len > total - done) throw CArchiveException(CArchiveException::badIndex);
        done += len;
        if (kind != CTagFile::REC_STANDIN) {
            BYTE skip[512];
            for (DWORD left = len; left > 0;) {
                const DWORD n = std::min<DWORD>(left, sizeof skip);
                ar.Read(skip, n);
                left -= n;
            }
            continue;
        }
        if (len % 6) throw CArchiveException(CArchiveException::badIndex);
        for (DWORD k = 0; k < len; k += 6) {
            WORD code;
            DWORD ch;
            ar >> code >> ch;
            const bool fDuplicate = std::any_of(entries.begin(), entries.end(), [&](const auto& e) {
                return e.first == code || e.second == ch;
            });
            if (!CStandinTable::IsFreeCode(code) || !CStandinTable::NeedsNameCode(ch) || fDuplicate)
                throw CArchiveException(CArchiveException::badIndex);
            entries.emplace_back(code, ch);
        }
    }
    return entries;
}

// Writes the texts with the table's codes for the characters the file's
// own codes stood for. Throws CStandinRefused when the table cannot give
// some character a code.
void TakeStandins(const std::vector<std::pair<uint16_t, char32_t>>& entries, CListEntryArray& table, CFindLog& log,
                  CTagFindDef& def) {
    if (entries.empty()) return;
    const std::shared_ptr<CStandinTable> standins = ProgramStandinTable();
    std::vector<uint16_t> codes;
    if (!standins || !standins->Take(entries, codes)) {
        Message(IDS_TAG_STANDIN, MB_ICONINFORMATION);
        throw CStandinRefused();
    }
    std::map<uint16_t, uint16_t> to;
    for (size_t i = 0; i < entries.size(); ++i)
        if (codes[i] != entries[i].first) to.emplace(entries[i].first, codes[i]);
    if (to.empty()) return;
    // Each character is rewritten once, so codes that trade places stay apart.
    ForEachText(table, log, def, [&](std::string& bytes) {
        bool changed = false;
        ForEachFreeCode(bytes, [&](size_t i) {
            auto it = to.find(CodeAt(bytes, i));
            if (it == to.end()) return;
            bytes[i] = (char)(it->second >> 8);
            bytes[i + 1] = (char)(it->second & 0xFF);
            changed = true;
        });
        return changed;
    });
}

// Refuses a table whose file rows are not names (FIsRowName).
void CheckRowNames(const CListEntryArray& table) {
    for (int i = 0; i < table.GetCount(); ++i) {
        const CListEntry& e = table.Entry(i);
        const int kind = e.GetRowKind();
        if (kind != ENTRY_LINE && kind != ENTRY_PATH && !FIsRowName(e.m_pFile->m_strPath.Data()))
            throw CArchiveException(CArchiveException::badIndex);
    }
}

} // namespace

bool FIsRowName(const char* pszName) {
    const std::vector<std::string> parts = SplitAt(pszName ? pszName : "", ";");
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string& part = parts[k];
        if (IsDrive(part) || (!part.empty() && (part[0] == '\\' || part[0] == '/'))) return false;
        const std::vector<std::string> comps = SplitAt(part, "\\/");
        if (k == 0 && comps.size() > 1) return false;
        for (const std::string& c : comps)
            if (c == "." || c == "..") return false;
        if (k > 0 && std::any_of(part.begin(), part.end(), [](char c) { return (BYTE)c < 0x20 || c == 0x7F; }))
            return false;
    }
    return true;
}

void CTagFindDef::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_strKeyword << m_FindSpec << m_Path;
        ar << m_fSubDir << m_fNoKeyword << m_fArc;
        return;
    }
    // The flag must still be read to move the archive past it; m_fArc is then cleared whatever was
    // stored.
    int16_t fArc;
    ar >> m_strKeyword >> m_FindSpec >> m_Path;
    ar >> m_fSubDir >> m_fNoKeyword >> fArc;
    m_fArc = 0;
}

void CTagFile::Serialize(CArchive& ar, CFindList& list, CTagFindPart& find) {
    if (ar.IsStoring()) {
        ar << kVersion;
        list.Serialize(ar);
        // The find part's texts are read back from its own bytes, for the
        // stand-in codes they hold.
        CArchive part;
        find.Serialize(part);
        CTagFindDef def;
        CArchive in(part.Buffer().data(), part.Buffer().size());
        def.Serialize(in);
        ar.Write(part.Buffer().data(), part.Buffer().size());
        const std::string trailer = Trailer(StandinRecord(*list.GetEntryArray(), list.m_FindLog, def));
        ar.Write(trailer.data(), trailer.size());
        return;
    }
    WORD ver;
    ar >> ver;
    if (ver < kOldestVersion || ver > kVersion) {
        Message(660, MB_ICONINFORMATION);
        throw CArchiveException(CArchiveException::badSchema);
    }
    // Everything into fresh objects first.
    int32_t nScanned, nPaths, nFiles, nLines;
    ar >> nScanned >> nPaths >> nFiles >> nLines;
    std::unique_ptr<CListEntryArray> pTable(new CListEntryArray);
    pTable->Serialize(ar);
    CFindLog log;
    log.Serialize(ar);
    CTagFindDef def;
    def.Serialize(ar);
    const std::vector<std::pair<uint16_t, char32_t>> standins = ReadTrailer(ar);
    CheckRowNames(*pTable);
    TakeStandins(standins, *pTable, log, def);

    // The find part reads its own fields from the same bytes; it is given
    // them first because it is the only step that may still fail.
    {
        CArchive out;
        def.Serialize(out);
        CArchive in(out.Buffer().data(), out.Buffer().size());
        find.Serialize(in);
    }
    list.ResetContent();
    list.m_nScanned = nScanned;
    list.m_nPaths = nPaths;
    list.m_nFiles = nFiles;
    list.m_nLines = nLines;
    list.ShowCounters();
    delete list.ReplaceEntryArray(pTable.release());
    list.m_FindLog = log;
    list.ResetViewString();
}

CTagFile::Result CTagFile::Load(const BYTE* data, size_t n, CFindList& list, CTagFindPart& find) {
    try {
        CArchive ar(data, n);
        Serialize(ar, list, find);
        return TAG_OK;
    } catch (const CArchiveException& e) {
        return e.m_cause == CArchiveException::badSchema ? TAG_VERSION : TAG_FORM;
    } catch (const CMemoryException&) {
        return TAG_TOOLARGE;
    } catch (const CStandinRefused&) {
        return TAG_STANDIN;
    } catch (const CException&) {
        return TAG_FORM;
    } catch (const std::bad_alloc&) {
        return TAG_TOOLARGE;
    }
}

CTagFile::Result CTagFile::LoadFile(const char* pszDosPath, CFindList& list, CTagFindPart& find) {
    std::vector<BYTE> bytes;
    try {
        CFile f;
        if (!f.Open(pszDosPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) return TAG_OPEN;
        int64_t len = f.GetLength();
        if (len < 0) return TAG_OPEN;
        // Checked before the buffer is sized; the limit of 67108864 bytes also keeps the length
        // within the UINT that Read takes.
        if (uint64_t(len) > kMaxFileBytes) return TAG_TOOLARGE;
        bytes.resize(size_t(len));
        UINT got = bytes.empty() ? 0 : f.Read(bytes.data(), UINT(bytes.size()));
        f.Close();
        // A short read keeps only the bytes that arrived, and Load then judges those.
        bytes.resize(got);
    } catch (const CException&) {
        return TAG_OPEN;
    } catch (const std::bad_alloc&) {
        return TAG_TOOLARGE;
    }
    return Load(bytes.data(), bytes.size(), list, find);
}

std::string CTagFile::Store(CFindList& list, CTagFindPart& find) {
    CArchive ar;
    Serialize(ar, list, find);
    // The length is passed because the bytes may contain zeros.
    return std::string(reinterpret_cast<const char*>(ar.Buffer().data()), ar.Buffer().size());
}

CTagFile::Result CTagFile::SaveFile(const char* pszDosPath, CFindList& list, CTagFindPart& find) {
    std::string bytes;
    try {
        bytes = Store(list, find);
    } catch (const CException&) {
        return TAG_WRITE;
    } catch (const std::bad_alloc&) {
        return TAG_WRITE;
    }
    std::string host;
    if (!DosToHost(pszDosPath, host)) return TAG_WRITE;
    switch (ReplaceHostFile(host, bytes)) {
    case REPLACE_OK: return TAG_OK;
    case REPLACE_DENIED: return TAG_DENIED;
    default: return TAG_WRITE;
    }
}

void CTagFile::SetDefaultTagFile(CDFile& tagFile, const char* pszDefaultPath) {
    std::string s = pszDefaultPath ? pszDefaultPath : "";
    // A backslash byte can be the second half of a double-byte character, so only a real one at
    // the end saves adding a separator. "C:\APP" gives "C:\APP\_auto_.tax".
    if (!s.empty() && !(s.back() == '\\' && CtOfDbcsPch(s.c_str(), s.c_str() + s.size() - 1) != CT_TRAIL)) s += '\\';
    s += "_auto_.tax"; // the folder keeps its true case
    tagFile = s.c_str();
}

BOOL CTagFile::FSaveNeedsNewName(const char* pszDocPath, const CDFile& autoTagFile) {
    std::string doc = pszDocPath ? pszDocPath : "";
    // Both paths are lowered in copies, so the caller's texts keep their case.
    MbsLower(doc.data());
    if (doc.empty()) return TRUE;
    std::string autoPath = autoTagFile.m_strPath.Data();
    MbsLower(autoPath.data());
    return doc == autoPath;
}
