// Runs a program as the tests' child, in a process group of its own, with
// an environment the test gives, its standard output and error captured in a
// file; waits for its end with a time-out and tells whether anything of the
// group is left behind.
//
// Threading: one object per test thread.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace orv::test {

class ClientProgramRun {
public:
    /// Starts `program` with `args`; `env` replaces the whole environment.
    ClientProgramRun(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, const std::string& outputFile);
    /// Kills what is left of the group and reaps the child.
    ~ClientProgramRun();
    ClientProgramRun(const ClientProgramRun&) = delete;
    ClientProgramRun& operator=(const ClientProgramRun&) = delete;

    pid_t pid() const { return pid_; }
    /// Waits for the end; true when it ended in time. exitCode() is then the
    /// exit status (a signal's end counts as 128 + the signal).
    bool wait(int timeoutMs);
    bool ended() const { return ended_; }
    int exitCode() const { return exitCode_; }
    /// True while some process of the child's group is alive.
    bool groupAlive() const;
    /// Sends the signal to the whole group.
    void signalGroup(int signal) const;
    /// Everything the child wrote so far, and any sanitizer reports of it
    /// and of the programs it started.
    std::string output() const;

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
    std::string outputFile_;
};

/// The environment a client run needs: PATH, HOME, DISPLAY (when set), the
/// browser engine's settings for this machine (no sandbox as root, no GPU),
/// and of the test's own environment the sanitizers' options (in the
/// AddressSanitizer build, with Mesa's driver preloaded for the leak check)
/// and the temporary and runtime directories with the shader-cache switches,
/// so the client's files stay where the test run looks for what is left.
std::map<std::string, std::string> clientEnvironment(const std::string& home);

}  // namespace orv::test
