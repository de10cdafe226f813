#pragma once

#include "common/config/ConfigFilePathValue.h"

#include <string>

namespace orv {

// A file path resolved against the run directory, as the plain file-path entry; a kind of
// its own only.
class ConfigRunPathValue : public ConfigFilePathValue {
public:
    ConfigRunPathValue(const std::string& key, const std::string& defaultPath, int flags,
                       uint64_t logMask);
};

// A file path resolved against the first of the configuration directory and the run
// directory that holds the file as a regular file. The working directory is never
// searched: where the client happens to start must not decide which file it reads. A
// file found in neither resolves against the configuration directory.
class ConfigCheckedPathValue : public ConfigFilePathValue {
public:
    ConfigCheckedPathValue(const std::string& key, const std::string& defaultPath, int flags,
                           uint64_t logMask);

    // "" for an absolute path; otherwise the first directory of getConfPath() and
    // getRunPath() under which the path is an existing regular file, else getConfPath().
    std::string getBaseDirectory(const std::string& fileName) const override;
};

} // namespace orv
