#include "support/RecordingSessionOwner.h"

#include "client/NativeClient/core/NativeClientEvents.h"
#include "support/WaitUntil.h"

namespace orv::test {

bool RecordingSessionOwner::sendToServer(const std::string& message, const std::string& label, bool logOnSuccess) {
    RecordedMessage recorded;
    recorded.message = OrvMessage(message);
    recorded.label = label;
    recorded.logOnSuccess = logOnSuccess;
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(recorded);
    return true;
}

bool RecordingSessionOwner::postToOwner(BaseEvent* event) {
    RecordedEvent recorded;
    recorded.code = event->type();
    switch (recorded.code) {
        case EVENT_DECODER_OUT_OF_SYNC:
            recorded.screenId = static_cast<NativeClientDecoderOutOfSyncEvent*>(event)->screenId;
            break;
        case EVENT_ERROR_DETECTED:
            recorded.screenId = static_cast<NativeClientErrorEvent*>(event)->screenId;
            recorded.text = static_cast<NativeClientErrorEvent*>(event)->text;
            break;
        case EVENT_SCREEN_SESSION_FINISHED:
            recorded.screenId = static_cast<NativeClientScreenSessionFinishedEvent*>(event)->screenId;
            recorded.text = static_cast<NativeClientScreenSessionFinishedEvent*>(event)->reason;
            break;
        default:
            break;
    }
    event->release();
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(recorded);
    return true;
}

std::vector<RecordedMessage> RecordingSessionOwner::messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

std::vector<RecordedEvent> RecordingSessionOwner::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<RecordedMessage> RecordingSessionOwner::messagesOfType(int type) const {
    std::vector<RecordedMessage> found;
    for (const RecordedMessage& message : messages()) {
        if (message.message.valid && message.type() == type) found.push_back(message);
    }
    return found;
}

int RecordingSessionOwner::countEvents(int code) const {
    int count = 0;
    for (const RecordedEvent& event : events()) count += event.code == code ? 1 : 0;
    return count;
}

bool RecordingSessionOwner::waitForMessages(int type, std::size_t count, int timeoutMs) const {
    return waitUntil([&] { return messagesOfType(type).size() >= count; }, timeoutMs);
}

bool RecordingSessionOwner::waitForEvents(int code, int count, int timeoutMs) const {
    return waitUntil([&] { return countEvents(code) >= count; }, timeoutMs);
}

}  // namespace orv::test
