#pragma once

// Stands in for the client-side USB support until it exists: as on a machine
// without USB forwarding, nothing is started and no device request is served.
// The server connection registers itself here so that the USB support can
// send through it once it exists.
//
// Threading: the start calls run on the start-up thread; the registration
// is guarded and may be called from any thread; the rest from a server
// connection's thread.

#include <string>

namespace orv {

class NativeClientServerProxy;
class OrvMessage;

// Starts the USB support thread when the integration is enabled; nothing here.
void startVHSupport();
// Starts the privileged USB proxy process; nothing here.
void startVHProxy();

// Remembers the connection through which USB support sends; warns when
// another one is still registered.
void RegisterServerProxy(NativeClientServerProxy* proxy);
// Forgets `proxy` when it is the registered one.
void UnregisterServerProxy(NativeClientServerProxy* proxy);
// The registered connection, or null.
NativeClientServerProxy* registeredServerProxy();
// Tells the privileged USB proxy that the USB tunnel is up; nothing here.
void signalVHTunnelStarted();
// Whether a privileged USB proxy answers; false here.
bool isVHProxyRunning();
// Starts the privileged USB proxy; here only the failure line.
void launchVHProxy();
// Serves a device request of the server; false here (no USB support).
bool handleVHMessage(const OrvMessage& message);

}  // namespace orv
