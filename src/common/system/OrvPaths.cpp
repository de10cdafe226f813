#include "common/system/OrvPaths.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <vector>

#include <Poco/Environment.h>
#include <Poco/Path.h>

#include "common/system/OrvFileCheck.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/system/OrvProcessLaunch.h"
#include "common/system/OrvStringUtils.h"

namespace orv {

namespace {

constexpr std::string::size_type kMaxPathText = 8192;
constexpr mode_t kUserDirectoryMode = 0700;

// Filled by the first successful getApplicationDirectory, whichever thread makes it.
std::mutex applicationDirectoryMutex;
std::string applicationDirectoryCache;

// The directory part of a file path, keeping the separator before the file
// name: /home/u/.d/f.xml gives /home/u/.d/.
std::string directoryOf(const std::string& filePath) {
    return std::filesystem::path(filePath).remove_filename().string();
}

// The prefixes of a directory path, one per component, as the walk builds
// them: "/", "/home", "/home/u", "/home/u/.d", "/home/u/.d/".
std::vector<std::string> pathPrefixes(const std::string& directory) {
    std::vector<std::string> prefixes;
    std::string prefix;
    bool first = true;
    for (const std::filesystem::path& component : std::filesystem::path(directory)) {
        if (first) {
            prefix = component.string();
            first = false;
        } else if (prefix == "/") {
            prefix += component.string();
        } else {
            prefix += "/" + component.string();
        }
        prefixes.push_back(prefix);
    }
    return prefixes;
}

bool isExistingDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

namespace detail {

std::string computeApplicationDirectory(const char* programPath) {
    if (programPath == nullptr) return std::string();
    std::string resolved;
    if (char* real = ::realpath(programPath, nullptr)) {
        resolved = real;
        std::free(real);
    } else {
        resolved = std::string(kDefaultInstallDirectory) + "/bin";
    }
    Poco::Path path(resolved);
    path.makeAbsolute();
    std::string text = path.toString();
    if (text.size() > kMaxPathText) {
        logCritical("Path too long: " + text);
        text.resize(kMaxPathText);
    }
    for (std::string::size_type i = text.size(); i > 1; --i) {
        if (text[i - 1] == '/') {
            text.resize(i);
            break;
        }
    }
    return text;
}

}  // namespace detail

std::string getApplicationDirectory(const char* programPath) {
    std::lock_guard<std::mutex> lock(applicationDirectoryMutex);
    if (!applicationDirectoryCache.empty()) return applicationDirectoryCache;
    const std::string directory = detail::computeApplicationDirectory(programPath);
    if (!directory.empty()) applicationDirectoryCache = directory;
    return directory;
}

std::string replaceHomePrefix(const std::string& path, const std::string& homeDirectory) {
    if (path.size() < 2) return path;
    std::string text = path;
    if (path.compare(0, 2, "~/") == 0) {
        text = homeDirectory + path.substr(1);
    } else if (path.compare(0, 7, "${HOME}") == 0) {
        text = homeDirectory + path.substr(7);
    }
    return Poco::Path(text).toString();
}

std::string expandHomeDirectory(const std::string& path) { return replaceHomePrefix(path, Poco::Path::home()); }

std::string replaceEnvironmentVariable(const std::string& text, const std::string& name) {
    const std::string value = Poco::Environment::get(name);
    return replaceAll(text, "${" + name + "}", value);
}

bool isPathReadable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

bool getFileMode(const std::string& path, uint32_t& mode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    mode = static_cast<uint32_t>(st.st_mode);
    return true;
}

bool setFileMode(const std::string& path, uint32_t mode) {
    return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool changeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

bool createUserDirectory(const std::string& filePath, const std::string& baseDirectory) {
    if (filePath.empty()) return false;
    try {
        const std::string directory = directoryOf(filePath);
        if (checkFileAttributes(directory, IS_DIRECTORY) == CHECK_OK) {
            ORV_LOG_DEBUG("user dir exists: " + directory);
            return true;
        }
        if (filePath.compare(0, baseDirectory.size(), baseDirectory) != 0) return true;

        // Every missing level under the base is created, the first one included.
        for (const std::string& prefix : pathPrefixes(directory)) {
            if (prefix.compare(0, baseDirectory.size(), baseDirectory) != 0) continue;
            if (isExistingDirectory(prefix)) continue;
            if (::mkdir(prefix.c_str(), kUserDirectoryMode) != 0) {
                // Made meanwhile by someone else: theirs, left as it is.
                if (errno == EEXIST && isExistingDirectory(prefix)) continue;
                logWarning("Can't create directory '" + prefix + "'");
                return false;
            }
            // mkdir's mode passed through the umask; set it exactly.
            if (::chmod(prefix.c_str(), kUserDirectoryMode) != 0) {
                logWarning("Can't create directory '" + prefix + "'");
                return false;
            }
        }
        return true;
    } catch (const std::exception& e) {
        logWarning("Exception creating path of '" + filePath + "': " + e.what());
    } catch (...) {
        logWarning("Exception creating path of '" + filePath + "'");
    }
    return false;
}

bool createUserDirectoryAs(int32_t userId, const std::string& filePath) {
    if (filePath.empty()) return false;
    const std::string directory = directoryOf(filePath);
    if (checkFileAttributes(directory, IS_DIRECTORY) == CHECK_OK) {
        ORV_LOG_DEBUG_C(LOG_OTHER, "user dir exists: " + directory);
        return true;
    }
    ORV_LOG_DEBUG_C(LOG_OTHER, "Creating user path: " + directory);

    // Everything the child needs is prepared here: after fork only
    // async-signal-safe calls are allowed.
    gid_t groupId = 0;
    std::vector<gid_t> groups;
    if (userId > 0 && !lookUpUserGroups(static_cast<uid_t>(userId), groupId, groups)) {
        logWarning("Can't create directory '" + directory + "', unknown user id " + std::to_string(userId));
        return false;
    }
    // A caller that already is that user switches nothing (an ordinary user
    // could not even set its own groups).
    const bool switchUser = userId > 0 && needsIdentitySwitch(static_cast<uid_t>(userId), groupId);
    const std::vector<std::string> prefixes = pathPrefixes(directory);
    std::vector<const char*> levels;
    for (const std::string& prefix : prefixes) levels.push_back(prefix.c_str());

    const pid_t child = ::fork();
    if (child < 0) {
        logWarning("Can't create directory '" + directory + "'");
        return false;
    }
    if (child == 0) {
        if (switchUser && switchIdentity(static_cast<uid_t>(userId), groupId, groups) != 0) ::_exit(2);
        for (const char* level : levels) {
            if (::mkdir(level, kUserDirectoryMode) == 0) {
                ::chmod(level, kUserDirectoryMode);
            } else if (errno != EEXIST) {
                ::_exit(1);
            }
        }
        struct stat st {};
        ::_exit(::stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : 1);
    }
    int status = 0;
    const bool created = reapProcess(child, status) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!created) logWarning("Can't create directory '" + directory + "'");
    return created;
}

}  // namespace orv
