#pragma once

// The device-list cycle: ask the proxy for its list, load it when it
// changed under the server's allow list, tell the server what became bound,
// lost its binding or vanished, and push the list to the page.
//
// Threading: runs on its caller's thread (the support tick or a server
// connection). The exchange with the proxy runs without vhSupportMutex; the
// processing of the reply holds it.

#include <string>

#include "common/net/OrvMessage.h"
#include "common/virtualhere/VhUsbEntry.h"

namespace orv {

/// One pass; false when the exchange failed, the reply is unusable or lacks
/// its error fields.
bool requestDeviceList();
/// Loads the reply's list when it differs from the current one and reports
/// the changes; true when it differed. Takes vhSupportMutex.
bool processVHDeviceList(const OrvMessage& reply);
/// usbAllowList from usbAllowListText (caller holds vhSupportMutex).
void buildUSBAllowList();
/// Reports and deletes the records of the three change lists.
void notifyDeviceChanges(VHUsbEntryPtrList& unplugged, VHUsbEntryPtrList& disconnected,
                         VHUsbEntryPtrList& connected);
/// Asks the server to release the device; false for a null record.
bool requestDeviceUnbind(const VHUsbEntry* entry);

}  // namespace orv
