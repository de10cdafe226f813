// The coded base of the native client's events: every consuming loop logs
// name() and switches on type(), which is the code fixed by the concrete class.
#pragma once

#include <string>

#include "common/core/OrvBaseEvent.h"

namespace orv {

/// The event codes and the classes that carry them.
enum NativeClientEventCode : int {
    EVENT_VIDEO_FRAME = 0,
    EVENT_DECODED_VIDEO_FRAME = 1,
    EVENT_DECODER_OUT_OF_SYNC = 2,
    EVENT_CTRL_FRAME = 3,
    EVENT_ERROR_DETECTED = 4,
    EVENT_SOCKET_FAILED = 5,
    EVENT_WEBSOCKET_CONNECTED = 6,
    EVENT_SERVER_DISCONNECT_MSG = 7,
    EVENT_SCREEN_SESSION_FINISHED = 8,
    EVENT_SERVER_SESSION_FINISHED = 9,
    EVENT_SCREEN_CLOSED = 10,
};

class NativeClientBaseEvent : public BaseEvent {
public:
    explicit NativeClientBaseEvent(int eventCode) : code(eventCode) {}

    /// The code's name ("VideoFrame" ... "ScreenClosedEvent"); for an unknown
    /// code the missing-name text followed by the code in decimal.
    std::string name() const override { return codeName(code); }
    /// The stored code.
    int type() const override { return code; }

    /// The name of any code, as name() gives it.
    static std::string codeName(int eventCode);

    const int code;

protected:
    ~NativeClientBaseEvent() override = default;
};

}  // namespace orv
