// The frame format of a tunnel WebSocket.
//
// Every binary message on a tunnel WebSocket is one frame: an eight-byte
// header followed by the payload.
//
//   bytes 0..3  command, unsigned 32-bit, big-endian (network order)
//   bytes 4..7  connection id, unsigned 32-bit, big-endian
//   bytes 8..   payload (DATA only; OPEN and CLOSE carry none)
//
// Commands:
//   1 OPEN   a new TCP connection with this id begins. The side that accepted
//            the TCP connection sends it: the server on a server tunnel, the
//            client on a client tunnel.
//   2 DATA   bytes of that connection, at most TUNNEL_MAX_PAYLOAD per frame.
//   3 CLOSE  the connection has ended on the sender's side; data sent before
//            it is still delivered. Never answered.
//
// Connection ids are chosen by the side that sends OPEN and are never reused
// while open. Threading: plain functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orv {

inline constexpr std::size_t TUNNEL_HEADER_SIZE = 8;
/// The largest payload of one DATA frame, either way.
inline constexpr std::size_t TUNNEL_MAX_PAYLOAD = 64 * 1024;

enum TunnelCommand : uint32_t {
    TUNNEL_CMD_OPEN = 1,
    TUNNEL_CMD_DATA = 2,
    TUNNEL_CMD_CLOSE = 3,
};

struct TunnelFrameHeader {
    uint32_t command = 0;
    uint32_t connectionId = 0;
};

/// Writes the header into the first TUNNEL_HEADER_SIZE bytes of `out`.
void writeTunnelHeader(char* out, uint32_t command, uint32_t connectionId);
/// Reads the header of a frame of `length` bytes; false when it is shorter than a header.
bool readTunnelHeader(const char* frame, std::size_t length, TunnelFrameHeader& header);
/// A whole frame (header and payload) as one text.
std::string buildTunnelFrame(uint32_t command, uint32_t connectionId, const std::string& payload = std::string());
/// "OPEN", "DATA", "CLOSE", or the number for any other value.
std::string tunnelCommandName(uint32_t command);

}  // namespace orv
