#include "common/net/OrvWebSocket.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <Poco/Exception.h>

#include "support/CapturingLogger.h"
#include "common/net/OrvCertificateHandlers.h"
#include "common/core/OrvLogComponents.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/WaitUntil.h"
#include "support/WebSocketTestPeer.h"

namespace orv {
namespace {

using test::PeerConnection;
using test::PeerFrame;
using test::WebSocketTestPeer;

constexpr int FIN = 0x80;

// A client wrapper connected to a fresh server-side connection of the peer.
class WebSocketFixture : public ::testing::Test {
protected:
    void SetUp() override { connect(false, ""); }

    void connect(bool video, const std::string& label) {
        client = std::make_unique<OrvWebSocket>(test::connectPlainWebSocket(peer.port()).release(), video, false,
                                                label);
        server = peer.accept();
        ASSERT_TRUE(server);
    }

    // Receives into a buffer of `size` bytes pre-filled with 0x7f.
    int receive(std::vector<char>& buffer, int size) {
        buffer.assign(static_cast<std::size_t>(size), 0x7f);
        return client->receiveFrame(buffer.data(), size);
    }

    test::CapturingLogger log{"trace"};
    WebSocketTestPeer peer;
    std::unique_ptr<OrvWebSocket> client;
    std::shared_ptr<PeerConnection> server;
};

TEST_F(WebSocketFixture, NamesCountUpAndAreNeverReused) {
    const int first = std::stoi(client->name().substr(8));
    EXPECT_EQ(client->name().substr(0, 8), "wSocket_");
    EXPECT_EQ(client->id(), client->name());
    client.reset();
    connect(false, "second");
    EXPECT_EQ(client->name(), "wSocket_" + std::to_string(first + 1));
    EXPECT_EQ(client->label(), "second");
    EXPECT_TRUE(log.has("DD", client->name() + ": New WebSocket second"));
    client.reset();
    connect(true, "vid");
    EXPECT_EQ(client->name(), "wSocket_" + std::to_string(first + 2));
    EXPECT_TRUE(log.has("DD", client->name() + ": New video WebSocket vid"));
}

TEST_F(WebSocketFixture, PeerAddress) {
    EXPECT_EQ(client->peerHost, "127.0.0.1");
    EXPECT_EQ(client->peerPort, peer.port());
    EXPECT_EQ(client->peerAddress, "127.0.0.1:" + std::to_string(peer.port()));
}

// The js-bridge wraps accepted sockets: their peer is the client, which a
// dual-stack server sees as an IPv4-mapped address.
TEST(WebSocketPeerAddress, MappedAndIPv6PeersOfAnAcceptedSocket) {
    auto peer = WebSocketTestPeer::dualStack();
    struct Case {
        const char* dial;
        const char* host;
    };
    for (const Case& c : {Case{"127.0.0.1", "127.0.0.1"}, Case{"::1", "::1"}}) {
        SCOPED_TRACE(c.dial);
        std::unique_ptr<Poco::Net::WebSocket> client;
        try {
            client = test::connectPlainWebSocket(peer->port(), "/ws", c.dial);
        } catch (const Poco::Exception& e) {
            if (std::string(c.dial) == "::1") GTEST_SKIP() << "no IPv6 loopback here: " << e.displayText();
            throw;
        }
        auto side = peer->accept();
        ASSERT_TRUE(side);
        OrvWebSocket accepted(new Poco::Net::WebSocket(side->socket()), false, false, "");
        const std::string port = std::to_string(client->address().port());
        EXPECT_EQ(accepted.peerHost, c.host);
        EXPECT_EQ(accepted.peerPort, client->address().port());
        EXPECT_EQ(accepted.peerAddress, std::string(c.host) + ":" + port);
        accepted.close(true);
        side->release();
    }
}

TEST_F(WebSocketFixture, DataFramesOfChosenSizesNeverLoseAByte) {
    struct Case {
        int length;
        int flags;
    };
    const Case cases[] = {{5, FIN | 1}, {98, FIN | 1}, {99, FIN | 1}, {100, FIN | 2}, {1, FIN | 2}};
    std::vector<char> buffer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string payload;
        for (int i = 0; i < c.length; ++i) payload += static_cast<char>('a' + i % 26);
        server->send(payload, c.flags);
        ASSERT_EQ(receive(buffer, 100), c.length);
        EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(c.length)), payload);
        if (c.length < 100) {
            EXPECT_EQ(buffer[static_cast<std::size_t>(c.length)], 0);
        }
    }
    EXPECT_FALSE(client->timedOut);
    EXPECT_FALSE(client->shutDown);
}

