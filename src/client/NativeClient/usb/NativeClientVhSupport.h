#pragma once

// Stands in for the client-side USB support until it exists: as on a machine
// without USB forwarding, nothing is started.
//
// Threading: start-up thread.

namespace orv {

// Starts the USB support thread when the integration is enabled; nothing here.
void startVHSupport();
// Starts the privileged USB proxy process; nothing here.
void startVHProxy();

}  // namespace orv
