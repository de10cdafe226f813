#include "client/NativeClient/tunnel/OrvTunnelFrame.h"

namespace orv {

namespace {

void putBigEndian32(char* out, uint32_t value) {
    out[0] = static_cast<char>((value >> 24) & 0xFF);
    out[1] = static_cast<char>((value >> 16) & 0xFF);
    out[2] = static_cast<char>((value >> 8) & 0xFF);
    out[3] = static_cast<char>(value & 0xFF);
}

uint32_t getBigEndian32(const char* in) {
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

}  // namespace

void writeTunnelHeader(char* out, uint32_t command, uint32_t connectionId) {
    putBigEndian32(out, command);
    putBigEndian32(out + 4, connectionId);
}

bool readTunnelHeader(const char* frame, std::size_t length, TunnelFrameHeader& header) {
    if (frame == nullptr || length < TUNNEL_HEADER_SIZE) return false;
    header.command = getBigEndian32(frame);
    header.connectionId = getBigEndian32(frame + 4);
    return true;
}

std::string buildTunnelFrame(uint32_t command, uint32_t connectionId, const std::string& payload) {
    std::string frame(TUNNEL_HEADER_SIZE, '\0');
    writeTunnelHeader(&frame[0], command, connectionId);
    frame += payload;
    return frame;
}

std::string tunnelCommandName(uint32_t command) {
    switch (command) {
        case TUNNEL_CMD_OPEN:
            return "OPEN";
        case TUNNEL_CMD_DATA:
            return "DATA";
        case TUNNEL_CMD_CLOSE:
            return "CLOSE";
        default:
            return std::to_string(command);
    }
}

}  // namespace orv
