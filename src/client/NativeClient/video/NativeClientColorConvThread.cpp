#include "client/NativeClient/video/NativeClientColorConvThread.h"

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
}

NativeColorConvThread::~NativeColorConvThread() {
    if (wasStarted()) triggerLoop();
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
            VideoFrame* frame = static_cast<NativeClientDecodedVideoFrameEvent*>(event)->takeFrame();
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
        } else {
            logError(std::string("Received unhandled event in ") + SOURCE_PATH + " at line " +
                     std::to_string(__LINE__) + ", value " + std::to_string(event->type()));
        }
        event->release();
    }
    ORV_LOG_DEBUG_C(LOG_DECODER, getLogPrefix() + "Exit main loop");
}

}  // namespace orv
