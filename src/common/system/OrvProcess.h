// Starting other programs as child processes, capturing their output, and
// testing and signalling running processes.
//
// Every start goes through startProgram: the program path (argv[0]) must be
// an existing regular file in an allowed location, judged by its real path,
// and exactly that file is executed (never a PATH search). Descriptors above
// 2 never reach the program. Every function that logs takes a log prefix
// that leads its lines as "<prefix>: ".
//
// Threading: all functions may be called from any thread; they block the
// calling thread for the start (and its delay) and, in the capture loop, for
// up to 16 seconds of silence per read. applicationPath has no lock: the
// start-up sets it before other threads run, since isAllowedProgramLocation
// writes its default into it while it is still empty.
#pragma once

#include <string>

#include "common/system/OrvExecutables.h"  // applicationPath, the system program directories

namespace orv {

/// Starts argv[0] with the arguments argv[1..] (argv is null-terminated).
/// *pidOut gets the new process id (0 in exec-only mode, -1 when the fork
/// failed). stdinFd (or null) becomes the program's standard input. outFdIn
/// (or null: a new close-on-exec pipe) becomes its standard output, and
/// *outFdOut gets a copy of *outFdIn or the pipe's read end, which the caller
/// then owns. joinStderr: standard error goes to the output too, else it is
/// closed. keepAfterParentExit false: the program is killed with SIGKILL when
/// the thread that started it ends. execOnly: no new process; the calling
/// process switches user and replaces itself with the program, returning
/// only after a refused check (a failed exec or user switch ends it with
/// status 255). userId above 0: the program runs as that user (password
/// record, group list, group and user id; a user without a password record
/// is refused). delayMs above 0: the calling thread waits that long before
/// the start, and the new process waits that long again before its exec, so
/// the program runs no sooner than twice the delay after the call. envp (or
/// null: the caller's environment) is the program's environment. The
/// program starts with every signal unblocked and at its default (the
/// caller's blocked and ignored signals do not reach it).
/// True when the new process was created; a failure of the exec or of the
/// user switch in the new process is logged here and the process ends with
/// status 255 (after a delay, a failed exec is told by that status alone).
bool startProgram(const std::string& prefix, char* const argv[], int* pidOut, int* stdinFd, int* outFdIn,
                  int* outFdOut, bool joinStderr, bool keepAfterParentExit, bool execOnly, int userId,
                  int delayMs, char* const envp[]);

/// startProgram with no standard-input descriptor, a new output pipe,
/// keepAfterParentExit false, no exec-only mode, no user switch, no delay and
/// the caller's environment.
bool startProgramPiped(const std::string& prefix, char* const argv[], int* pidOut, int* outFdOut,
                       bool joinStderr);

/// Starts program (which must be a regular file with the owner's execute bit
/// when not empty) with the space-separated tokens of argumentText through
/// startProgramPiped.
bool startCommandLine(const std::string& prefix, const std::string& program, const std::string& argumentText,
                      int* pidOut, int* outFdOut, bool joinStderr);

/// Runs program with argumentText and reads its output into buffer until the
/// output ends, the buffer is full or 16 seconds pass without output; then
/// kills and reaps the program. *length: the bytes captured (-1 when nothing
/// was started); *started: the start's result. True when a byte was captured.
bool runAndCapture(const std::string& prefix, const std::string& program, const std::string& argumentText,
                   char* buffer, int bufferSize, int* length, bool* started, bool joinStderr);

/// Captures up to 65,000 bytes. With *check true on entry: true (and *check
/// true) when a captured byte is not zero. False (and *check false) when
/// nothing was captured; false when *check was false on entry.
bool runAndCheckOutput(const std::string& prefix, const std::string& program, const std::string& argumentText,
                       bool* check, bool* started, bool joinStderr);
/// The same with standard error not joined.
bool runAndCheckOutput(const std::string& prefix, const std::string& program, const std::string& argumentText,
                       bool* check, bool* started);

/// output gets the captured bytes (up to 65,000) up to the first zero byte.
/// True when at least one byte was captured.
bool runAndGetOutput(const std::string& prefix, const std::string& program, const std::string& argumentText,
                     std::string& output, bool* started, bool joinStderr);

/// Number of space-separated tokens plus one, and 2 for a text without tokens.
int countArguments(const std::string& argumentText);

/// A malloc'd null-terminated vector: a copy of program, the tokens of
/// argumentText, null. *tokenCopy receives the malloc'd text the tokens
/// point into. The caller frees element 0, the array and *tokenCopy.
/// Null (and *tokenCopy null) when memory runs out.
char** buildArgumentVector(const std::string& program, const std::string& argumentText, char** tokenCopy);

/// True when the real user id is 0 or, failing that, the effective one.
bool isRunningAsRoot();

/// True when another program may be started from path, judged by its real
/// path (symbolic links and ".." resolved; a missing file by its text made
/// absolute and normalised): the system program directories, and anything
/// outside the default install bin directory, are allowed; a program of the
/// default install bin directory only when the client runs from there
/// (applicationPath, which gets that directory as its default here when
/// empty, with a warning line).
bool isAllowedProgramLocation(const std::string& path);

/// SIGTERM to pid; false for a pid of 0 or less (never a process group).
bool terminateProcess(int pid);
/// SIGKILL to pid; false for a pid of 0 or less (never a process group).
bool killProcess(int pid);
/// True when "/proc/<pid>" is a directory.
bool isProcessAlive(int pid);

}  // namespace orv
