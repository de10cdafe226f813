// The receive loop shared by every WebSocket the client reads from: one
// thread per socket blocks in the socket's receive and hands each message,
// the peer's close and its own end to its subclass (control or video kind).
//
// Until the first message a longer receive time-out applies, then a shorter
// one ("Client.Control.InitialTimeout"/"Client.Control.Timeout", 4000/3000 ms;
// "Client.Video.InitialTimeout"/"Client.Video.Timeout", 6000/2000 ms; read
// from the configuration, never registered or written). The buffer is 8 MiB;
// a message is received into all but its last byte, so the zero byte after
// the payload always fits.
//
// Life cycle: construct, setSocket, start(-1); the owner ends it with
// stopReceiver (which wakes the blocked receive through the socket's
// wakeReceiver and joins) and then deletes it. onExit runs at every end of
// the loop. The socket is not owned and must stay open until the thread is
// joined.
//
// Threading: setSocket, start, stopReceiver and the destructor are the
// owner's calls; everything else runs on the receive thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/config/ConfigIntValue.h"
#include "common/core/OrvReceiveThread.h"

namespace orv {

class OrvWebSocket;

class NativeClientBaseReceiveThread : public OrvReceiveThread {
public:
    /// Receive buffer size: 8 MiB.
    static constexpr int RECEIVE_BUFFER_SIZE = 8 * 1024 * 1024;

    ~NativeClientBaseReceiveThread() override;

    /// Takes the socket to read from: false with an error line for none or
    /// when one is set already (the first stays).
    bool setSocket(void* socket) override;
    bool setSocket(OrvWebSocket* socket) { return setSocket(static_cast<void*>(socket)); }

    /// The socket's peer ("host:port"), or "unconnected".
    std::string peerLabel() const;

    /// The receive loop described at the top of this header.
    void threadLoop() override;

protected:
    /// `video` chooses the pair of time-out entries. The subclass names the thread.
    explicit NativeClientBaseReceiveThread(bool video);

    /// One message of `length` bytes in `*buffer` (a zero byte follows it).
    /// The subclass may take the buffer and put a new one of
    /// RECEIVE_BUFFER_SIZE bytes in its place.
    virtual int onFrame(std::unique_ptr<uint8_t[]>* buffer, int length) = 0;
    /// The peer closed the connection while no stop was asked for.
    virtual void onClosed() = 0;
    /// The loop has ended (always called once per run).
    virtual void onExit() = 0;

    OrvWebSocket* socket() const { return static_cast<OrvWebSocket*>(getSocket()); }
    /// Shuts the socket's reading side: the receive returns at once.
    void wakeReceive() override;

private:
    void receiveLoop(OrvWebSocket* ws, std::unique_ptr<uint8_t[]>& buffer);

    std::string peerLabel_ = "unconnected";
    std::unique_ptr<ConfigIntValue> initialTimeout_;
    std::unique_ptr<ConfigIntValue> runningTimeout_;
};

}  // namespace orv
