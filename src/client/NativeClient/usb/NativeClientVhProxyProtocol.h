#pragma once

// The channel to the privileged USB proxy: TCP on 127.0.0.1 port 7679, one
// request frame and one reply frame per connection. A frame is a signed
// 32-bit length in host byte order and that many bytes of message text
// (compact JSON, no terminating NUL).
//
// The proxy runs as root, so before every request the listener on the port
// must belong to root: any local user could bind the port while the real
// proxy is down and would then receive and answer the client's requests.
// Lengths are checked against VH_PROXY_MAX_FRAME_LENGTH and every step is
// bounded in time (connect 25 ms, each send and receive VH_PROXY_IO_TIMEOUT_MS).
//
// The listening side (VHInitServer, VHAcceptConnection) is the proxy's end;
// the client never calls it.
//
// Threading: the client side keeps no state: every call uses its own socket
// and may run on any thread; the calling thread blocks for one exchange.
// The listening socket is process-wide and unlocked: one thread uses it.

#include <string>

#include <Poco/Net/StreamSocket.h>

namespace orv {

class OrvMessage;

inline constexpr const char* VH_PROXY_HOST = "127.0.0.1";
inline constexpr int VH_PROXY_PORT = 7679;
inline constexpr int VH_PROXY_CONNECT_TIMEOUT_MS = 25;
/// Bound of each send and receive call of an exchange.
inline constexpr int VH_PROXY_IO_TIMEOUT_MS = 2000;
/// The longest frame text either side accepts (a device list is a few kB).
inline constexpr int VH_PROXY_MAX_FRAME_LENGTH = 16 * 1024 * 1024;

/// One exchange: `reply` is emptied, then holds the reply on true. False
/// when the listener is not root's, the connect fails (an error line when
/// `logConnectError`, else a debug line), a frame fails, the exchange times
/// out or the reply is empty. Never throws.
bool vhProxyRequest(const std::string& request, std::string& reply, bool logConnectError);

/// The status probe (VH_PROXY_STATUS_REQUEST): true when the proxy answered
/// with a JSON object; only then are the given outputs written (server
/// running, server service, version equal to vhProxyRequiredVersion). A
/// reply that is no JSON object gives false with a line. Never throws.
bool checkVHProxyVersion(bool* serverRunning, bool* serverService, bool* compatible);

/// A flag member of a reply: true when present and reading as 1; never throws.
bool readFlag(const OrvMessage& message, const std::string& key);

/// "16.0.0".
std::string vhProxyRequiredVersion();

/// Sends one frame; false (socket shut down and closed) when not all of it
/// went out or the text is longer than VH_PROXY_MAX_FRAME_LENGTH. Never throws.
bool VHSendFrame(const std::string& text, Poco::Net::StreamSocket& socket);
/// Receives one frame: the text up to its first NUL byte; empty (socket
/// shut down and closed) on any failure: a short header or body, a length
/// below 0 or above VH_PROXY_MAX_FRAME_LENGTH, a time-out. Never throws.
std::string VHReceiveFrame(Poco::Net::StreamSocket& socket);
/// The same with the result in `text`; true when it is not empty.
bool VHReceiveFrame(Poco::Net::StreamSocket& socket, std::string& text);

/// True when every socket listening on `port` in a /proc/net/tcp or tcp6
/// table belongs to user id 0; `anyListener` tells whether one was found.
bool vhListenersOwnedByRoot(const std::string& table, int port, bool& anyListener);
/// The same over this machine's IPv4 and IPv6 tables for VH_PROXY_PORT;
/// true as well when nothing listens (the connect then fails by itself).
bool isVHProxyListenerTrusted();

/// Binds the process-wide listening socket to 127.0.0.1:7679 (address reuse
/// on, port reuse off) and listens; false with a fatal line on failure.
bool VHInitServer();
/// Waits up to timeoutMs for a connection: 1 accepted into `socket`, 0 none
/// came, -1 an error.
int VHAcceptConnection(int timeoutMs, Poco::Net::StreamSocket& socket);
/// Closes the process-wide listening socket.
void VHCloseServer();
Poco::Net::StreamSocket* VHNewSocket();
void VHDeleteSocket(Poco::Net::StreamSocket*& socket);

}  // namespace orv
