#pragma once

// The client-side USB support: whether it runs, the registered server
// connection, the privileged proxy's liveness with its bounded relaunches,
// and the tick of the support thread. The state below is process-wide.
//
// Threading: vhSupportMutex (recursive) guards every text, flag and pointer
// of the state that is not an atomic. No exchange with the proxy happens
// while it is held, so a silent proxy never blocks the registration calls of
// the central event thread or a device request. Lock order: vhSupportMutex,
// then the device list's lock, then the server connection's own locks.

#include <atomic>
#include <cstdint>
#include <string>

#include "client/NativeClient/usb/NativeClientVhServerLink.h"
#include "common/core/OrvMutex.h"
#include "common/virtualhere/VhGlobalUsbEntryList.h"

namespace orv {

class NativeClientVHThread;

extern OrvMutex vhSupportMutex;
/// The registered server connection (not owned); under vhSupportMutex.
extern NativeClientVhServerLink* vhServerProxy;
/// The support thread (owned); start-up and stop path only.
extern NativeClientVHThread* vhSupportThread;
/// The proxy is known to run.
extern std::atomic<bool> vhProxyRunning;
/// Relaunches over the life of the process.
extern std::atomic<int> vhProxyRelaunchCount;
/// Ticks since the current server connection registered.
extern std::atomic<uint64_t> vhTickCount;
/// The tick at which "VHProxy is currently not connected" is next due (grows by 20).
extern std::atomic<int> vhProxyWarningPeriod;
/// The force-bind step is done for the current connection; under vhSupportMutex.
extern bool vhForceBindDone;
/// The local USB-over-IP server's name; under vhSupportMutex.
extern std::string vhServerName;
/// The current connection's allow list as the server sent it, the list built
/// from it, and whether the page sees disabled devices too; under vhSupportMutex.
extern std::string usbAllowListText;
extern VHAllowList usbAllowList;
extern bool showAllUsbDevices;
/// The first device list for the page is logged once per process; the first
/// changed list asks once per process for the client connection; under vhSupportMutex.
extern bool initialDeviceListPending;
extern bool initialClientConnectDone;

/// The integration's start-up check (initVirtualHereIntegration) and its line.
void initVHSupport(const std::string& applicationDirectory);
/// When the integration is on and no thread exists: launches the proxy and
/// starts the support thread.
void startVHSupport();
/// Stops and deletes the support thread when there is one.
void stopVHSupport();

/// Makes `proxy` the registered connection and starts its per-connection
/// state afresh: ticks, force-bind step, allow list (none until the
/// server's parameters arrive) and the show-all flag.
void RegisterServerProxy(NativeClientVhServerLink* proxy);
/// Clears the registration when `proxy` holds it; another's is left alone.
void UnregisterServerProxy(NativeClientVhServerLink* proxy);
/// The server parameters of `proxy`'s connection arrived: with
/// `hasAllowList` the allow-list text is replaced; either way the allow list
/// is rebuilt from the text and applied to the current devices. With
/// `hasShowAll` the show-all flag is set. Ignored for a connection that is
/// not the registered one.
void setVHServerParameters(NativeClientVhServerLink* proxy, bool hasAllowList, const std::string& allowListText,
                           bool hasShowAll, bool showAll);

/// True when the proxy is known to run, else when a trusted compatible one is found.
bool isVHProxyRunning();
/// Starts the proxy and waits (3 x 250 ms at most) for it to answer.
bool launchVHProxy();
/// The first and second call relaunch the proxy; the third switches USB
/// support off and tells the page; later ones do nothing.
void relaunchVHProxy();
/// Logs the reason and switches USB support off.
void disableVHSupport(const std::string& reason);
/// A device waits for a bind or a release.
bool hasPendingVHRequests();

/// The body of tick `n` of the support thread (n counts from 1): device-list
/// pass while the proxy runs and a connection is registered, and every 5th
/// tick the pending bind and release requests again.
void runVHSupportTick(uint64_t n);

}  // namespace orv
