#pragma once

// The colour-conversion thread of one decoder thread ("RecodeThread"): it
// converts the decoded frames its decoder thread posts (code 1) with that
// thread's stream decoder, gives each decoded frame back to its allocator,
// hands the converted frame to the canvas and records the conversion time in
// the session's statistics. Decoding of the next unit overlaps the conversion.
//
// Ownership: the decoder thread owns this thread and stops it (triggerLoop)
// before it deletes its stream decoder or lets the canvas go. A posted event
// owns its frame until this loop takes it; a frame still in a dropped or
// left-over event goes back to its allocator with the event.
//
// Threading: constructed, started and stopped by the decoder thread, which
// alone posts to it.

#include "common/core/OrvEventThread.h"

namespace orv {

class NativeDecoder;

class NativeColorConvThread : public OrvEventThread {
public:
    // start does not wait for the loop.
    explicit NativeColorConvThread(NativeDecoder& decoderThread);
    ~NativeColorConvThread() override;

    void threadLoop() override;

    // Frames converted by the loop so far.
    int converted() const { return convertedFrames.load(); }

private:
    NativeDecoder& decoderThread;
    std::atomic<int> convertedFrames{0};
};

}  // namespace orv
