// The one wrapper through which every WebSocket channel of the client is used.
//
// It takes over an open Poco::Net::WebSocket (js-bridge page connection,
// server control, screen video, port tunnel), names it "wSocket_<n>" for its
// log lines, sends text and binary frames, receives one frame at a time
// (answering PING with PONG, ignoring PONG, recognising the peer's end) and
// closes the connection once, with or without the closing handshake.
//
// Threading: one thread at a time calls receiveFrame; sends may come from
// other threads and are serialised with each other and with the PONG and
// CLOSE frames this class sends, so frames never interleave on the wire. The
// state flags are atomics, written by one thread and read by others. Another
// thread may end a blocked receive with wakeReceiver.
// The holder closes and deletes the object after its receive thread ended.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <Poco/Net/WebSocket.h>

namespace orv {

class OrvWebSocket {
public:
    /// Takes ownership of the open `socket`, names the connection, reads the
    /// peer address and writes the creation line. `label` tags the creator's
    /// own lines. POCO's failures (reading the peer address) reach the caller;
    /// the socket is then deleted.
    OrvWebSocket(Poco::Net::WebSocket* socket, bool isVideo, bool isAudio, const std::string& label);
    /// Closes the socket without the closing handshake unless closed already,
    /// then deletes it.
    virtual ~OrvWebSocket();

    OrvWebSocket(const OrvWebSocket&) = delete;
    OrvWebSocket& operator=(const OrvWebSocket&) = delete;

    /// "wSocket_" followed by the connection's number.
    virtual std::string name() const;
    /// Closes once. Unless `skipShutdown` is set or the closing has begun, the
    /// local CLOSE (status 1000) is sent first, when that cannot block: not
    /// while another thread is inside a send, nor into a full send buffer.
    /// POCO's failures reach the caller. Never waits for the peer: a send in
    /// progress on another thread (one blocked on a peer that stopped reading
    /// included) is cut short and gives -1, as do the sends that follow; the
    /// descriptor is closed only after that send has let go of it.
    virtual void close(bool skipShutdown);
    /// Socket time-outs in milliseconds (split into seconds and microseconds,
    /// both with the sign of `ms`).
    virtual void setSendTimeout(int ms);
    virtual void setReceiveTimeout(int ms);
    /// Receives one frame into `buffer` of `size` bytes. Results: n > 0 a data
    /// frame of n payload bytes (text and binary alike; a 0 byte follows the
    /// payload when n < size, the payload is never overwritten); 0 a PING was
    /// answered by a PONG with the same payload, or a PONG was ignored; -2 the
    /// peer ended the connection (CLOSE, a reserved control opcode, an empty
    /// frame or a closed TCP connection: reported once); -1 closed or closing,
    /// or woken by wakeReceiver (also when that cut a frame short).
    /// A receive time-out sets `timedOut` and throws Poco::TimeoutException
    /// (by value); other POCO failures reach the caller unchanged.
    virtual int receiveFrame(char* buffer, int size);
    /// Sends one final text / binary frame. -1 when closed or closing (nothing
    /// sent) or when close cut the send short; otherwise the bytes sent.
    /// POCO's other failures, a send time-out included, reach the caller.
    virtual int sendText(const char* data, int length);
    virtual int sendBinary(const char* data, int length);
    /// Same as name().
    virtual std::string id() const;
    /// The creator's label.
    virtual std::string label() const;
    /// Sends the local CLOSE (status 1000) unless the closing has begun; from
    /// then on sends and receives give -1. A failed send leaves the state.
    /// Any thread: of calls that meet, one sends the CLOSE.
    virtual void shutdown();
    /// Ends a receive that blocks on another thread, without waiting for the
    /// peer: the descriptor's reading side is shut, so that receive, and every
    /// later one, gives -1. For a socket that is being ended: plain sends go
    /// on, but over TLS the cut input may end the TLS session, and sends then
    /// fail. Never blocks; any thread, also while or after another thread
    /// closes the socket (then nothing).
    virtual void wakeReceiver();

    /// The peer as "host:port" (an IPv4-mapped "::ffff:" prefix removed).
    std::string peerAddress;
    std::string peerHost;
    unsigned int peerPort = 0;

    /// The last receiveFrame ended in a receive time-out.
    std::atomic<bool> timedOut{false};
    /// The closing has begun (CLOSE or empty frame received, or CLOSE sent).
    std::atomic<bool> shutDown{false};
    /// close has closed the socket.
    std::atomic<bool> closed{false};
    /// wakeReceiver has shut the reading side.
    std::atomic<bool> receiveWoken{false};

private:
    int sendFrame(const char* data, int length, int flags);

    std::string socketName;
    std::unique_ptr<Poco::Net::WebSocket> webSocket;
    bool isVideo;
    bool isAudio;
    std::string socketLabel;
    // Serialises every frame written to the socket, and the socket's close with them.
    std::mutex sendMutex;
    // Set by the one close that ends the connection.
    std::atomic<bool> closing{false};
    // Held while the descriptor is closed and by wakeReceiver: a wake never
    // reaches a descriptor that is closed, or already reused by another connection.
    std::mutex descriptorMutex;
};

}  // namespace orv
