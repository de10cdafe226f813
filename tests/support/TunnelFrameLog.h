// The server's record of the tunnel frames (client/NativeClient/tunnel/
// OrvTunnelFrame.h) that a client sent on one tunnel WebSocket, filed by
// connection id: the DATA bytes joined, OPEN ids in order, CLOSE counts, and
// messages that were no tunnel frame. Shared by every test peer that plays
// the server's end of a tunnel.
//
// Threading: none of its own; its owner guards it with the lock it notifies
// waiters under.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orv::test {

class TunnelFrameLog {
public:
    /// Files one binary message of the client.
    void add(const std::string& frame);

    /// DATA bytes received for `id` so far.
    std::string received(uint32_t id) const;
    std::size_t receivedSize(uint32_t id) const;
    /// CLOSE frames received for `id`.
    int closeCount(uint32_t id) const;
    /// Ids the client announced with OPEN, in order.
    const std::vector<uint32_t>& opened() const { return opened_; }
    /// Messages shorter than a header or with a command other than OPEN, DATA, CLOSE.
    int malformed() const { return malformed_; }

private:
    std::map<uint32_t, std::string> data_;
    std::map<uint32_t, int> closes_;
    std::vector<uint32_t> opened_;
    int malformed_ = 0;
};

/// The DATA frames that carry `bytes` for `id`, each with at most `frameSize` payload bytes.
std::vector<std::string> tunnelDataFrames(uint32_t id, const std::string& bytes, std::size_t frameSize);

}  // namespace orv::test
