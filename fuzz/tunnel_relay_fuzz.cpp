// Tunnel frames from the server into a tunnel's relay.
//
// The first byte picks the tunnel kind (bit 0: a client tunnel, else a
// server tunnel whose local port is a listener of this program). The rest is
// a sequence of WebSocket messages the server sends, each one byte of kind,
// a two-byte big-endian length and that many bytes: kind 0 a binary message,
// 1 a text message, 2 a PING, 3 a binary message padded with zeros to just
// above the largest frame the relay takes, 4 the same to just below it. The
// server then closes the WebSocket, and the relay must end by itself and
// leave no thread or socket behind.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/StreamSocketImpl.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/Net/WebSocketImpl.h>
#include <Poco/Timespan.h>

#include "client/NativeClient/tunnel/OrvTunnelClientInterface.h"
#include "client/NativeClient/tunnel/OrvTunnelFrame.h"
#include "client/NativeClient/tunnel/OrvTunnelServerInterface.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvWebSocket.h"
#include "FuzzLogger.h"

namespace {

using namespace orv;

// A socket over an implementation made here (the constructor is protected).
class AttachedSocket : public Poco::Net::Socket {
public:
    explicit AttachedSocket(Poco::Net::SocketImpl* impl) : Socket(impl) {}
};

// One side of a WebSocket over an accepted TCP connection, without the HTTP
// handshake: both ends are made here, so there is nothing to agree on.
std::unique_ptr<Poco::Net::WebSocket> webSocketOver(Poco::Net::StreamSocket& tcp, bool masks)
{
    Poco::Net::HTTPClientSession noBufferedBytes;
    auto* impl =
        new Poco::Net::WebSocketImpl(static_cast<Poco::Net::StreamSocketImpl*>(tcp.impl()), noBufferedBytes, masks);
    return std::make_unique<Poco::Net::WebSocket>(AttachedSocket(impl));
}

struct Target {
    Poco::Net::ServerSocket pairListener{Poco::Net::SocketAddress("127.0.0.1", 0)};
    // Room for every OPEN of an input: connections wait unaccepted until the
    // input ends, and a full backlog would hold each connect for its whole time-out.
    Poco::Net::ServerSocket localService{Poco::Net::SocketAddress("127.0.0.1", 0), 4096};
};

Target* target = nullptr;

// Closes every connection the server tunnel made to the local service.
void dropLocalConnections()
{
    while (target->localService.poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ)) {
        try {
            Poco::Net::StreamSocket accepted = target->localService.acceptConnection();
            accepted.close();
        } catch (const Poco::Exception&) {
            return;
        }
    }
}

void sendMessages(Poco::Net::WebSocket& server, const uint8_t* data, size_t size)
{
    size_t at = 0;
    while (at + 3 <= size) {
        const int kind = data[at] % 5;
        size_t length = (static_cast<size_t>(data[at + 1]) << 8) | data[at + 2];
        at += 3;
        if (length > size - at)
            length = size - at;
        std::string payload(reinterpret_cast<const char*>(data + at), length);
        at += length;
        int flags = Poco::Net::WebSocket::FRAME_BINARY;
        if (kind == 1) {
            flags = Poco::Net::WebSocket::FRAME_TEXT;
        } else if (kind == 2) {
            flags = Poco::Net::WebSocket::FRAME_FLAG_FIN | Poco::Net::WebSocket::FRAME_OP_PING;
            payload.resize(payload.size() > 125 ? 125 : payload.size());
        } else if (kind == 3) {
            payload.resize(TUNNEL_HEADER_SIZE + TUNNEL_MAX_PAYLOAD + 1 + (length & 1), '\0');
        } else if (kind == 4) {
            payload.resize(TUNNEL_HEADER_SIZE + TUNNEL_MAX_PAYLOAD - (length & 1), '\0');
        }
        server.sendFrame(payload.data(), static_cast<int>(payload.size()), flags);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::installLogger();
    // Frames to a relay that has closed its end fail; they must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    target = new Target;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Poco::Net::StreamSocket clientTcp;
    clientTcp.connect(target->pairListener.address());
    Poco::Net::StreamSocket serverTcp = target->pairListener.acceptConnection();
    std::unique_ptr<Poco::Net::WebSocket> server = webSocketOver(serverTcp, false);
    // A relay that stops reading must not hold the input up for good.
    server->setSendTimeout(Poco::Timespan(10, 0));

    std::unique_ptr<OrvTunnelInterface> tunnel;
    auto* socket = new OrvWebSocket(webSocketOver(clientTcp, true).release(), false, false, "fuzz");
    if ((data[0] & 1) != 0)
        tunnel = std::make_unique<OrvTunnelClientInterface>("cid", "tid", 0, socket);
    else
        tunnel = std::make_unique<OrvTunnelServerInterface>("cid", "tid", target->localService.address().port(),
                                                            socket);
    try {
        sendMessages(*server, data + 1, size - 1);
    } catch (const Poco::TimeoutException&) {
        std::fprintf(stderr, "the relay stopped reading while it still ran\n");
        std::abort();
    } catch (const Poco::Exception&) {
        // The relay ended the tunnel (a frame it refuses) and closed its end.
    }
    try {
        server->shutdown();
    } catch (const Poco::Exception&) {
        // The relay's end is closed already.
    }
    server->close();
    serverTcp.close();

    // The server's end is gone: the relay must see it and end by itself.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!tunnel->hasEnded()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            std::fprintf(stderr, "the relay did not end after the server closed the tunnel\n");
            std::abort();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    tunnel.reset();
    dropLocalConnections();
    return 0;
}
