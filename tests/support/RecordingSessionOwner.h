// A server connection for tests of screen sessions and decoder threads: it
// records every message a session sends and every event posted to it, and
// answers with a fixed name and number of screens.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "client/NativeClient/session/NativeClientSessionOwner.h"
#include "common/net/OrvMessage.h"

namespace orv::test {

/// One event posted to the owner: its code, the screen id it names (-1 when
/// it names none) and its text (reason or error text).
struct RecordedEvent {
    int code = -1;
    int screenId = -1;
    std::string text;
};

/// One message handed to sendToServer.
struct RecordedMessage {
    OrvMessage message{0};
    std::string label;
    bool logOnSuccess = false;
    int type() const { return message.getType(); }
};

class RecordingSessionOwner : public NativeClientSessionOwner {
public:
    explicit RecordingSessionOwner(int screens = 1, std::string name = "Session 0")
        : screens_(screens), name_(std::move(name)) {}

    std::string sessionOwnerName() const override { return name_; }
    int serverScreenCount() const override { return screens_; }
    bool sendToServer(const std::string& message, const std::string& label, bool logOnSuccess) override;
    /// Records the event's fields and releases it.
    bool postToOwner(BaseEvent* event) override;
    bool isControlSocket(const OrvWebSocket*) const override { return false; }

    std::vector<RecordedMessage> messages() const;
    std::vector<RecordedEvent> events() const;
    /// Messages of the type so far.
    std::vector<RecordedMessage> messagesOfType(int type) const;
    int countEvents(int code) const;
    /// Waits until `count` messages of the type were sent; false after the time-out.
    bool waitForMessages(int type, std::size_t count = 1, int timeoutMs = 20000) const;
    /// Waits until `count` events of the code were posted.
    bool waitForEvents(int code, int count = 1, int timeoutMs = 20000) const;

private:
    const int screens_;
    const std::string name_;
    mutable std::mutex mutex_;
    std::vector<RecordedMessage> messages_;
    std::vector<RecordedEvent> events_;
};

}  // namespace orv::test
