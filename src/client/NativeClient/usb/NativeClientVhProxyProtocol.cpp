#include "client/NativeClient/usb/NativeClientVhProxyProtocol.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>

#include "common/core/OrvLogComponents.h"
#include "common/net/OrvFieldNames.h"
#include "common/net/OrvMessage.h"
#include "common/system/OrvStringUtils.h"

namespace orv {

namespace {

constexpr int MSG_VH_PROXY_STATUS_REQUEST = 328;

std::string endpointText() { return std::string(VH_PROXY_HOST) + ":" + std::to_string(VH_PROXY_PORT); }

void closeQuietly(Poco::Net::StreamSocket& socket) {
    try {
        socket.shutdown();
    } catch (const Poco::Exception&) {
    }
    try {
        socket.close();
    } catch (const Poco::Exception&) {
    }
}

Poco::Net::ServerSocket& listenSocket() {
    static Poco::Net::ServerSocket* socket = new Poco::Net::ServerSocket;
    return *socket;
}

std::string readProcTable(const char* path) {
    std::ostringstream text;
    FILE* file = std::fopen(path, "re");
    if (file == nullptr) return std::string();
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.write(buffer, static_cast<std::streamsize>(got));
    std::fclose(file);
    return text.str();
}

}  // namespace

bool readFlag(const OrvMessage& message, const std::string& key) {
    if (!message.has(key)) return false;
    try {
        return message.getBool(key);
    } catch (const Poco::Exception&) {
        return false;  // getBool has written its line
    }
}

std::string vhProxyRequiredVersion() { return "16.0.0"; }

bool vhListenersOwnedByRoot(const std::string& table, int port, bool& anyListener) {
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
        const size_t colon = local.rfind(':');
        if (colon == std::string::npos) continue;
        char* end = nullptr;
        const unsigned long localPort = std::strtoul(local.c_str() + colon + 1, &end, 16);
        if (static_cast<int>(localPort) != port || state != "0A") continue;  // 0A: listening
        anyListener = true;
        if (uid != "0") return false;
    }
    return true;
}

bool isVHProxyListenerTrusted() {
    bool anyListener = false;
    const bool v4 = vhListenersOwnedByRoot(readProcTable("/proc/net/tcp"), VH_PROXY_PORT, anyListener);
    // A dual-stack IPv6 listener takes IPv4 connections too.
    const bool v6 = vhListenersOwnedByRoot(readProcTable("/proc/net/tcp6"), VH_PROXY_PORT, anyListener);
    return v4 && v6;
}

bool VHSendFrame(const std::string& text, Poco::Net::StreamSocket& socket) {
    if (text.size() > static_cast<size_t>(VH_PROXY_MAX_FRAME_LENGTH)) {
        ORV_LOG_ERROR_C(LOG_VH, "Can't send frame to server, " + std::to_string(text.size()) + " bytes is too long");
        closeQuietly(socket);
        return false;
    }
    const int32_t length = static_cast<int32_t>(text.size());
    try {
        if (socket.sendBytes(&length, sizeof length) != static_cast<int>(sizeof length)) {
            ORV_LOG_ERROR_C(LOG_VH, "Can't send frame to server");
            closeQuietly(socket);
            return false;
        }
        int sent = 0;
        while (sent < length) {
            const int n = socket.sendBytes(text.data() + sent, length - sent);
            if (n <= 0) {
                ORV_LOG_ERROR_C(LOG_VH, "Can't send full frame to server, only " + std::to_string(sent) + " of " +
                                            std::to_string(length) + " bytes sent");
                closeQuietly(socket);
                return false;
            }
            sent += n;
        }
        return true;
    } catch (const Poco::Exception& e) {
        ORV_LOG_ERROR_C(LOG_VH, "Can't send frame to server '" + e.displayText() + "'");
        closeQuietly(socket);
        return false;
    }
}

std::string VHReceiveFrame(Poco::Net::StreamSocket& socket) {
    std::string text;
    VHReceiveFrame(socket, text);
    return text;
}

bool VHReceiveFrame(Poco::Net::StreamSocket& socket, std::string& text) {
    text.clear();
    std::string reason;
    try {
        int32_t length = 0;
        char* header = reinterpret_cast<char*>(&length);
        int got = 0;
        while (got < static_cast<int>(sizeof length)) {
            const int n = socket.receiveBytes(header + got, static_cast<int>(sizeof length) - got);
            if (n <= 0) break;
            got += n;
        }
        if (got != static_cast<int>(sizeof length)) {
            logError("Can't read message size, only " + std::to_string(got) + " bytes read");
            reason = systemErrorText(errno);
        } else if (length < 0 || length > VH_PROXY_MAX_FRAME_LENGTH) {
            logError("Refusing message size " + std::to_string(length) + ", allowed are 0 to " +
                     std::to_string(VH_PROXY_MAX_FRAME_LENGTH) + " bytes");
            reason = "message size out of range";
        } else {
            std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
            int received = 0;
            while (received < length) {
                const int n = socket.receiveBytes(buffer.data() + received, length - received);
                if (n <= 0) {
                    logError("Received only " + std::to_string(received) + " bytes of message, should be " +
                             std::to_string(length) + ", err '" + systemErrorText(errno) + "'");
                    reason = systemErrorText(errno);
                    break;
                }
                received += n;
            }
            if (received == length) {
                text.assign(buffer.data());  // up to the first NUL byte
                return !text.empty();
            }
        }
    } catch (const Poco::TimeoutException&) {
        reason = "no answer within " + std::to_string(VH_PROXY_IO_TIMEOUT_MS) + " ms";
    } catch (const Poco::Exception& e) {
        reason = e.displayText();
    }
    logError("Failed to receive message '" + reason + "'");
    closeQuietly(socket);
    text.clear();
    return false;
}

