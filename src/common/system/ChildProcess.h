// The handle of one started program: its process id, an optional stream on
// its output and its exit status.
//
// Threading: a handle belongs to one thread at a time and has no lock.
// wait blocks until the program ends, waitFor for about its time-out,
// terminate for the reap after SIGKILL, awaitOutput until bytes arrive or
// the output ends.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace orv {

class ChildProcess {
public:
    /// Stream on the program's output (set by startProgramStream); owned by
    /// the handle and closed by terminate.
    FILE* output = nullptr;
    /// Process id of the program; 0 when the handle holds none. Once the
    /// process has been reaped it is 0 again, so no signal can reach a later
    /// process that reuses the id.
    int pid = 0;
    /// Exit status of a normal exit; valid only when exited is true.
    int exitCode = 0;
    /// Passed to startProgram by run: false lets the program be killed with
    /// SIGKILL when the thread that started it ends.
    bool keepAfterParentExit = false;
    /// True once a normal exit has been recorded (a death by a signal
    /// records nothing).
    bool exited = false;

    /// An empty handle.
    ChildProcess() = default;
    /// terminate: a program still held is killed and reaped.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Starts program with arguments through startProgram (standard error
    /// joined to the output, the handle's keepAfterParentExit). outFd (or
    /// null) receives the program's output; without one the output goes to
    /// the null device, so a program that writes much is never blocked.
    /// With wait, waits for the program's end whatever the start's result.
    /// True when the program's process was created. In exec-only mode it
    /// returns only when the start was refused.
    bool run(const std::string& prefix, const std::string& program, const std::vector<std::string>& arguments,
             bool wait, bool execOnly, int userId, int delayMs, int* outFd, char* const envp[]);

    /// Blocks until the process has ended and reaps it (nothing when none is held).
    void wait();
    /// True when the process ended and was reaped within timeoutMs. A signal
    /// that interrupts the wait for the end ends it early with false, as a
    /// time-out does; the handle then still holds the process.
    bool waitFor(int timeoutMs);
    /// False when no process is held or it has ended (it is then reaped);
    /// true otherwise. Never blocks.
    bool isRunning();
    /// Kills and reaps the process, closes the output stream.
    void terminate();
    /// Sends the signal when a process is held; nothing else changes.
    void sendSignal(int signalNumber);
    /// pid is not 0.
    bool isStarted() const { return pid != 0; }
    /// True when at least one byte could be read from the output stream
    /// (up to four are read and dropped; blocks until they arrive or the
    /// output ends).
    bool awaitOutput();

private:
    void record(int status);
};

/// The program path of process pid, from its command line; empty when it
/// cannot be read.
std::string getProcessCommand(int pid);

}  // namespace orv
