// The concrete events the native client's threads post to each other, one
// class per code of NativeClientBaseEvent.h (code 3 has one class per
// direction: NativeClientDataFrameEvent on the send path,
// NativeClientJSONDataFrameEvent on the receive path; a consumer tells them
// apart by the queue they arrive in).
//
// Ownership: an event carries its payload until the consumer takes it. A
// payload still in the event when the event is deleted (a full queue, a queue
// torn down with events in it, a consumer that did not take it) goes with the
// event: the received buffer is freed, the decoded frame goes back to its
// allocator and the accepted js-bridge socket is closed and deleted. Texts
// and messages are copies owned by the event.
//
// Threading: as every BaseEvent, touched by its producer until posted, then by
// the one consuming thread; no locking.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/NativeClient/core/NativeClientBaseEvent.h"
#include "common/net/OrvMessage.h"

namespace orv {

class OrvWebSocket;
class VideoFrame;

/// Code 0: one received binary WebSocket message (one access unit), from the
/// video receive thread to the screen's decoder thread.
class NativeClientVideoFrameEvent : public NativeClientBaseEvent {
public:
    NativeClientVideoFrameEvent(std::unique_ptr<uint8_t[]> buffer, int length)
        : NativeClientBaseEvent(EVENT_VIDEO_FRAME), buffer(std::move(buffer)), length(length) {}

    /// The message's bytes; the decoder may move them out or leave them to the event.
    std::unique_ptr<uint8_t[]> buffer;
    /// Bytes used in `buffer`.
    int length;

protected:
    ~NativeClientVideoFrameEvent() override = default;
};

/// Code 1: one decoded frame, from the decoder thread to its colour-conversion thread.
class NativeClientDecodedVideoFrameEvent : public NativeClientBaseEvent {
public:
    explicit NativeClientDecodedVideoFrameEvent(VideoFrame* frame)
        : NativeClientBaseEvent(EVENT_DECODED_VIDEO_FRAME), frame(frame) {}

    /// Hands the frame to the consumer (null when taken already).
    VideoFrame* takeFrame() {
        VideoFrame* taken = frame;
        frame = nullptr;
        return taken;
    }

    /// The frame while the event holds it.
    VideoFrame* frame;

protected:
    /// Gives a frame that was not taken back to its allocator.
    ~NativeClientDecodedVideoFrameEvent() override;
};

/// Code 2: a screen's decoder lost sync, to the server connection owning the screen.
class NativeClientDecoderOutOfSyncEvent : public NativeClientBaseEvent {
public:
    explicit NativeClientDecoderOutOfSyncEvent(int screenId)
        : NativeClientBaseEvent(EVENT_DECODER_OUT_OF_SYNC), screenId(screenId) {}

    int screenId;

protected:
    ~NativeClientDecoderOutOfSyncEvent() override = default;
};

/// Code 3, send path: one serialised message for the control sender thread.
class NativeClientDataFrameEvent : public NativeClientBaseEvent {
public:
    NativeClientDataFrameEvent(std::string message, std::string label, bool logOnSuccess)
        : NativeClientBaseEvent(EVENT_CTRL_FRAME),
          message(std::move(message)),
          label(std::move(label)),
          logOnSuccess(logOnSuccess) {}

    /// One serialised JSON message.
    std::string message;
    /// Names the message in the sender's log lines.
    std::string label;
    /// Log a line when the send succeeds.
    bool logOnSuccess;

protected:
    ~NativeClientDataFrameEvent() override = default;
};

/// Code 3, receive path: one parsed message, from a control receive thread to
/// the server connection, or from the dispatcher to a screen session.
class NativeClientJSONDataFrameEvent : public NativeClientBaseEvent {
public:
    /// `messageName`: "Received", "VS parameter", "Session message" or "Session id".
    NativeClientJSONDataFrameEvent(const OrvMessage& message, const std::string& messageName);

