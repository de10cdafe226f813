#pragma once

// The USB-over-IP integration's process-wide switches, its settings and its
// start-up step.
//
// Threading: the switches are atomics, set by the start-up and cleared from
// any thread that disables the integration; the error text is guarded.
// initVirtualHereIntegration runs on the start-up thread.

#include <atomic>
#include <string>

#include "common/config/ConfigBoolValue.h"
#include "common/config/ConfigIntValue.h"
#include "common/system/OrvGuardedText.h"

namespace orv {

/// True when the integration is enabled and usable: `Client.VirtualHere.Enabled`
/// after the installation checks; cleared whenever USB forwarding is disabled.
extern std::atomic<bool> vhIntegrationEnabled;
/// The same state as the web view shows it ("USB" / "NoUSB" in its agent).
extern std::atomic<bool> usbForwardingEnabled;
/// Why the integration was disabled last; empty when it never was.
extern GuardedText vhIntegrationErrorText;

/// `Client.VirtualHere.Enabled`, true.
extern ConfigBoolValue& configVirtualHereEnabled;
/// `Client.VirtualHere.IgnoreVersionMismatch`, false: a USB module library of
/// another version is used with a warning.
extern ConfigBoolValue& configVirtualHereIgnoreVersionMismatch;
/// `Client.VirtualHere.ServerPort`, 17570 (1 to 65536): the server's end of
/// the USB-forwarding tunnel.
extern ConfigIntValue& configVirtualHereServerPort;
/// `Client.VirtualHere.ClientPort`, 17574 (1 to 65536): the local end.
extern ConfigIntValue& configVirtualHereClientPort;

/// Once per process (later calls return at once): empties the error text,
/// sets both switches from `Client.VirtualHere.Enabled` and, when on and not
/// `server`, checks the installation (checkVirtualHereInstallation); a failed
/// check clears the switches and leaves its message in the error text.
void initVirtualHereIntegration(bool server, const std::string& applicationDirectory);

/// Clears both switches; a non-empty reason becomes the error text.
void disableVirtualHereIntegration(const std::string& reason);

}  // namespace orv
