#include "common/system/OrvDigest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <Poco/Path.h>

#include "common/core/OrvMutex.h"

namespace orv {

std::string fileMd5Hex(const std::string& path) {
    const std::string normalised = Poco::Path(path).toString();
    // Non-blocking, so that a FIFO at the path cannot stall the open.
    const int fd = ::open(normalised.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::string();
    Poco::MD5Engine engine;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        // As many bytes as the size says; a file that shrinks meanwhile ends early.
        off_t remaining = st.st_size;
        char buffer[65536];
        while (remaining > 0) {
            const size_t want = remaining < static_cast<off_t>(sizeof buffer) ? static_cast<size_t>(remaining)
                                                                               : sizeof buffer;
            const ssize_t got = ::read(fd, buffer, want);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            engine.update(buffer, static_cast<unsigned>(got));
            remaining -= got;
        }
    }
    ::close(fd);
    return Poco::DigestEngine::digestToHex(engine.digest());
}

std::string textMd5Hex(const char* text) {
    Poco::MD5Engine engine;
    if (text != nullptr) engine.update(text, static_cast<unsigned>(std::strlen(text)));
    return Poco::DigestEngine::digestToHex(engine.digest());
}

std::string textMd5Hex(const std::string& text) { return textMd5Hex(text.c_str()); }

std::string makeTempFileName(const std::string& prefix) {
    return "/tmp/" + prefix + "-" + createRandomToken() + "." + std::to_string(::getpid());
}

}  // namespace orv
