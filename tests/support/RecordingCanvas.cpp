#include "support/RecordingCanvas.h"

#include "client/NativeClient/video/NativeClientVideoFrame.h"

namespace orv::test {

RecordingCanvas::RecordingCanvas(int32_t id, std::set<int32_t> drawable, std::size_t keepLimit)
    : OrvCanvas(0, 0), drawable_(std::move(drawable)), keepLimit_(keepLimit) {
    OrvCanvas::setScreenId(id);
}

RecordingCanvas::~RecordingCanvas() { dropFrames(); }

bool RecordingCanvas::supportsFormat(int32_t colorFormat) { return drawable_.count(colorFormat) != 0; }

void RecordingCanvas::renderFrame(DecodedVideoFrame* frame) {
    if (frame == nullptr) return;
    received.fetch_add(1);
    VideoFrame* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.push_back(frame);
        if (frames_.size() > keepLimit_) {
            old = frames_.front();
            frames_.pop_front();
        }
    }
    VideoFrame::release(old);
}

void RecordingCanvas::deactivate() {
    OrvScopedLock lock(&frameMutex(0));
    active.store(false);
    deactivations.fetch_add(1);
}

int RecordingCanvas::framesKept() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(frames_.size());
}

void RecordingCanvas::forEachFrame(const std::function<void(const DecodedVideoFrame&)>& visit) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const DecodedVideoFrame* frame : frames_) visit(*frame);
}

void RecordingCanvas::dropFrames() {
    std::deque<DecodedVideoFrame*> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        taken.swap(frames_);
    }
    for (DecodedVideoFrame* frame : taken) {
        VideoFrame* plain = frame;
        VideoFrame::release(plain);
    }
}

}  // namespace orv::test
