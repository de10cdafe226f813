#include "client/NativeClient/usb/NativeClientVhRequests.h"

#include <Poco/Exception.h>

#include "client/NativeClient/usb/NativeClientVhDeviceList.h"
#include "client/NativeClient/usb/NativeClientVhMessages.h"
#include "client/NativeClient/usb/NativeClientVhProxyProtocol.h"
#include "client/NativeClient/usb/NativeClientVhServerStatus.h"
#include "client/NativeClient/usb/NativeClientVhSupport.h"
#include "common/core/OrvLogComponents.h"
#include "common/net/OrvFieldNames.h"
#include "common/virtualhere/VhArguments.h"

namespace orv {

namespace {

constexpr int VH_REQUEST_FAILED_CODE = 999;

bool refuse(bool use, const std::string& why) {
    sendVHRequestErrorToWebClient(VH_REQUEST_FAILED_CODE,
                                  std::string(use ? "Can't connect USB device: " : "Can't disconnect USB device: ") + why);
    return false;
}

}  // namespace

bool handleVHMessage(const OrvMessage& message) {
    const int type = message.getType();
    ORV_LOG_DEBUG_C(LOG_VH, "Received vh message " + message.toLogString());
    try {
        if (type == VH_MSG_LIST_DEVICES) return requestDeviceList();
        if (type == VH_MSG_CONNECT_DEVICE || type == VH_MSG_DISCONNECT_DEVICE) {
            const bool use = type == VH_MSG_CONNECT_DEVICE;
            if (!message.has(ORV_MSG_VH_DEV_ADDRESS) || message.getString(ORV_MSG_VH_DEV_ADDRESS).empty()) {
                ORV_LOG_CRITICAL_C(LOG_VH, "NativeClientVHSupport: ORV_MSG_VH_DEV_ADDRESS value missing, " +
                                               message.toLogString());
                return refuse(use, "no device address");
            }
            bool nameKnown = false;
            {
                OrvScopedLock lock(&vhSupportMutex);
                nameKnown = !vhServerName.empty();
            }
            std::string name;
            if (!nameKnown && !queryVHServerStatus(name)) return refuse(use, "the USB server is not available");
            const std::string address = message.getString(ORV_MSG_VH_DEV_ADDRESS);
            if (!validateVHArgument(address, VH_ARG_DEVICE_ADDRESS)) return refuse(use, "invalid device address");
            return handleVHDeviceRequest(use, address);
        }
        ORV_LOG_ERROR_C(LOG_VH, "NativeClientVHSupport: Request type " + std::to_string(type) + " not handled");
        return false;
    } catch (const Poco::Exception& e) {
        ORV_LOG_ERROR_C(LOG_VH, "NativeClientVHSupport: Error during processing request of type " +
                                    std::to_string(type) + " '" + e.displayText() + "'");
    } catch (const std::exception& e) {
        ORV_LOG_ERROR_C(LOG_VH, "NativeClientVHSupport: Error during processing request of type " +
                                    std::to_string(type) + " '" + e.what() + "'");
    }
    return false;
}

bool handleVHDeviceRequest(bool use, const std::string& address) {
    VHUsbEntry entry;
    if (!VHGlobalUsbEntryList::instance().findByAddress(address, entry)) {
        ORV_LOG_WARNING_C(LOG_VH, "NativeClientVHSupport: VH entry not found for address " + address);
        return refuse(use, "unknown device");
    }
    if (entry.prettyName.empty()) {
        ORV_LOG_WARNING_C(LOG_VH, "NativeClientVHSupport: VH entry name not set for address " + address);
        return refuse(use, "unnamed device");
    }
    OrvMessage request(use ? VH_MSG_CONNECT_DEVICE : VH_MSG_DISCONNECT_DEVICE);
    request.setString(ORV_MSG_VH_DEV_ADDRESS, address);
    request.setString(ORV_MSG_VH_DEV_PRETTY_NAME, entry.prettyName);

    std::string replyText;
    if (!vhProxyRequest(request.toString(), replyText, true)) {
        ORV_LOG_DEBUG_C(LOG_VH, "vhproxy down");
        return refuse(use, "the USB proxy does not answer");
    }
    const OrvMessage reply(replyText);
    if (!reply.valid || reply.object.isNull() || !reply.has(ORV_MSG_VH_ERR_CODE)) {
        ORV_LOG_ERROR_C(LOG_VH, "NativeClientVHSupport: vhproxy sent a reply without ORV_MSG_VH_ERR_CODE");
        return refuse(use, "the USB proxy sent no usable reply");
    }
    int code = 0;
    try {
        code = reply.getInt(ORV_MSG_VH_ERR_CODE);
    } catch (const Poco::Exception&) {
        return refuse(use, "the USB proxy sent no usable reply");
    }
    if (code != 0) {
        const std::string text = reply.getString(ORV_MSG_VH_ERR_MSG);
        ORV_LOG_ERROR_C(LOG_VH, std::string(use ? "NativeClientVHSupport: Error connecting VH device: "
                                                : "NativeClientVHSupport: Error disconnecting VH device: ") +
                                    text);
        sendVHRequestErrorToWebClient(code, text);
        return false;
    }

    OrvScopedLock lock(&vhSupportMutex);
    if (!processVHDeviceList(reply)) ORV_LOG_DEBUG_C(LOG_VH, "Received message: " + reply.toString());
    vhUpdateWebClient(reply.toString(), true);
    request.setString(ORV_MSG_VH_SVR_NAME, vhServerName);
    ORV_LOG_DEBUG_C(LOG_VH, "Updating server: " + request.toString());
    vhUpdateServer(request.toString());
    return true;
}

}  // namespace orv
