#include "support/ServerFront.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace orv::test {

namespace {

bool sendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int connectTo(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

}  // namespace

ServerFront::ServerFront(TestServer& backend, ServerTestPageOptions page) : backend_(backend), page_(std::move(page)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 64);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

ServerFront::~ServerFront() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptThread_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
        threads.swap(connections_);
    }
    for (std::thread& t : threads) t.join();
    for (int fd : sockets_) ::close(fd);
    ::close(listener_);
}

std::string ServerFront::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::vector<std::string> ServerFront::reports() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
}

bool ServerFront::reported(const std::string& event) const {
    for (const std::string& r : reports())
        if (r.compare(0, event.size() + 6, "event=" + event) == 0) return true;
    return false;
}

void ServerFront::acceptLoop() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) {
            ::close(client);
            break;
        }
        sockets_.push_back(client);
        connections_.emplace_back([this, client] { serve(client); });
    }
}

void ServerFront::serve(int client) {
    std::string head;
    char buffer[65536];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<size_t>(n));
    }
    const size_t end = head.find("\r\n\r\n");
    if (end == std::string::npos) {
        ::shutdown(client, SHUT_RDWR);
        return;
    }
    const std::string requestLine = head.substr(0, head.find("\r\n"));
    const size_t s1 = requestLine.find(' ');
    const size_t s2 = requestLine.find(' ', s1 + 1);
    const std::string method = requestLine.substr(0, s1);
    std::string target = requestLine.substr(s1 + 1, s2 - s1 - 1);
    const size_t q = target.find('?');
    const std::string path = target.substr(0, q);
    const std::string query = q == std::string::npos ? "" : target.substr(q + 1);

    if (method == "GET" && (path == "/" || path == "/report" || path == "/favicon.ico")) {
        std::string body;
        std::string type = "text/html; charset=utf-8";
        int status = 200;
        if (path == "/") {
            body = serverTestPage(page_);
            ++pageLoads_;
        } else if (path == "/report") {
            std::lock_guard<std::mutex> lock(mutex_);
            reports_.push_back(query);
            type = "text/plain";
        } else {
            status = 404;
        }
        std::string answer = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
                             "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nCache-Control: no-store\r\nConnection: close\r\n";
        if (path == "/")
            answer += "Set-Cookie: " + backend_.cookieName() + "=" + backend_.options().cookieValue + "; Path=/\r\n";
        answer += "\r\n" + body;
        sendAll(client, answer.data(), answer.size());
        ::shutdown(client, SHUT_RDWR);
        return;
    }

    // Everything else goes to the server behind, named as itself.
    const std::string frontOrigin = "http://127.0.0.1:" + std::to_string(port_);
    const std::string marker = "\r\nOrigin: " + frontOrigin + "\r\n";
    const size_t at = head.find(marker);
    if (at != std::string::npos && at < end)
        head.replace(at, marker.size(), "\r\nOrigin: " + backend_.origin() + "\r\n");
    const int server = connectTo(backend_.port());
    if (server < 0 || !sendAll(server, head.data(), head.size())) {
        if (server >= 0) ::close(server);
        ::shutdown(client, SHUT_RDWR);
        return;
    }
    pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    while (!stop_) {
        if (::poll(fds, 2, 100) < 0) break;
        bool done = false;
        for (int i = 0; i < 2 && !done; ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0 || !sendAll(fds[1 - i].fd, buffer, static_cast<size_t>(n))) done = true;
        }
        if (done) break;
    }
    ::shutdown(client, SHUT_RDWR);
    ::close(server);
}

}  // namespace orv::test
