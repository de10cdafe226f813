#include "common/core/OrvReceiveThread.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "support/WaitUntil.h"

namespace orv {
namespace {

using test::waitUntil;

// A connected pair of local stream sockets, closed by the destructor.
struct SocketPair {
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    ~SocketPair() {
        closeEnd(0);
        closeEnd(1);
    }
    void closeEnd(int i) {
        if (fds[i] >= 0) ::close(fds[i]);
        fds[i] = -1;
    }
    int fds[2] = {-1, -1};
};

// Receives from its socket (a descriptor behind the opaque pointer) until the
// peer closes it or the owner stops the receiver.
class ByteReceiver : public OrvReceiveThread {
public:
    ByteReceiver() { setName("Receiver"); }
    ~ByteReceiver() override { stopReceiver(); }
    void threadLoop() override {
        const int fd = *static_cast<int*>(getSocket());
        while (isRunning() && !isStopReceiving()) {
            struct pollfd p = {fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            char buffer[256];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                peerClosed = true;
                return;
            }
            OrvScopedLock lock(&receiveMutex());
            received.append(buffer, static_cast<std::size_t>(n));
            receivedBytes.fetch_add(static_cast<int>(n));
        }
    }
    std::string text() {
        OrvScopedLock lock(&receiveMutex());
        return received;
    }
    bool stopFlag() const { return isStopReceiving(); }

    std::atomic<int> receivedBytes{0};
    std::atomic<bool> peerClosed{false};
    std::string received;
};

TEST(OrvReceiveThread, SecondSocketIsRefusedAndTheFirstKept) {
    int first = 1;
    int second = 2;
    ByteReceiver r;
    EXPECT_TRUE(r.setSocket(&first));
    EXPECT_FALSE(r.setSocket(&second));
    EXPECT_EQ(r.getState(), OrvThread::THREAD_NEW);
}

TEST(OrvReceiveThread, ReceivesUntilTheOwnerStopsIt) {
    SocketPair pair;
    ByteReceiver r;
    ASSERT_TRUE(r.setSocket(&pair.fds[0]));
    ASSERT_TRUE(r.start(-1));
    ASSERT_EQ(::send(pair.fds[1], "hello", 5, 0), 5);
    ASSERT_TRUE(waitUntil([&] { return r.receivedBytes.load() == 5; }));
    EXPECT_EQ(r.text(), "hello");
    r.stopReceiver();
    EXPECT_EQ(r.getState(), OrvThread::THREAD_JOINED);
    EXPECT_TRUE(r.stopFlag());
    EXPECT_FALSE(r.peerClosed.load());
}

TEST(OrvReceiveThread, ClosedPeerEndsTheLoopWithoutTheStopFlag) {
    SocketPair pair;
    ByteReceiver r;
    ASSERT_TRUE(r.setSocket(&pair.fds[0]));
    ASSERT_TRUE(r.start(-1));
    pair.closeEnd(1);
    ASSERT_TRUE(waitUntil([&] { return r.getState() == OrvThread::THREAD_TERMINATED; }));
    EXPECT_TRUE(r.peerClosed.load());
    EXPECT_FALSE(r.stopFlag());  // an unexpected end, not the owner's stop
    r.stopReceiver();
    EXPECT_EQ(r.getState(), OrvThread::THREAD_JOINED);
}

TEST(OrvReceiveThread, StopBeforeStartAndDestroyWithoutStopBothEndCleanly) {
    SocketPair pair;
    {
        ByteReceiver never;
        never.setSocket(&pair.fds[0]);
        never.stopReceiver();  // never started: only the flag and the state
        EXPECT_TRUE(never.stopFlag());
        EXPECT_EQ(never.getState(), OrvThread::THREAD_JOINED);
    }
    class Unstopped : public OrvReceiveThread {
    public:
        void threadLoop() override {
            entered = true;
            while (isRunning() && !isStopReceiving()) ::poll(nullptr, 0, 5);
        }
        std::atomic<bool> entered{false};
    };
    auto* u = new Unstopped;
    ASSERT_TRUE(u->start(-1));
    ASSERT_TRUE(waitUntil([&] { return u->entered.load(); }));
    delete u;  // the receive base stops and joins it
}

}  // namespace
}  // namespace orv
