#include "common/system/OrvReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/system/OrvStringUtils.h"

namespace orv {

namespace {

// The directory part of a path, with its final "/"; empty for a bare name.
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Makes the rename itself durable; a failure here leaves a complete file.
void syncDirectory(const std::string& directory) {
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

ReplacingFile::~ReplacingFile() { abandon(); }

void ReplacingFile::abandon() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
}

bool ReplacingFile::open(const std::string& target, std::string& reason) {
    abandon();
    target_ = target;

    struct stat old {};
    const bool present = ::lstat(target.c_str(), &old) == 0;
    if (present && !S_ISREG(old.st_mode)) {
        reason = "not a regular file";
        return false;
    }

    const std::string directory = directoryOf(target);
    std::string pattern = directory + "." + target.substr(directory.size()) + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        reason = systemErrorText(errno);
        return false;
    }
    tempPath_ = pattern;

    if (present) {
        // Only root may give a file away; a file of the caller's own stays
        // the caller's either way.
        (void)::fchown(fd, old.st_uid, old.st_gid);
    }
    if (::fchmod(fd, present ? (old.st_mode & 07777) : 0600) != 0) {
        reason = systemErrorText(errno);
        ::close(fd);
        abandon();
        return false;
    }
    stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
        reason = systemErrorText(errno);
        ::close(fd);
        abandon();
        return false;
    }
    return true;
}

bool ReplacingFile::commit(std::string& reason) {
    if (stream_ == nullptr) {
        reason = systemErrorText(EBADF);
        abandon();
        return false;
    }
    FILE* stream = stream_;
    stream_ = nullptr;
    // errno is only meaningful right after a call failed: a stream whose
    // earlier write failed reports EIO unless the flush names the reason.
    int error = EIO;
    bool ok = !std::ferror(stream);
    if (std::fflush(stream) != 0) {
        error = errno;
        ok = false;
    }
    if (ok && ::fsync(::fileno(stream)) != 0) {
        ok = false;
        error = errno;
    }
    if (std::fclose(stream) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(tempPath_.c_str(), target_.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        reason = systemErrorText(error);
        abandon();
        return false;
    }
    tempPath_.clear();
    syncDirectory(directoryOf(target_));
    return true;
}

}  // namespace orv
