// The frame dump's lines for real and hand-made frames, at each log setting.

#include "client/NativeClient/video/NativeClientFrameDump.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/CapturingLogger.h"
#include "client/NativeClient/video/NativeClientVideoFrame.h"
#include "common/core/OrvLogComponents.h"

namespace orv {
namespace {

// A frame whose every answer the test sets.
class FakeFrame : public VideoFrame {
public:
    FakeFrame() : VideoFrame(nullptr) {}
    uint8_t* getPlane0() const override { return planes[0]; }
    uint8_t* getPlane1() const override { return planes[1]; }
    uint8_t* getPlane2() const override { return planes[2]; }
    int32_t getWidth() const override { return width; }
    int32_t getHeight() const override { return height; }
    int32_t getLinesize0() const override { return lines[0]; }
    int32_t getLinesize1() const override { return lines[1]; }
    int32_t getLinesize2() const override { return lines[2]; }
    int32_t getColorFormat() const override { return code; }
    int32_t getPlaneFactor0() const override { return factors[0]; }
    int32_t getPlaneFactor1() const override { return factors[1]; }
    int32_t getPlaneFactor2() const override { return factors[2]; }
    uint8_t* const* getPlanes() const override { return planes; }

    uint8_t* planes[3] = {nullptr, nullptr, nullptr};
    int32_t lines[3] = {0, 0, 0};
    int32_t factors[3] = {1, 1, 1};
    int32_t width = 0, height = 0, code = 0;
};

std::string address(const void* p) {
    std::ostringstream out;
    out << p;
    return out.str();
}

// Restores the component selection a test changes.
class FrameDumpTest : public ::testing::Test {
protected:
    void TearDown() override {
        debugComponentMask.store(0);
        traceComponentMask.store(0);
    }
};

TEST_F(FrameDumpTest, YuvFrameOfTheAllocatorGivesItsPlaneGeometry) {
    test::CapturingLogger log("debug");
    VideoFrame* frame = DecodedFrameAllocator::instance().allocFrame(0, 1920, 1080);
    ASSERT_NE(nullptr, frame);
    dumpVideoFrame(*frame);
    const auto lines = log.lines();
    ASSERT_EQ(4u, lines.size()) << log.text();
    for (const auto& line : lines) EXPECT_EQ("DD", line.tag);
    EXPECT_EQ("Frame size 1920x1080, colorformat YUV420p, @ " + address(frame), lines[0].text);
    const uint8_t* p0 = frame->getPlane0();
    EXPECT_EQ("Frame linesize 0 1920, 8 bits per pixel, @ " + address(p0) + " -> " +
                  address(p0 + 2073600) + ", size 2073600",
              lines[1].text);
    // Chroma: 540 rows of 960 bytes, 2 bits per picture pixel.
    const uint8_t* p1 = frame->getPlane1();
    EXPECT_EQ("Frame linesize 1 " + std::to_string(frame->getLinesize1()) + ", 2 bits per pixel, @ " +
                  address(p1) + " -> " + address(p1 + 518400) + ", size 518400",
              lines[2].text);
    EXPECT_NE(std::string::npos, lines[3].text.find(", size 518400"));
    VideoFrame::release(frame);
}

TEST_F(FrameDumpTest, PackedLayoutFiguresAndPlanesWithoutStorage) {
    test::CapturingLogger log("debug");
    FakeFrame frame;
    frame.width = 1920;
    frame.height = 1080;
    frame.lines[0] = 1920;
    frame.lines[1] = frame.lines[2] = 480;
    static uint8_t storage[16];
    frame.planes[0] = storage;
    dumpVideoFrame(frame);
    const auto lines = log.lines();
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("Frame linesize 0 1920, 8 bits per pixel, @ " + address(storage) + " -> " +
                  address(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(storage) + 2073600)) +
                  ", size 2073600",
              lines[1].text);
    // No storage: the null address as a stream writes it, the end 518400 further.
    EXPECT_EQ("Frame linesize 1 480, 2 bits per pixel, @ " + address(nullptr) + " -> " +
                  address(reinterpret_cast<const void*>(uintptr_t{518400})) + ", size 518400",
              lines[2].text);

