// Paths and user directories: the program's own directory, the expansion of
// a leading home reference, the per-user directory, and thin wrappers of a
// few system calls.
//
// Threading: the program directory cache is process-wide and guarded by its
// own lock, so getApplicationDirectory may be called from any thread. All
// other functions are reentrant.
#pragma once

#include <cstdint>
#include <string>

namespace orv {

/// The program's fallback location when its own path cannot be resolved.
inline constexpr const char* kDefaultInstallDirectory = "/opt/ubo-skylattice-client";

/// The directory of the program (ending with "/"). The first successful call
/// fills a process-wide cache, and every later call returns it whatever the
/// argument. A null path returns an empty text and fills nothing. A path that
/// cannot be resolved gives the default install directory followed by "/".
std::string getApplicationDirectory(const char* programPath);

/// `path` with a leading "~/" or "${HOME}" replaced by the user's home
/// directory (Poco::Path::home()), then normalised. Paths shorter than two
/// characters are returned unchanged.
std::string expandHomeDirectory(const std::string& path);

/// expandHomeDirectory with the home directory given by the caller.
std::string replaceHomePrefix(const std::string& path, const std::string& homeDirectory);

/// Every "${name}" replaced by the environment variable's value. Throws
/// Poco::NotFoundException when the variable is not set.
std::string replaceEnvironmentVariable(const std::string& text, const std::string& name);

/// access(R_OK) succeeds.
bool isPathReadable(const std::string& path);
/// Stores the mode bits of the path (links followed) and returns true; on
/// failure returns false and leaves `mode` untouched.
bool getFileMode(const std::string& path, uint32_t& mode);
/// chmod succeeds.
bool setFileMode(const std::string& path, uint32_t mode);
/// chdir succeeds.
bool changeDirectory(const std::string& path);

/// Makes sure the directory that is to hold `filePath` exists. When the file
/// lies under `baseDirectory` (a text prefix), every missing level below the
/// base is created with permissions 0700: the directory holds credentials.
/// True when the directory exists afterwards or lies outside the base (then
/// nothing is created); false for an empty path or when creating failed
/// (one warning line). Never throws.
bool createUserDirectory(const std::string& filePath, const std::string& baseDirectory);

/// Creates the directory that is to hold `filePath`, with every missing
/// level, as the user `userId` (a value of 0 or less: as the caller) in a
/// child process that has dropped to that user; created levels get 0700. No
/// shell is involved. True when the directory exists afterwards (or already
/// did), false for an empty path, an unknown user or a failed creation.
/// Blocks until the child has ended.
bool createUserDirectoryAs(int32_t userId, const std::string& filePath);

namespace detail {
/// The uncached work of getApplicationDirectory.
std::string computeApplicationDirectory(const char* programPath);
}  // namespace detail

}  // namespace orv
