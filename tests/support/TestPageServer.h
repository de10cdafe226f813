// A small HTTP or HTTPS page server for the tests, on 127.0.0.1 or another
// loopback address (127.0.0.2 serves as a foreign host), with a port the
// system picks.
//
// The test gives each path (without the query) a fixed answer or a function;
// any other path gets 404. Every request is recorded (method, target with
// query, the headers the browser sent), so a test can check what was asked
// for and with which user agent or cookie.
//
// Threading: POCO's server threads answer and record; routes may be added
// and the record read from the test's thread at any time (both locked).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Poco {
class ThreadPool;
}
namespace Poco::Net {
class HTTPServer;
}

namespace orv::test {

/// One recorded request.
struct PageRequest {
    std::string method;
    std::string target;  ///< path and query as sent
    std::string path;    ///< path alone
    std::map<std::string, std::string> headers;
    std::string header(const std::string& name) const;
};

/// One answer.
struct PageResponse {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::string body;
    /// Extra headers in order ("Set-Cookie", "Location", "Content-Disposition" ...).
    std::vector<std::pair<std::string, std::string>> headers;
};

class TestPageServer {
public:
    using Handler = std::function<PageResponse(const PageRequest&)>;

    /// A plain HTTP server on `host`.
    explicit TestPageServer(const std::string& host = "127.0.0.1");
    /// An HTTPS server on `host` presenting this certificate and key.
    TestPageServer(const std::string& host, const std::string& certFile, const std::string& keyFile);
    ~TestPageServer();
    TestPageServer(const TestPageServer&) = delete;
    TestPageServer& operator=(const TestPageServer&) = delete;

    void route(const std::string& path, PageResponse response);
    void route(const std::string& path, Handler handler);

    unsigned short port() const { return port_; }
    const std::string& host() const { return host_; }
    /// "http(s)://host:port" followed by the path (which starts with "/").
    std::string url(const std::string& pathAndQuery = "/") const;

    std::vector<PageRequest> requests() const;
    /// How many requests asked for this path (query ignored).
    int count(const std::string& path) const;
    void clearRequests();

    /// Answers a request (the server threads call it).
    PageResponse answer(const PageRequest& request);

private:
    std::string host_;
    bool tls_ = false;
    unsigned short port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Handler> routes_;
    std::vector<PageRequest> requests_;
    std::unique_ptr<Poco::ThreadPool> threads_;
    std::unique_ptr<Poco::Net::HTTPServer> server_;
};

}  // namespace orv::test
