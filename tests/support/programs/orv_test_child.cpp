// A small program that the process tests start: one mode per first argument.
//
//   print N          N bytes 'x' on standard output
//   zeros N          N zero bytes on standard output
//   lines N          N lines "line <i>"
//   exit CODE        exits with CODE
//   signal NUMBER    ends itself by that signal
//   sleep MS         sleeps MS milliseconds, then exits 0
//   ignore-term      ignores SIGTERM, prints "ready", then sleeps up to 60 s
//   ids              "uid=<r> euid=<e> gid=<r> egid=<e> groups=<g1>,<g2>..."
//   fds              the open descriptors (from /proc/self/fd), blank-separated
//   stderr-open      "open" or "closed" for descriptor 2
//   both             "out" on standard output, then "err" on standard error
//   argv             each argument (argv[0] included) on its own line
//   env NAME         the variable's value, or "(unset)"
//   exe              the target of /proc/self/exe
//   now              the monotonic clock in milliseconds
//   cat              copies standard input to standard output
//   count-lines      the number of lines read from standard input
//   pid-of NAME      getProgramPid(NAME) as this program sees it
//   detached FILE MS writes "pid ppid sid sigign fds" to FILE (atomically), then
//                    sleeps MS milliseconds
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/system/OrvProcessStream.h"

namespace {

void sleepFor(long ms) {
    struct timespec req = {ms / 1000, (ms % 1000) * 1000000L};
    struct timespec rem;
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int printBytes(long count, char byte) {
    std::vector<char> block(65536, byte);
    while (count > 0) {
        size_t now = count < static_cast<long>(block.size()) ? static_cast<size_t>(count) : block.size();
        if (!writeAll(1, block.data(), now)) return 1;
        count -= static_cast<long>(now);
    }
    return 0;
}

// The open descriptors in ascending order, joined by separator.
std::string openDescriptors(const char* separator) {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return "?";
    const int own = dirfd(dir);
    std::vector<int> fds;
    while (struct dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        int fd = std::atoi(entry->d_name);
        if (fd != own) fds.push_back(fd);
    }
    closedir(dir);
    std::sort(fds.begin(), fds.end());
    std::string text;
    for (size_t i = 0; i < fds.size(); ++i) text += (i ? separator : "") + std::to_string(fds[i]);
    return text;
}

std::string sigIgnMask() {
    FILE* f = std::fopen("/proc/self/status", "re");
    if (f == nullptr) return "?";
    char line[512];
    std::string mask = "?";
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, "SigIgn:", 7) == 0) {
            mask = line + 7;
            while (!mask.empty() && (mask.back() == '\n' || mask.front() == '\t' || mask.front() == ' ')) {
                if (mask.back() == '\n') mask.pop_back();
                else mask.erase(0, 1);
            }
        }
    }
    std::fclose(f);
    return mask;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 100;
    const std::string mode = argv[1];
    const char* value = argc > 2 ? argv[2] : "0";

    if (mode == "print") return printBytes(std::atol(value), 'x');
    if (mode == "zeros") return printBytes(std::atol(value), '\0');
    if (mode == "lines") {
        for (long i = 1; i <= std::atol(value); ++i) std::printf("line %ld\n", i);
        return 0;
    }
    if (mode == "exit") return std::atoi(value);
    if (mode == "signal") {
        int sig = std::atoi(value);
        signal(sig, SIG_DFL);
        raise(sig);
        return 101;
    }
    if (mode == "sleep") {
        sleepFor(std::atol(value));
        return 0;
    }
    if (mode == "ignore-term") {
        signal(SIGTERM, SIG_IGN);
        std::printf("ready\n");
        std::fflush(stdout);
        sleepFor(60000);
        return 0;
    }
    if (mode == "ids") {
        std::vector<gid_t> groups(static_cast<size_t>(getgroups(0, nullptr) + 1));
        int n = getgroups(static_cast<int>(groups.size()), groups.data());
        std::printf("uid=%u euid=%u gid=%u egid=%u groups=", getuid(), geteuid(), getgid(), getegid());
        for (int i = 0; i < n; ++i) std::printf("%s%u", i ? "," : "", groups[static_cast<size_t>(i)]);
        std::printf("\n");
        return 0;
    }
    if (mode == "fds") {
        std::printf("%s\n", openDescriptors(" ").c_str());
        return 0;
    }
    if (mode == "stderr-open") {
        std::printf("%s\n", fcntl(2, F_GETFD) < 0 ? "closed" : "open");
        return 0;
    }
    if (mode == "both") {
        writeAll(1, "out\n", 4);
        writeAll(2, "err\n", 4);
        return 0;
    }
    if (mode == "argv") {
        for (int i = 0; i < argc; ++i) std::printf("%s\n", argv[i]);
        return 0;
    }
    if (mode == "env") {
        const char* text = std::getenv(value);
        std::printf("%s\n", text != nullptr ? text : "(unset)");
        return 0;
    }
    if (mode == "exe") {
        char target[4096];
        ssize_t n = readlink("/proc/self/exe", target, sizeof target - 1);
        if (n < 0) return 1;
        target[n] = '\0';
        std::printf("%s\n", target);
        return 0;
    }
    if (mode == "now") {
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        std::printf("%lld\n", static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
        return 0;
    }
    if (mode == "cat") {
        char buffer[4096];
        for (;;) {
            ssize_t n = read(0, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            if (!writeAll(1, buffer, static_cast<size_t>(n))) return 1;
        }
        return 0;
    }
    if (mode == "count-lines") {
        long count = 0;
        int c;
        while ((c = std::getchar()) != EOF)
            if (c == '\n') ++count;
        std::printf("%ld\n", count);
        return 0;
    }
    if (mode == "pid-of") {
        std::printf("%d\n", orv::getProgramPid(value));
        return 0;
    }
    if (mode == "detached" && argc > 3) {
        const std::string file = argv[2];
        const std::string temp = file + ".tmp";
        const std::string fds = openDescriptors(",");
        FILE* f = std::fopen(temp.c_str(), "we");
        if (f == nullptr) return 1;
        std::fprintf(f, "%d %d %d %s %s\n", getpid(), getppid(), getsid(0), sigIgnMask().c_str(), fds.c_str());
        std::fclose(f);
        if (rename(temp.c_str(), file.c_str()) != 0) return 1;
        sleepFor(std::atol(argv[3]));
        return 0;
    }
    return 100;
}
