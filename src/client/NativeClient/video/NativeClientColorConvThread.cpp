#include "client/NativeClient/video/NativeClientColorConvThread.h"

#include <chrono>
#include <new>
#include <string>

#include "client/NativeClient/core/NativeClientEvents.h"
#include "client/NativeClient/session/NativeClientSessionStatistics.h"
#include "client/NativeClient/video/NativeClientDecoder.h"
#include "client/NativeClient/video/NativeClientVideoFrame.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/system/OrvTime.h"

namespace orv {

namespace {
const char* const SOURCE_PATH = "client/NativeClient/NativeClientColorConvThread";
}  // namespace

NativeColorConvThread::NativeColorConvThread(NativeDecoder& owner) : OrvEventThread(false), decoderThread(owner) {
    setName("RecodeThread");
    spareEvents.reserve(MAX_WAITING_FRAMES + 1);
}

NativeColorConvThread::~NativeColorConvThread() {
    if (wasStarted()) triggerLoop();
    for (NativeClientDecodedVideoFrameEvent* event : spareEvents) event->release();
}

bool NativeColorConvThread::postFrame(VideoFrame* frame) {
    if (frame == nullptr) return false;
    NativeClientDecodedVideoFrameEvent* event = nullptr;
    {
        std::unique_lock<std::mutex> lock(waitMutex);
        // The time-out only re-checks: every taken frame and the loop's end signal.
        while (waitingFrames >= MAX_WAITING_FRAMES && !loopEnded)
            frameWasTaken.wait_for(lock, std::chrono::milliseconds(50));
        if (loopEnded) {
            lock.unlock();
            VideoFrame::release(frame);
            return false;
        }
        ++waitingFrames;
        if (!spareEvents.empty()) {
            event = spareEvents.back();
            spareEvents.pop_back();
        }
    }
    if (event != nullptr) {
        event->frame = frame;
    } else {
        event = new (std::nothrow) NativeClientDecodedVideoFrameEvent(frame);
    }
    if (event != nullptr && postEvent(event)) return true;
    if (event == nullptr) VideoFrame::release(frame);  // a refused event gave its frame back itself
    std::lock_guard<std::mutex> lock(waitMutex);
    --waitingFrames;
    return false;
}

void NativeColorConvThread::frameTaken() {
    std::lock_guard<std::mutex> lock(waitMutex);
    --waitingFrames;
    frameWasTaken.notify_all();
}

void NativeColorConvThread::recycle(NativeClientDecodedVideoFrameEvent* event) {
    std::lock_guard<std::mutex> lock(waitMutex);
    if (spareEvents.size() >= static_cast<std::size_t>(MAX_WAITING_FRAMES + 1)) return;
    event->duplicate();
    spareEvents.push_back(event);
}

void NativeColorConvThread::threadLoop() {
    SessionStatistics* statistics = decoderThread.getSession().statistics;
    while (isRunning()) {
        BaseEvent* event = waitForEvent();
        if (event == nullptr) {
            requestStop();
            break;
        }
        if (event->type() == EVENT_DECODED_VIDEO_FRAME) {
            auto* carrier = static_cast<NativeClientDecodedVideoFrameEvent*>(event);
            VideoFrame* frame = carrier->takeFrame();
            frameTaken();
            if (frame != nullptr) {
                const int64_t t0 = static_cast<int64_t>(getMonotonicTimeMs());
                VideoFrame* converted = decoderThread.getStreamDecoder()->convert(*frame);
                VideoFrame::release(frame);
                // A failed conversion draws nothing rather than a null frame.
                decoderThread.handOver(converted);
                const int64_t t1 = static_cast<int64_t>(getMonotonicTimeMs());
                statistics->addConversionTime(t1 - t0);
                convertedFrames.fetch_add(1);
            }
            recycle(carrier);
        } else {
            logError(std::string("Received unhandled event in ") + SOURCE_PATH + " at line " +
                     std::to_string(__LINE__) + ", value " + std::to_string(event->type()));
        }
        event->release();
    }
    {
        std::lock_guard<std::mutex> lock(waitMutex);
        loopEnded = true;
        frameWasTaken.notify_all();
    }
    ORV_LOG_DEBUG_C(LOG_DECODER, getLogPrefix() + "Exit main loop");
}

}  // namespace orv
