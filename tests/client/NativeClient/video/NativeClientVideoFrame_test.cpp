#include "client/NativeClient/video/NativeClientVideoEncodingSpec.h"
#include "client/NativeClient/video/NativeClientVideoFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace orv {
namespace {

DecodedFrameAllocator& pool() { return DecodedFrameAllocator::instance(); }

// Frees a frame at scope end: back to its allocator.
struct FrameHolder {
    VideoFrame* frame = nullptr;
    explicit FrameHolder(VideoFrame* f) : frame(f) {}
    ~FrameHolder() { VideoFrame::release(frame); }
    DecodedVideoFrame* decoded() const { return static_cast<DecodedVideoFrame*>(frame); }
};

// Writes every byte each plane is said to hold; ASan reports a short buffer.
void touchAllPlanes(const VideoFrame& frame) {
    const int32_t factors[3] = {frame.getPlaneFactor0(), frame.getPlaneFactor1(),
                                frame.getPlaneFactor2()};
    const int32_t linesizes[3] = {frame.getLinesize0(), frame.getLinesize1(),
                                  frame.getLinesize2()};
    uint8_t* planes[3] = {frame.getPlane0(), frame.getPlane1(), frame.getPlane2()};
    for (int p = 0; p < 3; ++p) {
        if (linesizes[p] == 0) continue;
        const std::size_t rows = (frame.getHeight() + factors[p] - 1) / factors[p];
        ASSERT_NE(nullptr, planes[p]);
        std::memset(planes[p], 0x5a, static_cast<std::size_t>(linesizes[p]) * rows);
    }
}

TEST(DecodedFrameAllocator, LayoutPerFormatAndSize) {
    const struct {
        int32_t code, width, height;
        int32_t linesizes[3];
        int32_t factors[3];
        std::size_t bytes[3];  // before the 32-byte margin; 0 = no buffer
    } cases[] = {
        {COLOR_FORMAT_YUV420P, 1920, 1080, {1920, 960, 960}, {1, 2, 2}, {2073600, 518400, 518400}},
        {COLOR_FORMAT_YUV420P, 1366, 768, {1366, 683, 683}, {1, 2, 2}, {1049088, 262272, 262272}},
        {COLOR_FORMAT_YUV420P, 1002, 602, {1002, 501, 501}, {1, 2, 2}, {603204, 150801, 150801}},
        {COLOR_FORMAT_YUV420P, 1001, 601, {1001, 501, 501}, {1, 2, 2}, {601601, 150801, 150801}},
        {COLOR_FORMAT_YUV420P, 1, 1, {1, 1, 1}, {1, 2, 2}, {1, 1, 1}},
        {COLOR_FORMAT_YUV420P, 3, 5, {3, 2, 2}, {1, 2, 2}, {15, 6, 6}},
        {COLOR_FORMAT_YUV420P, 0, 0, {0, 0, 0}, {1, 2, 2}, {0, 0, 0}},
        {COLOR_FORMAT_NV12, 1920, 1080, {1920, 1920, 0}, {1, 2, 1}, {2073600, 1036800, 0}},
        {COLOR_FORMAT_NV12, 1001, 601, {1001, 1002, 0}, {1, 2, 1}, {601601, 301602, 0}},
        {COLOR_FORMAT_YUV444P, 7, 3, {7, 7, 7}, {1, 1, 1}, {21, 21, 21}},
        {COLOR_FORMAT_GBRP, 5, 2, {5, 5, 5}, {1, 1, 1}, {10, 10, 10}},
        {COLOR_FORMAT_RGB24, 1001, 601, {3003, 0, 0}, {1, 1, 1}, {1804803, 0, 0}},
        {COLOR_FORMAT_RGBA, 1001, 3, {4004, 0, 0}, {1, 1, 1}, {12012, 0, 0}},
        {COLOR_FORMAT_RGB10A2, 9, 9, {36, 0, 0}, {1, 1, 1}, {324, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(colorFormatName(c.code) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        // A frame straight from newFrame, so the capacities are exact.
        DecodedVideoFrame frame(&pool(), c.code);
        ASSERT_TRUE(frame.resize(c.code, c.width, c.height));
        EXPECT_EQ(c.linesizes[0], frame.getLinesize0());
        EXPECT_EQ(c.linesizes[1], frame.getLinesize1());
        EXPECT_EQ(c.linesizes[2], frame.getLinesize2());
        EXPECT_EQ(c.factors[0], frame.getPlaneFactor0());
        EXPECT_EQ(c.factors[1], frame.getPlaneFactor1());
        EXPECT_EQ(c.factors[2], frame.getPlaneFactor2());
        EXPECT_EQ(c.bytes[0] + 32, frame.getCapacity0());  // plane 0 always gets a buffer
        EXPECT_EQ(c.bytes[1] ? c.bytes[1] + 32 : 0, frame.getCapacity1());
        EXPECT_EQ(c.bytes[2] ? c.bytes[2] + 32 : 0, frame.getCapacity2());
        EXPECT_EQ(c.bytes[1] == 0, frame.getPlane1() == nullptr);
        EXPECT_EQ(c.code != COLOR_FORMAT_YUV444P && c.code != COLOR_FORMAT_RGBA &&
                      c.code != COLOR_FORMAT_RGB10A2,
                  frame.isPacked());
        touchAllPlanes(frame);
    }
}

TEST(DecodedFrameAllocator, SizesOutOfLimitsGiveNoFrame) {
    const struct {
        int32_t width, height;
    } cases[] = {{-1, 10}, {10, -1}, {MAX_FRAME_DIMENSION + 1, 8}, {8, MAX_FRAME_DIMENSION + 1},
                 {INT32_MAX, INT32_MAX}, {INT32_MIN, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        testing::internal::CaptureStdout();
        VideoFrame* frame = pool().allocFrame(COLOR_FORMAT_RGBA, c.width, c.height);
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(nullptr, frame);
        EXPECT_NE(std::string::npos, logged.find("CC: Frame allocation failed for RGBA"));
        VideoFrame::release(frame);
    }
    DecodedVideoFrame frame(&pool(), COLOR_FORMAT_YUV420P);
    EXPECT_FALSE(frame.resize(COLOR_FORMAT_YUV420P, MAX_FRAME_DIMENSION + 1, 2));
    EXPECT_TRUE(frame.resize(COLOR_FORMAT_YUV420P, MAX_FRAME_DIMENSION, 2));

    // Line sizes of a width set by hand beyond the limits claim nothing.
    DecodedVideoFrame wide(&pool(), COLOR_FORMAT_RGBA);
    wide.setWidth(INT32_MAX);
    wide.setHeight(2);
    wide.computeLinesizes();
    EXPECT_EQ(0, wide.getLinesize0());
    EXPECT_EQ(0u, wide.planeBytes(0));
}

TEST(DecodedFrameAllocator, ReusesTheLastReleasedFrameOfTheCodeAndKeepsBuffers) {
    // Codes of their own, so frames left in the pool by other tests play no part.
    const int32_t code = 9001;
    VideoFrame* a = pool().newFrame(code);
    VideoFrame* b = pool().newFrame(code);
    VideoFrame* other = pool().newFrame(9002);
    VideoFrame* first = a;
    VideoFrame* second = b;
    pool().releaseFrame(a);
    pool().releaseFrame(other);
    pool().releaseFrame(b);
    EXPECT_EQ(nullptr, a);
    EXPECT_EQ(nullptr, b);

    FrameHolder taken(pool().allocFrame(code, 4, 4));
    EXPECT_EQ(second, taken.frame);  // released last
    FrameHolder next(pool().allocFrame(code, 4, 4));
    EXPECT_EQ(first, next.frame);
    FrameHolder fresh(pool().allocFrame(code, 4, 4));
    EXPECT_NE(first, fresh.frame);
    EXPECT_NE(second, fresh.frame);
    FrameHolder otherAgain(pool().allocFrame(9002, 1, 1));
    EXPECT_EQ(9002, otherAgain.frame->getColorFormat());
}

TEST(DecodedFrameAllocator, GrowsOnlyBeyondTheMargin) {
    const int32_t code = COLOR_FORMAT_RGB24;
    VideoFrame* frame = pool().allocFrame(code, 100, 100);
    ASSERT_NE(nullptr, frame);
    auto* decoded = static_cast<DecodedVideoFrame*>(frame);
    const std::size_t capacity = decoded->getCapacity0();
    EXPECT_GE(capacity, 30000u + 32);
    EXPECT_TRUE(decoded->ensurePlaneCapacity(capacity, 0, 0));
    EXPECT_EQ(capacity, decoded->getCapacity0());
    std::memset(decoded->getPlane0(), 7, 30000);
    EXPECT_TRUE(decoded->ensurePlaneCapacity(capacity + 1, 0, 0));
    EXPECT_EQ(capacity + 1 + 32, decoded->getCapacity0());
    EXPECT_EQ(7, decoded->getPlane0()[29999]);  // contents kept
    VideoFrame* kept = frame;
    VideoFrame::release(frame);
    EXPECT_EQ(nullptr, frame);

    // A somewhat smaller picture (within twice) reuses the buffer as it is.
    FrameHolder smaller(pool().allocFrame(code, 80, 80));
    ASSERT_EQ(kept, smaller.frame);
    EXPECT_EQ(capacity + 1 + 32, smaller.decoded()->getCapacity0());
    EXPECT_EQ(240, smaller.frame->getLinesize0());
    EXPECT_EQ(80, smaller.frame->getWidth());
}

TEST(DecodedFrameAllocator, ConcurrentAllocAndReleaseKeepFramesApart) {
    const int32_t code = 9003;
    std::atomic<bool> overlap{false};
    auto worker = [&](uint8_t mark) {
        for (int i = 0; i < 2000; ++i) {
            VideoFrame* frame = pool().allocFrame(code, 8, 8);
            ASSERT_NE(nullptr, frame);
            auto* decoded = static_cast<DecodedVideoFrame*>(frame);
            ASSERT_TRUE(decoded->ensurePlaneCapacity(64, 0, 0));
            std::memset(frame->getPlane0(), mark, 64);
            for (int k = 0; k < 64; ++k) {
                if (frame->getPlane0()[k] != mark) overlap = true;
            }
            VideoFrame::release(frame);
        }
    };
    std::vector<std::thread> threads;
    for (uint8_t t = 1; t <= 6; ++t) threads.emplace_back(worker, t);
    for (auto& t : threads) t.join();
    EXPECT_FALSE(overlap);
}

// The pool's byte limit. Each case starts from an empty pool with a limit of
// its own and leaves the default limit behind.
class FramePoolLimit : public ::testing::Test {
protected:
    void SetUp() override { pool().setPoolLimit(0); }
    void TearDown() override { pool().setPoolLimit(DEFAULT_FRAME_POOL_LIMIT); }

    // Buffer bytes of a frame just made for a picture of the code and size.
    static std::size_t bytesOf(int32_t code, int32_t width, int32_t height) {
        DecodedVideoFrame frame(&pool(), code);
        EXPECT_TRUE(frame.resize(code, width, height));
        return frame.getCapacity0() + frame.getCapacity1() + frame.getCapacity2();
    }
};

TEST_F(FramePoolLimit, AFrameReleasedWhileThePoolIsAtItsLimitIsFreed) {
    const std::size_t one = bytesOf(COLOR_FORMAT_RGBA, 64, 64);
    pool().setPoolLimit(one);
    VideoFrame* a = pool().allocFrame(COLOR_FORMAT_RGBA, 64, 64);
    VideoFrame* b = pool().allocFrame(COLOR_FORMAT_RGBA, 64, 64);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    const VideoFrame* keptFrame = a;
    VideoFrame::release(a);
    EXPECT_EQ(one, pool().pooledBytes());
    VideoFrame::release(b);  // past the limit: freed (LeakSanitizer sees a lost one)
    EXPECT_EQ(nullptr, b);
    EXPECT_EQ(one, pool().pooledBytes());

    FrameHolder again(pool().allocFrame(COLOR_FORMAT_RGBA, 64, 64));
    EXPECT_EQ(keptFrame, again.frame);
    EXPECT_EQ(0u, pool().pooledBytes());  // the second one was not kept

    // Lowering the limit frees what it would not have kept.
    VideoFrame* c = pool().allocFrame(COLOR_FORMAT_RGB24, 8, 8);
    VideoFrame::release(c);
    EXPECT_GT(pool().pooledBytes(), 0u);
    pool().setPoolLimit(0);
    EXPECT_EQ(0u, pool().pooledBytes());
    EXPECT_EQ(0u, pool().poolLimit());
}

TEST_F(FramePoolLimit, SteadyStreamsReuseTheirBuffers) {
    // Each stream allocates at one size and fills its frames at another, as
    // a decoder resizes the frame to the decoded picture; two streams run
    // side by side, each with two frames in flight. After the first rounds
    // every frame comes from the pool with buffers seen before, also past
    // the pool's sweeps for unused frames.
    pool().setPoolLimit(DEFAULT_FRAME_POOL_LIMIT);
    struct Stream {
        int32_t allocWidth, allocHeight, useWidth, useHeight;
    };
    const struct {
        const char* name;
        Stream streams[2];
    } cases[] = {
        {"two screens of different sizes", {{1920, 1080, 1920, 1080}, {640, 480, 640, 480}}},
        {"pictures larger than asked for", {{960, 540, 1920, 1080}, {320, 240, 320, 240}}},
        {"pictures smaller than asked for", {{1920, 1080, 480, 270}, {640, 480, 640, 480}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pool().setPoolLimit(0);
        pool().setPoolLimit(DEFAULT_FRAME_POOL_LIMIT);
        std::vector<const uint8_t*> seen;
        for (int round = 0; round < 100; ++round) {
            for (const Stream& stream : c.streams) {
                VideoFrame* frames[2];
                for (VideoFrame*& frame : frames) {
                    frame = pool().allocFrame(COLOR_FORMAT_YUV420P, stream.allocWidth, stream.allocHeight);
                    ASSERT_NE(nullptr, frame);
                    auto* decoded = static_cast<DecodedVideoFrame*>(frame);
                    ASSERT_TRUE(decoded->resize(COLOR_FORMAT_YUV420P, stream.useWidth, stream.useHeight));
                    touchAllPlanes(*frame);
                    const uint8_t* planes[3] = {frame->getPlane0(), frame->getPlane1(), frame->getPlane2()};
                    for (const uint8_t* plane : planes) {
                        if (round < 2) {
                            seen.push_back(plane);
                        } else {
                            ASSERT_NE(seen.end(), std::find(seen.begin(), seen.end(), plane))
                                << "round " << round << ": a new buffer";
                        }
                    }
                }
                for (VideoFrame*& frame : frames) VideoFrame::release(frame);
            }
        }
    }
}

TEST_F(FramePoolLimit, BigFramesFollowedBySmallOnesDoNotPinTheirBuffers) {
    pool().setPoolLimit(DEFAULT_FRAME_POOL_LIMIT);
    const std::size_t small = bytesOf(COLOR_FORMAT_YUV420P, 320, 240);
    VideoFrame* big[3];
    for (VideoFrame*& frame : big) {
        frame = pool().allocFrame(COLOR_FORMAT_YUV420P, 4096, 2048);
        ASSERT_NE(nullptr, frame);
    }
    for (VideoFrame*& frame : big) VideoFrame::release(frame);
    EXPECT_GT(pool().pooledBytes(), std::size_t{36} << 20);

    // A small stream, one frame in flight, for a few hundred pictures.
    for (int i = 0; i < 300; ++i) {
        FrameHolder frame(pool().allocFrame(COLOR_FORMAT_YUV420P, 320, 240));
        ASSERT_NE(nullptr, frame.frame);
        touchAllPlanes(*frame.frame);
    }
    EXPECT_EQ(small, pool().pooledBytes());
    FrameHolder frame(pool().allocFrame(COLOR_FORMAT_YUV420P, 320, 240));
    ASSERT_NE(nullptr, frame.frame);
    EXPECT_EQ(small, frame.decoded()->getCapacity0() + frame.decoded()->getCapacity1() +
                         frame.decoded()->getCapacity2());
    EXPECT_EQ(0u, pool().pooledBytes());
}

TEST(VideoFrame, ReleaseOfNullIsIgnored) {
    VideoFrame* frame = nullptr;
    VideoFrame::release(frame);
    pool().releaseFrame(frame);
    EXPECT_EQ(nullptr, frame);
}

// A frame kind with strides and factors of its own, as FFmpeg's frames report.
class StridedFrame : public VideoFrame {
public:
    StridedFrame(int32_t code, int32_t w, int32_t h, std::vector<int32_t> strides,
                 std::vector<int32_t> factors)
        : VideoFrame(nullptr), code(code), w(w), h(h), strides(std::move(strides)),
          factors(std::move(factors)) {
        for (int p = 0; p < 3; ++p) {
            if (this->strides[p] == 0) continue;
            const int rows = (h + this->factors[p] - 1) / this->factors[p];
            storage[p].resize(static_cast<std::size_t>(this->strides[p]) * rows);
            for (std::size_t i = 0; i < storage[p].size(); ++i)
                storage[p][i] = static_cast<uint8_t>(i * 7 + p * 31 + i / this->strides[p]);
            pointers[p] = storage[p].data();
        }
    }
    uint8_t* getPlane0() const override { return pointers[0]; }
    uint8_t* getPlane1() const override { return pointers[1]; }
    uint8_t* getPlane2() const override { return pointers[2]; }
    int32_t getWidth() const override { return w; }
    int32_t getHeight() const override { return h; }
    int32_t getLinesize0() const override { return strides[0]; }
    int32_t getLinesize1() const override { return strides[1]; }
    int32_t getLinesize2() const override { return strides[2]; }
    int32_t getColorFormat() const override { return code; }
    int32_t getPlaneFactor1() const override { return factors[1]; }
    int32_t getPlaneFactor2() const override { return factors[2]; }
    uint8_t* const* getPlanes() const override { return pointers; }

    uint8_t at(int plane, int row, int column) const {
        return storage[plane][static_cast<std::size_t>(row) * strides[plane] + column];
    }

private:
    int32_t code, w, h;
    std::vector<int32_t> strides, factors;
    std::vector<uint8_t> storage[3];
    uint8_t* pointers[3] = {nullptr, nullptr, nullptr};
};

// Every byte of each plane of the copy equals the source's at that row and column.
void expectSamePixels(const StridedFrame& source, const DecodedVideoFrame& copy,
                      const int32_t rowBytes[3], const int32_t factors[3]) {
    const uint8_t* planes[3] = {copy.getPlane0(), copy.getPlane1(), copy.getPlane2()};
    const int32_t linesizes[3] = {copy.getLinesize0(), copy.getLinesize1(), copy.getLinesize2()};
    for (int p = 0; p < 3; ++p) {
        ASSERT_EQ(rowBytes[p], linesizes[p]) << "plane " << p;
        const int rows = (copy.getHeight() + factors[p] - 1) / factors[p];
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < rowBytes[p]; ++c)
                ASSERT_EQ(source.at(p, r, c), planes[p][static_cast<std::size_t>(r) * linesizes[p] + c])
                    << "plane " << p << " row " << r << " column " << c;
    }
}

TEST(CopyVideoFrame, CopiesEveryRowOfOddAndStridedSources) {
    const struct {
        int32_t code, w, h;
        std::vector<int32_t> strides, factors;
        int32_t rowBytes[3];
        int32_t destinationFactors[3];
        bool sourcePacked;
    } cases[] = {
        {COLOR_FORMAT_YUV420P, 64, 32, {64, 32, 32}, {1, 2, 2}, {64, 32, 32}, {1, 2, 2}, true},
        {COLOR_FORMAT_YUV420P, 1001, 601, {1024, 512, 512}, {1, 2, 2}, {1001, 501, 501}, {1, 2, 2}, false},
        {COLOR_FORMAT_YUV420P, 1001, 601, {1001, 501, 501}, {1, 2, 2}, {1001, 501, 501}, {1, 2, 2}, true},
        {COLOR_FORMAT_YUV420P, 3, 3, {3, 2, 2}, {1, 2, 2}, {3, 2, 2}, {1, 2, 2}, true},
        {COLOR_FORMAT_YUV444P, 33, 7, {48, 48, 48}, {1, 1, 1}, {33, 33, 33}, {1, 1, 1}, false},
        {COLOR_FORMAT_GBRP, 33, 7, {33, 33, 33}, {1, 1, 1}, {33, 33, 33}, {1, 1, 1}, true},
        {COLOR_FORMAT_RGB24, 17, 5, {64, 0, 0}, {1, 1, 1}, {51, 0, 0}, {1, 1, 1}, false},
        {COLOR_FORMAT_RGBA, 17, 5, {68, 0, 0}, {1, 1, 1}, {68, 0, 0}, {1, 1, 1}, false},
        {COLOR_FORMAT_NV12, 1001, 601, {1024, 1024, 0}, {1, 2, 1}, {1001, 1002, 0}, {1, 2, 1}, false},
        {COLOR_FORMAT_NV12, 5, 3, {5, 6, 0}, {1, 2, 1}, {5, 6, 0}, {1, 2, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(colorFormatName(c.code) + " " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                     " stride " + std::to_string(c.strides[0]));
        StridedFrame source(c.code, c.w, c.h, c.strides, c.factors);
        EXPECT_EQ(c.sourcePacked, source.isPacked());
        DecodedVideoFrame copy(&pool(), COLOR_FORMAT_RGB24);
        ASSERT_TRUE(copyVideoFrame(copy, source));
        EXPECT_EQ(c.code, copy.getColorFormat());
        EXPECT_EQ(c.w, copy.getWidth());
        EXPECT_EQ(c.h, copy.getHeight());
        EXPECT_EQ(c.code != COLOR_FORMAT_YUV444P && c.code != COLOR_FORMAT_RGBA, copy.isPacked());
        expectSamePixels(source, copy, c.rowBytes, c.destinationFactors);
    }
}

TEST(CopyVideoFrame, RefusesWhatItCannotCopy) {
    // Unknown code: logged, size taken over, line sizes and pixels kept.
    DecodedVideoFrame copy(&pool(), COLOR_FORMAT_RGB24);
    ASSERT_TRUE(copy.resize(COLOR_FORMAT_RGB24, 4, 4));
    copy.getPlane0()[0] = 42;
    StridedFrame rgb10(COLOR_FORMAT_RGB10A2, 8, 2, {32, 0, 0}, {1, 1, 1});
    testing::internal::CaptureStdout();
    EXPECT_FALSE(copyVideoFrame(copy, rgb10));
    EXPECT_EQ("CC: Unsupported colorscheme in copy 210\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(COLOR_FORMAT_RGB10A2, copy.getColorFormat());
    EXPECT_EQ(8, copy.getWidth());
    EXPECT_EQ(12, copy.getLinesize0());  // not the 32 of its own layout
    EXPECT_GE(copy.getCapacity0(), 12u * 2);
    EXPECT_EQ(42, copy.getPlane0()[0]);

    // Rows shorter than the picture, or chroma subsampled otherwise: nothing read beyond them.
    const struct {
        int32_t code;
        std::vector<int32_t> strides, factors;
    } bad[] = {
        {COLOR_FORMAT_YUV420P, {16, 4, 8}, {1, 2, 2}},
        {COLOR_FORMAT_YUV420P, {16, 8, 8}, {1, 1, 1}},
        {COLOR_FORMAT_RGB24, {40, 0, 0}, {1, 1, 1}},
        {COLOR_FORMAT_NV12, {16, 14, 0}, {1, 2, 1}},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.code);
        StridedFrame source(c.code, 16, 8, c.strides, c.factors);
        DecodedVideoFrame target(&pool(), c.code);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(copyVideoFrame(target, source));
        EXPECT_NE(std::string::npos,
                  testing::internal::GetCapturedStdout().find("CC: Frame copy failed for "));
    }
}

TEST(VideoFrame, PackedTestFollowsTheLayout) {
    const struct {
        int32_t code, w;
        std::vector<int32_t> strides, factors;
        bool packed;
    } cases[] = {
        {COLOR_FORMAT_YUV420P, 1920, {1920, 960, 960}, {1, 2, 2}, true},
        {COLOR_FORMAT_YUV420P, 1920, {1920, 480, 480}, {1, 1, 1}, false},
        {COLOR_FORMAT_YUV420P, 1920, {2048, 1024, 1024}, {1, 2, 2}, false},
        {COLOR_FORMAT_YUV420P, 1366, {1366, 683, 683}, {1, 2, 2}, true},
        {COLOR_FORMAT_NV12, 6, {6, 6, 0}, {1, 2, 1}, true},
        {COLOR_FORMAT_NV12, 6, {6, 3, 0}, {1, 2, 1}, false},
        {COLOR_FORMAT_RGB24, 6, {18, 0, 0}, {1, 1, 1}, true},
        {COLOR_FORMAT_RGB24, 6, {20, 0, 0}, {1, 1, 1}, false},
        {COLOR_FORMAT_GBRP, 6, {6, 6, 6}, {1, 1, 1}, true},
        {COLOR_FORMAT_YUV444P, 6, {6, 6, 6}, {1, 1, 1}, false},
        {COLOR_FORMAT_RGBA, 6, {24, 0, 0}, {1, 1, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(colorFormatName(c.code) + " " + std::to_string(c.strides[0]));
        StridedFrame frame(c.code, c.w, 2, c.strides, c.factors);
        EXPECT_EQ(c.packed, frame.isPacked());
    }
}

}  // namespace
}  // namespace orv