TEST_F(WebSocketFixture, FrameLargerThanTheBufferIsAnError) {
    server->send(std::string(101, 'x'), FIN | 2);
    std::vector<char> buffer;
    EXPECT_THROW(receive(buffer, 100), Poco::Exception);
    EXPECT_FALSE(client->timedOut);
}

TEST_F(WebSocketFixture, PingIsAnsweredByPongWithTheSamePayload) {
    std::vector<char> buffer;
    for (const std::string& payload : {std::string("abc"), std::string()}) {
        SCOPED_TRACE(payload.size());
        server->send(payload, FIN | 9);
        EXPECT_EQ(receive(buffer, 100), 0);
        const PeerFrame pong = server->receive();
        EXPECT_EQ(pong.flags, 0x8A);
        EXPECT_EQ(pong.payload, payload);
    }
    EXPECT_TRUE(log.has("DD", client->name() + ": Send FRAME_OP_PONG"));
    // still open
    server->send("after", FIN | 1);
    EXPECT_EQ(receive(buffer, 100), 5);
}

TEST_F(WebSocketFixture, PongIsIgnoredAndAnswersNothing) {
    std::vector<char> buffer;
    server->send("p", FIN | 10);
    EXPECT_EQ(receive(buffer, 100), 0);
    EXPECT_TRUE(log.has("TT", client->name() + ":  Ignoring FRAME_OP_PONG"));
    ASSERT_EQ(client->sendText("next", 4), 4);
    const PeerFrame f = server->receive();
    EXPECT_EQ(f.flags, 0x81);
    EXPECT_EQ(f.payload, "next");
}

