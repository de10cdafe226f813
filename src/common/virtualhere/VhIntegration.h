#pragma once

// The USB-over-IP integration's process-wide switch and the ports of its
// forwarding tunnel.
//
// Threading: an atomic flag; set by the integration's start-up checks and
// cleared from any thread that disables the integration. The port entries are
// safe to read from any thread (ConfigEntry.h).

#include <atomic>

namespace orv {

class ConfigIntValue;

// True when the integration is enabled and usable. Until the integration's
// start-up checks exist it stays false, as on a machine without it.
extern std::atomic<bool> vhIntegrationEnabled;

/// `Client.VirtualHere.ServerPort`, 17570 (1..65536): the server end of the USB tunnel.
extern ConfigIntValue& configVhServerPort;
/// `Client.VirtualHere.ClientPort`, 17574 (1..65536): the client end of the USB tunnel.
extern ConfigIntValue& configVhClientPort;

}  // namespace orv
