#pragma once

// Control of the privileged USB proxy process: where its program is, whether
// a trustworthy instance runs and answers with the client's version, reusing
// or stopping it, and starting a new instance detached from the client.
//
// The program runs as root whoever starts it (root-owned, set-user-ID), so
// only such a file is ever run, and only a process whose executable is that
// very file is reused. A start is prepared completely before the fork; the
// new process makes async-signal-safe calls only, keeps no descriptor above
// 2, gets a minimal environment of its own and reports a failed exec back
// through a close-on-exec pipe.
//
// Threading: free functions without shared state except the id of the last
// started process (an atomic, for reaping it); any thread may call them.

#include <string>
#include <vector>

namespace orv {

/// "/opt/ubo-skylattice-client/bin/vhproxy" when that is a regular file,
/// else the application directory's "vhproxy".
std::string getVHProxyPath();
/// True when the proxy file is root-owned with the set-user-ID bit; false
/// with the critical line naming the path otherwise.
bool isVHProxyFileTrusted(const std::string& path, bool log);
/// True when a process runs whose executable is the trusted proxy file.
bool isVHProxyProcessRunning(bool log);
/// True when the proxy answered the status request; `compatible` then says
/// whether its version is the client's.
bool checkVHProxyReachable(bool& compatible);
/// Runs the trusted proxy program with `args` and waits for its end.
bool runVHProxyCommandWithOption(const std::vector<std::string>& args);
/// "--stopService" when a proxy process runs; true when none runs.
bool stopService();
/// True when a running proxy may be reused; stops one that does not answer
/// or has another version.
bool findOrReuseVHProxy();
/// Reuses a good proxy or starts one with "--runService". False when the
/// file is missing or untrusted, or the start failed (the exec included).
bool startVHProxy();
/// Reaps the last started proxy if it has ended; never blocks.
void reapVHProxyChild();

}  // namespace orv