bool vhProxyRequest(const std::string& request, std::string& reply, bool logConnectError) {
    reply.clear();
    if (!isVHProxyListenerTrusted()) {
        ORV_LOG_ERROR_C(LOG_VH, "The listener on " + endpointText() + " does not belong to root, not using it");
        return false;
    }
    Poco::Net::StreamSocket socket;
    try {
        socket.connect(Poco::Net::SocketAddress(VH_PROXY_HOST, static_cast<Poco::UInt16>(VH_PROXY_PORT)),
                       Poco::Timespan(VH_PROXY_CONNECT_TIMEOUT_MS * 1000));
    } catch (const Poco::Exception&) {
        const std::string line = "Can't connect locally to server (" + endpointText() + ") vhproxy not started ?";
        if (logConnectError) {
            logError(line);
        } else {
            ORV_LOG_DEBUG(line);
        }
        return false;
    }
    try {
        socket.setSendTimeout(Poco::Timespan(VH_PROXY_IO_TIMEOUT_MS * 1000));
        socket.setReceiveTimeout(Poco::Timespan(VH_PROXY_IO_TIMEOUT_MS * 1000));
        socket.setNoDelay(true);
    } catch (const Poco::Exception& e) {
        logError("Can't set up the connection to vhproxy '" + e.displayText() + "'");
        closeQuietly(socket);
        return false;
    }
    if (!VHSendFrame(request, socket)) return false;
    if (!VHReceiveFrame(socket, reply)) return false;
    closeQuietly(socket);
    return true;
}

bool checkVHProxyVersion(bool* serverRunning, bool* serverService, bool* compatible) {
    std::string reply;
    if (!vhProxyRequest(OrvMessage(MSG_VH_PROXY_STATUS_REQUEST).toString(), reply, false)) {
        ORV_LOG_DEBUG_C(LOG_VH, "vhproxy is not running");
        return false;
    }
    ORV_LOG_DEBUG_C(LOG_VH, "Received " + reply);
    const OrvMessage message(reply);
    if (!message.valid || message.object.isNull()) {
        ORV_LOG_ERROR_C(LOG_VH, "vhproxy sent a status reply that is no JSON object");
        return false;
    }
    if (serverRunning != nullptr) *serverRunning = readFlag(message, ORV_MSG_VH_SVR_RUNNING);
    if (serverService != nullptr) *serverService = readFlag(message, ORV_MSG_VH_SVR_SERVICE);
    if (compatible != nullptr) {
        const std::string required = vhProxyRequiredVersion();
        const std::string version = message.has(ORV_MSG_VH_PROXY_VERSION) ? message.getString(ORV_MSG_VH_PROXY_VERSION)
                                                                          : std::string();
        if (version.empty()) {
            ORV_LOG_WARNING_C(LOG_VH, "Incompatible vhproxy daemon found.  Running version: unknown.  Required version: '" +
                                          required + "'");
            *compatible = false;
        } else {
            *compatible = version == required;
            if (!*compatible)
                ORV_LOG_WARNING_C(LOG_VH, "Incompatible vhproxy daemon found.  Running version: '" + version +
                                              "'.  Required version: '" + required + "'");
        }
    }
    return true;
}

bool VHInitServer() {
    Poco::Net::ServerSocket& server = listenSocket();
    try {
        // No port reuse: a second process must not share the proxy's port.
        server.bind(Poco::Net::SocketAddress(VH_PROXY_HOST, static_cast<Poco::UInt16>(VH_PROXY_PORT)), true, false);
        server.listen(12);
    } catch (const Poco::Exception& e) {
        const int error = errno;
        try {
            server.close();
        } catch (const Poco::Exception&) {
        }
        logFatal("VHInitServer: Bind of socket failed '" + e.displayText() + "' + '" + systemErrorText(error) + "'");
        return false;
    }
    ORV_LOG_DEBUG("VHInitServer: Listen socket created at port " + std::to_string(VH_PROXY_PORT));
    return true;
}

int VHAcceptConnection(int timeoutMs, Poco::Net::StreamSocket& socket) {
    Poco::Net::ServerSocket& server = listenSocket();
    try {
        Poco::Net::Socket::SocketList readList{server};
        Poco::Net::Socket::SocketList writeList;
        Poco::Net::Socket::SocketList errorList{server};
        Poco::Net::Socket::select(readList, writeList, errorList, Poco::Timespan(static_cast<long long>(timeoutMs) * 1000));
        if (!errorList.empty()) return -1;
        if (readList.empty()) return 0;
        Poco::Net::SocketAddress peer;
        socket = server.acceptConnection(peer);
        return 1;
    } catch (const Poco::Exception&) {
        return -1;
    }
}

void VHCloseServer() {
    try {
        listenSocket().close();
    } catch (const Poco::Exception&) {
    }
}

Poco::Net::StreamSocket* VHNewSocket() { return new Poco::Net::StreamSocket; }

void VHDeleteSocket(Poco::Net::StreamSocket*& socket) {
    delete socket;
    socket = nullptr;
}

}  // namespace orv
