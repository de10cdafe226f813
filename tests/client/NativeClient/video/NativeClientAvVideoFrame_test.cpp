// Frames over FFmpeg frames and their allocator, with this machine's FFmpeg.

#include "client/NativeClient/video/NativeClientAvVideoFrame.h"

#include "client/NativeClient/video/NativeClientLibAVLoader.h"
#include "client/NativeClient/video/NativeClientVideoEncodingSpec.h"
#include "support/CapturingLogger.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

class AvVideoFrameTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(loadLibAv()); }
    AVFrameAllocator& allocator = AVFrameAllocator::instance();
};

TEST_F(AvVideoFrameTest, PixelFormatsGiveColourCodesAndPlaneFactors) {
    const struct {
        AVPixelFormat format;
        int32_t code;
        int32_t factor;  // of planes 1 and 2
    } cases[] = {
        {AV_PIX_FMT_YUV420P, COLOR_FORMAT_YUV420P, 2}, {AV_PIX_FMT_RGB24, COLOR_FORMAT_RGB24, 1},
        {AV_PIX_FMT_YUV444P, COLOR_FORMAT_YUV444P, 1}, {AV_PIX_FMT_RGBA, COLOR_FORMAT_RGBA, 1},
        {AV_PIX_FMT_GBRP, COLOR_FORMAT_GBRP, 1},       {AV_PIX_FMT_NV12, COLOR_FORMAT_NONE, 1},
        {AV_PIX_FMT_BGRA, COLOR_FORMAT_NONE, 1},       {AV_PIX_FMT_YUVJ420P, COLOR_FORMAT_NONE, 2},
        {AV_PIX_FMT_NONE, COLOR_FORMAT_NONE, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        VideoFrame* frame = allocator.allocFrame(COLOR_FORMAT_RGB24, 16, 8);
        ASSERT_NE(nullptr, frame);
        static_cast<AvVideoFrame*>(frame)->getAvFrame()->format = c.format;
        EXPECT_EQ(c.code, frame->getColorFormat());
        EXPECT_EQ(1, frame->getPlaneFactor0());
        EXPECT_EQ(c.factor, frame->getPlaneFactor1());
        EXPECT_EQ(c.factor, frame->getPlaneFactor2());
        allocator.releaseFrame(frame);
        EXPECT_EQ(nullptr, frame);
    }
}

TEST_F(AvVideoFrameTest, NewFramesHoldAnEmptyPictureOfTheirSize) {
    VideoFrame* sized = allocator.allocFrame(COLOR_FORMAT_RGB24, 1920, 1080);
    VideoFrame* empty = allocator.newFrame(COLOR_FORMAT_YUV420P);
    ASSERT_NE(nullptr, sized);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(1920, sized->getWidth());
    EXPECT_EQ(1080, sized->getHeight());
    EXPECT_EQ(0, empty->getWidth());
    EXPECT_EQ(0, empty->getHeight());
    for (VideoFrame* frame : {sized, empty}) {
        EXPECT_EQ(&allocator, frame->getOwner());
        EXPECT_EQ(COLOR_FORMAT_NONE, frame->getColorFormat());  // the code asked for is not stored
        EXPECT_EQ(nullptr, frame->getPlane0());
        EXPECT_EQ(nullptr, frame->getPlane1());
        EXPECT_EQ(nullptr, frame->getPlane2());
        EXPECT_EQ(0, frame->getLinesize0());
        EXPECT_EQ(static_cast<AvVideoFrame*>(frame)->getAvFrame()->data, frame->getPlanes());
        EXPECT_FALSE(static_cast<AvVideoFrame*>(frame)->getOwnsImage());
    }
    VideoFrame::release(sized);
    VideoFrame::release(empty);
    EXPECT_EQ(nullptr, sized);
    EXPECT_EQ(nullptr, empty);
    VideoFrame* none = nullptr;
    allocator.releaseFrame(none);  // nothing to do
    EXPECT_EQ(nullptr, none);
}

TEST_F(AvVideoFrameTest, FrameWithoutAPictureAnswersNothing) {
    AvVideoFrame frame(&allocator);
    EXPECT_EQ(nullptr, frame.getPlane0());
    EXPECT_EQ(nullptr, frame.getPlanes());
    EXPECT_EQ(0, frame.getWidth());
    EXPECT_EQ(0, frame.getLinesize2());
    EXPECT_EQ(COLOR_FORMAT_NONE, frame.getColorFormat());
    EXPECT_FALSE(frame.isPacked());
}

// An image of the client's own goes with av_freep, and frames dropped
// without their allocator are still freed (the leak checker watches both).
TEST_F(AvVideoFrameTest, OwnImagesAndForgottenFramesAreFreed) {
    VideoFrame* frame = allocator.allocFrame(COLOR_FORMAT_RGB24, 33, 17);
    ASSERT_NE(nullptr, frame);
    auto* own = static_cast<AvVideoFrame*>(frame);
    AVFrame* picture = own->getAvFrame();
    picture->format = AV_PIX_FMT_RGB24;
    ASSERT_GE(libAv().av_image_alloc(picture->data, picture->linesize, 33, 17, AV_PIX_FMT_RGB24, 32), 0);
    own->setOwnsImage(true);
    EXPECT_EQ(COLOR_FORMAT_RGB24, frame->getColorFormat());
    EXPECT_EQ(0, frame->getLinesize0() % 32);
    EXPECT_GE(frame->getLinesize0(), 99);
    EXPECT_FALSE(frame->isPacked());  // padded rows
    frame->getPlane0()[frame->getLinesize0() * 16 + 98] = 7;  // last byte of the picture
    VideoFrame::release(frame);
    EXPECT_EQ(nullptr, frame);

    test::CapturingLogger log("warning");
    VideoFrame* forgotten = allocator.allocFrame(COLOR_FORMAT_RGB24, 8, 8);
    ASSERT_NE(nullptr, forgotten);
    delete forgotten;
    EXPECT_TRUE(log.has("CC", "AvVideoFrame not properly deinitialized")) << log.text();
}

TEST_F(AvVideoFrameTest, ForeignFrameGoesBackToItsOwnAllocator) {
    test::CapturingLogger log("warning");
    VideoFrame* pooled = DecodedFrameAllocator::instance().allocFrame(COLOR_FORMAT_YUV420P, 16, 16);
    ASSERT_NE(nullptr, pooled);
    allocator.releaseFrame(pooled);
    EXPECT_EQ(nullptr, pooled);
    EXPECT_TRUE(log.has("CC", "AVFrameAllocator: Frame of a foreign allocator")) << log.text();
}

}  // namespace
}  // namespace orv
