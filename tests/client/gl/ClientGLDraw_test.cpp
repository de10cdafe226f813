// What the render window draws, read back from its framebuffer: every drawn
// colour format in both render modes, at odd sizes and with padded rows.

#include "support/CapturingLogger.h"
#include "support/GlTestSupport.h"

#include "client/gl/ClientGLWidget.h"
#include "common/config/ClientSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace orv::test {
namespace {

// Saves a grab when ORV_TEST_GRAB_DIR names a directory (to look at it).
void saveGrab(const QImage& image, const std::string& name) {
    const char* dir = std::getenv("ORV_TEST_GRAB_DIR");
    if (dir != nullptr && *dir != '\0') image.save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

class DrawTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        configOpenGLRenderMode.setValue(GetParam());
        configHwColorConversion.setValue(true);
        configDoubleBuffering.setValue(true);
        window = std::make_unique<ClientGLWidget>(false);
    }
    void TearDown() override { window.reset(); }

    // Hands the frame over and grabs what the window draws at its size.
    QImage drawAt(DecodedVideoFrame* frame, int w, int h) {
        if (window->QWidget::width() != w || window->QWidget::height() != h || !window->isVisible()) {
            EXPECT_TRUE(showReady(*window, w, h));
            pumpUntil([&] { return window->QWidget::width() == w && window->QWidget::height() == h; });
        }
        window->setViewport(0, 0, w, h);
        window->renderFrame(frame);
        return window->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    }

    std::unique_ptr<ClientGLWidget> window;
};

struct Size {
    int w, h;
};

TEST_P(DrawTest, EveryFormatShowsThePictureUprightAtOddSizesAndWithPaddedRows) {
    const int32_t codes[] = {COLOR_FORMAT_YUV420P, COLOR_FORMAT_YUV444P, COLOR_FORMAT_NV12,
                             COLOR_FORMAT_RGB24,   COLOR_FORMAT_RGBA,    COLOR_FORMAT_GBRP};
    const Size sizes[] = {{64, 48}, {1366, 768}, {1921, 1081}};
    CountingAllocator allocator;
    for (const Size size : sizes) {
        for (const int32_t code : codes) {
            for (const bool padded : {false, true}) {
                SCOPED_TRACE(std::string(GetParam()) + " code " + std::to_string(code) + " " +
                             std::to_string(size.w) + "x" + std::to_string(size.h) +
                             (padded ? " padded" : ""));
                DecodedVideoFrame* packed = allocator.alloc(code, size.w, size.h);
                ASSERT_NE(nullptr, packed);
                fillTestPicture(*packed);
                DecodedVideoFrame* handed = packed;
                if (padded) {
                    handed = new PaddedFrame(&allocator, *packed, 13);
                    allocator.made.fetch_add(1);
                    VideoFrame* back = packed;
                    allocator.releaseFrame(back);
                }
                const QImage image = drawAt(handed, size.w, size.h);
                ASSERT_EQ(size.w, image.width());
                std::string first;
                EXPECT_EQ(0, countMismatches(image, code, size.w, size.h, first)) << first;
                if (size.w == 64 && !padded)
                    saveGrab(image, std::string(GetParam()) + "-" + std::to_string(code));
            }
        }
    }
    window->deactivate();
    // A packed frame stays in its slot until replaced; every one is back now,
    // and a padded one went back as soon as its copy was taken.
    EXPECT_EQ(0, allocator.outstanding());
}

