#include "client/NativeClient/core/NativeClientBaseEvent.h"

namespace orv {

std::string NativeClientBaseEvent::codeName(int eventCode) {
    static const char* const names[] = {
        "VideoFrame",          "DecodedVideoFrameEvent", "DecoderOutOfSyncEvent", "CtrlFrame",
        "ErrorDetected",       "SocketFailed",           "WebSocketConnected",    "ServerDisconnectMsg",
        "ScreenSessionFinished", "ServerSessionFinished", "ScreenClosedEvent",
    };
    if (eventCode >= 0 && eventCode < static_cast<int>(sizeof(names) / sizeof(names[0])))
        return names[eventCode];
    return "\"MISSING EVENT NAME, code \" = " + std::to_string(eventCode);
}

}  // namespace orv
