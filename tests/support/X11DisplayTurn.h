#pragma once

// The X selections belong to the whole X server, which the test programs of
// one run share: a test that sets or reads them holds a DisplayTurn, so the
// programs that ctest runs at the same time take turns through a file lock.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orv {
namespace test {

class DisplayTurn {
public:
    DisplayTurn() : fd_(::open("/tmp/orv-x11-clipboard-tests.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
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
