// Local TCP services and clients on 127.0.0.1 for the tunnel tests.
//
// A LoopbackService accepts any number of connections, each on a thread of
// its own, and serves them in one of the ways of Mode: echo every byte back,
// greet with a text and close, or accept and never read (a peer that
// stopped reading). A LoopbackClient is one blocking client connection.
//
// Threading: the service's threads accept and serve; the counters may be read
// from any thread. The destructor closes every connection and joins its threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

namespace orv::test {

class LoopbackService {
public:
    /// FirstNeverReads: the first connection never reads, the later ones echo.
    enum class Mode { Echo, GreetAndClose, NeverRead, FirstNeverReads };

    explicit LoopbackService(Mode mode, std::string greeting = std::string());
    ~LoopbackService();
    LoopbackService(const LoopbackService&) = delete;
    LoopbackService& operator=(const LoopbackService&) = delete;

    unsigned short port() const { return port_; }
    /// Connections accepted so far, and those whose peer has closed.
    int accepted() const { return accepted_.load(); }
    int ended() const { return ended_.load(); }

private:
    void acceptLoop();
    void serve(Poco::Net::StreamSocket socket, bool neverRead);

    const Mode mode_;
    const std::string greeting_;
    Poco::Net::ServerSocket listener_;
    unsigned short port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::atomic<int> ended_{0};
    std::mutex mutex_;
    std::vector<Poco::Net::StreamSocket> sockets_;
    std::vector<std::thread> workers_;
    std::thread acceptThread_;
};

class LoopbackClient {
public:
    /// Connects to 127.0.0.1:`port`; POCO's failures reach the caller.
    explicit LoopbackClient(unsigned short port);
    void sendAll(const std::string& bytes);
    /// Reads until `n` bytes came, the peer closed, or `timeoutMs` passed.
    std::string readBytes(std::size_t n, int timeoutMs = 20000);
    /// True when the peer closes (end of stream or reset) within `timeoutMs`;
    /// bytes still arriving before it are read and dropped.
    bool waitForEof(int timeoutMs = 20000);
    void close();

private:
    Poco::Net::StreamSocket socket_;
};

}  // namespace orv::test
