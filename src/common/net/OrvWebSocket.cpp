#include "common/net/OrvWebSocket.h"

#include <sys/socket.h>

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/ParseHandler.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>

#include "common/core/OrvLogComponents.h"
#include "common/net/OrvMessage.h"
#include "common/net/OrvMessageTypes.h"

namespace orv {

namespace {

std::atomic<int> socketCounter{1};

// The trace text of a received text frame: the message's type and its log
// form (field names, harmless values only). Text that is no JSON object is
// shown only by its length (it may be anything).
std::string describeTextFrame(const char* data, int n) {
    try {
        Poco::JSON::ParseHandler::Ptr handler = new Poco::JSON::ParseHandler(false);
        Poco::JSON::Parser parser(handler);
        parser.parse(std::string(data, static_cast<std::size_t>(n)));
        OrvMessage message(0);
        message.object = handler->asVar().extract<Poco::JSON::Object::Ptr>();
        std::string typeName = "no type";
        if (message.has("type")) {
            try {
                typeName = messageTypeName(message.object->get("type").convert<int>());
            } catch (const Poco::Exception&) {
                typeName = "bad type";
            }
        }
        return " (text, " + typeName + ") " + message.toLogString();
    } catch (...) {
        return " (text)";
    }
}

}  // namespace

OrvWebSocket::OrvWebSocket(Poco::Net::WebSocket* socket, bool video, bool audio, const std::string& label)
    : webSocket(socket), isVideo(video), isAudio(audio), socketLabel(label) {
    socketName = "wSocket_" + std::to_string(socketCounter.fetch_add(1));
    const Poco::Net::SocketAddress peer = webSocket->peerAddress();
    peerHost = peer.host().toString();
    if (peerHost.compare(0, 7, "::ffff:") == 0) peerHost.erase(0, 7);
    peerPort = peer.port();
    peerAddress = peerHost + ":" + std::to_string(peerPort);
    ORV_LOG_DEBUG_C(LOG_NET, name() +
                                 (isVideo   ? ": New video WebSocket "
                                  : isAudio ? ": New audio WebSocket "
                                            : ": New WebSocket ") +
                                 socketLabel);
}

OrvWebSocket::~OrvWebSocket() {
    if (!closed) {
        try {
            close(true);
        } catch (...) {
            // The socket is released below whatever the close reported.
        }
    }
}

std::string OrvWebSocket::name() const { return socketName; }
std::string OrvWebSocket::id() const { return socketName; }
std::string OrvWebSocket::label() const { return socketLabel; }

void OrvWebSocket::close(bool skipShutdown) {
    if (closed) return;
    if (!skipShutdown && !shutDown) {
        // The CLOSE goes out only between two frames and only when it cannot
        // block: a send in progress, or a buffer a silent peer left full, would
        // hold the close up indefinitely.
        bool sent = false;
        {
            std::unique_lock<std::mutex> lock(sendMutex, std::try_to_lock);
            if (lock.owns_lock() && !shutDown &&
                webSocket->poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_WRITE)) {
                webSocket->shutdown();
                shutDown = true;
                sent = true;
            }
        }
        if (sent) ORV_LOG_DEBUG_C(LOG_NET, name() + ": Shutdown of WebSocket done");
    }
    if (closing.exchange(true)) return;  // another thread is closing it
    // Wakes a send blocked on a peer that stopped reading, so that it gives up
    // the send lock. Done on the descriptor itself, outside the lock: the TLS
    // layer's own shutdown would write on the connection another thread writes.
    ::shutdown(webSocket->impl()->sockfd(), SHUT_RDWR);
    {
        // Under the send lock: a send on another thread never writes to a descriptor
        // that is closed, or already reused by another connection.
        std::lock_guard<std::mutex> lock(sendMutex);
        std::lock_guard<std::mutex> descriptorLock(descriptorMutex);
        webSocket->close();
        closed = true;
    }
    ORV_LOG_DEBUG_C(LOG_NET, name() + ": Closed WebSocket");
}

void OrvWebSocket::setSendTimeout(int ms) {
    const long seconds = ms / 1000;
    const long micros = (ms - seconds * 1000) * 1000;
    ORV_LOG_TRACE_C(LOG_NET, name() + ": Setting send timeout " + std::to_string(seconds) + "s, " +
                                 std::to_string(micros) + "us");
    webSocket->setSendTimeout(Poco::Timespan(seconds, micros));
}