TEST_F(WebSocketFixture, PeerEndsTheConnection) {
    struct Case {
        const char* what;
        std::function<void(PeerConnection&)> act;
        const char* logEnd;
    };
    const Case cases[] = {
        {"close", [](PeerConnection& s) { s.sendClose(1000); }, "CLOSE"},
        {"reserved opcode 11", [](PeerConnection& s) { s.send("", FIN | 11); }, "CLOSE"},
        {"reserved opcode 15", [](PeerConnection& s) { s.send("zz", FIN | 15); }, "CLOSE"},
        {"empty text frame", [](PeerConnection& s) { s.send("", FIN | 1); }, "zero length message"},
        {"tcp close", [](PeerConnection& s) { s.dropTcp(false); }, "zero length message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connect(false, c.what);
        c.act(*server);
        std::vector<char> buffer;
        EXPECT_EQ(receive(buffer, 100), -2);
        EXPECT_TRUE(client->shutDown);
        EXPECT_TRUE(log.has("DD", client->name() + ": Connection shutdown by peer, received: " + c.logEnd));
        // reported once; later calls do not touch the socket
        EXPECT_EQ(receive(buffer, 100), -1);
        EXPECT_EQ(client->sendText("x", 1), -1);
        EXPECT_EQ(client->sendBinary("x", 1), -1);
        log.clear();
        client->close(false);
        EXPECT_TRUE(client->closed);
        EXPECT_FALSE(log.contains("Shutdown of WebSocket done"));
        EXPECT_TRUE(log.has("DD", client->name() + ": Closed WebSocket"));
    }
}

TEST_F(WebSocketFixture, NoCloseFrameIsSentBackAfterThePeersClose) {
    server->sendClose(1001, "bye");
    std::vector<char> buffer;
    ASSERT_EQ(receive(buffer, 100), -2);
    client->close(false);
    // the peer sees the end of the stream, not a CLOSE frame
    PeerFrame f;
    try {
        f = server->receive();
    } catch (const Poco::Exception&) {
        f.flags = 0;
    }
    EXPECT_NE(f.opcode(), 8);
    EXPECT_TRUE(f.payload.empty());
}

TEST_F(WebSocketFixture, AbruptResetReachesTheCallerAsAnError) {
    server->dropTcp(true);
    std::vector<char> buffer;
    int result = 0;
    try {
        result = receive(buffer, 100);
    } catch (const Poco::TimeoutException&) {
        FAIL() << "a reset is no time-out";
    } catch (const Poco::Exception&) {
        result = -3;
    }
    // Either the reset arrives as an error or as the end of the stream.
    EXPECT_TRUE(result == -3 || result == -2) << result;
    EXPECT_FALSE(client->timedOut);
}

TEST_F(WebSocketFixture, SilencePastTheTimeoutThrowsByValueAndSetsTheFlag) {
    client->setReceiveTimeout(50);
    std::vector<char> buffer;
    for (int i = 0; i < 3; ++i) {
        bool caught = false;
        try {
            receive(buffer, 100);
        } catch (const Poco::TimeoutException& e) {
            caught = true;
            EXPECT_EQ(e.code(), 0);
        }
        EXPECT_TRUE(caught);
        EXPECT_TRUE(client->timedOut);
    }
    EXPECT_TRUE(log.has("TT", client->name() + ": Received timeout"));
    // the next call clears the flag before it receives
    server->send("late", FIN | 1);
    client->setReceiveTimeout(20000);
    EXPECT_EQ(receive(buffer, 100), 4);
    EXPECT_FALSE(client->timedOut);
    EXPECT_FALSE(client->shutDown);
}

TEST_F(WebSocketFixture, TimeoutLines) {
    client->setReceiveTimeout(4000);
    EXPECT_TRUE(log.has("DD", client->name() + ": Setting receive timeout 4s, 0us"));
    client->setSendTimeout(1500);
    EXPECT_TRUE(log.has("TT", client->name() + ": Setting send timeout 1s, 500000us"));
    try {
        client->setSendTimeout(-1500);
    } catch (const Poco::Exception&) {
        // the system may refuse a negative time-out; the line comes first
    }
    EXPECT_TRUE(log.has("TT", client->name() + ": Setting send timeout -1s, -500000us"));
}

TEST_F(WebSocketFixture, SendsAreFinalTextAndBinaryFrames) {
    EXPECT_EQ(client->sendText("hello", 5), 5);
    EXPECT_EQ(client->sendBinary("\0\1\2", 3), 3);
    PeerFrame text = server->receive();
    EXPECT_EQ(text.flags, 0x81);
    EXPECT_EQ(text.payload, "hello");
    PeerFrame binary = server->receive();
    EXPECT_EQ(binary.flags, 0x82);
    EXPECT_EQ(binary.payload, std::string("\0\1\2", 3));
    EXPECT_TRUE(log.has("TT", client->name() + ": Sending text frame 5"));
}

TEST_F(WebSocketFixture, ShutdownSendsCloseWithNormalStatusOnce) {
    client->shutdown();
    EXPECT_TRUE(client->shutDown);
    EXPECT_TRUE(log.has("DD", client->name() + ": Shutdown of WebSocket done"));
    client->shutdown();
    const PeerFrame close = server->receive();
    EXPECT_EQ(close.flags, 0x88);
    EXPECT_EQ(close.payload, std::string("\x03\xe8", 2));
    log.clear();
    EXPECT_EQ(client->sendText("x", 1), -1);
    EXPECT_FALSE(log.contains("Sending text frame"));
    std::vector<char> buffer;
    EXPECT_EQ(receive(buffer, 100), -1);
    client->close(false);
    EXPECT_TRUE(client->closed);
    EXPECT_FALSE(log.contains("Shutdown of WebSocket done"));
}

// Threads that end the connection at the same moment send one CLOSE between them.
TEST_F(WebSocketFixture, ConcurrentShutdownsSendOneClose) {
    const int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            client->shutdown();
        });
    }
    for (std::thread& t : threads) t.join();
    client->close(true);
    EXPECT_EQ(server->receive().flags, 0x88);
    PeerFrame next;
    try {
        next = server->receive();
    } catch (const Poco::Exception&) {
        // the end of the connection, as expected
    }
    EXPECT_NE(next.flags, 0x88) << "a second CLOSE was sent";
}

