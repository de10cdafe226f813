#include "client/NativeClient/server/NativeClientSenderThread.h"

#include <cstring>

#include <Poco/Exception.h>

#include "client/NativeClient/core/NativeClientEvents.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvWebSocket.h"

namespace orv {

NativeClientSenderThread::NativeClientSenderThread(OrvEventThread* owner) : OrvEventThread(false), owner_(owner) {
    setName(owner->getName() + " (Send)");
}

NativeClientSenderThread::~NativeClientSenderThread() { finish(); }

bool NativeClientSenderThread::addSocket(OrvWebSocket* socket) {
    if (socket == nullptr || socket_ != nullptr) return false;
    socket_ = socket;
    peerLabel_ = socket->peerAddress;
    ORV_LOG_DEBUG(getLogPrefix() + "Added message socket to " + peerLabel_);
    return true;
}

std::string NativeClientSenderThread::peerLabel() const { return peerLabel_; }

bool NativeClientSenderThread::queueMessage(const std::string& message, const std::string& label,
                                            bool logOnSuccess) {
    if (message.size() > static_cast<size_t>(MAX_MESSAGE_SIZE)) {
        logError(getLogPrefix() + "Refused to send \"" + label + "\": " + std::to_string(message.size()) +
                 " bytes, more than " + std::to_string(MAX_MESSAGE_SIZE));
        return false;
    }
    std::lock_guard<std::mutex> lock(gateMutex_);
    if (!accepting_ || (getState() & THREAD_STOP_MASK) != 0) return false;
    return postEvent(new NativeClientDataFrameEvent(message, label, logOnSuccess));
}

void NativeClientSenderThread::finish() {
    {
        std::lock_guard<std::mutex> lock(gateMutex_);
        accepting_ = false;
    }
    triggerLoop();
}

void NativeClientSenderThread::endSender() {
    std::lock_guard<std::mutex> lock(gateMutex_);
    accepting_ = false;
}

void NativeClientSenderThread::threadLoop() {
    setMaxPriority();
    while (isRunning()) {
        BaseEvent* event = waitForEvent();
        if (event == nullptr) {
            if ((getState() & THREAD_STOP_MASK) != 0)
                ORV_LOG_DEBUG(getLogPrefix() + "Received termination request");
            else
                ORV_LOG_DEBUG(getLogPrefix() + "Got empty event");
            continue;
        }
        const bool goOn = sendOne(event);
        event->release();
        if (!goOn) break;
    }
    endSender();
}

bool NativeClientSenderThread::sendOne(BaseEvent* event) {
    auto* frame = event->type() == EVENT_CTRL_FRAME ? dynamic_cast<NativeClientDataFrameEvent*>(event) : nullptr;
    if (frame == nullptr) {
        logError(std::string("Received unhandled event in ") + __FILE__ + " at line " + std::to_string(__LINE__) +
                 ", value " + std::to_string(event->type()));
        return true;
    }
    // Up to a zero byte, as the text frame's payload ends there.
    const size_t length = strnlen(frame->message.data(), frame->message.size());
    if (length > static_cast<size_t>(MAX_MESSAGE_SIZE)) {
        logError(getLogPrefix() + "Refused to send \"" + frame->label + "\": " + std::to_string(length) +
                 " bytes, more than " + std::to_string(MAX_MESSAGE_SIZE));
        return true;
    }
    auto fail = [this](const std::string& text, bool exitedLine) {
        logCritical(getLogPrefix() + "" + text);
        owner_->postEvent(new NativeClientSocketFailEvent(text));
        setState(THREAD_STOP_REQUESTED);
        if (exitedLine) ORV_LOG_DEBUG(getLogPrefix() + "Exited");
        return false;
    };
    try {
        const int sent = socket_ == nullptr ? -1 : socket_->sendText(frame->message.data(), static_cast<int>(length));
        if (sent == static_cast<int>(length)) {
            // The text may carry clipboard data: the line names the message by label and size only.
            if (frame->logOnSuccess)
                ORV_LOG_DEBUG_C(LOG_OTHER, getLogPrefix() + "Send (" + std::to_string(length) + " bytes); \"" +
                                               frame->label + "\" successfully");
            return true;
        }
        return fail("Failed to send \"" + frame->label + "\"", true);
    } catch (const Poco::TimeoutException& e) {
        return fail("Caught timeout \"" + e.displayText() + "\" on messaging socket", false);
    } catch (const Poco::Exception& e) {
        if (owner_->isRunning()) return fail("Caught \"" + e.displayText() + "\" on messaging socket", true);
        setState(THREAD_STOP_REQUESTED);
        ORV_LOG_DEBUG(getLogPrefix() + "Exited");
        return false;
    } catch (...) {
        owner_->postEvent(new NativeClientErrorEvent("Caught unspecified exception", -1));
        setState(THREAD_STOP_REQUESTED);
        ORV_LOG_DEBUG(getLogPrefix() + "Exited");
        return false;
    }
}

}  // namespace orv
