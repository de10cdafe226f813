#include "client/NativeClient/server/NativeClientCtrlReceiveThread.h"

#include <cstring>

#include "client/NativeClient/core/NativeClientEvents.h"
#include "common/core/OrvEventThread.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvMessage.h"

namespace orv {

NativeClientCtrlReceiveThread::NativeClientCtrlReceiveThread(OrvEventThread* owner, const std::string& suffix)
    : NativeClientBaseReceiveThread(false), owner_(owner) {
    setName(owner->getName() + suffix);
    ORV_LOG_DEBUG(getLogPrefix() + "created");
}

NativeClientCtrlReceiveThread::~NativeClientCtrlReceiveThread() {
    if (wasStarted()) stopReceiver();
}

int NativeClientCtrlReceiveThread::onFrame(std::unique_ptr<uint8_t[]>* buffer, int length) {
    const char* text = reinterpret_cast<const char*>(buffer->get());
    const OrvMessage message(std::string(text, strnlen(text, static_cast<size_t>(length))));
    owner_->postEvent(new NativeClientJSONDataFrameEvent(message, "Received"));
    return 0;
}

void NativeClientCtrlReceiveThread::onClosed() { owner_->requestStop(); }

void NativeClientCtrlReceiveThread::onExit() {
    owner_->postEvent(new NativeClientScreenSessionFinishedEvent(std::string(), -1));
}

}  // namespace orv
