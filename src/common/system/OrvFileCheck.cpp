#include "common/system/OrvFileCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <Poco/Path.h>

#include "common/core/OrvLogger.h"
#include "common/system/OrvReplacingFile.h"
#include "common/system/OrvStringUtils.h"

namespace orv {

namespace {

// Keeps the caller's view of errno across the log calls of a failure path.
class ErrnoKeeper {
public:
    ErrnoKeeper() : saved_(errno) {}
    ~ErrnoKeeper() { errno = saved_; }
    ErrnoKeeper(const ErrnoKeeper&) = delete;
    ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

private:
    int saved_;
};

bool isDirectory(const struct stat& st) { return (st.st_mode & S_IFMT) == S_IFDIR; }
bool isRegular(const struct stat& st) { return (st.st_mode & S_IFMT) == S_IFREG; }

// The stat step shared by both checks; 0 when stat succeeded.
FileCheckResult statPath(const std::string& path, const char* function, struct stat& st) {
    if (::stat(path.c_str(), &st) == 0) return CHECK_OK;
    const int error = errno;
    ErrnoKeeper keep;
    const std::string where = std::string(" in ") + function + ", '" + path + "'";
    switch (error) {
        case ENOENT:
            return CHECK_NOT_FOUND;
        case EACCES:
            logError("Access denied" + where);
            return CHECK_NOT_FOUND;
        case ENOTDIR:
            logError("Invalid argument" + where);
            return CHECK_NOT_FOUND;
        case ENAMETOOLONG:
        case ELOOP:
            logError("Path name too long" + where);
            return CHECK_NOT_FOUND;
        case ENOMEM:
        case EFAULT:
        case EOVERFLOW:
            logError("Internal error" + where + " '" + systemErrorText(error) + "'");
            return CHECK_NOT_FOUND;
        case EINVAL:
            logError("Error" + where);
            return CHECK_ERROR;
        default:
            logCritical("Unexpected error" + where);
            return CHECK_ERROR;
    }
}

// The permission and owner kinds, shared by files and directories.
FileCheckResult checkModeBits(const struct stat& st, FileCheck kind) {
    switch (kind) {
        case IS_EXECUTABLE:
            return (st.st_mode & S_IXUSR) != 0 ? CHECK_OK : CHECK_NOT_EXECUTABLE;
        case IS_READABLE:
            return (st.st_mode & S_IRUSR) != 0 ? CHECK_OK : CHECK_NOT_READABLE;
        case IS_WRITABLE:
            return (st.st_mode & S_IWUSR) != 0 ? CHECK_OK : CHECK_NOT_WRITABLE;
        case IS_GROUP_WRITABLE:
            return (st.st_mode & S_IWGRP) != 0 ? CHECK_OK : CHECK_NOT_WRITABLE;
        case IS_GROUP_READABLE:
            return (st.st_mode & S_IRGRP) != 0 ? CHECK_OK : CHECK_NOT_READABLE;
        case IS_SETUID_ROOT:
            return st.st_uid == 0 && (st.st_mode & S_ISUID) != 0 ? CHECK_OK : CHECK_NOT_SETUID_ROOT;
        default:
            return CHECK_OK;
    }
}

// Closes a descriptor on every path that does not hand it out.
class FdGuard {
public:
    explicit FdGuard(int fd) : fd_(fd) {}
    ~FdGuard() {
        if (fd_ >= 0) ::close(fd_);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

}  // namespace

FileCheckResult checkFileAttributes(const std::string& path, FileCheck kind) {
    if (path.empty()) {
        ErrnoKeeper keep;
        logError("Empty file path in checkFileAttributes");
        return CHECK_ERROR;
    }
    struct stat st {};
    const FileCheckResult found = statPath(path, "checkFileAttributes", st);
    if (found != CHECK_OK) return found;

    if (kind == IS_FS_ELEMENT) return CHECK_OK;
    if (kind == IS_DIRECTORY) return isDirectory(st) ? CHECK_OK : CHECK_NOT_DIRECTORY;
    if (!isRegular(st)) return CHECK_NOT_REGULAR;
    if (kind == IS_NOT_EMPTY) return st.st_size != 0 ? CHECK_OK : CHECK_EMPTY;

    const FileCheckResult bits = checkModeBits(st, kind);
    if (bits != CHECK_OK || kind != IS_WRITABLE) return bits;
    // The owner-write bit says little for root: try to open the file for
    // appending, which neither creates it nor changes its content.
    FILE* trial = safeFopen(path, OPEN_APPEND, true, false, false);
    if (trial == nullptr) return CHECK_NOT_WRITABLE;
    std::fclose(trial);
    return CHECK_OK;
}

FileCheckResult checkDirAttributes(const std::string& path, FileCheck kind) {
    if (path.empty()) {
        ErrnoKeeper keep;
        logError("Empty file path in checkDirAttributes");
        return CHECK_ERROR;
    }
    struct stat st {};
    const FileCheckResult found = statPath(path, "checkDirAttributes", st);
    if (found != CHECK_OK) return found;

    if (!isDirectory(st)) return CHECK_NOT_DIRECTORY;
    if (kind == IS_NOT_EMPTY) {
        ErrnoKeeper keep;
        logCritical("IS_NOT_EMPTY is not implemented for directories");
        return CHECK_NOT_DIRECTORY;
    }
    if (kind == IS_FS_ELEMENT) {
        ErrnoKeeper keep;
        logCritical("IS_FS_ELEMENT should not happen here");
        return CHECK_NOT_DIRECTORY;
    }
    return checkModeBits(st, kind);
}

int64_t getFileSize(const std::string& path) {
    ErrnoKeeper keepOnSuccess;
    if (path.empty()) {
        logError("Empty file path in getFileSize");
        return -1;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        logError("Access denied in getFileSize, '" + path + "', '" + systemErrorText(error) + "'");
        errno = error;
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

int safeOpen(const std::string& path, OpenMode mode, std::string& modeText, bool binary, bool expectPipe,
             bool followSymlinks) {
    int flags = O_RDONLY;
    mode_t permissions = 0;
    switch (mode) {
        case OPEN_READ:
            modeText = binary ? "rb" : "r";
            break;
        case OPEN_WRITE:
            flags = expectPipe ? O_WRONLY : (O_WRONLY | O_CREAT | O_TRUNC);
            permissions = 0600;
            modeText = binary ? "wb" : "w";
            break;
        case OPEN_APPEND:
            flags = O_WRONLY | O_CREAT | O_APPEND;
            permissions = 0600;
            modeText = binary ? "ab" : "a";
            break;
        default:
            break;
    }
    if (!followSymlinks) flags |= O_NOFOLLOW;
    // Non-blocking, so that a FIFO met where a file was expected cannot stall
    // the open before its type is checked; the flag is cleared again below.
    flags |= O_CLOEXEC | O_NONBLOCK;

    int fd = ::open(path.c_str(), flags, permissions);
    if (fd < 0 && expectPipe && errno == ENXIO && (flags & O_ACCMODE) == O_WRONLY) {
        // An expected pipe without a reader yet: waiting for the reader is the point.
        fd = ::open(path.c_str(), flags & ~O_NONBLOCK, permissions);
    }
    if (fd < 0) {
        const int error = errno;
        ErrnoKeeper keep;
        if (error == ELOOP) {
            logCritical("Found unexpected symlink at '" + path + "', refusing to open file");
        } else if (!expectPipe) {
            logError("Can't open file '" + path + "', '" + systemErrorText(error) + "'");
        }
        return -1;
    }
    FdGuard guard(fd);

    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ErrnoKeeper keep;
        logCritical("Can't retrieve stat information for '" + path + "', refusing to open file");
        return -1;
    }
    const mode_t type = st.st_mode & S_IFMT;
    const std::string quoted = "File to open '" + path + "'";
    if (expectPipe) {
        if (type != S_IFIFO) {
            ErrnoKeeper keep;
            logCritical(quoted + " is not pointing to fifo/pipe, refusing to open");
            return -1;
        }
    } else if (type != S_IFREG) {
        ErrnoKeeper keep;
        switch (type) {
            case S_IFDIR:
                logCritical(quoted + " points to directory, can't open");
                break;
            case S_IFCHR:
                logCritical(quoted + " points to character device, refusing to open");
                break;
            case S_IFBLK:
                logCritical(quoted + " points to block device, refusing to open");
                break;
            case S_IFIFO:
                logCritical(quoted + " points to fifo/pipe, refusing to open");
                break;
            case S_IFSOCK:
                logCritical(quoted + " points to socket, refusing to open");
                break;
            default:
                logCritical(quoted + " is no regular file, refusing to open");
                break;
        }
        return -1;
    }

    if (expectPipe && (flags & O_ACCMODE) == O_RDONLY) {
        // The type is checked; now wait for a writer as a blocking open of a
        // pipe does, or a read before the writer came would see an end at
        // once. Reopening through our own descriptor opens that very pipe.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        int blocking;
        do {
            blocking = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
        } while (blocking < 0 && errno == EINTR);
        if (blocking < 0) return -1;
        FdGuard reopened(blocking);
        struct stat again {};
        if (::fstat(blocking, &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino) {
            ErrnoKeeper keep;
            logCritical("Can't retrieve stat information for '" + path + "', refusing to open file");
            return -1;
        }
        return reopened.release();
    }

    const int statusFlags = ::fcntl(fd, F_GETFL);
    if (statusFlags < 0 || ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
        ErrnoKeeper keep;
        logCritical("Can't set blocking mode for '" + path + "', refusing to open file");
        return -1;
    }
    return guard.release();
}

FILE* safeFopen(const std::string& path, OpenMode mode, bool binary, bool expectPipe, bool followSymlinks) {
    std::string modeText;
    const int fd = safeOpen(path, mode, modeText, binary, expectPipe, followSymlinks);
    if (fd < 0) return nullptr;
    FdGuard guard(fd);
    if (modeText.empty()) {
        const int error = errno;
        ErrnoKeeper keep;
        logCritical("Undefined open mode, refusing to open fd, '" + systemErrorText(error) + "'");
        return nullptr;
    }
    FILE* stream = ::fdopen(fd, modeText.c_str());
    if (stream == nullptr) {
        const int error = errno;
        ErrnoKeeper keep;
        logError("Can't reopen file '" + path + "', mode '" + modeText + "', '" + systemErrorText(error) + "'");
        return nullptr;
    }
    guard.release();
    if (mode == OPEN_WRITE && expectPipe) std::setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

FileCheckResult writeFileBuffer(const std::string& directory, const std::string& fileName, const uint8_t* buffer,
                                uint32_t size, std::string& message) {
    message.clear();
    if (buffer == nullptr) {
        message = "File buffer is null";
        return CHECK_ERROR;
    }
    if (size == 0) {
        message = "File size is zero";
        return CHECK_ERROR;
    }
    // A name, not a path: nothing may land outside the directory.
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos) {
        message = "Invalid file name '" + fileName + "'";
        return CHECK_ERROR;
    }
    if (checkFileAttributes(directory, IS_DIRECTORY) != CHECK_OK) {
        message = "Directory " + directory + " doesn't exists";
        return CHECK_DIR_MISSING;
    }
    if (checkDirAttributes(directory, IS_WRITABLE) != CHECK_OK) {
        message = "Directory " + directory + " is not writable";
        return CHECK_DIR_NOT_WRITABLE;
    }
    const Poco::Path targetPath(directory + "/" + fileName);
    const std::string target = targetPath.toString();

    if (checkFileAttributes(target, IS_EXISTING) == CHECK_OK) {
        if (checkFileAttributes(target, IS_WRITABLE) != CHECK_OK) {
            message = "File " + target + " exists and can't be overwritten";
            return CHECK_NOT_WRITABLE;
        }
        message = "Overwritting file " + target;
    }
    // Whatever stands at the target and is no regular file (a link, a
    // directory, a pipe) is not replaced; the replacing file refuses it.
    ReplacingFile file;
    std::string reason;
    if (!file.open(target, reason)) {
        message = "Can't open file to write";
        return CHECK_WRITE_FAILED;
    }
    const bool written = std::fwrite(buffer, 1, size, file.stream()) == size;
    if (!written || !file.commit(reason)) {
        message = "Can't write file";
        return CHECK_WRITE_FAILED;
    }
    return CHECK_OK;
}

}  // namespace orv
