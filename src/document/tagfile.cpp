/*
 * Turns a search result and its search definition into one byte sequence and back. Both directions
 * go through CTagFile::Serialize: SaveFile builds all bytes with Store before it touches the disk,
 * and LoadFile reads the whole file into memory and passes it to Load, which turns exceptions into
 * result codes. The loading branch reads piece by piece what the list and the find part write when
 * storing, so the two sides have to change together.
 */
#include "document/tagfile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>
#include "platform/dosfile.h"
#include "platform/drivemap.h"
#include "platform/uihooks.h"
#include "results/findlist.h"
#include "results/listent.h"
#include "text/dbcs.h"
#include "text/message.h"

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
        find.Serialize(ar);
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

    // The find part reads its own fields from the same bytes; it is given
    // them first because it is the only step that may still fail.
    {
        // The definition is stored again into memory, which gives the find part the usual field
        // order, with 0 for the archive flag that reading dropped.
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
    // The list takes over the new table and hands back the old one, which is deleted here.
    delete list.ReplaceEntryArray(pTable.release());
    list.m_FindLog = log;
    list.ResetViewString();
}

CTagFile::Result CTagFile::Load(const BYTE* data, size_t n, CFindList& list, CTagFindPart& find) {
    // The first matching clause wins, so the specific exceptions stand before CException.
    try {
        CArchive ar(data, n);
        Serialize(ar, list, find);
        return TAG_OK;
    } catch (const CArchiveException& e) {
        return e.m_cause == CArchiveException::badSchema ? TAG_VERSION : TAG_FORM;
    } catch (const CMemoryException&) {
        return TAG_TOOLARGE;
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
