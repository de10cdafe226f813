// WebSocket frames from a peer into OrvWebSocket::receiveFrame.
//
// Input: one option byte (bit 0: the client end, which expects unmasked
// frames, or the server end, which expects masked ones; bits 1-3: the
// receive buffer's size), then the bytes the peer writes. Each input gets a
// new loopback TCP connection: the peer end writes the bytes (capped, so the
// write cannot block) and shuts its sending side; the wrapped end reads frames
// until the connection ends. The log runs at trace level, every component
// selected, into a null channel, so every log text is built.
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvWebSocket.h"
#include "FuzzLogger.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/StreamSocketImpl.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/Net/WebSocketImpl.h>
#include <Poco/Timespan.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Far below the loopback's socket buffers: the peer's write never waits for
// the reader, and the PONGs the reader sends back fit unread as well.
constexpr size_t MAX_INPUT_BYTES = 64 * 1024;
constexpr int RECEIVE_BUFFER_SIZES[8] = {1, 2, 16, 125, 126, 1024, 4096, 70000};

Poco::Net::ServerSocket& listener() {
    static Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    return socket;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::installLogger();
    orv::verboseComponentMask = ~uint64_t{0};
    orv::debugComponentMask = ~uint64_t{0};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > MAX_INPUT_BYTES) return 0;
    const bool clientEnd = (data[0] & 1) == 0;
    const int bufferSize = RECEIVE_BUFFER_SIZES[(data[0] >> 1) & 7];

    Poco::Net::StreamSocket peer;
    peer.connect(listener().address());
    Poco::Net::StreamSocket accepted = listener().acceptConnection();
    peer.setNoDelay(true);
    peer.sendBytes(data + 1, static_cast<int>(size - 1));
    peer.shutdownSend();

    // A client end masks what it sends and takes unmasked frames; a server
    // end the other way round.
    Poco::Net::HTTPClientSession noBufferedBytes;
    auto* impl = new Poco::Net::WebSocketImpl(static_cast<Poco::Net::StreamSocketImpl*>(accepted.impl()),
                                              noBufferedBytes, clientEnd);
    orv::OrvWebSocket socket(new Poco::Net::WebSocket(Poco::Net::StreamSocket(impl)), false, false, "fuzz");
    // The whole input is there already: a read that waits is a fault.
    socket.setReceiveTimeout(5000);
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    try {
        for (;;) {
            const int n = socket.receiveFrame(buffer.data(), bufferSize);
            if (n < 0) break;
        }
    } catch (const Poco::TimeoutException&) {
        std::abort();
    } catch (const Poco::Exception&) {
        // A frame POCO refuses ends the connection, as in every receive loop.
    }
    socket.close(false);
    return 0;
}
