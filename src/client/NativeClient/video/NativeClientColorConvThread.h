#pragma once

// The colour-conversion thread of one decoder thread ("RecodeThread"): it
// converts the decoded frames its decoder thread posts (code 1) with that
// thread's stream decoder, gives each decoded frame back to its allocator,
// hands the converted frame to the canvas and records the conversion time in
// the session's statistics. Decoding of the next unit overlaps the conversion.
//
// Memory: at most MAX_WAITING_FRAMES frames wait for conversion; postFrame
// waits beyond that, so a conversion slower than decoding holds the decoder
// back (and through it the receive path) instead of piling up frames. The
// events that carry the frames are reused.
//
// Ownership: the decoder thread owns this thread and stops it (triggerLoop)
// before it deletes its stream decoder or lets the canvas go. A posted event
// owns its frame until this loop takes it; a frame still in a dropped or
// left-over event goes back to its allocator with the event.
//
// Threading: constructed, started and stopped by the decoder thread, which
// alone posts to it.

#include <condition_variable>
#include <mutex>
#include <vector>

#include "common/core/OrvEventThread.h"

namespace orv {

class NativeClientDecodedVideoFrameEvent;
class NativeDecoder;
class VideoFrame;

class NativeColorConvThread : public OrvEventThread {
public:
    // start does not wait for the loop.
    explicit NativeColorConvThread(NativeDecoder& decoderThread);
    ~NativeColorConvThread() override;

    void threadLoop() override;

    // Frames that may wait for conversion at once.
    static constexpr int MAX_WAITING_FRAMES = 2;
    // Hands a decoded frame over (this thread owns it from then on), first
    // waiting while MAX_WAITING_FRAMES frames wait; false, with the frame
    // given back to its allocator, when it could not be queued.
    bool postFrame(VideoFrame* frame);

    // Frames converted by the loop so far.
    int converted() const { return convertedFrames.load(); }

private:
    // The loop took a frame off the queue.
    void frameTaken();
    // The loop is done with an event: kept for the next frame, or let go.
    void recycle(NativeClientDecodedVideoFrameEvent* event);

    NativeDecoder& decoderThread;
    std::atomic<int> convertedFrames{0};
    std::mutex waitMutex;
    std::condition_variable frameWasTaken;
    int waitingFrames = 0;  // guarded by waitMutex
    bool loopEnded = false;  // guarded by waitMutex
    // Events for the next frames, each holding one reference; guarded by waitMutex.
    std::vector<NativeClientDecodedVideoFrameEvent*> spareEvents;
};

}  // namespace orv
