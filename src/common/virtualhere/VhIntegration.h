#pragma once

// The USB-over-IP integration's process-wide switch.
//
// Threading: an atomic flag; set by the integration's start-up checks and
// cleared from any thread that disables the integration.

#include <atomic>

namespace orv {

// True when the integration is enabled and usable. Until the integration's
// start-up checks exist it stays false, as on a machine without it.
extern std::atomic<bool> vhIntegrationEnabled;

}  // namespace orv
