#include "support/ClientProgramRun.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "support/TempDir.h"

namespace orv::test {

namespace {

// The client detaches its standard error, where the sanitizers report: a
// sanitizer build's reports go instead to files beside the output (the
// runtime adds ".<pid>"), which output() appends.
std::string sanitizerLogPrefix(const std::string& outputFile) { return outputFile + ".sanitizer"; }

}  // namespace

ClientProgramRun::ClientProgramRun(const std::string& program, const std::vector<std::string>& args,
                                   const std::map<std::string, std::string>& env, const std::string& outputFile)
    : outputFile_(outputFile) {
    std::vector<std::string> argText = {program};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<std::string> envText;
    for (const auto& [name, value] : env) {
        const bool sanitizer = name == "ASAN_OPTIONS" || name == "TSAN_OPTIONS" || name == "UBSAN_OPTIONS";
        envText.push_back(name + "=" + value +
                          (sanitizer ? ":log_path=" + sanitizerLogPrefix(outputFile) : std::string()));
    }
    std::vector<char*> argv;
    for (std::string& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setpgid(0, 0);
        const int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) ::dup2(in, 0);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    if (pid_ > 0) ::setpgid(pid_, pid_);  // no race with the child's own call
    if (out >= 0) ::close(out);
}

ClientProgramRun::~ClientProgramRun() {
    if (pid_ <= 0) return;
    if (groupAlive()) ::kill(-pid_, SIGKILL);
    if (!ended_) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

bool ClientProgramRun::wait(int timeoutMs) {
    if (pid_ <= 0) return false;
    if (ended_) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(pid_, &status, WNOHANG);
        if (got == pid_) {
            ended_ = true;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool ClientProgramRun::groupAlive() const {
    if (pid_ <= 0) return false;
    // The reaped leader's group may still hold its children.
    return ::kill(-pid_, 0) == 0 || errno == EPERM;
}

void ClientProgramRun::signalGroup(int signal) const {
    if (pid_ > 0) ::kill(-pid_, signal);
}

std::string ClientProgramRun::output() const {
    std::string text = readWholeFile(outputFile_);
    const std::string prefix = sanitizerLogPrefix(outputFile_);
    const std::string::size_type slash = prefix.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : prefix.substr(0, slash);
    const std::string stem = prefix.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
    if (DIR* listing = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(listing)) {
            if (std::string_view(entry->d_name).substr(0, stem.size()) == stem) {
                text += readWholeFile(dir + "/" + entry->d_name);
            }
        }
        ::closedir(listing);
    }
    return text;
}

std::map<std::string, std::string> clientEnvironment(const std::string& home) {
    std::map<std::string, std::string> env;
    env["HOME"] = home;
    env["PATH"] = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    if (const char* display = std::getenv("DISPLAY")) env["DISPLAY"] = display;
    if (::geteuid() == 0) env["QTWEBENGINE_DISABLE_SANDBOX"] = "1";
    env["QTWEBENGINE_CHROMIUM_FLAGS"] = "--disable-gpu";
    // A sanitizer build's settings reach the child too, and the run's own
    // places for temporary files and its session bus.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "TMPDIR",
                             "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "QT_DISABLE_SHADER_DISK_CACHE",
                             "MESA_SHADER_CACHE_DISABLE"}) {
        if (const char* value = std::getenv(name)) env[name] = value;
    }
#ifdef ORV_CHILD_PRELOAD
    // Mesa unloads its driver while the program ends, before the leak check
    // at exit, which then finds the driver's allocations with no library to
    // name and so cannot tell them from the program's own. Loaded from the
    // start (after the sanitizer runtime, which must come first), the driver
    // stays until the check, and the suppressions name it.
    env["LD_PRELOAD"] = ORV_CHILD_PRELOAD;
#endif
    return env;
}

}  // namespace orv::test
