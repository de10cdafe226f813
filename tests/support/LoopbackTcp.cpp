#include "support/LoopbackTcp.h"

#include <chrono>

#include <Poco/Exception.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>

namespace orv::test {

LoopbackService::LoopbackService(Mode mode, std::string greeting)
    : mode_(mode), greeting_(std::move(greeting)), listener_(Poco::Net::SocketAddress("127.0.0.1", 0)) {
    port_ = listener_.address().port();
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

LoopbackService::~LoopbackService() {
    stopping_ = true;
    acceptThread_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& s : sockets_) {
            try {
                s.shutdown();
            } catch (const Poco::Exception&) {
            }
        }
    }
    for (auto& t : workers_) t.join();
}

void LoopbackService::acceptLoop() {
    while (!stopping_) {
        try {
            if (!listener_.poll(Poco::Timespan(0, 20000), Poco::Net::Socket::SELECT_READ)) continue;
            Poco::Net::StreamSocket socket = listener_.acceptConnection();
            ++accepted_;
            std::lock_guard<std::mutex> lock(mutex_);
            sockets_.push_back(socket);
            const bool neverRead = mode_ == Mode::NeverRead || (mode_ == Mode::FirstNeverReads && accepted_ == 1);
            workers_.emplace_back([this, socket, neverRead] { serve(socket, neverRead); });
        } catch (const Poco::Exception&) {
        }
    }
}

void LoopbackService::serve(Poco::Net::StreamSocket socket, bool neverRead) {
    try {
        if (mode_ == Mode::GreetAndClose) {
            socket.sendBytes(greeting_.data(), static_cast<int>(greeting_.size()));
            socket.shutdownSend();
            socket.close();
            ++ended_;
            return;
        }
        if (neverRead) {
            while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return;
        }
        std::vector<char> buffer(64 * 1024);
        socket.setReceiveTimeout(Poco::Timespan(0, 50000));
        while (!stopping_) {
            int n;
            try {
                n = socket.receiveBytes(buffer.data(), static_cast<int>(buffer.size()));
            } catch (const Poco::TimeoutException&) {
                continue;
            }
            if (n <= 0) break;
            int sent = 0;
            while (sent < n) sent += socket.sendBytes(buffer.data() + sent, n - sent);
        }
    } catch (const Poco::Exception&) {
    }
    ++ended_;
}

LoopbackClient::LoopbackClient(unsigned short port) : socket_(Poco::Net::SocketAddress("127.0.0.1", port)) {}

void LoopbackClient::sendAll(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size())
        sent += static_cast<std::size_t>(
            socket_.sendBytes(bytes.data() + sent, static_cast<int>(bytes.size() - sent)));
}

std::string LoopbackClient::readBytes(std::size_t n, int timeoutMs) {
    std::string out;
    std::vector<char> buffer(64 * 1024);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    socket_.setReceiveTimeout(Poco::Timespan(0, 50000));
    while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
        int got;
        try {
            got = socket_.receiveBytes(buffer.data(), static_cast<int>(buffer.size()));
        } catch (const Poco::TimeoutException&) {
            continue;
        } catch (const Poco::Exception&) {
            break;
        }
        if (got <= 0) break;
        out.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return out;
}

bool LoopbackClient::waitForEof(int timeoutMs) {
    std::vector<char> buffer(64 * 1024);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    socket_.setReceiveTimeout(Poco::Timespan(0, 50000));
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            if (socket_.receiveBytes(buffer.data(), static_cast<int>(buffer.size())) <= 0) return true;
        } catch (const Poco::TimeoutException&) {
        } catch (const Poco::Exception&) {
            return true;  // reset
        }
    }
    return false;
}

void LoopbackClient::close() { socket_.close(); }

}  // namespace orv::test
