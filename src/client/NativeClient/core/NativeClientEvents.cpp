#include "client/NativeClient/core/NativeClientEvents.h"

#include "client/NativeClient/video/NativeClientVideoFrame.h"
#include "common/net/OrvWebSocket.h"

namespace orv {

NativeClientDecodedVideoFrameEvent::~NativeClientDecodedVideoFrameEvent() { VideoFrame::release(frame); }

NativeClientJSONDataFrameEvent::NativeClientJSONDataFrameEvent(const OrvMessage& message,
                                                               const std::string& messageName)
    : NativeClientBaseEvent(EVENT_CTRL_FRAME), message(message), messageName(messageName) {}

NativeClientJSONDataFrameEvent::~NativeClientJSONDataFrameEvent() = default;

NativeClientSocketFailEvent::NativeClientSocketFailEvent(const std::string& text)
    : NativeClientErrorEvent(EVENT_SOCKET_FAILED, text, -1) {}

NativeClientSocketFailEvent::~NativeClientSocketFailEvent() = default;

NativeClientWebSocketEvent::NativeClientWebSocketEvent(std::unique_ptr<OrvWebSocket> socket, std::string clientId,
                                                       std::string pathPrefix)
    : NativeClientBaseEvent(EVENT_WEBSOCKET_CONNECTED),
      socket(std::move(socket)),
      clientId(std::move(clientId)),
      pathPrefix(std::move(pathPrefix)) {}

// The unique_ptr closes (without the closing handshake) and deletes a socket
// nobody took.
NativeClientWebSocketEvent::~NativeClientWebSocketEvent() = default;

}  // namespace orv