// A close while another thread sends: the frames the sender saw sent arrive whole,
// the one in progress is cut short, and it and every send after it give -1.
TEST_F(WebSocketFixture, CloseWhileAnotherThreadSends) {
    const std::string frame(64 * 1024, 'S');
    std::atomic<int> sent{0};
    std::atomic<bool> sawClosed{false};
    std::thread sender([&] {
        try {
            for (;;) {
                if (client->sendBinary(frame.data(), static_cast<int>(frame.size())) < 0) {
                    sawClosed = true;
                    return;
                }
                ++sent;
            }
        } catch (const Poco::Exception& e) {
            ADD_FAILURE() << "a send met the closing socket: " << e.displayText();
        }
    });
    std::atomic<int> whole{0};
    std::thread reader([&] {
        try {
            for (;;) {
                const PeerFrame f = server->receive();
                if (f.flags != 0x82) return;  // the end of the connection
                if (f.payload != frame) {
                    ADD_FAILURE() << "broken frame of " << f.payload.size() << " bytes";
                    return;
                }
                ++whole;
            }
        } catch (const Poco::Exception&) {
            // the end of the connection
        }
    });
    while (sent.load() < 20) std::this_thread::yield();
    client->close(true);
    sender.join();
    reader.join();
    EXPECT_TRUE(sawClosed);
    EXPECT_EQ(whole.load(), sent.load());
}

// Runs `action` on a thread of its own. When it has not returned within a
// generous time, `unstick` frees it, so that a hang fails the test instead of
// stopping the run; the result is then false.
bool returnsInTime(const std::function<void()>& action, const std::function<void()>& unstick) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            action();
        } catch (const Poco::Exception& e) {
            ADD_FAILURE() << e.displayText();
        }
        done = true;
    });
    const bool inTime = test::waitUntil([&] { return done.load(); }, 60000);
    if (!inTime) unstick();
    worker.join();
    return inTime;
}

// Bytes that arrived at the peer's side and that it has not read.
int unreadAtPeer(PeerConnection& server) {
    int n = 0;
    ::ioctl(server.socket().impl()->sockfd(), FIONREAD, &n);
    return n;
}

// A peer that stopped reading: a sender blocked in a large frame must not keep
// close from returning, over plain TCP and TLS, with and without the CLOSE.
TEST(WebSocketClose, WakesASendBlockedOnAPeerThatStoppedReading) {
    test::TempDir dir;
    test::TestCertificateAuthority ca(dir.path());
    const test::CertificateFiles cert = ca.make("server", test::CertificateSpec{});
    installClientCertificateHandler(clientContextForHost("localhost", ca.caFile()));
    struct Case {
        bool tls;
        bool skipShutdown;
    };
    const Case cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    // Far more than the loopback socket buffers of both ends hold.
    const std::string big(32 * 1024 * 1024, 'B');
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tls ? "tls" : "plain") + (c.skipShutdown ? ", close(true)" : ", close(false)"));
        test::CapturingLogger log("debug");
        std::unique_ptr<WebSocketTestPeer> peer =
            c.tls ? std::make_unique<WebSocketTestPeer>(cert.certFile, cert.keyFile) : std::make_unique<WebSocketTestPeer>();
        OrvWebSocket client(c.tls ? test::connectSecureWebSocket("localhost", peer->port(),
                                                                 clientContextForHost("localhost", ca.caFile()))
                                        .release()
                                  : test::connectPlainWebSocket(peer->port()).release(),
                            false, false, "stalled");
        std::shared_ptr<PeerConnection> server = peer->accept();
        ASSERT_TRUE(server);

        std::atomic<int> result{0};
        std::string error;
        std::thread sender([&] {
            try {
                result = client.sendBinary(big.data(), static_cast<int>(big.size()));
            } catch (const Poco::Exception& e) {
                error = e.displayText();
                result = -100;
            }
        });
        // The sender is inside its send once its first bytes reach the peer.
        EXPECT_TRUE(test::waitUntil([&] { return unreadAtPeer(*server) > 0; }));

        const bool closedInTime = returnsInTime([&] { client.close(c.skipShutdown); },
                                                [&] { server->dropTcp(true); });
        EXPECT_TRUE(closedInTime) << "close waited behind the blocked send";
        sender.join();
        EXPECT_TRUE(client.closed);
        EXPECT_EQ(result.load(), -1) << error;
        EXPECT_EQ(client.sendBinary("x", 1), -1);
        server->release();
    }
}

