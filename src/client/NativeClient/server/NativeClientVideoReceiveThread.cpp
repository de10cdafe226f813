#include "client/NativeClient/server/NativeClientVideoReceiveThread.h"

#include "client/NativeClient/core/NativeClientEvents.h"
#include "common/core/OrvEventThread.h"
#include "common/core/OrvLogger.h"
#include "common/core/OrvMutex.h"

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
    OrvScopedLock lock(&session_->decoderLock());
    OrvEventThread* decoder = session_->decoderThread();
    if (decoder == nullptr) return 0;  // dropped; the loop keeps its buffer
    // The next buffer first: without memory the loop keeps the one it has.
    std::unique_ptr<uint8_t[]> next(new uint8_t[RECEIVE_BUFFER_SIZE]);
    decoder->postEvent(new NativeClientVideoFrameEvent(std::move(*buffer), length));
    *buffer = std::move(next);
    return 0;
}

void NativeClientVideoReceiveThread::onClosed() { session_->receiverOwnerThread().requestStop(); }

void NativeClientVideoReceiveThread::onExit() {
    session_->receiverOwnerThread().postEvent(
        new NativeClientScreenSessionFinishedEvent("VideoReceiver failed", session_->receiverScreenId()));
}

}  // namespace orv
