#include "client/NativeClient/tunnel/OrvTunnelFrame.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(OrvTunnelFrame, HeaderIsCommandThenConnectionIdBigEndian) {
    const std::string frame = buildTunnelFrame(TUNNEL_CMD_DATA, 0x01020304u, "xy");
    const std::string expected("\x00\x00\x00\x02\x01\x02\x03\x04xy", 10);
    EXPECT_EQ(frame, expected);

    TunnelFrameHeader header;
    ASSERT_TRUE(readTunnelHeader(frame.data(), frame.size(), header));
    EXPECT_EQ(header.command, 2u);
    EXPECT_EQ(header.connectionId, 0x01020304u);
}

TEST(OrvTunnelFrame, HighBytesSurviveTheRoundTrip) {
    const std::string frame = buildTunnelFrame(0xFFFFFFFEu, 0x80000001u);
    TunnelFrameHeader header;
    ASSERT_TRUE(readTunnelHeader(frame.data(), frame.size(), header));
    EXPECT_EQ(header.command, 0xFFFFFFFEu);
    EXPECT_EQ(header.connectionId, 0x80000001u);
}

TEST(OrvTunnelFrame, FramesShorterThanTheHeaderAreRefused) {
    const std::string frame = buildTunnelFrame(TUNNEL_CMD_OPEN, 7);
    TunnelFrameHeader header;
    for (std::size_t length = 0; length < TUNNEL_HEADER_SIZE; ++length)
        EXPECT_FALSE(readTunnelHeader(frame.data(), length, header)) << length;
    EXPECT_FALSE(readTunnelHeader(nullptr, 8, header));
    EXPECT_TRUE(readTunnelHeader(frame.data(), TUNNEL_HEADER_SIZE, header));
}

}  // namespace
}  // namespace orv