// True while the thread `tid` of this process waits in a read of a socket
// (recvfrom for plain sockets, read for OpenSSL's).
bool blockedInRead(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    std::string number;
    in >> number;
    return number == "0" || number == "45";
}

// Stopping a receive thread: a receive blocked without a time-out ends with
// -1 (no peer's end reported, no closing begun), later receives give -1 too,
// and a wake after the close does nothing; over plain TCP and TLS. Over
// plain TCP sends still reach the peer (over TLS the cut input may end the
// TLS session, which is why only a socket being ended is woken).
TEST(WebSocketWake, EndsABlockedReceiveWithoutAPeersEnd) {
    test::TempDir dir;
    test::TestCertificateAuthority ca(dir.path());
    const test::CertificateFiles cert = ca.make("server", test::CertificateSpec{});
    installClientCertificateHandler(clientContextForHost("localhost", ca.caFile()));
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "tls" : "plain");
        test::CapturingLogger log("trace");
        std::unique_ptr<WebSocketTestPeer> peer =
            tls ? std::make_unique<WebSocketTestPeer>(cert.certFile, cert.keyFile) : std::make_unique<WebSocketTestPeer>();
        OrvWebSocket client(tls ? test::connectSecureWebSocket("localhost", peer->port(),
                                                               clientContextForHost("localhost", ca.caFile()))
                                      .release()
                                : test::connectPlainWebSocket(peer->port()).release(),
                            false, false, "woken");
        std::shared_ptr<PeerConnection> server = peer->accept();
        ASSERT_TRUE(server);
        client.setReceiveTimeout(0);  // no time-out: only the wake (or the unsticking drop) ends it

        std::atomic<pid_t> tid{0};
        std::atomic<bool> returned{false};
        std::atomic<int> result{0};
        std::thread receiver([&] {
            tid = static_cast<pid_t>(::syscall(SYS_gettid));
            std::vector<char> buffer(64);
            try {
                result = client.receiveFrame(buffer.data(), 64);
            } catch (const Poco::Exception& e) {
                ADD_FAILURE() << e.displayText();
                result = -100;
            }
            returned = true;
        });
        ASSERT_TRUE(test::waitUntil([&] { return tid.load() != 0 && blockedInRead(tid.load()); }))
            << "the receive never blocked";
        client.wakeReceiver();
        const bool inTime = test::waitUntil([&] { return returned.load(); }, 60000);
        if (!inTime) server->dropTcp(true);
        receiver.join();
        EXPECT_TRUE(inTime) << "the wake left the receive blocked";
        EXPECT_EQ(result.load(), -1);
        EXPECT_TRUE(client.receiveWoken);
        EXPECT_FALSE(client.shutDown) << "no closing began";
        EXPECT_FALSE(log.contains("Connection shutdown by peer")) << log.text();
        std::vector<char> buffer(64);
        EXPECT_EQ(client.receiveFrame(buffer.data(), 64), -1);

        if (!tls) {
            ASSERT_EQ(client.sendText("after", 5), 5);
            const PeerFrame frame = server->receive();
            EXPECT_EQ(frame.flags, FIN | 1) << "a CLOSE or nothing reached the peer";
            EXPECT_EQ(frame.payload, "after");
        }

        client.close(true);
        client.wakeReceiver();
        EXPECT_TRUE(client.closed);
        server->release();
    }
}

