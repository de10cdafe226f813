// Programs started with a stdio stream on their output, programs joined by
// pipes, detached programs, and the lookup of running programs by name.
//
// Threading: the functions run in the calling thread and block it only for
// the starts (for daemonize, until the detached program has been executed;
// for getProgramPid, for the run of "pidof"). The handles passed in must not
// be used by another thread during a call.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "common/system/ChildProcess.h"

namespace orv {

/// Starts program with arguments (no user switch, no delay, the caller's
/// environment) into child. Without outFd the stream reads the program's
/// output pipe ("r"); with outFd it is a write stream ("w") on *outFd, which
/// it then owns. fdOut (or null) receives the stream's descriptor. The
/// stream is also child.output and belongs to the handle. Null when the
/// start failed or no stream could be made.
FILE* startProgramStream(ChildProcess& child, const std::string& prefix, const std::string& program,
                         const std::vector<std::string>& arguments, int* stdinFd, int* outFd, int* fdOut,
                         bool joinStderr, int keepAfterParentExit, int execOnly);

/// The full form with no standard input, a new output pipe,
/// keepAfterParentExit on and no exec-only mode.
FILE* startProgramStream(ChildProcess& child, const std::string& prefix, const std::string& program,
                         const std::vector<std::string>& arguments, int* fdOut, bool joinStderr);

/// Starts program detached: in a new session, not a child of the caller,
/// ignoring SIGHUP and SIGCHLD (every other signal at its default, none
/// blocked), with the caller's descriptors 0 to 2 only.
/// True once the program has been executed and the intermediate process
/// reaped; false when the start was refused or failed at any step.
bool daemonize(const std::string& prefix, const std::string& program, const std::vector<std::string>& arguments);

/// Starts right (its standard input the pipe from left, standard error
/// joined, killed with the caller) and then left (standard input *leftStdin
/// or the caller's, standard error closed, kept after the caller ends). The
/// caller keeps no end of the connecting pipe. Returns right's output
/// stream (also when left could not start), or null when right could not.
FILE* connectPrograms(const std::string& prefix, int* leftStdin, ChildProcess& left, const std::string& leftProgram,
                      const std::vector<std::string>& leftArguments, ChildProcess& right,
                      const std::string& rightProgram, const std::vector<std::string>& rightArguments);

/// The same with three programs: first feeds middle, middle feeds right.
/// The first program is not started when the middle one could not be.
FILE* connectPrograms(const std::string& prefix, int* firstStdin, ChildProcess& first,
                      const std::string& firstProgram, const std::vector<std::string>& firstArguments,
                      ChildProcess& middle, const std::string& middleProgram,
                      const std::vector<std::string>& middleArguments, ChildProcess& right,
                      const std::string& rightProgram, const std::vector<std::string>& rightArguments);

/// The id of a running process of that program other than the caller, 0
/// when there is none. Only processes of this user (or of root) whose
/// executable is that program count: the file itself when a path is given,
/// a file of that name when only a name is. A privileged process (real or
/// effective user root) whose executable this user may not read counts by
/// its name.
int getProgramPid(const std::string& program);

/// getProgramPid is above 0.
bool isProgramRunning(const std::string& program);

/// SIGTERM to the process getProgramPid finds; true when it was delivered.
bool stopProgram(const std::string& program);

/// Logs the system's process list ("ps -ef") at debug level, line by line.
void logProcessList(const std::string& program);

}  // namespace orv
