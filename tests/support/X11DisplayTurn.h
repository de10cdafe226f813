#pragma once

// The X selections belong to the whole X server, which the test programs of
// one run share (and the runs of other build directories on the same
// display): a test that sets or reads them holds a DisplayTurn, so the
// programs that run at the same time take turns. The turn is a name in the
// abstract socket namespace, bound by one holder at a time: it leaves no file
// behind, and the kernel frees it when its holder ends, even by a crash.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace orv {
namespace test {

class DisplayTurn {
public:
    DisplayTurn() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (fd_ < 0) return;
        const char* display = std::getenv("DISPLAY");
        const std::string name = std::string("orv-x11-selection-tests") + (display != nullptr ? display : "");
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path[0] stays NUL: the abstract namespace.
        const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
        std::memcpy(address.sun_path + 1, name.data(), length);
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
        // Waits as the file lock did: for as long as another program holds the turn.
        while (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
            if (errno != EADDRINUSE) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~DisplayTurn() {
        if (fd_ >= 0) ::close(fd_);
    }
    DisplayTurn(const DisplayTurn&) = delete;
    DisplayTurn& operator=(const DisplayTurn&) = delete;

private:
    int fd_;
};

}  // namespace test
}  // namespace orv