// A send that failed left the socket's buffer full and no thread sending:
// close with the CLOSE frame must not block on the full buffer either.
TEST_F(WebSocketFixture, CloseWithHandshakeDoesNotBlockOnAFullSendBuffer) {
    client->setSendTimeout(200);
    const std::string big(32 * 1024 * 1024, 'B');
    EXPECT_THROW(client->sendBinary(big.data(), static_cast<int>(big.size())), Poco::Exception);
    client->setSendTimeout(0);  // no time-out: a send now waits for room
    EXPECT_TRUE(returnsInTime([&] { client->close(false); }, [&] { server->dropTcp(true); }));
    EXPECT_TRUE(client->closed);
}

TEST_F(WebSocketFixture, CloseWithHandshakeSendsCloseThenCloses) {
    client->close(false);
    EXPECT_TRUE(client->shutDown);
    EXPECT_TRUE(client->closed);
    EXPECT_EQ(server->receive().flags, 0x88);
    log.clear();
    client->close(false);
    client->close(true);
    EXPECT_EQ(log.lines().size(), 0u);
    client.reset();
    EXPECT_EQ(log.lines().size(), 0u) << "destroying a closed socket writes nothing";
}

// Closed without the handshake: the closing never began, yet nothing is sent or received.
TEST_F(WebSocketFixture, ClosedSocketSendsAndReceivesNothing) {
    client->close(true);
    EXPECT_TRUE(client->closed);
    EXPECT_FALSE(client->shutDown);
    log.clear();
    EXPECT_EQ(client->sendText("late", 4), -1);
    EXPECT_EQ(client->sendBinary("late", 4), -1);
    std::vector<char> buffer;
    EXPECT_EQ(receive(buffer, 100), -1);
    EXPECT_FALSE(client->timedOut);
    EXPECT_EQ(log.lines().size(), 0u) << log.text();
    PeerFrame f;
    try {
        f = server->receive();
    } catch (const Poco::Exception&) {
        f.flags = 0;
    }
    EXPECT_TRUE(f.payload.empty()) << "a frame went out after the close";
}

TEST_F(WebSocketFixture, DestroyingAnOpenSocketSendsNoClose) {
    const std::string name = client->name();
    client.reset();
    std::size_t closedLines = 0;
    for (const auto& l : log.lines()) closedLines += l.text == name + ": Closed WebSocket";
    EXPECT_EQ(closedLines, 1u);
    PeerFrame f;
    try {
        f = server->receive();
    } catch (const Poco::Exception&) {
        f.flags = 0;
    }
    EXPECT_NE(f.opcode(), 8);
}

TEST_F(WebSocketFixture, ReceivedPayloadsAreNotLogged) {
    std::vector<char> buffer(4096);
    server->send("{\"SvrPstData\":\"top secret clipboard\",\"type\":105}", FIN | 1);
    ASSERT_GT(client->receiveFrame(buffer.data(), 4096), 0);
    server->send("tunnel secret bytes", FIN | 2);
    ASSERT_GT(client->receiveFrame(buffer.data(), 4096), 0);
    server->send("plain secret text", FIN | 1);
    ASSERT_GT(client->receiveFrame(buffer.data(), 4096), 0);
    const std::string all = log.text();
    EXPECT_EQ(all.find("secret"), std::string::npos) << all;
    EXPECT_TRUE(log.has("TT", client->name() + ": Received frame 48 (text, CLNT_PASTE) " +
                                  "{\"SvrPstData\":\"(20 bytes)\",\"type\":105}"))
        << all;
    EXPECT_TRUE(log.has("TT", client->name() + ": Received frame 19 (binary)"));
    EXPECT_TRUE(log.has("TT", client->name() + ": Received frame 17 (text)"));
}

