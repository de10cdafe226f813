#include "client/NativeClient/session/NativeClientSession.h"

#include <exception>
#include <utility>

#include <Poco/Exception.h>

#include "client/NativeClient/core/NativeClientCanvasRegistry.h"
#include "client/NativeClient/core/NativeClientEvents.h"
#include "client/NativeClient/core/OrvCanvas.h"
#include "client/NativeClient/session/NativeClientProxySessionOwner.h"
#include "client/NativeClient/session/NativeClientSessionOwner.h"
#include "client/NativeClient/video/NativeClientDecoder.h"
#include "common/config/ClientSettings.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvFieldNames.h"
#include "common/net/OrvWebSocket.h"

namespace orv {

NativeClientSession::NativeClientSession(NativeClientSessionOwner* sessionOwner, int index)
    : OrvEventThread(false),
      owner(sessionOwner),
      screenIndex_(index),
      singleScreen_(sessionOwner->serverScreenCount() == 1),
      screenId_(index),
      statistics_(std::make_unique<SessionStatistics>()),
      canvasWaitMs_(CANVAS_WAIT_MS) {
    streamParameters.screenId = index;
    configDebugReportInterval.get();  // registered by the first session
    setName(singleScreen_ ? owner->sessionOwnerName()
                          : owner->sessionOwnerName() + ", display " + std::to_string(index));
}

NativeClientSession::NativeClientSession(NativeClientServerProxy* proxy, int index)
    : NativeClientSession(std::make_unique<NativeClientProxySessionOwner>(*proxy), index) {}

NativeClientSession::NativeClientSession(std::unique_ptr<NativeClientSessionOwner> adapter, int index)
    : NativeClientSession(adapter.get(), index) {
    ownedOwner_ = std::move(adapter);
}

NativeClientSession::~NativeClientSession() {
    if (wasStarted()) triggerLoop();
    // Never started, or ended without its exit sequence: nothing may outlive the session.
    if (decoder) decoder->stopAccepting();
    stopVideoReceiver();
    std::unique_ptr<NativeDecoder> left;
    {
        OrvScopedLock lock(&sessionMutex);
        left = std::move(decoder);
    }
    if (left) {
        OrvCanvas* canvas = stopDecoder(left);
        if (canvas != nullptr) disposeCanvas(canvas, true);
    }
}

bool NativeClientSession::hasVideoSocket() const {
    std::lock_guard<std::mutex> lock(socketMutex_);
    return videoSocket != nullptr;
}

void NativeClientSession::setVideoSocket(std::unique_ptr<OrvWebSocket> socket) {
    std::lock_guard<std::mutex> lock(socketMutex_);
    if (!videoSocket) videoSocket = std::move(socket);
}

OrvEventThread* NativeClientSession::decoderThread() { return decoder.get(); }

bool NativeClientSession::deliverAccessUnit(const uint8_t* data, int length) {
    if (data == nullptr || length <= 0) return false;
    OrvScopedLock lock(&sessionMutex);
    if (!decoder) return false;
    // May wait for room in the decoder's queue; the session ends such a wait
    // (stopAccepting) before it takes this lock to replace or stop the decoder.
    return decoder->queueAccessUnit(data, length);
}

StreamParameters NativeClientSession::currentParameters() const {
    std::lock_guard<std::mutex> lock(parametersMutex_);
    return streamParameters;
}

void NativeClientSession::threadLoop() {
    setMaxPriority();
    while (isRunning()) {
        BaseEvent* event = waitForEvent();
        if (event == nullptr) {
            ORV_LOG_DEBUG(getLogPrefix() + "Thread read empty message");
            continue;
        }
        ORV_LOG_TRACE(getLogPrefix() + "Received event " + event->name());
        try {
            switch (event->type()) {
                case EVENT_CTRL_FRAME: {
                    const auto* frame = static_cast<NativeClientJSONDataFrameEvent*>(event);
                    const OrvMessage message = frame->message;
                    messages_.fetch_add(1);
                    if (frame->messageName == "Session id") setups_.fetch_add(1);
                    if (frame->messageName == "VS parameter") streamParametersTaken_.fetch_add(1);
                    if (!processMessage(message)) {
                        ORV_LOG_DEBUG(getLogPrefix() + "Error processing message :\"" + message.toLogString() + "\"");
                    }
                    break;
                }
                case EVENT_SCREEN_SESSION_FINISHED:
                    ORV_LOG_DEBUG(getLogPrefix() + "Session ended");
                    requestStop();
                    break;
                default:
                    logError(getLogPrefix() + "Unhandled message :\"" + event->name() + "\"");
                    break;
            }
        } catch (const std::exception& error) {
            // A message must not end the session without its exit sequence.
            logError(getLogPrefix() + "Message handling failed: " + error.what());
        }
        event->release();
    }
    exitSequence();
}

void NativeClientSession::exitSequence() {
    ORV_LOG_DEBUG(getLogPrefix() + "Exiting");
    // A receive thread waiting for room in the decoder's queue must see the stop.
    if (decoder) decoder->stopAccepting();
    if (receiver) {
        ORV_LOG_TRACE(getLogPrefix() + "Shutting down VideoReceiver");
        stopVideoReceiver();
    }
    std::unique_ptr<NativeDecoder> stopped;
    {
        OrvScopedLock lock(&sessionMutex);
        stopped = std::move(decoder);
    }
    OrvCanvas* canvas = nullptr;
    if (stopped) {
        ORV_LOG_TRACE(getLogPrefix() + "Shutting down decoder");
        canvas = stopDecoder(stopped);
    }
    if (canvas != nullptr) disposeCanvas(canvas, true);
    ORV_LOG_TRACE(getLogPrefix() + "Shutting down sockets");
    closeVideoSocket();
    owner->postToOwner(new NativeClientScreenSessionFinishedEvent("", screenId_.load()));
    ORV_LOG_DEBUG(getLogPrefix() + "Exited");
}

bool NativeClientSession::processMessage(const OrvMessage& message) {
    int type = 0;
    try {
        type = message.getType();
    } catch (const Poco::Exception&) {
        logError("Retrieved invalid value for " + ORV_MSG_TYPE + " (ORV_MSG_TYPE)");
        return false;
    }
    if (type == static_cast<int>(SessionMessageType::SVR_STAT_REQUEST)) {
        parseStatRequest(message, statisticsRequest, getName());
        if (statisticsRequest.onlyAck) {
            sendStatisticsAck();
        } else {
            sendStatistics(statisticsRequest.serverFrameNo);
        }
        return true;
    }
    ORV_LOG_DEBUG(getLogPrefix() + "Processing " + message.toLogString());
    if (type == static_cast<int>(SessionMessageType::SVR_VS_PARAM)) return handleStreamParameters(message);
    if (type == static_cast<int>(SessionMessageType::CLNT_VIDEO_SETUP)) {
        ORV_LOG_DEBUG(getLogPrefix() + "Received client setup");
        int id = 0;
        try {
            id = message.getInt(ORV_MSG_SCREEN_ID);
        } catch (const Poco::Exception&) {
            logError("Retrieved invalid value for " + ORV_MSG_SCREEN_ID + " (ORV_MSG_SCREEN_ID)");
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(parametersMutex_);
            streamParameters.screenId = id;
        }
        screenId_.store(id);
        return true;
    }
    logError(getLogPrefix() + "Message not handled " + message.toLogString());
    return false;
}

bool NativeClientSession::handleStreamParameters(const OrvMessage& message) {
    const int32_t framesSoFar = statistics_->getFramesReceived();
    if (framesSoFar == 0) {
        ORV_LOG_DEBUG(getLogPrefix() + "Received initial session parameter");
    } else {
        ORV_LOG_DEBUG(getLogPrefix() + "Received new session parameter at frame " + std::to_string(framesSoFar));
    }
    const StreamParameters current = currentParameters();
    const bool first = current.configNo == -1;
    // Parsed aside and taken over only when accepted, so a rejected message
    // (the first one included) changes nothing.
    StreamParameters parsed = first ? current : StreamParameters{};
    if (!parseStreamParameter(message, parsed, getName())) {
        logError(getLogPrefix() + "Error parsing VS parameter " + message.toLogString());
        return false;
    }
    // The statistics start afresh before any unit of these parameters can be
    // decoded: reset later, they would lose the stream's first frames.
    statistics_->setFrameRate(parsed.frameRate);

    if (first) {
        {
            std::lock_guard<std::mutex> lock(parametersMutex_);
            streamParameters = parsed;
        }
        ORV_LOG_DEBUG(getLogPrefix() + "Received new stream parameter, specs encoding/framerate/quality '" +
                      encodingSpecToText(parsed.encoding) + "'/" + std::to_string(parsed.frameRate) + "/" +
                      std::to_string(parsed.quality));
        restartDecoder();
    } else {
        StreamParameters next = current;
        bool restart = false;
        next.configNo = parsed.configNo;
        if (parsed.width != current.width || parsed.height != current.height) {
            ORV_LOG_DEBUG(getLogPrefix() + "Stream size changed " + std::to_string(current.width) + "x" +
                          std::to_string(current.height) + " ->  " + std::to_string(parsed.width) + "x" +
                          std::to_string(parsed.height));
            next.width = parsed.width;
            next.height = parsed.height;
            restart = true;
        }
        if (parsed.encoding != current.encoding) {
            ORV_LOG_DEBUG(getLogPrefix() + "Stream encoding changed '" + encodingSpecToText(current.encoding) +
                          "' ->  '" + encodingSpecToText(parsed.encoding) + "'");
            next.encoding = parsed.encoding;
            restart = true;
        }
        if (parsed.frameRate != current.frameRate) {
            ORV_LOG_DEBUG(getLogPrefix() + "Stream frame rate changed " + std::to_string(current.frameRate) + " -> " +
                          std::to_string(parsed.frameRate));
            next.frameRate = parsed.frameRate;
        }
        if (parsed.quality != current.quality) {
            ORV_LOG_DEBUG(getLogPrefix() + "Stream quality changed " + std::to_string(current.quality) + " -> " +
                          std::to_string(parsed.quality));
            next.quality = parsed.quality;
        }
        {
            std::lock_guard<std::mutex> lock(parametersMutex_);
            streamParameters = next;
        }
        if (restart) {
            restartDecoder();
        } else {
            ORV_LOG_DEBUG(getLogPrefix() + "Stream parameter do not require reset of decoder");
        }
    }
    // Whenever none runs yet: a session whose socket came late still gets its picture.
    startVideoReceiver();
    sendStartSignal();
    return true;
}

void NativeClientSession::restartDecoder() {
    std::unique_ptr<NativeDecoder> previous;
    // Only this thread replaces the pointer, so it may read it unlocked; a
    // receive thread waiting for room lets go of the lock at once.
    if (decoder) decoder->stopAccepting();
    {
        OrvScopedLock lock(&sessionMutex);
        previous = std::move(decoder);
    }
    if (previous) {
        ORV_LOG_DEBUG(getLogPrefix() + "Previous decoder still active");
        OrvCanvas* canvas = stopDecoder(previous);
        if (canvas == nullptr) {
            logWarning(getLogPrefix() + "Previous decoder without canvas?");
        } else {
            disposeCanvas(canvas, false);
        }
        ORV_LOG_DEBUG(getLogPrefix() + "Previous decoder has been shutdown");
    }
    ORV_LOG_DEBUG(getLogPrefix() + "Starting fresh decoder");

    const StreamParameters parameters = currentParameters();
    NativeDecoderSessionLink link;
    link.screenId = screenId_.load();
    link.sessionName = getName();
    link.statistics = statistics_.get();
    link.owner = owner;
    link.canvasWaitMs = canvasWaitMs_.load();
    auto fresh = std::make_unique<NativeDecoder>(
        link, StreamTypeAndFormat{parameters.encoding.encoding, parameters.encoding.colorFormat},
        parameters.encoding.bits, parameters.width, parameters.height);
    NativeDecoder* starting = fresh.get();
    {
        // Installed before its initialisation: units queue up meanwhile.
        OrvScopedLock lock(&sessionMutex);
        decoder = std::move(fresh);
    }
    // Outside the lock: the initialisation may wait for the canvas.
    starting->start(-1);
    decodersStarted_.fetch_add(1);
}

OrvCanvas* NativeClientSession::stopDecoder(std::unique_ptr<NativeDecoder>& stopped) {
    if (!stopped) return nullptr;
    ORV_LOG_DEBUG(getLogPrefix() + "Shutting down encoder " + stopped->getName());
    stopped->triggerLoop();
    OrvCanvas* canvas = stopped->getCanvas();
    const std::string decoderName = stopped->getName();
    stopped.reset();
    if (canvas == nullptr) {
        ORV_LOG_DEBUG(getLogPrefix() + "No canvas, encoder " + decoderName);
    } else {
        ORV_LOG_DEBUG(getLogPrefix() + "Shutting down decoder, done");
    }
    return canvas;
}

void NativeClientSession::disposeCanvas(OrvCanvas*& canvas, bool sessionEnd) {
    const int32_t id = canvas->screenId.load();
    ORV_LOG_DEBUG(getLogPrefix() + "Disposing canvas, id: " + std::to_string(id));
    if (!sessionEnd) {
        ORV_LOG_TRACE(getLogPrefix() + "Adding canvas to cache, id: " + std::to_string(id));
        addCanvas(canvas);
    } else if (singleScreen_) {
        ORV_LOG_TRACE(getLogPrefix() + "Cleaning screen");
        canvas->clearScreen();
        addCanvas(canvas);
    } else {
        ORV_LOG_TRACE(getLogPrefix() + "Deleting canvas object, id: " + std::to_string(id));
        canvas->deleteObject();
    }
    ORV_LOG_DEBUG(getLogPrefix() + "Done disposing canvas");
    canvas = nullptr;
}

void NativeClientSession::startVideoReceiver() {
    if (receiver) return;
    OrvWebSocket* socket = nullptr;
    {
        std::lock_guard<std::mutex> lock(socketMutex_);
        socket = videoSocket.get();
    }
    if (socket == nullptr) return;
    receiver = std::make_unique<NativeClientVideoReceiveThread>(this);
    receiver->setSocket(socket);
    receiver->start(-1);
    receiverRunning_.store(true);
}

void NativeClientSession::stopVideoReceiver() {
    if (!receiver) return;
    ORV_LOG_TRACE(getLogPrefix() + "VideoReceiver found");
    receiver->stopReceiver();
    receiver.reset();
    receiverRunning_.store(false);
    ORV_LOG_TRACE(getLogPrefix() + "VideoReceiver shutdown");
}

void NativeClientSession::closeVideoSocket() {
    std::unique_ptr<OrvWebSocket> socket;
    {
        std::lock_guard<std::mutex> lock(socketMutex_);
        socket = std::move(videoSocket);
    }
    if (!socket) return;
    if (owner->isControlSocket(socket.get())) {
        socket.release();  // the connection's own socket stays the connection's
        return;
    }
    try {
        socket->close(true);
    } catch (const Poco::Exception& error) {
        ORV_LOG_DEBUG(getLogPrefix() + "Closing video socket failed: " + error.displayText());
    }
    ORV_LOG_DEBUG_C(LOG_NET | LOG_SMGNT, getLogPrefix() + "Closed video socket to " + socket->peerAddress);
}

void NativeClientSession::sendStartSignal() {
    ORV_LOG_DEBUG(getLogPrefix() + "Sending start signal to server");
    owner->sendToServer(buildStartSignal(screenId_.load()).toString(), "Start VS", true);
}

void NativeClientSession::sendStatisticsAck() {
    owner->sendToServer(buildStatisticsAck(screenId_.load()).toString(), "Stat Request Ack", true);
}

void NativeClientSession::sendStatistics(int32_t serverFrameNo) {
    const SessionStatisticsSnapshot snapshot = statistics_->snapshot();
    const int32_t backlog = decoder ? static_cast<int32_t>(decoder->backlog()) : 0;
    StreamParameters parameters = currentParameters();
    parameters.screenId = screenId_.load();
    const OrvMessage message = buildStatistics(parameters, serverFrameNo, snapshot, backlog);
    if (logLevelAbove(8)) {
        ++statisticsSent;
        if (statisticsReportDue(statisticsSent, configDebugReportInterval.get())) {
            logDebug(statisticsReportLine(parameters.screenId, serverFrameNo, snapshot));
        }
    }
    owner->sendToServer(message.toString(), "Stats", false);
}

}  // namespace orv
