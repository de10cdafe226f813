#include "support/TunnelTestPeer.h"

#include <algorithm>
#include <chrono>

#include <Poco/Exception.h>
#include <Poco/Net/WebSocket.h>

#include "client/NativeClient/tunnel/OrvTunnelFrame.h"

namespace orv::test {

TunnelTestPeer::TunnelTestPeer(std::shared_ptr<PeerConnection> connection) : connection_(std::move(connection)) {
    reader_ = std::thread([this] { readLoop(); });
}

TunnelTestPeer::~TunnelTestPeer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    reader_.join();
    connection_->release();
}

void TunnelTestPeer::readLoop() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_ || ended_) return;
        }
        PeerFrame frame;
        try {
            frame = connection_->receive(100);
        } catch (const Poco::TimeoutException&) {
            continue;
        } catch (const Poco::Exception&) {
            frame = PeerFrame();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (frame.flags == 0 || frame.opcode() == Poco::Net::WebSocket::FRAME_OP_CLOSE) {
            ended_ = true;
        } else if (frame.opcode() == Poco::Net::WebSocket::FRAME_OP_PING ||
                   frame.opcode() == Poco::Net::WebSocket::FRAME_OP_PONG) {
            continue;
        } else {
            frames_.add(frame.payload);
        }
        cv_.notify_all();
    }
}

void TunnelTestPeer::sendRaw(const std::string& frame) {
    std::lock_guard<std::mutex> lock(sendMutex_);
    connection_->send(frame, Poco::Net::WebSocket::FRAME_BINARY);
}

void TunnelTestPeer::sendOpen(uint32_t id) { sendRaw(buildTunnelFrame(TUNNEL_CMD_OPEN, id)); }
void TunnelTestPeer::sendClose(uint32_t id) { sendRaw(buildTunnelFrame(TUNNEL_CMD_CLOSE, id)); }

void TunnelTestPeer::sendData(uint32_t id, const std::string& bytes, std::size_t frameSize) {
    for (const std::string& frame : tunnelDataFrames(id, bytes, frameSize)) sendRaw(frame);
}

void TunnelTestPeer::closeSocket() {
    std::lock_guard<std::mutex> lock(sendMutex_);
    connection_->sendClose(1000);
}

bool TunnelTestPeer::waitFor(const std::function<bool()>& condition, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), condition);
}

std::string TunnelTestPeer::received(uint32_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.received(id);
}

bool TunnelTestPeer::waitForBytes(uint32_t id, std::size_t n, int timeoutMs) const {
    return waitFor([&] { return frames_.receivedSize(id) >= n; }, timeoutMs);
}

bool TunnelTestPeer::waitForClose(uint32_t id, int timeoutMs) const {
    return waitFor([&] { return frames_.closeCount(id) != 0; }, timeoutMs);
}

bool TunnelTestPeer::closed(uint32_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.closeCount(id) != 0;
}

int TunnelTestPeer::closeCount(uint32_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.closeCount(id);
}

std::vector<uint32_t> TunnelTestPeer::opened() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.opened();
}

bool TunnelTestPeer::waitForOpened(std::size_t n, int timeoutMs) const {
    return waitFor([&] { return frames_.opened().size() >= n; }, timeoutMs);
}

bool TunnelTestPeer::waitForEnd(int timeoutMs) const {
    return waitFor([&] { return ended_; }, timeoutMs);
}

bool TunnelTestPeer::ended() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
}

int TunnelTestPeer::malformedFrames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.malformed();
}

}  // namespace orv::test
