// The server's side of one tunnel WebSocket, speaking the tunnel frames
// (client/NativeClient/tunnel/OrvTunnelFrame.h) over a test peer connection.
//
// A reader thread takes every frame the client sends and files it by
// connection id: the DATA bytes joined, whether OPEN and CLOSE came, and
// frames that were not tunnel frames. The test sends OPEN, DATA (cut into
// frames of at most the payload limit), CLOSE or any raw bytes.
//
// Threading: the reader runs on its own thread; every method may be called
// from the test's thread. The destructor stops the reader and releases the
// connection.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/WebSocketTestPeer.h"

namespace orv::test {

class TunnelTestPeer {
public:
    explicit TunnelTestPeer(std::shared_ptr<PeerConnection> connection);
    ~TunnelTestPeer();
    TunnelTestPeer(const TunnelTestPeer&) = delete;
    TunnelTestPeer& operator=(const TunnelTestPeer&) = delete;

    void sendOpen(uint32_t id);
    /// Sends the bytes as DATA frames of at most `frameSize` payload bytes.
    void sendData(uint32_t id, const std::string& bytes, std::size_t frameSize = 64 * 1024);
    void sendClose(uint32_t id);
    /// One binary frame of exactly these bytes.
    void sendRaw(const std::string& frame);
    /// Ends the WebSocket with a CLOSE frame.
    void closeSocket();

    /// DATA bytes received for `id` so far.
    std::string received(uint32_t id) const;
    bool waitForBytes(uint32_t id, std::size_t n, int timeoutMs = 20000) const;
    bool waitForClose(uint32_t id, int timeoutMs = 20000) const;
    bool closed(uint32_t id) const;
    /// CLOSE frames received for `id`.
    int closeCount(uint32_t id) const;
    /// Ids the client announced with OPEN, in order.
    std::vector<uint32_t> opened() const;
    bool waitForOpened(std::size_t n, int timeoutMs = 20000) const;
    /// True once the client ended the WebSocket (CLOSE frame or TCP end).
    bool waitForEnd(int timeoutMs = 20000) const;
    bool ended() const;
    /// Frames shorter than a header or with a command other than OPEN, DATA, CLOSE.
    int malformedFrames() const;

private:
    void readLoop();
    bool waitFor(const std::function<bool()>& condition, int timeoutMs) const;

    std::shared_ptr<PeerConnection> connection_;
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::map<uint32_t, std::string> data_;
    std::map<uint32_t, int> closes_;
    std::vector<uint32_t> opened_;
    int malformed_ = 0;
    bool ended_ = false;
    bool stopping_ = false;
    std::mutex sendMutex_;
    std::thread reader_;
};

}  // namespace orv::test
