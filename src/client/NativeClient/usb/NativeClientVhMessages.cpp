#include "client/NativeClient/usb/NativeClientVhMessages.h"

#include "client/NativeClient/usb/NativeClientVhProxyProtocol.h"
#include "client/NativeClient/usb/NativeClientVhSupport.h"
#include "common/core/OrvLogComponents.h"
#include "common/net/OrvFieldNames.h"
#include "common/net/OrvMessage.h"

namespace orv {

namespace {

void sendErrorForm(int type, int code, const std::string& text) {
    OrvScopedLock lock(&vhSupportMutex);
    OrvMessage message(VH_MSG_DEVICE_LIST);
    message.setInteger(ORV_MSG_VH_ERR_TYPE, type);
    message.setInteger(ORV_MSG_VH_ERR_CODE, code);
    message.setString(ORV_MSG_VH_ERR_MSG, text);
    vhUpdateWebClient(message.toString(), true);
}

void signalTunnel(int type, const std::string& doneLine) {
    std::string reply;
    if (vhProxyRequest(OrvMessage(type).toString(), reply, true)) ORV_LOG_DEBUG_C(LOG_VH, doneLine);
}

}  // namespace

void sendVHRequestToServer(int type, const std::string& address, const std::string& prettyName,
                           const std::string& label) {
    OrvScopedLock lock(&vhSupportMutex);
    OrvMessage message(type);
    message.setString(ORV_MSG_VH_SVR_NAME, vhServerName);
    message.setString(ORV_MSG_VH_DEV_ADDRESS, address);
    message.setString(ORV_MSG_VH_DEV_PRETTY_NAME, prettyName);
    const std::string text = message.toString();
    ORV_LOG_DEBUG_C(LOG_VH, "Sending vh request " + text);
    if (vhServerProxy != nullptr) vhServerProxy->sendVHTextToServer(text, label, true);
}

void vhUpdateServer(const std::string& text) {
    ORV_LOG_DEBUG_C(LOG_VH, "Updating server: msg '" + text + "'");
    OrvScopedLock lock(&vhSupportMutex);
    if (vhServerProxy != nullptr) {
        vhServerProxy->sendVHTextToServer(text, "VH Request", true);
    } else {
        ORV_LOG_ERROR_C(LOG_VH, "Can't update server, not connected");
    }
}

void vhUpdateWebClient(const std::string& text, bool updateLogging) {
    OrvScopedLock lock(&vhSupportMutex);
    if (vhServerProxy != nullptr) {
        vhServerProxy->sendVHTextToPage(text, updateLogging);
    } else {
        ORV_LOG_ERROR_C(LOG_VH, "Can't update WebClient, not connected");
    }
}

void sendVHErrorToWebClient(const std::string& text) { sendErrorForm(4, 999, text); }

void sendVHRequestErrorToWebClient(int code, const std::string& text) { sendErrorForm(2, code, text); }

void signalVHTunnelStarted() {
    signalTunnel(VH_MSG_PROXY_STATUS_TUNNEL_CONNECTED, "NativeClientVHSupport: Signaled tunnel has started");
}

void signalVHTunnelStopped() {
    signalTunnel(VH_MSG_PROXY_STATUS_TUNNEL_DISCONNECTED, "NativeClientVHSupport: Cleaned proxy state");
}

}  // namespace orv