TEST_P(DrawTest, KnownColoursOfStudioRangeYuv) {
    // White at Y 235, black at Y 16, and the primaries of 75 % colour bars.
    const struct {
        int y, u, v;
        Rgb rgb;
    } colours[] = {
        {235, 128, 128, {255, 255, 255}}, {16, 128, 128, {0, 0, 0}},
        {81, 90, 240, {255, 0, 0}},       {145, 54, 34, {0, 255, 0}},
        {41, 240, 110, {0, 0, 255}},      {126, 128, 128, yuvToRgb(126, 128, 128)},
    };
    for (const int32_t code : {COLOR_FORMAT_YUV420P, COLOR_FORMAT_YUV444P, COLOR_FORMAT_NV12}) {
        for (const auto& c : colours) {
            SCOPED_TRACE("code " + std::to_string(code) + " Y " + std::to_string(c.y));
            DecodedVideoFrame* frame = static_cast<DecodedVideoFrame*>(
                DecodedFrameAllocator::instance().allocFrame(code, 33, 17));
            ASSERT_NE(nullptr, frame);
            fillSolidYuv(*frame, c.y, c.u, c.v);
            const QImage image = drawAt(frame, 33, 17);
            for (const QPoint p : {QPoint(0, 0), QPoint(32, 16), QPoint(16, 8)}) {
                const QRgb got = image.pixel(p);
                EXPECT_TRUE(near(got, c.rgb, 4)) << p.x() << "," << p.y() << " got " << qRed(got)
                                                  << "," << qGreen(got) << "," << qBlue(got);
            }
        }
    }
}

TEST_P(DrawTest, RgbAfterYuvIsDrawnUntintedWithNoProgramLeftInUse) {
    // A YUV frame first leaves its program and units 1 and 2 in use.
    DecodedVideoFrame* yuv = static_cast<DecodedVideoFrame*>(
        DecodedFrameAllocator::instance().allocFrame(COLOR_FORMAT_YUV420P, 40, 30));
    ASSERT_NE(nullptr, yuv);
    fillSolidYuv(*yuv, 81, 90, 240);  // red
    EXPECT_TRUE(near(drawAt(yuv, 40, 30).pixel(20, 15), {255, 0, 0}, 4));
    for (const Rgb colour : {Rgb{10, 200, 60}, Rgb{250, 250, 250}, Rgb{0, 0, 255}}) {
        DecodedVideoFrame* rgb = static_cast<DecodedVideoFrame*>(
            DecodedFrameAllocator::instance().allocFrame(COLOR_FORMAT_RGB24, 40, 30));
        ASSERT_NE(nullptr, rgb);
        fillSolidRgb(*rgb, colour.r, colour.g, colour.b);
        const QImage image = drawAt(rgb, 40, 30);
        for (const QPoint p : {QPoint(0, 0), QPoint(39, 29), QPoint(20, 15)}) {
            const QRgb got = image.pixel(p);
            EXPECT_TRUE(near(got, colour, 2)) << "got " << qRed(got) << "," << qGreen(got) << ","
                                               << qBlue(got) << " want " << colour.r << ","
                                               << colour.g << "," << colour.b;
        }
    }
}

TEST_P(DrawTest, UnsupportedCodeLogsAndDrawsNothingWhileRepeatedPaintsRedrawTheFrame) {
    CapturingLogger log("trace");
    DecodedVideoFrame* rgb = static_cast<DecodedVideoFrame*>(
        DecodedFrameAllocator::instance().allocFrame(COLOR_FORMAT_RGB24, 20, 10));
    fillSolidRgb(*rgb, 0, 0, 255);
    drawAt(rgb, 20, 10);
    // The slot keeps its frame: a repaint without a new one draws it again.
    EXPECT_TRUE(near(window->grabFramebuffer().pixel(5, 5), {0, 0, 255}, 2));

    // YUV400p (code 1) is no format the window draws. Its frame is taken
    // (padded-row copies refuse it, so it is built packed by hand).
    CountingAllocator allocator;
    DecodedVideoFrame* odd = allocator.alloc(COLOR_FORMAT_RGB24, 20, 10);
    odd->setColorFormat(1);
    window->renderFrame(odd);  // not packed for code 1: copy refused, dropped
    EXPECT_EQ(1, allocator.released.load());
    EXPECT_TRUE(log.contains("Dropping a frame that could not be copied"));
}

INSTANTIATE_TEST_SUITE_P(RenderModes, DrawTest, ::testing::Values("normal", "quads"));

}  // namespace
}  // namespace orv::test

int main(int argc, char** argv) { return orv::test::runGlTests(argc, argv); }
