// The local TCP side of the tunnels: an owned descriptor and the loopback
// connect and listen calls.
//
// Every local socket of a tunnel is bound to or connects to 127.0.0.1 only,
// and is non-blocking. Threading: a descriptor belongs to one owner at a time;
// the functions may be called from any thread.
#pragma once

#include <string>

namespace orv {

/// Owns one file descriptor and closes it once.
class OrvUniqueFd {
public:
    OrvUniqueFd() = default;
    explicit OrvUniqueFd(int fd) : fd_(fd) {}
    ~OrvUniqueFd() { reset(); }
    OrvUniqueFd(OrvUniqueFd&& other) noexcept : fd_(other.release()) {}
    OrvUniqueFd& operator=(OrvUniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    OrvUniqueFd(const OrvUniqueFd&) = delete;
    OrvUniqueFd& operator=(const OrvUniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    /// Closes the descriptor held (if any) and takes `fd`.
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

/// A non-blocking TCP connection to 127.0.0.1:`port`, connected within
/// `timeoutMs`; invalid on failure, with the reason in `error`.
OrvUniqueFd connectLoopback(int port, int timeoutMs, std::string& error);
/// A non-blocking listening socket on 127.0.0.1:`port` (0: the system
/// picks); invalid on failure, with the reason in `error`.
OrvUniqueFd listenLoopback(int port, std::string& error);
/// The local port a socket is bound to, or -1.
int boundPort(int fd);
/// A non-blocking event descriptor that wakes a poll (signalWake / drainWake).
OrvUniqueFd makeWakeFd();
void signalWake(int fd);
void drainWake(int fd);

}  // namespace orv