    /// Shares the parsed JSON object and its valid flag.
    OrvMessage message;
    /// Where the message comes from, for log lines (not name(), which is the code's name).
    std::string messageName;

protected:
    ~NativeClientJSONDataFrameEvent() override;
};

/// Code 4: an error of the whole server connection (screen -1) or of one screen.
class NativeClientErrorEvent : public NativeClientBaseEvent {
public:
    NativeClientErrorEvent(std::string text, int screenId)
        : NativeClientErrorEvent(EVENT_ERROR_DETECTED, std::move(text), screenId) {}

    std::string text;
    /// -1: the whole server connection.
    int screenId;

protected:
    /// For the classes that share these fields under another code.
    NativeClientErrorEvent(int eventCode, std::string text, int screenId)
        : NativeClientBaseEvent(eventCode), text(std::move(text)), screenId(screenId) {}
    ~NativeClientErrorEvent() override = default;
};

/// Code 5: the control sender thread's send failed; always screen -1.
class NativeClientSocketFailEvent : public NativeClientErrorEvent {
public:
    explicit NativeClientSocketFailEvent(const std::string& text);

protected:
    ~NativeClientSocketFailEvent() override;
};

/// Code 6: the page's WebSocket accepted by the js-bridge, to the central event thread.
class NativeClientWebSocketEvent : public NativeClientBaseEvent {
public:
    /// `pathPrefix`: the server path prefix of this connection's request, taken
    /// only from a request whose nonce was accepted.
    NativeClientWebSocketEvent(std::unique_ptr<OrvWebSocket> socket, std::string clientId, std::string pathPrefix);

    /// The accepted socket; the consumer moves it out. Closed and deleted with
    /// the event when it is still here.
    std::unique_ptr<OrvWebSocket> socket;
    /// The page's client id, from the request path.
    std::string clientId;
    /// "/" and the path segments before "ws", or empty.
    std::string pathPrefix;

protected:
    ~NativeClientWebSocketEvent() override;
};

/// Code 7: a message of the server that ends the connection (screen -1).
class NativeClientServerMessageEvent : public NativeClientErrorEvent {
public:
    NativeClientServerMessageEvent(std::string text, int displayTime, bool paused)
        : NativeClientErrorEvent(EVENT_SERVER_DISCONNECT_MSG, std::move(text), -1),
          displayTime(displayTime),
          paused(paused) {}

    int displayTime;
    bool paused;

protected:
    ~NativeClientServerMessageEvent() override = default;
};

/// Code 8: a screen session (or, with screen -1, a control receive thread) ended
/// or is asked to end.
class NativeClientScreenSessionFinishedEvent : public NativeClientBaseEvent {
public:
    NativeClientScreenSessionFinishedEvent(std::string reason, int screenId)
        : NativeClientBaseEvent(EVENT_SCREEN_SESSION_FINISHED), reason(std::move(reason)), screenId(screenId) {}

    std::string reason;
    /// -1: the whole connection.
    int screenId;

protected:
    ~NativeClientScreenSessionFinishedEvent() override = default;
};

/// Code 9: a server connection ended (its thread's name in `proxyId`), or,
/// with an empty `proxyId` and the reason "NativeClientExit", the central
/// event thread is to stop.
class NativeClientServerSessionFinishedEvent : public NativeClientBaseEvent {
public:
    NativeClientServerSessionFinishedEvent(std::string reason, std::string proxyId)
        : NativeClientBaseEvent(EVENT_SERVER_SESSION_FINISHED), reason(std::move(reason)), proxyId(std::move(proxyId)) {}

    std::string reason;
    std::string proxyId;

protected:
    ~NativeClientServerSessionFinishedEvent() override = default;
};

/// Code 10: a window of a screen closed.
class NativeClientScreenClosedEvent : public NativeClientBaseEvent {
public:
    explicit NativeClientScreenClosedEvent(int screenId)
        : NativeClientBaseEvent(EVENT_SCREEN_CLOSED), screenId(screenId) {}

    int screenId;

protected:
    ~NativeClientScreenClosedEvent() override = default;
};

}  // namespace orv
