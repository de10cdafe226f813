// TEMPORARY SEAM: the few file, time and tool-search services that the
// program starter needs, until the real ones (file checks and safe open,
// time helpers, executable search) are on main. Only the plain paths that
// the program starter relies on are here; it is removed when they land.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "OrvLogger.h"

namespace orv {
namespace processseam {

enum FileCheck : int { IS_EXISTING = 0, IS_EXECUTABLE = 2, IS_DIRECTORY = 3 };
enum OpenMode : int { OPEN_READ = 0 };
enum OsCommand : int { CMD_PIDOF = 0, CMD_PS = 20 };

/// 0 when the check passes, else a non-zero reason.
inline int checkFileAttributes(const std::string& path, FileCheck kind) {
    if (path.empty()) {
        logError("Empty file path in checkFileAttributes");
        return 2048;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return 1;
    if (kind == IS_DIRECTORY) return S_ISDIR(st.st_mode) ? 0 : 128;
    if (!S_ISREG(st.st_mode)) return 2;
    if (kind == IS_EXECUTABLE && (st.st_mode & S_IXUSR) == 0) return 8;
    return 0;
}

/// A read stream on a regular file, refusing a final symbolic link.
inline FILE* safeFopen(const std::string& path, OpenMode, bool binary, bool, bool) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    FILE* stream = ::fdopen(fd, binary ? "rb" : "r");
    if (stream == nullptr) ::close(fd);
    return stream;
}

inline uint64_t getMonotonicTimeMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

inline void sleepMs(int ms) {
    struct timespec req;
    req.tv_sec = ms / 1000;
    req.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    struct timespec rem;
    while (::nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

/// The system program directories, ended by an empty entry.
inline const char* const systemProgramDirs[] = {"/bin/",       "/sbin/",           "/usr/bin/", "/usr/sbin/",
                                                 "/usr/local/bin/", "/usr/local/sbin/", ""};

inline std::string findExecutable(int key, bool) {
    const char* name = key == CMD_PIDOF ? "pidof" : key == CMD_PS ? "ps" : nullptr;
    if (name == nullptr) return std::string();
    for (int i = 0; systemProgramDirs[i][0] != '\0'; ++i) {
        std::string candidate = std::string(systemProgramDirs[i]) + name;
        if (checkFileAttributes(candidate, IS_EXECUTABLE) == 0) return candidate;
    }
    return std::string();
}

}  // namespace processseam
}  // namespace orv
