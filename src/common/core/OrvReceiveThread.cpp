#include "common/core/OrvReceiveThread.h"

#include <exception>

namespace orv {

OrvReceiveThread::OrvReceiveThread() : OrvThread(false) {}

OrvReceiveThread::~OrvReceiveThread() {
    try {
        if (wasStarted()) OrvReceiveThread::stopReceiver();
    } catch (...) {
        std::terminate();
    }
}

void OrvReceiveThread::stopReceiver() {
    stopReceiving_.store(true, std::memory_order_release);
    OrvThread::requestStop();
    wakeReceive();
    stop(true, false);
}

bool OrvReceiveThread::setSocket(void* socket) {
    void* expected = nullptr;
    return socket_.compare_exchange_strong(expected, socket, std::memory_order_acq_rel);
}

}  // namespace orv
