#include "client/NativeClient/tunnel/OrvTunnelConnection.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "client/NativeClient/tunnel/OrvTunnelFrame.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/system/OrvTime.h"

namespace orv {

OrvTunnelConnection::OrvTunnelConnection(const std::string& name, uint32_t connectionId, OrvUniqueFd socket,
                                         FrameSender sender)
    : OrvThread(false),
      connectionId_(connectionId),
      socket_(std::move(socket)),
      wakeFd_(makeWakeFd()),
      sender_(std::move(sender)) {
    setName(name);
}

OrvTunnelConnection::~OrvTunnelConnection() {
    abort(false);
    stop(true, false);
}

void OrvTunnelConnection::wake() {
    if (wakeFd_.valid()) signalWake(wakeFd_.get());
}

bool OrvTunnelConnection::queueData(const char* data, std::size_t length) {
    bool queued = false;
    bool signal = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (aborted_ || peerClosed_ || finished()) return false;
        if (unwritten_ + length > MAX_PENDING_BYTES) {
            logWarning(getLogPrefix() + "Local peer is not reading, " + std::to_string(unwritten_ + length) +
                       " bytes would wait (at most " + std::to_string(MAX_PENDING_BYTES) +
                       "), closing the connection");
            aborted_ = true;
            abortSendsClose_ = true;
            signal = true;
        } else {
            pending_.append(data, length);
            unwritten_ += length;
            queued = true;
            signal = unwritten_ == length;  // otherwise the thread already knows there is work
        }
    }
    if (signal) wake();
    return queued;
}

void OrvTunnelConnection::closeFromPeer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        peerClosed_ = true;
    }
    wake();
}

void OrvTunnelConnection::abort(bool sendClose) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!aborted_) abortSendsClose_ = sendClose;
        aborted_ = true;
    }
    wake();
}

void OrvTunnelConnection::sendClose() {
    char frame[TUNNEL_HEADER_SIZE];
    writeTunnelHeader(frame, TUNNEL_CMD_CLOSE, connectionId_);
    sender_(frame, sizeof(frame));
    sentClose_.store(true, std::memory_order_release);
}

void OrvTunnelConnection::threadLoop() {
    // Header room in front of every read, so a DATA frame is sent without a copy.
    std::vector<char> readBuffer(TUNNEL_HEADER_SIZE + TUNNEL_MAX_PAYLOAD);
    std::string writing;
    std::size_t writeOffset = 0;
    int64_t flushDeadline = -1;
    bool closeToPeer = false;

    while (isRunning()) {
        bool peerClosed;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (aborted_) {
                closeToPeer = abortSendsClose_ && !peerClosed_;
                break;
            }
            if (writeOffset == writing.size() && !pending_.empty()) {
                writing.clear();
                writing.swap(pending_);
                writeOffset = 0;
            }
            peerClosed = peerClosed_;
        }
        const bool haveOutput = writeOffset < writing.size();
        if (peerClosed && !haveOutput) break;  // everything the peer sent is written
        int timeoutMs = -1;
        if (peerClosed) {
            const int64_t now = static_cast<int64_t>(getMonotonicTimeMs());
            if (flushDeadline < 0) flushDeadline = now + FLUSH_TIMEOUT_MS;
            if (now >= flushDeadline) {
                logWarning(getLogPrefix() + "Local peer did not take the last " +
                           std::to_string(writing.size() - writeOffset) + " bytes, closing the connection");
                break;
            }
            timeoutMs = static_cast<int>(flushDeadline - now);
        }

        pollfd fds[2] = {{socket_.get(), static_cast<short>((peerClosed ? 0 : POLLIN) | (haveOutput ? POLLOUT : 0)), 0},
                         {wakeFd_.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            logError(getLogPrefix() + "poll failed: " + std::strerror(errno));
            closeToPeer = true;
            break;
        }
        if (fds[1].revents != 0) drainWake(wakeFd_.get());

        if (haveOutput && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = ::send(socket_.get(), writing.data() + writeOffset, writing.size() - writeOffset,
                                     MSG_NOSIGNAL);
            if (n > 0) {
                writeOffset += static_cast<std::size_t>(n);
                std::lock_guard<std::mutex> lock(mutex_);
                unwritten_ -= static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                ORV_LOG_DEBUG_C(LOG_NET, getLogPrefix() + "Local peer gone: " + std::strerror(errno));
                closeToPeer = true;
                break;
            }
        }
        if (!peerClosed && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = ::recv(socket_.get(), readBuffer.data() + TUNNEL_HEADER_SIZE, TUNNEL_MAX_PAYLOAD, 0);
            if (n > 0) {
                writeTunnelHeader(readBuffer.data(), TUNNEL_CMD_DATA, connectionId_);
                if (!sender_(readBuffer.data(), TUNNEL_HEADER_SIZE + static_cast<std::size_t>(n))) break;
            } else if (n == 0) {
                ORV_LOG_DEBUG_C(LOG_NET, getLogPrefix() + "Local peer closed the connection");
                closeToPeer = true;
                break;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                ORV_LOG_DEBUG_C(LOG_NET, getLogPrefix() + "Local peer gone: " + std::strerror(errno));
                closeToPeer = true;
                break;
            }
        }
    }
    if (closeToPeer) sendClose();
    socket_.reset();
    finished_.store(true, std::memory_order_release);
}

}  // namespace orv
