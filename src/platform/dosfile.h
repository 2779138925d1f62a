// SPDX-License-Identifier: GPL-3.0-or-later
// Files named by DOS paths: open for reading, read, seek, close, delete,
// remove a directory, status; temporary names. File positions are 64-bit.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>
#include "platform/object.h"

struct CFileStatus {
    TIME32 m_mtime = 0;      // modification time
    uint64_t m_size = 0;
    BYTE m_attribute = 0;    // as in the find record
    std::string m_szFullName; // DOS path
};

class CFile : public CObject {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens a DOS path for reading (every sharing mode is a plain read-only
    // open). False on failure, with the cause in *pError when given.
    virtual BOOL Open(const char* dosPath, UINT flags, CFileException* pError = nullptr);
    // Takes over a descriptor open for reading a regular file (closed with
    // the file), named dosPath; FALSE (and fd closed) when it is none.
    BOOL OpenDescriptor(int fd, const char* dosPath);
    // Reads up to n bytes; fewer only at the end of the file (short reads of
    // the system are retried). Throws CFileException on a read error.
    // Reads go through a read-ahead buffer, so small reads and seeks back
    // into what was just read cost no system call.
    virtual UINT Read(void* buf, UINT n);
    // Throws CFileException on failure.
    virtual int64_t Seek(int64_t off, UINT from);
    virtual int64_t GetLength() const;
    virtual void Close();
    // Closes without throwing.
    virtual void Abort();
    BOOL IsOpen() const { return m_fd >= 0; }
    // The host status of the open file, as taken when it was opened.
    const struct stat& OpenStatus() const { return m_stOpen; }

    // Delete a file; throws CFileException when it cannot.
    static void Remove(const char* dosPath);
    // Status of a file or directory; false when it does not exist.
    static BOOL GetStatus(const char* dosPath, CFileStatus& status);

protected:
    int m_fd = -1;
    std::string m_strFileName;

private:
    static constexpr UINT kReadAhead = 64 * 1024;
    // Reads at m_pos into p; 0 at the end of the file.
    size_t ReadAt(char* p, size_t n);

    struct stat m_stOpen = {}; // its size is where a short read ends the file
    int64_t m_pos = 0;         // the file position callers see
    int64_t m_eof = -1;       // where a read found the end, -1 unknown
    std::unique_ptr<char[]> m_buf; // the bytes [m_bufStart, m_bufStart + m_bufLen)
    int64_t m_bufStart = 0;
    size_t m_bufLen = 0;
};

// Removes an empty directory; false on failure.
bool DosRemoveDir(const std::string& dosDir);
// Creates a directory; false on failure.
bool DosMakeDir(const std::string& dosDir);
// True when the DOS path names a symbolic link on the host (not followed).
bool DosIsLink(const std::string& dosPath);
// Removes a symbolic link itself (never its target); false on failure.
bool DosRemoveLink(const std::string& dosPath);

// Replaces a host file's contents at once: a temporary file in the same
// directory, renamed over the old one, so that a failure part-way leaves the
// old file as it was and no temporary file behind. A symbolic link is written
// through to its target; an existing file keeps its mode. A file the user
// may not write, or one without any write permission bit (even for a user
// whom the system would let write it), is refused.
enum ReplaceResult { REPLACE_OK, REPLACE_DENIED, REPLACE_FAILED };
ReplaceResult ReplaceHostFile(const std::string& hostPath, const std::string& bytes);

// The temporary directory ($TMPDIR, else /tmp) as a DOS path with a trailing
// backslash; empty when no drive covers it.
std::string GetTempDirDos();
// A unique temporary file name with the prefix (at most three letters used)
// in the temporary directory, as a DOS path. With number 0 the file is made
// (empty) so the name stays taken; another number only builds the name.
// Empty when it fails.
std::string MakeTempFileName(const char* prefix, unsigned number);
