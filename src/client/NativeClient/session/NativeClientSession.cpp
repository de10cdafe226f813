// Stands in for the screen session until it exists.
#include "client/NativeClient/session/NativeClientSession.h"

#include <utility>

#include "client/NativeClient/core/NativeClientEvents.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvWebSocket.h"

namespace orv {

NativeClientSession::NativeClientSession(OrvEventThread* owner, int screenIndex)
    : OrvEventThread(false), owner_(owner), screenIndex_(screenIndex) {
    setName(owner->getName() + " (Screen " + std::to_string(screenIndex) + ")");
}

NativeClientSession::~NativeClientSession() {
    if (wasStarted()) triggerLoop();
}

void NativeClientSession::setVideoSocket(std::unique_ptr<OrvWebSocket> socket) { videoSocket_ = std::move(socket); }

void NativeClientSession::threadLoop() {
    while (isRunning()) {
        BaseEvent* event = waitForEvent();
        if (event == nullptr) continue;
        if (event->type() == EVENT_CTRL_FRAME) {
            const std::string& label = static_cast<NativeClientJSONDataFrameEvent*>(event)->messageName;
            messages_.fetch_add(1);
            if (label == "Session id") setups_.fetch_add(1);
            if (label == "VS parameter") streamParameters_.fetch_add(1);
        } else if (event->type() == EVENT_SCREEN_SESSION_FINISHED) {
            const std::string reason = static_cast<NativeClientScreenSessionFinishedEvent*>(event)->reason;
            ORV_LOG_DEBUG(getName() + ": Finished, \"" + reason + "\"");
            owner_->postEvent(new NativeClientScreenSessionFinishedEvent(reason, screenIndex_));
            requestStop();
        }
        event->release();
    }
}

}  // namespace orv