// Received messages show their type and field names; a value only when its
// field is known to be harmless (ids, sizes, counts) and it is a number.
TEST_F(WebSocketFixture, ReceivedMessagesShowOnlyHarmlessValues) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> hidden;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"key",
         R"({"C":"KeyZ","Evt":"keydown","K":"zq","KU16":"7a71","Mods":8,"OS":"lnx","type":2})",
         {"KeyZ", "keydown", "zq", "7a71", "lnx", "\"Mods\":8"},
         {" (text, CLNT_KEY) {\"C\":\"(4 bytes)\",\"Evt\":\"(7 bytes)\",\"K\":\"(2 bytes)\",\"KU16\":\"(4 bytes)\","
          "\"Mods\":\"(number)\",\"OS\":\"(3 bytes)\",\"type\":2}"}},
        {"download",
         R"({"DWLDKey":"dk-77a1b9","DWLDName":"payroll.xlsx","DWLDSize":4096,"type":101})",
         {"dk-77a1b9", "payroll"},
         {"\"DWLDKey\":\"(9 bytes)\"", "\"DWLDSize\":4096"}},
        {"mouse", R"({"Btn":2,"Evt":"click","X":6131,"Y":4271,"type":1})", {"6131", "4271", "click"}, {"\"X\":"}},
        {"copy",
         R"({"SvrCpyData":"pa55word","SvrCpyNum":1,"SvrCpyTotal":2,"type":206})",
         {"pa55word"},
         {"\"SvrCpyNum\":1", "\"SvrCpyTotal\":2"}},
        {"nested list",
         R"({"SvrPNumScrs":1,"SvrScreens":[{"CSName":"alice-pc","ScrId":3,"ScrWdh":2560}],"type":101})",
         {"alice-pc"},
         {"\"SvrScreens\":[{\"CSName\":\"(8 bytes)\",\"ScrId\":3,\"ScrWdh\":2560}]", "\"SvrPNumScrs\":1"}},
        {"harmless field holding text", R"({"ScrId":"tok-9f3e","type":12})", {"tok-9f3e"}, {"\"ScrId\":\"(8 bytes)\""}},
        {"unknown field", R"({"hunter2-field":true,"type":0})", {"hunter2", "true"}, {"\"(unknown field)\":"}},
        {"error", R"({"ErrCode":17,"ErrMsg":"user bob locked","type":109})", {"bob"}, {"\"ErrCode\":17"}},
    };
    std::vector<char> buffer(4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        server->send(c.text, FIN | 1);
        ASSERT_EQ(client->receiveFrame(buffer.data(), 4096), static_cast<int>(c.text.size()));
        const std::vector<std::string> lines = log.matching(": Received frame ");
        ASSERT_EQ(lines.size(), 1u) << log.text();
        for (const std::string& h : c.hidden) EXPECT_EQ(log.text().find(h), std::string::npos) << h << " in " << lines[0];
        for (const std::string& f : c.shown) EXPECT_NE(lines[0].find(f), std::string::npos) << f << " not in " << lines[0];
    }
}

TEST_F(WebSocketFixture, VideoFramesAreNotLoggedAtAll) {
    connect(true, "video");
    log.clear();
    std::vector<char> buffer;
    server->send("frame", FIN | 2);
    EXPECT_EQ(receive(buffer, 100), 5);
    EXPECT_FALSE(log.contains("Received frame"));
}

