#include "client/NativeClient/server/NativeClientVideoReceiveThread.h"

#include "client/NativeClient/core/NativeClientEvents.h"
#include "common/core/OrvEventThread.h"
#include "common/core/OrvLogger.h"

namespace orv {

NativeClientVideoReceiveThread::NativeClientVideoReceiveThread(NativeClientVideoReceiverOwner* session)
    : NativeClientBaseReceiveThread(true), session_(session) {
    setName(session->receiverOwnerThread().getName() + " (Video-Revr)");
    ORV_LOG_DEBUG(getLogPrefix() + "created");
}

NativeClientVideoReceiveThread::~NativeClientVideoReceiveThread() {
    if (wasStarted()) stopReceiver();
}

int NativeClientVideoReceiveThread::onFrame(std::unique_ptr<uint8_t[]>* buffer, int length) {
    // A dropped unit is the session's to count and resync after; the loop
    // goes on with its buffer either way.
    session_->deliverAccessUnit(buffer->get(), length);
    return 0;
}

void NativeClientVideoReceiveThread::onClosed() { session_->receiverOwnerThread().requestStop(); }

void NativeClientVideoReceiveThread::onExit() {
    session_->receiverOwnerThread().postEvent(
        new NativeClientScreenSessionFinishedEvent("VideoReceiver failed", session_->receiverScreenId()));
}

}  // namespace orv
