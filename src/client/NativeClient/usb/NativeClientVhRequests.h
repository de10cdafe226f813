#pragma once

// The server's requests about local USB devices: list, use (bind) or
// release one.
//
// Threading: the server connection's thread. No exchange with the proxy
// runs under vhSupportMutex.

#include <string>

#include "common/net/OrvMessage.h"

namespace orv {

/// VH_LIST_DEVICES, VH_CONNECT_DEVICE or VH_DISCONNECT_DEVICE from the
/// server; true when the request was carried out. A failed or refused device
/// request is reported to the page. Never throws for a valid type.
bool handleVHMessage(const OrvMessage& message);
/// Binds (`use`) or releases the device at `address`, which must be a
/// record of the current list; true when the proxy did it.
bool handleVHDeviceRequest(bool use, const std::string& address);

}  // namespace orv
