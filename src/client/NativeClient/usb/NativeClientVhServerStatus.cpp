#include "client/NativeClient/usb/NativeClientVhServerStatus.h"

#include "client/NativeClient/usb/NativeClientVhMessages.h"
#include "client/NativeClient/usb/NativeClientVhProxyProtocol.h"
#include "client/NativeClient/usb/NativeClientVhSupport.h"
#include "common/core/OrvLogComponents.h"
#include "common/net/OrvFieldNames.h"
#include "common/net/OrvMessage.h"
#include "common/system/OrvTime.h"
#include "common/virtualhere/VhArguments.h"

namespace orv {

bool queryVHServerStatus(std::string& serverName) {
    std::string reply;
    if (!vhProxyRequest(OrvMessage(VH_MSG_PROXY_STATUS_REQUEST).toString(), reply, true)) {
        ORV_LOG_ERROR_C(LOG_VH, "vhproxy down");
        return false;
    }
    const OrvMessage status(reply);
    if (!status.valid || status.object.isNull()) {
        ORV_LOG_ERROR_C(LOG_VH, "NativeClientVHSupport: vhproxy sent a status reply that is no JSON object");
        return false;
    }
    if (!readFlag(status, ORV_MSG_VH_SVR_RUNNING)) {
        ORV_LOG_ERROR_C(LOG_VH, "NativeClientVHSupport: VirtualHere server not running");
        return false;
    }
    const std::string name = status.getString(ORV_MSG_VH_SVR_NAME);
    if (!validateVHArgument(name, VH_ARG_SERVER_NAME)) {
        OrvScopedLock lock(&vhSupportMutex);
        // The request must not carry the name that was just refused.
        vhServerName.clear();
        serverName.clear();
        requestVHClientConnect();
        return false;
    }
    {
        OrvScopedLock lock(&vhSupportMutex);
        vhServerName = name;
    }
    serverName = name;
    ORV_LOG_DEBUG_C(LOG_VH, "NativeClientVHSupport: Current VirtualHere server name: " + name);
    return true;
}

bool requestVHClientConnect() {
    OrvScopedLock lock(&vhSupportMutex);
    ORV_LOG_DEBUG_C(LOG_VH, "Connecting to vh-client on server");
    VHGlobalUsbEntryList::instance().resetStates(getMonotonicTimeMs());
    OrvMessage message(VH_MSG_CLIENT_FORCE_BIND_REQUEST);
    if (vhServerName.empty()) {
        ORV_LOG_DEBUG_C(LOG_VH, "Requesting vh-client to connect, server name not set");
    } else {
        ORV_LOG_DEBUG_C(LOG_VH, "Requesting vh-client to connect, server '" + vhServerName + "'");
    }
    message.setString(ORV_MSG_VH_SVR_NAME, vhServerName);
    vhUpdateServer(message.toString());
    vhForceBindDone = true;
    return true;
}

}  // namespace orv
