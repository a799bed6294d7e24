#pragma once

// A temporary folder for one test, and the small file steps the file tests take in it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>

namespace qbtest {

/// A fresh folder under the system's temporary folder, removed with all it holds at the end.
class TempDir {
public:
    explicit TempDir(const std::string &prefix = "qb-files-")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        // A test may have taken the folder's own rights away; give them back so it can go.
        std::filesystem::permissions(m_path, std::filesystem::perms::all, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string operator/(const std::string &name) const { return m_path + "/" + name; }
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

/// The file's bytes ("" when it cannot be read).
inline std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// Writes `bytes` as the whole file.
inline void spit(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

/// A small file at `path`.
inline void touch(const std::string &path) { std::ofstream(path) << "x"; }

/// The permission bits of what `path` names, a link followed.
inline mode_t modeOf(const std::string &path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

} // namespace qbtest
