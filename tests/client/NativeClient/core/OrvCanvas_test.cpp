// The canvas base class: its fresh state, its defaults and what it does with
// a frame it is handed.
#include "client/NativeClient/core/OrvCanvas.h"

#include <gtest/gtest.h>

#include "client/NativeClient/video/NativeClientVideoEncodingSpec.h"
#include "client/NativeClient/video/NativeClientVideoFrame.h"

namespace orv {
namespace {

// Counts the frames given back to it.
class CountingAllocator : public VideoFrameAllocator {
public:
    VideoFrame* newFrame(int32_t colorFormat) override { return new DecodedVideoFrame(this, colorFormat); }
    void releaseFrame(VideoFrame*& frame) override {
        if (frame == nullptr) return;
        ++released;
        delete frame;
        frame = nullptr;
    }
    VideoFrame* allocFrame(int32_t colorFormat, int32_t, int32_t) override { return newFrame(colorFormat); }

    int released = 0;
};

// Overrides only what the base leaves pure.
class BareCanvas : public OrvCanvas {
public:
    BareCanvas() : OrvCanvas(640, 480) {}
    bool supportsFormat(int32_t) override { return false; }
    void clearScreen() override {}
    void refreshScreen() override {}
    void deleteObject() override {}
    void deactivate() override {}
};

TEST(OrvCanvas, FreshCanvasHasTheFirstWindowIdIsInactiveAndKeepsItsSizeOnResize) {
    BareCanvas canvas;
    EXPECT_EQ(canvas.screenId.load(), -1);
    EXPECT_FALSE(canvas.active.load());
    EXPECT_EQ(canvas.name(), "OrvCanvas");
    EXPECT_FALSE(canvas.resize(800, 600));
    EXPECT_EQ(canvas.width.load(), 640);
    EXPECT_EQ(canvas.height.load(), 480);
    EXPECT_NE(&canvas.frameMutex(0), &canvas.frameMutex(1));
}

TEST(OrvCanvas, SetScreenIdStoresAnyValueUnchecked) {
    BareCanvas canvas;
    for (int32_t id : {0, 7, -42, -1, -1000}) {
        canvas.setScreenId(id);
        EXPECT_EQ(canvas.screenId.load(), id);
    }
}

TEST(OrvCanvas, BaseRenderFrameGivesTheFrameBackToItsAllocator) {
    CountingAllocator allocator;
    BareCanvas canvas;
    for (int i = 0; i < 3; ++i)
        canvas.renderFrame(static_cast<DecodedVideoFrame*>(allocator.allocFrame(COLOR_FORMAT_RGB24, 2, 2)));
    canvas.renderFrame(nullptr);
    EXPECT_EQ(allocator.released, 3);
}

}  // namespace
}  // namespace orv
