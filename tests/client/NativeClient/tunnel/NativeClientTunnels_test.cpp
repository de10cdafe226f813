#include "client/NativeClient/tunnel/NativeClientTunnels.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(BuildTunnelUrl, JoinsTheFivePartsAsPathSegments) {
    struct Case {
        std::string clientId;
        int type;
        std::string tunnelId;
        int serverPort;
        int clientPort;
        std::string expected;
    };
    const Case cases[] = {
        {"c1d2", 0, "VHTun-1", 17570, 17574, "/ws/tunnel/c1d2/0/VHTun-1/17570/17574"},
        {"abc", 1, "t", 22, 2222, "/ws/tunnel/abc/1/t/22/2222"},
        {"", 0, "", 0, 0, "/ws/tunnel//0//0/0"},
        // Ids from the server cannot add segments, a query or a fragment.
        {"a/b", 0, "x?y#z", 1, 2, "/ws/tunnel/a%2Fb/0/x%3Fy%23z/1/2"},
        {"c", 0, "..", 1, 2, "/ws/tunnel/c/0/%2E%2E/1/2"},
        {"c", 0, "100%", 1, 2, "/ws/tunnel/c/0/100%25/1/2"},
        {"c", 0, "a b", 1, 2, "/ws/tunnel/c/0/a%20b/1/2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildTunnelUrl(c.clientId, c.type, c.tunnelId, c.serverPort, c.clientPort), c.expected)
            << c.tunnelId;
}

}  // namespace
}  // namespace orv
