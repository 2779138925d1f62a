// Helpers shared by the test programs: scratch directories and files, and
// CP932 text from UTF-8 literals.
#pragma once
#include <string>

namespace testutil {

// A fresh directory under $TMPDIR (or /tmp), removed with its contents when
// the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    // path() + "/" + rel
    std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }

private:
    std::string m_path;
};

// CP932 bytes of a UTF-8 literal; aborts the test program if it has no form.
std::string sj(const std::string& utf8);
// Writes bytes to a host file, creating parent directories.
void writeFile(const std::string& hostPath, const std::string& bytes);
std::string readFile(const std::string& hostPath);

// The C library's conversion of in from one code set to another (the oracle
// of the converters' tests). False when iconv refuses any of it.
bool iconvText(const char* to, const char* from, const std::string& in, std::string& out);

} // namespace testutil
