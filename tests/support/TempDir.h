// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away.
#pragma once

#include <string>

namespace orv::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    /// The directory, without a final "/".
    const std::string& path() const { return path_; }
    /// path() + "/" + name.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

/// Whole content of a file ("" when it cannot be read).
std::string readWholeFile(const std::string& path);
/// Writes (replaces) a file; false on any failure.
bool writeWholeFile(const std::string& path, const std::string& content);

}  // namespace orv::test