    log.clear();
    frame.lines[1] = frame.lines[2] = 0;
    frame.code = 125;
    dumpVideoFrame(frame);
    EXPECT_EQ("Frame size 1920x1080, colorformat RGB24, @ " + address(&frame), log.lines()[0].text);
    EXPECT_EQ("Frame linesize 1 0, 0 bits per pixel, @ " + address(nullptr) + " -> " +
                  address(nullptr) + ", size 0",
              log.lines()[2].text);

    log.clear();
    frame.code = 4242;
    dumpVideoFrame(frame);
    EXPECT_EQ("Frame size 1920x1080, colorformat UNKNOWN COLOR FORMAT, @ " + address(&frame),
              log.lines()[0].text);
}

TEST_F(FrameDumpTest, PlaneFactorGivesTheRowsOfASubsampledPlane) {
    // A frame with true chroma strides (as FFmpeg's): 960 bytes a row, every
    // second picture row; the plane ends after its own rows, not after h rows.
    test::CapturingLogger log("debug");
    FakeFrame frame;
    frame.width = 1920;
    frame.height = 1080;
    frame.lines[0] = 1920;
    frame.lines[1] = frame.lines[2] = 960;
    frame.factors[1] = frame.factors[2] = 2;
    static uint8_t storage[16];
    frame.planes[1] = storage;
    dumpVideoFrame(frame);
    ASSERT_EQ(4u, log.lines().size());
    EXPECT_EQ("Frame linesize 0 1920, 8 bits per pixel, @ " + address(nullptr) + " -> " +
                  address(reinterpret_cast<const void*>(uintptr_t{2073600})) + ", size 2073600",
              log.lines()[1].text);
    EXPECT_EQ("Frame linesize 1 960, 2 bits per pixel, @ " + address(storage) + " -> " +
                  address(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(storage) + 518400)) +
                  ", size 518400",
              log.lines()[2].text);

    // An odd height: the last chroma row serves one picture row.
    log.clear();
    frame.height = 1081;
    dumpVideoFrame(frame);
    ASSERT_EQ(4u, log.lines().size());
    EXPECT_NE(std::string::npos, log.lines()[3].text.find("960, 2 bits per pixel")) << log.lines()[3].text;
    EXPECT_NE(std::string::npos, log.lines()[3].text.find(", size 519360")) << log.lines()[3].text;
}

TEST_F(FrameDumpTest, WidthZeroGivesTheCriticalLineAndNoPlaneLines) {
    test::CapturingLogger log("debug");
    FakeFrame frame;
    frame.height = 10;
    dumpVideoFrame(frame);
    const auto lines = log.lines();
    ASSERT_EQ(2u, lines.size()) << log.text();
    EXPECT_EQ("Frame size 0x10, colorformat YUV420p, @ " + address(&frame), lines[0].text);
    EXPECT_EQ("CC", lines[1].tag);
    EXPECT_EQ("Frame not properly initialized", lines[1].text);
}

TEST_F(FrameDumpTest, ComponentSelectionAndLevels) {
    FakeFrame frame;
    frame.width = 4;
    frame.height = 2;
    frame.lines[0] = 4;
    {
        // Below debug and no component: nothing.
        test::CapturingLogger log("information");
        dumpVideoFrame(frame);
        EXPECT_TRUE(log.lines().empty()) << log.text();
    }
    debugComponentMask.store(LOG_DECODER);
    {
        test::CapturingLogger log("information");
        dumpVideoFrame(frame);
        const auto lines = log.lines();
        ASSERT_EQ(4u, lines.size());
        for (const auto& line : lines) {
            EXPECT_EQ("II", line.tag);
            EXPECT_EQ(0u, line.text.rfind("DECODER:Frame ", 0)) << line.text;
        }
        frame.width = 0;
        log.clear();
        dumpVideoFrame(frame);
        ASSERT_EQ(2u, log.lines().size());
        EXPECT_EQ("DECODER:Frame not properly initialized", log.lines()[1].text);
        frame.width = 4;
    }
    {
        // Selected, but the logger is below information: nothing.
        test::CapturingLogger log("notice");
        dumpVideoFrame(frame);
        EXPECT_TRUE(log.lines().empty()) << log.text();
    }
}

}  // namespace
}  // namespace orv
