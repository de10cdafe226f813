#pragma once

// The local USB-over-IP server's status and name as the proxy reports them,
// and the request that makes the server's USB-over-IP client connect to it.
//
// Threading: queryVHServerStatus talks to the proxy without a lock and
// stores the name under vhSupportMutex; requestVHClientConnect takes it.

#include <string>

namespace orv {

/// True when the proxy answered, its server runs and the name passed the
/// check; the name is then in `serverName` and in vhServerName. A rejected
/// name empties vhServerName, then asks for the client connection.
bool queryVHServerStatus(std::string& serverName);
/// Returns the devices to "discovered", sends VH_CLIENT_FORCE_BIND_REQUEST
/// with vhServerName and sets vhForceBindDone; true.
bool requestVHClientConnect();

}  // namespace orv
