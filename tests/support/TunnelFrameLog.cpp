#include "support/TunnelFrameLog.h"

#include "client/NativeClient/tunnel/OrvTunnelFrame.h"

namespace orv::test {

void TunnelFrameLog::add(const std::string& frame) {
    TunnelFrameHeader header;
    if (!readTunnelHeader(frame.data(), frame.size(), header)) {
        ++malformed_;
    } else if (header.command == TUNNEL_CMD_OPEN) {
        opened_.push_back(header.connectionId);
    } else if (header.command == TUNNEL_CMD_DATA) {
        data_[header.connectionId].append(frame, TUNNEL_HEADER_SIZE, std::string::npos);
    } else if (header.command == TUNNEL_CMD_CLOSE) {
        ++closes_[header.connectionId];
    } else {
        ++malformed_;
    }
}

std::string TunnelFrameLog::received(uint32_t id) const {
    auto it = data_.find(id);
    return it == data_.end() ? std::string() : it->second;
}

std::size_t TunnelFrameLog::receivedSize(uint32_t id) const {
    auto it = data_.find(id);
    return it == data_.end() ? 0 : it->second.size();
}

int TunnelFrameLog::closeCount(uint32_t id) const {
    auto it = closes_.find(id);
    return it == closes_.end() ? 0 : it->second;
}

std::vector<std::string> tunnelDataFrames(uint32_t id, const std::string& bytes, std::size_t frameSize) {
    std::vector<std::string> frames;
    for (std::size_t at = 0; at < bytes.size(); at += frameSize)
        frames.push_back(buildTunnelFrame(TUNNEL_CMD_DATA, id, bytes.substr(at, frameSize)));
    return frames;
}

}  // namespace orv::test
