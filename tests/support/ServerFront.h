// The tests' server as a browser meets it: one plain HTTP port on 127.0.0.1
// that serves the server's page (ServerTestPage) and its reports itself and
// passes every other request (the ticket door, the WebSocket handshakes and
// what follows them) to a TestServer behind it, byte for byte.
//
// The page answer sets the session cookie the TestServer expects. A request
// passed on gets its Origin header rewritten from the front's origin to the
// TestServer's, since the browser and the native client name the front.
//
// Threading: an accept thread and one thread per connection; the record of
// reports is locked, so the test may read it at any time. The destructor
// ends every connection and joins the threads.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/ServerTestPage.h"
#include "support/TestServer.h"

namespace orv::test {

class ServerFront {
public:
    ServerFront(TestServer& backend, ServerTestPageOptions page = ServerTestPageOptions());
    ~ServerFront();
    ServerFront(const ServerFront&) = delete;
    ServerFront& operator=(const ServerFront&) = delete;

    unsigned short port() const { return port_; }
    /// "http://127.0.0.1:<port>/".
    std::string url() const;
    /// The events the page reported (see ServerTestPage.h), with their query, in order.
    std::vector<std::string> reports() const;
    /// True once a report of the event arrived.
    bool reported(const std::string& event) const;
    /// How many page loads (of any screen) were served.
    int pageLoads() const { return pageLoads_.load(); }

private:
    void acceptLoop();
    void serve(int client);

    TestServer& backend_;
    const ServerTestPageOptions page_;
    int listener_ = -1;
    unsigned short port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> pageLoads_{0};
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::vector<int> sockets_;
    std::vector<std::string> reports_;
};

}  // namespace orv::test