void OrvWebSocket::setReceiveTimeout(int ms) {
    const long seconds = ms / 1000;
    const long micros = (ms - seconds * 1000) * 1000;
    ORV_LOG_DEBUG_C(LOG_NET, name() + ": Setting receive timeout " + std::to_string(seconds) + "s, " +
                                 std::to_string(micros) + "us");
    webSocket->setReceiveTimeout(Poco::Timespan(seconds, micros));
}

void OrvWebSocket::shutdown() {
    {
        // Tested under the send lock: threads ending the connection together send one CLOSE.
        std::lock_guard<std::mutex> lock(sendMutex);
        if (shutDown) return;
        webSocket->shutdown();
        shutDown = true;
    }
    ORV_LOG_DEBUG_C(LOG_NET, name() + ": Shutdown of WebSocket done");
}

void OrvWebSocket::wakeReceiver() {
    std::lock_guard<std::mutex> lock(descriptorMutex);
    if (closed || receiveWoken.exchange(true)) return;
    // On the descriptor, as close does: nothing is written to the peer, and
    // a receive in the TLS layer sees the end of its input too.
    ::shutdown(webSocket->impl()->sockfd(), SHUT_RD);
    ORV_LOG_DEBUG_C(LOG_NET, name() + ": Receive woken");
}

int OrvWebSocket::sendFrame(const char* data, int length, int flags) {
    std::lock_guard<std::mutex> lock(sendMutex);
    if (closed) return -1;  // closed while this send waited for the lock
    try {
        return webSocket->sendFrame(data, length, flags);
    } catch (const Poco::Exception&) {
        if (closing) return -1;  // cut short by close
        throw;
    }
}

int OrvWebSocket::sendText(const char* data, int length) {
    if (closed || shutDown) return -1;
    ORV_LOG_TRACE_C(LOG_NET, name() + ": Sending text frame " + std::to_string(length));
    return sendFrame(data, length, Poco::Net::WebSocket::FRAME_TEXT);
}

int OrvWebSocket::sendBinary(const char* data, int length) {
    if (closed || shutDown) return -1;
    return sendFrame(data, length, Poco::Net::WebSocket::FRAME_BINARY);
}

int OrvWebSocket::receiveFrame(char* buffer, int size) {
    if (closed || shutDown || receiveWoken) return -1;
    timedOut = false;
    try {
        int flags = 0;
        int n = 0;
        try {
            n = webSocket->receiveFrame(buffer, size, flags);
        } catch (const Poco::Exception&) {
            if (receiveWoken) return -1;  // the input ended here, not at the peer
            throw;
        }
        if (receiveWoken) return -1;
        const int opcode = flags & Poco::Net::WebSocket::FRAME_OP_BITMASK;
        if (opcode & 0x08) {
            if (opcode == Poco::Net::WebSocket::FRAME_OP_PING) {
                sendFrame(buffer, n > 0 ? n : 0,
                          Poco::Net::WebSocket::FRAME_FLAG_FIN | Poco::Net::WebSocket::FRAME_OP_PONG);
                ORV_LOG_DEBUG_C(LOG_NET, name() + ": Send FRAME_OP_PONG");
                return 0;
            }
            if (opcode == Poco::Net::WebSocket::FRAME_OP_PONG) {
                ORV_LOG_TRACE_C(LOG_NET, name() + ":  Ignoring FRAME_OP_PONG");
                return 0;
            }
            ORV_LOG_DEBUG_C(LOG_NET, name() + ": Connection shutdown by peer, received: CLOSE");
            shutDown = true;
            return -2;
        }
        if (n == 0) {
            ORV_LOG_DEBUG_C(LOG_NET, name() + ": Connection shutdown by peer, received: zero length message");
            shutDown = true;
            return -2;
        }
        if (n < 0) return -1;
        // Terminate only in spare room: a frame that fills the buffer keeps
        // all its bytes.
        if (n < size) buffer[n] = 0;
        // Payloads are not logged: a text frame shows its message type and its
        // field names with only harmless values, a binary frame (video, tunnel
        // data) only its length.
        if (!isVideo && !isAudio) {
            ORV_LOG_TRACE_C(LOG_NET, name() + ": Received frame " + std::to_string(n) +
                                         (opcode == Poco::Net::WebSocket::FRAME_OP_BINARY
                                              ? std::string(" (binary)")
                                              : describeTextFrame(buffer, n)));
        }
        return n;
    } catch (const Poco::TimeoutException&) {
        ORV_LOG_TRACE_C(LOG_NET, name() + ": Received timeout");
        timedOut = true;
        throw Poco::TimeoutException();
    }
}

}  // namespace orv
