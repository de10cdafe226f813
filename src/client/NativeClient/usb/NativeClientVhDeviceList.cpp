#include "client/NativeClient/usb/NativeClientVhDeviceList.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>

#include "client/NativeClient/usb/NativeClientVhMessages.h"
#include "client/NativeClient/usb/NativeClientVhProxyProtocol.h"
#include "client/NativeClient/usb/NativeClientVhServerStatus.h"
#include "client/NativeClient/usb/NativeClientVhSupport.h"
#include "common/core/OrvLogComponents.h"
#include "common/net/OrvFieldNames.h"
#include "common/system/OrvTime.h"

namespace orv {

namespace {

constexpr int VH_ERR_CODE_CLIENT_DISCONNECTED = 23;

// The list as the page gets it after every successful pass.
void sendDeviceListToPage() {
    Poco::JSON::Array::Ptr array = new Poco::JSON::Array;
    VHGlobalUsbEntryList::instance().storeList(*array, !showAllUsbDevices, getMonotonicTimeMs());
    OrvMessage message(VH_MSG_DEVICE_LIST);
    message.setArray(ORV_MSG_VH_DEVICE_LIST, array);
    message.setInteger(ORV_MSG_VH_ERR_CODE, 0);
    message.setInteger(ORV_MSG_VH_ERR_TYPE, 0);
    message.setString(ORV_MSG_VH_ERR_MSG, "");
    if (initialDeviceListPending) {
        ORV_LOG_DEBUG_C(LOG_VH, "Initial device list: " + message.toString());
        initialDeviceListPending = false;
    }
    vhUpdateWebClient(message.toString(), false);
}

}  // namespace

bool requestDeviceList() {
    std::string replyText;
    // The exchange runs unlocked: a slow proxy must not hold up the others.
    if (!vhProxyRequest(OrvMessage(VH_MSG_LIST_DEVICES).toString(), replyText, true)) {
        ORV_LOG_DEBUG_C(LOG_VH, "vhproxy down");
        relaunchVHProxy();
        return false;
    }
    const OrvMessage reply(replyText);
    if (!reply.valid || reply.object.isNull()) {
        ORV_LOG_ERROR_C(LOG_VH, "NativeClientVHSupport: vhproxy sent a device list that is no JSON object");
        return false;
    }

    OrvScopedLock lock(&vhSupportMutex);
    if (!reply.has(ORV_MSG_VH_ERR_TYPE) || !reply.has(ORV_MSG_VH_ERR_CODE)) {
        ORV_LOG_CRITICAL_C(LOG_VH, "Unsupported version of vhproxy running, please update installation");
        return false;
    }
    int type = 0;
    int code = 0;
    try {
        type = reply.getInt(ORV_MSG_VH_ERR_TYPE);
        code = reply.getInt(ORV_MSG_VH_ERR_CODE);
    } catch (const Poco::Exception&) {
        ORV_LOG_CRITICAL_C(LOG_VH, "Unsupported version of vhproxy running, please update installation");
        return false;
    }
    const std::string errorText = reply.has(ORV_MSG_VH_ERR_MSG) ? reply.getString(ORV_MSG_VH_ERR_MSG) : std::string();
    if (type == 2 || type == 4) {
        const std::string line = "Error: (" + std::to_string(code) + ") " + errorText;
        if (type == 2) {
            ORV_LOG_ERROR_C(LOG_VH, line);
        } else {
            ORV_LOG_CRITICAL_C(LOG_VH, line);
        }
        vhUpdateWebClient(reply.toString(), true);
        return true;
    }
    if (type != 0 && type != 1) return true;
    if (type == 1) ORV_LOG_DEBUG_C(LOG_VH, "Message: (" + std::to_string(code) + ") '" + errorText + "'");
    if (code == VH_ERR_CODE_CLIENT_DISCONNECTED) {
        ORV_LOG_DEBUG_C(LOG_VH, "requestDeviceList(): Client disconnected");
        return requestVHClientConnect();
    }

    if (processVHDeviceList(reply)) VHGlobalUsbEntryList::instance().dump();

    if (!vhForceBindDone && vhTickCount.load() > 2) {
        if (VHGlobalUsbEntryList::instance().countByState(VHUsbEntry::DISCOVERED) > 0) {
            requestVHClientConnect();
        } else {
            vhForceBindDone = true;
        }
    }
    sendDeviceListToPage();
    return true;
}

bool processVHDeviceList(const OrvMessage& reply) {
    OrvScopedLock lock(&vhSupportMutex);
    VHGlobalUsbEntryList& list = VHGlobalUsbEntryList::instance();
    if (!list.hasChanged(reply)) return false;
    ORV_LOG_DEBUG_C(LOG_VH, "NativeClientVHSupport: Received new device list");
    VHUsbEntryPtrList unplugged;
    VHUsbEntryPtrList disconnected;
    VHUsbEntryPtrList connected;
    if (list.loadList(reply, unplugged, disconnected, connected, usbAllowList, getMonotonicTimeMs()))
        ORV_LOG_DEBUG_C(LOG_VH, "NativeClientVHSupport: Loaded new device list");
    notifyDeviceChanges(unplugged, disconnected, connected);
    if (!initialClientConnectDone) {
        requestVHClientConnect();
        initialClientConnectDone = true;
    }
    return true;
}

void buildUSBAllowList() {
    OrvScopedLock lock(&vhSupportMutex);
    usbAllowList = VHAllowList::fromText(usbAllowListText);
    for (const std::string& entry : usbAllowList.entries)
        ORV_LOG_DEBUG_C(LOG_VH, "Adding allow list USB entry " + entry);
    VHGlobalUsbEntryList::instance().applyAllowList(usbAllowList);
}

void notifyDeviceChanges(VHUsbEntryPtrList& unplugged, VHUsbEntryPtrList& disconnected,
                         VHUsbEntryPtrList& connected) {
    for (const VHUsbEntry* entry : disconnected) {
        sendVHRequestToServer(VH_MSG_DEVICE_DISCONNECTED, entry->address, entry->prettyName, "Disconnect notification");
        ORV_LOG_DEBUG_C(LOG_VH, "Device disconnected " + entry->toString());
    }
    clearVHUsbEntryList(disconnected);
    for (const VHUsbEntry* entry : connected) {
        sendVHRequestToServer(VH_MSG_DEVICE_CONNECTED, entry->address, entry->prettyName, "Connect notification");
        ORV_LOG_DEBUG_C(LOG_VH, "Device connected " + entry->toString());
    }
    clearVHUsbEntryList(connected);
    for (const VHUsbEntry* entry : unplugged) {
        ORV_LOG_DEBUG_C(LOG_VH, "Device unplugged " + entry->toString());
        requestDeviceUnbind(entry);
    }
    clearVHUsbEntryList(unplugged);
}

bool requestDeviceUnbind(const VHUsbEntry* entry) {
    if (entry == nullptr) {
        ORV_LOG_ERROR_C(LOG_VH, "NativeClientVHSupport: VH entry not found during requestDeviceUnbind");
        return false;
    }
    OrvScopedLock lock(&vhSupportMutex);
    OrvMessage message(VH_MSG_DISCONNECT_DEVICE);
    message.setString(ORV_MSG_VH_DEV_ADDRESS, entry->address);
    message.setString(ORV_MSG_VH_DEV_PRETTY_NAME, entry->prettyName);
    message.setString(ORV_MSG_VH_SVR_NAME, vhServerName);
    vhUpdateServer(message.toString());
    return true;
}

}  // namespace orv
