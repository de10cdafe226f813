// A canvas for tests of the video path that keeps the frames it is given.
//
// It draws nothing: every frame handed over is kept (the oldest given back
// to its allocator beyond the keep limit) so a test can compare it with the
// picture it was encoded from. It counts refreshes, clears, deactivations and
// disposals; deleteObject only marks the canvas (the test owns it).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "client/NativeClient/core/OrvCanvas.h"

namespace orv {
class DecodedVideoFrame;
}

namespace orv::test {

class RecordingCanvas : public OrvCanvas {
public:
    /// A canvas filed under `id` that draws the given colour formats.
    RecordingCanvas(int32_t id, std::set<int32_t> drawable, std::size_t keepLimit = 64);
    /// Gives back every kept frame.
    ~RecordingCanvas() override;

    bool supportsFormat(int32_t colorFormat) override;
    void renderFrame(DecodedVideoFrame* frame) override;
    std::string name() const override { return "RecordingCanvas_" + std::to_string(screenId.load()); }
    void clearScreen() override { clears.fetch_add(1); }
    void refreshScreen() override { refreshes.fetch_add(1); }
    void deleteObject() override { deleted.fetch_add(1); }
    void deactivate() override;

    /// Frames handed over so far (kept or not).
    int framesReceived() const { return received.load(); }
    /// Frames kept now.
    int framesKept() const;
    /// Calls `visit` with each kept frame, oldest first, under the canvas lock.
    void forEachFrame(const std::function<void(const DecodedVideoFrame&)>& visit) const;
    /// Gives back every kept frame.
    void dropFrames();

    std::atomic<int> refreshes{0};
    std::atomic<int> clears{0};
    std::atomic<int> deactivations{0};
    std::atomic<int> deleted{0};

private:
    const std::set<int32_t> drawable_;
    const std::size_t keepLimit_;
    mutable std::mutex mutex_;
    std::deque<DecodedVideoFrame*> frames_;
    std::atomic<int> received{0};
};

}  // namespace orv::test
