#include "client/NativeClient/server/NativeClientBaseReceiveThread.h"

#include <cerrno>

#include <Poco/Exception.h>

#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvWebSocket.h"
#include "common/system/OrvStringUtils.h"

namespace orv {

namespace {

constexpr int kUnit = 7110;  // checkpoint unit of this file

// Entries of the time-outs: in milliseconds, no bounds, written only as
// configured (flag 1), SMGNT lines; each thread has its own pair.
std::unique_ptr<ConfigIntValue> timeoutEntry(const char* key, int defaultMs) {
    return std::make_unique<ConfigIntValue>(key, defaultMs, -42, -42, 1, LOG_SMGNT);
}

}  // namespace

NativeClientBaseReceiveThread::NativeClientBaseReceiveThread(bool video)
    : initialTimeout_(timeoutEntry(video ? "Client.Video.InitialTimeout" : "Client.Control.InitialTimeout",
                                   video ? 6000 : 4000)),
      runningTimeout_(timeoutEntry(video ? "Client.Video.Timeout" : "Client.Control.Timeout", video ? 2000 : 3000)) {}

NativeClientBaseReceiveThread::~NativeClientBaseReceiveThread() {
    // The loop reads the entries and calls the subclass: it must be gone first.
    if (wasStarted()) stopReceiver();
}

bool NativeClientBaseReceiveThread::setSocket(void* socketPointer) {
    if (socketPointer == nullptr) {
        logError(getLogPrefix() + "Socket not defined");
        return false;
    }
    if (OrvWebSocket* present = socket()) {
        logError(getLogPrefix() + "Socket already there, (" + present->name() + ")");
        return false;
    }
    if (!OrvReceiveThread::setSocket(socketPointer)) return false;
    OrvWebSocket* ws = socket();
    peerLabel_ = ws->peerAddress;
    ORV_LOG_DEBUG_C(LOG_SMGNT, getLogPrefix() + "Added socket to " + peerLabel_ + " (" + ws->name() + ")");
    return true;
}

std::string NativeClientBaseReceiveThread::peerLabel() const { return peerLabel_; }

void NativeClientBaseReceiveThread::wakeReceive() {
    if (OrvWebSocket* ws = socket()) ws->wakeReceiver();
}

void NativeClientBaseReceiveThread::threadLoop() {
    ORV_THREAD_CHECKPOINT(kUnit);
    // Not value-initialised: 8 MiB of zeroes per thread would be wasted work.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[RECEIVE_BUFFER_SIZE]);
    setMaxPriority();
    if (OrvWebSocket* ws = socket()) {
        try {
            ws->setReceiveTimeout(initialTimeout_->getValue());
            receiveLoop(ws, buffer);
        } catch (const std::exception& e) {
            // Only the hand-over can get here (no memory for an event or a buffer).
            logError(getLogPrefix() + "Receive ended: " + e.what());
            setState(THREAD_STOP_REQUESTED);
        }
    } else {
        logError(getLogPrefix() + "Socket not defined");
        setState(THREAD_STOP_REQUESTED);
    }
    ORV_THREAD_CHECKPOINT(kUnit);
    onExit();
    ORV_THREAD_CHECKPOINT(kUnit);
    buffer.reset();
    ORV_THREAD_CHECKPOINT(kUnit);
}

void NativeClientBaseReceiveThread::receiveLoop(OrvWebSocket* ws, std::unique_ptr<uint8_t[]>& buffer) {
    int32_t count = 0;
    while (isRunning()) {
        int n = 0;
        try {
            ORV_THREAD_CHECKPOINT(kUnit);
            // One byte less than the buffer: the zero byte after the payload always fits.
            n = ws->receiveFrame(reinterpret_cast<char*>(buffer.get()), RECEIVE_BUFFER_SIZE - 1);
            ORV_THREAD_CHECKPOINT(kUnit);
            if (n < 0) {
                ORV_THREAD_CHECKPOINT(kUnit);
                if (!isStopReceiving()) {
                    onClosed();
                    ORV_LOG_DEBUG(getLogPrefix() + "Control connection closed, (" + ws->name() + ")");
                }
                setState(THREAD_STOP_REQUESTED);
                break;
            }
            if (n == 0) continue;  // PING (answered) or PONG
            ++count;
            if (count == 1) {
                ws->setReceiveTimeout(runningTimeout_->getValue());
            } else if (count % 120 == 0 && logLevelAbove(7)) {
                logDebug(getName() + "; Received frame @ no " + std::to_string(count));
            }
        } catch (...) {
            ORV_THREAD_CHECKPOINT(kUnit);
            if (ws->timedOut) {
                ORV_LOG_TRACE(getLogPrefix() + "Timeout");
                continue;
            }
            try {
                throw;
            } catch (const Poco::TimeoutException&) {
                if (isStopReceiving())
                    setState(THREAD_STOP_REQUESTED);
                else
                    logError(getLogPrefix() + "Exception caught receive select");
                continue;
            } catch (const Poco::Exception& e) {
                if (!isStopReceiving() && isRunning())
                    logError(getLogPrefix() + "caught exception on socket '" + e.message() + "'");
                setState(THREAD_STOP_REQUESTED);
            } catch (...) {
                if (!isStopReceiving() && isRunning())
                    logError(getLogPrefix() + "Caught unexpected exception on WebSocket '" +
                             systemErrorText(errno) + "'");
                setState(THREAD_STOP_REQUESTED);
            }
            break;
        }
        buffer[n] = 0;
        ORV_THREAD_CHECKPOINT(kUnit);
        onFrame(&buffer, n);
    }
}

}  // namespace orv