// Sends from another thread and the PONGs of the receiving thread share the
// socket: every frame must reach the peer whole.
TEST_F(WebSocketFixture, ConcurrentSendsAndPongsDoNotInterleave) {
    const int kFrames = 40;
    const int kPings = 40;
    const std::string big(256 * 1024, 'B');
    std::thread sender([&] {
        for (int i = 0; i < kFrames; ++i) client->sendBinary(big.data(), static_cast<int>(big.size()));
    });
    int binaries = 0, pongs = 0;
    std::thread reader([&] {
        try {
            while (binaries < kFrames || pongs < kPings) {
                const PeerFrame f = server->receive();
                if (f.flags == 0x82 && f.payload == big) {
                    ++binaries;
                } else if (f.flags == 0x8A && f.payload == "ping") {
                    ++pongs;
                } else {
                    ADD_FAILURE() << "broken frame, flags " << f.flags << ", " << f.payload.size() << " bytes";
                    return;
                }
            }
        } catch (const Poco::Exception& e) {
            ADD_FAILURE() << e.displayText();
        }
    });
    std::vector<char> buffer;
    for (int i = 0; i < kPings; ++i) {
        server->send("ping", FIN | 9);
        EXPECT_EQ(receive(buffer, 100), 0);
    }
    sender.join();
    reader.join();
    EXPECT_EQ(binaries, kFrames);
    EXPECT_EQ(pongs, kPings);
}

// The connection's lines belong to the NET component: selected, its debug
// and trace lines become information lines led by the component's name.
TEST_F(WebSocketFixture, LinesBelongToTheNetComponent) {
    struct Restore {
        ~Restore() {
            debugComponentMask.store(0);
            traceComponentMask.store(0);
        }
    } restore;
    debugComponentMask.store(LOG_SSL);
    connect(false, "other");
    EXPECT_TRUE(log.has("DD", client->name() + ": New WebSocket other"));
    debugComponentMask.store(LOG_NET);
    connect(false, "net");
    EXPECT_TRUE(log.has("II", topicLead(LOG_NET) + client->name() + ": New WebSocket net")) << log.text();
    traceComponentMask.store(LOG_NET);
    EXPECT_EQ(client->sendText("t", 1), 1);
    EXPECT_TRUE(log.has("II", logTopicNames(LOG_NET, true) + ":" + client->name() + ": Sending text frame 1"))
        << log.text();
}

// The same frames over TLS, as the server connection's sockets carry them.
TEST(SecureWebSocket, FramesPingAndTimeoutOverTls) {
    test::TempDir dir;
    test::TestCertificateAuthority ca(dir.path());
    const test::CertificateFiles cert = ca.make("server", test::CertificateSpec{});
    installClientCertificateHandler(clientContextForHost("localhost", ca.caFile()));
    test::CapturingLogger log("debug");
    WebSocketTestPeer peer(cert.certFile, cert.keyFile);
    OrvWebSocket client(
        test::connectSecureWebSocket("localhost", peer.port(), clientContextForHost("localhost", ca.caFile())).release(),
        false, false, "tls");
    auto server = peer.accept();
    ASSERT_TRUE(server);
    std::vector<char> buffer(64, 0x7f);

    const std::string full(64, 'f');
    server->send(full, FIN | 2);
    ASSERT_EQ(client.receiveFrame(buffer.data(), 64), 64);
    EXPECT_EQ(std::string(buffer.data(), 64), full);

    server->send("xyz", FIN | 9);
    EXPECT_EQ(client.receiveFrame(buffer.data(), 64), 0);
    const PeerFrame pong = server->receive();
    EXPECT_EQ(pong.flags, 0x8A);
    EXPECT_EQ(pong.payload, "xyz");

    client.setReceiveTimeout(50);
    bool timedOut = false;
    try {
        client.receiveFrame(buffer.data(), 64);
    } catch (const Poco::TimeoutException&) {
        timedOut = true;
    }
    EXPECT_TRUE(timedOut);
    EXPECT_TRUE(client.timedOut);

    client.setReceiveTimeout(20000);
    server->send("again", FIN | 1);
    EXPECT_EQ(client.receiveFrame(buffer.data(), 64), 5);
    EXPECT_FALSE(client.timedOut);
    ASSERT_EQ(client.sendText("up", 2), 2);
    EXPECT_EQ(server->receive().payload, "up");
    server->sendClose(1000);
    EXPECT_EQ(client.receiveFrame(buffer.data(), 64), -2);
    server->release();
}

}  // namespace
}  // namespace orv
