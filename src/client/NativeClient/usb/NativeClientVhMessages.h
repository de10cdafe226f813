#pragma once

// The USB support's messages to its three peers: the server and the page
// through the registered server connection, and the privileged proxy.
//
// Threading: the senders to the server and the page take vhSupportMutex
// (recursive) for their use of the registered connection; the tunnel
// notices talk to the proxy and take no lock.

#include <string>

namespace orv {

enum VHMessageType : int {
    VH_MSG_LIST_DEVICES = 324,
    VH_MSG_DEVICE_LIST = 325,
    VH_MSG_CONNECT_DEVICE = 326,
    VH_MSG_DISCONNECT_DEVICE = 327,
    VH_MSG_PROXY_STATUS_REQUEST = 328,
    VH_MSG_CLIENT_FORCE_BIND_REQUEST = 330,
    VH_MSG_PROXY_STATUS_TUNNEL_DISCONNECTED = 331,
    VH_MSG_DEVICE_CONNECTED = 332,
    VH_MSG_DEVICE_DISCONNECTED = 333,
    VH_MSG_PROXY_STATUS_TUNNEL_CONNECTED = 334,
};

/// A device request or notification for the server: "VHSvrName",
/// "VHDevAddress", "VHDevPrettyName"; dropped without a registered connection.
void sendVHRequestToServer(int type, const std::string& address, const std::string& prettyName,
                           const std::string& label);
/// A message text for the server, labelled "VH Request".
void vhUpdateServer(const std::string& text);
/// A text for the page.
void vhUpdateWebClient(const std::string& text, bool updateLogging);
/// The page's error form of VH_DEVICE_LIST: "VHErrType" 4, "VHErrCode" 999, "VHErrMsg".
void sendVHErrorToWebClient(const std::string& text);
/// The same form for a device request that failed: "VHErrType" 2, the code and the text.
void sendVHRequestErrorToWebClient(int code, const std::string& text);
/// Tells the proxy that the USB-forwarding tunnel is up (VH_PROXY_STATUS_TUNNEL_CONNECTED).
void signalVHTunnelStarted();
/// Tells the proxy that it is down (VH_PROXY_STATUS_TUNNEL_DISCONNECTED).
void signalVHTunnelStopped();

}  // namespace orv
