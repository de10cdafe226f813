#pragma once

// Whether the program may run for this user: not as root unless the browser
// sandbox is switched off with QTWEBENGINE_DISABLE_SANDBOX exactly "1".
//
// The program asks before anything else, so a refused start writes no
// configuration or log file and starts no helper process.
//
// Threading: pure functions, any thread.

#include <string>
#include <sys/types.h>

/// "Can't run Ubo Skylattice Client as root".
extern const char* const ROOT_REFUSAL_TITLE;
/// "Running as root isn't supported.  Please run as a different user."
extern const char* const ROOT_REFUSAL_TEXT;

/// True when the effective user and the sandbox variable (null: not set)
/// forbid running.
bool mustRefuseRoot(uid_t effectiveUser, const char* sandboxVariable);
