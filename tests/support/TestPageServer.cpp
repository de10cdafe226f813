#include "support/TestPageServer.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/ThreadPool.h>
#include <Poco/URI.h>

#include <Poco/String.h>

namespace orv::test {

namespace {

class PageHandler : public Poco::Net::HTTPRequestHandler {
public:
    explicit PageHandler(TestPageServer& server) : server_(server) {}

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
        PageRequest page;
        page.method = request.getMethod();
        page.target = request.getURI();
        page.path = Poco::URI(request.getURI()).getPath();
        for (const auto& header : request) page.headers[Poco::toLower(header.first)] = header.second;
        const PageResponse answer = server_.answer(page);
        response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(answer.status));
        response.setContentType(answer.contentType);
        for (const auto& header : answer.headers) response.add(header.first, header.second);
        response.setContentLength(static_cast<std::streamsize>(answer.body.size()));
        response.send() << answer.body;
    }

private:
    TestPageServer& server_;
};

class PageHandlerFactory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    explicit PageHandlerFactory(TestPageServer& server) : server_(server) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
        return new PageHandler(server_);
    }

private:
    TestPageServer& server_;
};

Poco::Net::HTTPServerParams::Ptr serverParams() {
    Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams();
    params->setMaxThreads(8);
    params->setKeepAlive(true);
    return params;
}

}  // namespace

std::string PageRequest::header(const std::string& name) const {
    const auto it = headers.find(Poco::toLower(name));
    return it == headers.end() ? std::string() : it->second;
}

TestPageServer::TestPageServer(const std::string& host)
    : host_(host), threads_(std::make_unique<Poco::ThreadPool>(2, 8)) {
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress(host, 0), 64);
    port_ = socket.address().port();
    server_ = std::make_unique<Poco::Net::HTTPServer>(new PageHandlerFactory(*this), *threads_, socket, serverParams());
    server_->start();
}

TestPageServer::TestPageServer(const std::string& host, const std::string& certFile, const std::string& keyFile)
    : host_(host), tls_(true), threads_(std::make_unique<Poco::ThreadPool>(2, 8)) {
    Poco::Net::Context::Ptr context =
        new Poco::Net::Context(Poco::Net::Context::SERVER_USE, keyFile, certFile, "", Poco::Net::Context::VERIFY_NONE);
    Poco::Net::SecureServerSocket socket(Poco::Net::SocketAddress(host, 0), 64, context);
    port_ = socket.address().port();
    server_ = std::make_unique<Poco::Net::HTTPServer>(new PageHandlerFactory(*this), *threads_, socket, serverParams());
    server_->start();
}

// The server's threads are its own and are joined before it goes: POCO's
// shared pool would keep them past the test, still inside a connection while
// the server is destroyed, and still alive at the process's exit.
TestPageServer::~TestPageServer() {
    server_->stopAll(true);
    threads_->joinAll();
    server_.reset();
}

void TestPageServer::route(const std::string& path, PageResponse response) {
    route(path, Handler([response](const PageRequest&) { return response; }));
}

void TestPageServer::route(const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = std::move(handler);
}

std::string TestPageServer::url(const std::string& pathAndQuery) const {
    return std::string(tls_ ? "https://" : "http://") + host_ + ":" + std::to_string(port_) + pathAndQuery;
}

std::vector<PageRequest> TestPageServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

int TestPageServer::count(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const PageRequest& r : requests_) n += r.path == path ? 1 : 0;
    return n;
}

void TestPageServer::clearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

PageResponse TestPageServer::answer(const PageRequest& request) {
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        const auto it = routes_.find(request.path);
        if (it != routes_.end()) handler = it->second;
    }
    if (!handler) {
        PageResponse missing;
        missing.status = 404;
        missing.body = "<html><body>not found</body></html>";
        return missing;
    }
    return handler(request);
}

}  // namespace orv::test
