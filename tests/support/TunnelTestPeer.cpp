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
            TunnelFrameHeader header;
            if (!readTunnelHeader(frame.payload.data(), frame.payload.size(), header)) {
                ++malformed_;
            } else if (header.command == TUNNEL_CMD_OPEN) {
                opened_.push_back(header.connectionId);
            } else if (header.command == TUNNEL_CMD_DATA) {
                data_[header.connectionId].append(frame.payload, TUNNEL_HEADER_SIZE, std::string::npos);
            } else if (header.command == TUNNEL_CMD_CLOSE) {
                ++closes_[header.connectionId];
            } else {
                ++malformed_;
            }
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
    for (std::size_t at = 0; at < bytes.size(); at += frameSize)
        sendRaw(buildTunnelFrame(TUNNEL_CMD_DATA, id, bytes.substr(at, frameSize)));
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
    auto it = data_.find(id);
    return it == data_.end() ? std::string() : it->second;
}

bool TunnelTestPeer::waitForBytes(uint32_t id, std::size_t n, int timeoutMs) const {
    return waitFor(
        [&] {
            auto it = data_.find(id);
            return it != data_.end() && it->second.size() >= n;
        },
        timeoutMs);
}

bool TunnelTestPeer::waitForClose(uint32_t id, int timeoutMs) const {
    return waitFor([&] { return closes_.count(id) != 0; }, timeoutMs);
}

bool TunnelTestPeer::closed(uint32_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closes_.count(id) != 0;
}

int TunnelTestPeer::closeCount(uint32_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = closes_.find(id);
    return it == closes_.end() ? 0 : it->second;
}

std::vector<uint32_t> TunnelTestPeer::opened() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_;
}

bool TunnelTestPeer::waitForOpened(std::size_t n, int timeoutMs) const {
    return waitFor([&] { return opened_.size() >= n; }, timeoutMs);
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
    return malformed_;
}

}  // namespace orv::test
