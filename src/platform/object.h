// SPDX-License-Identifier: GPL-3.0-or-later
// The root classes every exception and serialisable object of the program
// derives from, and the few exception kinds the program throws. Exceptions are
// thrown and caught by value (or by reference to the base).
#pragma once
#include <string>
#include "platform/types.h"

class CObject {
public:
    virtual ~CObject() = default;
};

class CException : public CObject {
public:
    // A short English description for logs and the command line.
    virtual const char* What() const { return "exception"; }
};

// Memory exhaustion outside the string class.
class CMemoryException : public CException {
public:
    const char* What() const override { return "out of memory"; }
};

// A failed file operation. m_strFileName holds the DOS path (CP932).
class CFileException : public CException {
public:
    enum { none = 0, generic, fileNotFound, badPath, tooManyOpenFiles, accessDenied,
           invalidFile, removeCurrentDir, directoryFull, badSeek, hardIO,
           sharingViolation, lockViolation, diskFull, endOfFile };
    CFileException(int cause = none, int osError = 0, const std::string& name = {})
        : m_cause(cause), m_lOsError(osError), m_strFileName(name) {}
    const char* What() const override { return "file error"; }
    int m_cause;
    int m_lOsError;
    std::string m_strFileName;
};

// A stored object (tag file) that cannot be read or written.
class CArchiveException : public CException {
public:
    enum { none = 0, generic, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };
    explicit CArchiveException(int cause = generic) : m_cause(cause) {}
    const char* What() const override { return "archive error"; }
    int m_cause;
};
