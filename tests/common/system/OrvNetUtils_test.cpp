#include "common/system/OrvNetUtils.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include "support/CapturingLogger.h"

namespace orv {
namespace {

TEST(Brackets, HostsAndAddresses) {
    struct Case {
        const char* host;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {"host1.lan", "host1.lan"},
        {"host1.lan:8443", "host1.lan:8443"},
        {"localhost", "localhost"},
        {"a-b.example.com", "a-b.example.com"},
        {"10.0.0.1", "10.0.0.1"},
        {"10.0.0.1:80", "10.0.0.1:80"},
        {"[::1]", "[::1]"},
        {"[fe80::1]:443", "[fe80::1]:443"},
        {"::1", "[::1]"},
        {"fe80::1", "[fe80::1]"},
        {"2001:db8::42", "[2001:db8::42]"},
        {"my_host", "[my_host]"},
        {"host.", "[host.]"},
        {"-host", "[-host]"},
        {"10.0.0.1:0", "[10.0.0.1:0]"},
        {"host\n", "[host\n]"},  // the whole text must match
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(addIPv6Brackets(c.host), c.expected);
    }
}

TEST(AddressWithoutPassword, OnlyThePasswordGoes) {
    struct Case {
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"https://alice:s3cret@host.lan:8443/path?q=1", "https://alice@host.lan:8443/path?q=1"},
        {"http://alice:@127.0.0.1/", "http://alice@127.0.0.1/"},
        {"http://:only-pw@127.0.0.1/", "http://127.0.0.1/"},
        {"http://alice:a%3Ab%40c@127.0.0.1/", "http://alice@127.0.0.1/"},  // encoded ":" and "@" in the password
        {"http://alice@127.0.0.1/", "http://alice@127.0.0.1/"},
        {"https://host.lan/", "https://host.lan/"},
        {"", ""},
        {"http://alice:pw@[::1", "(unreadable address)"},
        {"http://[::1", "http://[::1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(urlWithoutPassword(c.url), c.expected);
    }
}

TEST(PortProbe, ListenerMeansUsed) {
    test::CapturingLogger log;
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
    const uint16_t port = listener.address().port();
    for (bool secure : {false, true}) {
        SCOPED_TRACE(secure);
        log.clear();
        EXPECT_FALSE(isPortAvailable(port, "127.0.0.1", secure, false));
        EXPECT_TRUE(log.has("EE", "Port '" + std::to_string(port) + "' already used by other application."))
            << log.text();
    }
    log.clear();
    EXPECT_FALSE(isPortAvailable(port, "127.0.0.1", false, true));
    EXPECT_TRUE(log.has("CC", "Port '" + std::to_string(port) + "' already used by other application."));
}

TEST(PortProbe, ClosedPortIsFree) {
    test::CapturingLogger log;
    // A socket bound but not listening keeps the port ours (no parallel test
    // can take it) while every connect to it is refused.
    const int bound = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(bound, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ASSERT_EQ(::bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const uint16_t port = ntohs(address.sin_port);
    EXPECT_TRUE(isPortAvailable(port, "127.0.0.1", false, false));
    EXPECT_TRUE(isPortAvailable(port, "127.0.0.1", true, false));
    EXPECT_TRUE(log.lines().empty()) << log.text();
    ::close(bound);
}

TEST(PortProbe, UnresolvableHostCannotTell) {
    test::CapturingLogger log;
    EXPECT_FALSE(isPortAvailable(40000, "no-such-host.invalid", false, false));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].tag, "EE");
    EXPECT_EQ(log.lines()[0].text.rfind("Can't test port '40000' on 'no-such-host.invalid': ", 0), 0u);
}

TEST(PortProbe, LowPortNeedsRoot) {
    if (::geteuid() == 0) {
        // Run the probe in a child that has dropped to nobody.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            test::CapturingLogger log;
            const bool available = isPortAvailable(80, "127.0.0.1", false, false);
            const bool logged =
                log.has("EE", "Standard user can't open port '80'.  Please use an administrative account");
            ::_exit(!available && logged ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
        test::CapturingLogger log;
        EXPECT_FALSE(isPortAvailable(80, "127.0.0.1", false, false));
        EXPECT_TRUE(log.has("EE", "Standard user can't open port '80'.  Please use an administrative account"));
    }
}

}  // namespace
}  // namespace orv
