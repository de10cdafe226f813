// Shared pieces of the program-start tests: the helper program
// orv_test_child, copies of it under other names, and small descriptor and
// stream readers.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef ORV_TEST_PROGRAM_DIR
#error "ORV_TEST_PROGRAM_DIR must name the directory of the helper programs"
#endif

namespace orv::test {

/// The helper program's path.
inline std::string childProgram() { return std::string(ORV_TEST_PROGRAM_DIR) + "/orv_test_child"; }

/// Copies the helper program to path with mode 0755 (true on success).
inline bool copyChildProgram(const std::string& path) {
    int in = ::open(childProgram().c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    bool ok = out >= 0;
    char buffer[65536];
    while (ok) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        ok = n > 0 && ::write(out, buffer, static_cast<size_t>(n)) == n;
    }
    ::close(in);
    if (out >= 0) ok = ::close(out) == 0 && ok;
    return ok && ::chmod(path.c_str(), 0755) == 0;
}

/// Everything readable from fd until its end (fd stays open).
inline std::string readToEnd(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

/// Everything readable from stream until its end (stream stays open).
inline std::string readToEnd(FILE* stream) {
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
    return text;
}

/// The descriptors open in this process.
inline std::vector<int> openDescriptors() {
    std::vector<int> fds;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return fds;
    const int own = ::dirfd(dir);
    while (struct dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        int fd = std::atoi(entry->d_name);
        if (fd != own) fds.push_back(fd);
    }
    ::closedir(dir);
    return fds;
}

/// Blocking reap; the raw wait status, or -1.
inline int reapStatus(int pid) {
    int status = 0;
    int rc;
    do {
        rc = ::waitpid(pid, &status, 0);
    } while (rc < 0 && errno == EINTR);
    return rc == pid ? status : -1;
}

/// Blocks until pid (a child) has ended, without reaping it.
inline bool awaitEndWithoutReaping(int pid) {
    siginfo_t info;
    int rc;
    do {
        rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    } while (rc < 0 && errno == EINTR);
    return rc == 0;
}

/// A copy of the helper program in the default install bin directory, for
/// the location rule; made only where this process may create it (as root).
/// Tests running in parallel may share and remove the directories, so the
/// copy is retried a few times.
class InstallDirProgram {
public:
    InstallDirProgram() {
        static int counter = 0;
        path_ = std::string(kBin) + "orv-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        for (int attempt = 0; attempt < 10 && !ok_; ++attempt) {
            ::mkdir("/opt", 0755);
            ::mkdir(kBase, 0755);
            ::mkdir(kBin, 0755);
            ok_ = copyChildProgram(path_);
        }
    }
    ~InstallDirProgram() {
        ::unlink(path_.c_str());
        // Fails harmlessly while another test (or an installation) uses them.
        ::rmdir(kBin);
        ::rmdir(kBase);
    }
    InstallDirProgram(const InstallDirProgram&) = delete;
    InstallDirProgram& operator=(const InstallDirProgram&) = delete;

    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }

private:
    static constexpr const char* kBase = "/opt/ubo-skylattice-client";
    static constexpr const char* kBin = "/opt/ubo-skylattice-client/bin/";
    std::string path_;
    bool ok_ = false;
};

}  // namespace orv::test
