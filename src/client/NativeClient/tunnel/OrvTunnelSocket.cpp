#include "client/NativeClient/tunnel/OrvTunnelSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace orv {

namespace {

sockaddr_in loopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

std::string errnoText(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

}  // namespace

void OrvUniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

OrvUniqueFd connectLoopback(int port, int timeoutMs, std::string& error) {
    if (port < 1 || port > 65535) {
        error = "invalid port " + std::to_string(port);
        return OrvUniqueFd();
    }
    OrvUniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        error = errnoText("socket", errno);
        return fd;
    }
    const sockaddr_in address = loopbackAddress(port);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno != EINPROGRESS) {
            error = errnoText("connect", errno);
            return OrvUniqueFd();
        }
        pollfd p{fd.get(), POLLOUT, 0};
        int n;
        do {
            n = ::poll(&p, 1, timeoutMs);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            error = n == 0 ? std::string("connect: timed out") : errnoText("poll", errno);
            return OrvUniqueFd();
        }
        int soError = 0;
        socklen_t length = sizeof(soError);
        ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &soError, &length);
        if (soError != 0) {
            error = errnoText("connect", soError);
            return OrvUniqueFd();
        }
    }
    const int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
}

OrvUniqueFd listenLoopback(int port, std::string& error) {
    if (port < 0 || port > 65535) {
        error = "invalid port " + std::to_string(port);
        return OrvUniqueFd();
    }
    OrvUniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        error = errnoText("socket", errno);
        return fd;
    }
    const int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    const sockaddr_in address = loopbackAddress(port);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        error = errnoText("bind", errno);
        return OrvUniqueFd();
    }
    if (::listen(fd.get(), 64) != 0) {
        error = errnoText("listen", errno);
        return OrvUniqueFd();
    }
    return fd;
}

int boundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
    return ntohs(address.sin_port);
}

OrvUniqueFd makeWakeFd() { return OrvUniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)); }

void signalWake(int fd) {
    const uint64_t one = 1;
    // A full counter already wakes the poll; nothing else can fail here.
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof(one));
}

void drainWake(int fd) {
    uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = ::read(fd, &value, sizeof(value));
}

}  // namespace orv
