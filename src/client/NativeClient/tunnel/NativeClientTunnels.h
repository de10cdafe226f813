#pragma once

// Stands in for the port-tunnel module's start-up hook until the tunnels exist.

namespace orv {

// Start-up hook of the tunnel module; it has nothing to prepare.
void initTunnels();

}  // namespace orv
