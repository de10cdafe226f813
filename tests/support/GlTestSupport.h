// Helpers of the render-window tests: a GoogleTest main that makes the
// program's QApplication, shown windows ready to draw, frames of every colour
// format with a reference picture, and an allocator that counts the frames
// given back. Header-only: only the programs that link Qt include it.
//
// The tests need an X display (DISPLAY, an Xvfb in CI) with Mesa's OpenGL.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSurfaceFormat>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define ORV_GL_TEST_LEAK_CHECK 1
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/NativeClient/video/NativeClientVideoEncodingSpec.h"
#include "client/NativeClient/video/NativeClientVideoFrame.h"
#include "client/gl/ClientGLWidget.h"
#include "support/WaitUntil.h"

/// Leaks of the system's display and OpenGL libraries, made once per process
/// while Qt and Mesa start (and the sanitizer runtime's own, reached from
/// Mesa's threads), are no faults of ours: the leak checker of the sanitizer
/// builds ignores them.
extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions() {
    return "leak:libGLX_mesa.so\nleak:libdbus-1.so\nleak:swrast_dri.so\nleak:libgallium\n"
           "leak:libLLVM\nleak:libxcb\nleak:libQt5XcbQpa.so\nleak:libubsan.so\n";
}

namespace orv::test {

/// The main of a render-window test program: the application object exists
/// while the tests run (not while they are only listed), with the OpenGL
/// defaults of the client's start-up.
inline int runGlTests(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') {
        std::fprintf(stderr, "These tests need an X display (DISPLAY is not set)\n");
        return 1;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat format;
    format.setVersion(2, 1);
    QSurfaceFormat::setDefaultFormat(format);
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
#ifdef ORV_GL_TEST_LEAK_CHECK
        // The leak check runs while Mesa's driver is loaded: the one at exit
        // would find the driver's allocations after it was unloaded, with no
        // library left to name and so to tell them from ours.
        if (__lsan_do_recoverable_leak_check() != 0 && result == 0) result = 1;
#endif
    }
#ifdef ORV_GL_TEST_LEAK_CHECK
    std::fflush(nullptr);
    _exit(result);
#endif
    return result;
}

/// Runs the GUI thread's events until the condition holds; false after the time-out.
inline bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 20000) {
    return waitUntil(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            return condition();
        },
        timeoutMs);
}

/// Shows the window at the size, waits until its OpenGL set-up has run and
/// makes it draw frames over its whole area.
inline bool showReady(ClientGLWidget& window, int width, int height) {
    window.QWidget::resize(width, height);
    window.show();
    if (!pumpUntil([&] { return window.isValid() && window.context() != nullptr; })) return false;
    window.setViewport(0, 0, width, height);
    window.active.store(true);
    return true;
}

/// An allocator of DecodedVideoFrame objects that frees what comes back and
/// counts it.
class CountingAllocator : public VideoFrameAllocator {
public:
    VideoFrame* newFrame(int32_t colorFormat) override {
        made.fetch_add(1);
        return new DecodedVideoFrame(this, colorFormat);
    }
    void releaseFrame(VideoFrame*& frame) override {
        if (frame == nullptr) return;
        released.fetch_add(1);
        delete frame;
        frame = nullptr;
    }
    VideoFrame* allocFrame(int32_t colorFormat, int32_t width, int32_t height) override {
        auto* frame = static_cast<DecodedVideoFrame*>(newFrame(colorFormat));
        if (!frame->resize(colorFormat, width, height)) {
            VideoFrame* back = frame;
            releaseFrame(back);
            return nullptr;
        }
        return frame;
    }
    DecodedVideoFrame* alloc(int32_t colorFormat, int32_t width, int32_t height) {
        return static_cast<DecodedVideoFrame*>(allocFrame(colorFormat, width, height));
    }
    int outstanding() const { return made.load() - released.load(); }

    std::atomic<int> made{0};
    std::atomic<int> released{0};
};

/// A frame whose rows carry padding: each plane's line size is its row
/// length plus `padding` bytes, the padding filled with 0xEE. Made by, and
/// given back to, a CountingAllocator-like owner passed in.
class PaddedFrame : public DecodedVideoFrame {
public:
    PaddedFrame(VideoFrameAllocator* owner, const DecodedVideoFrame& packed, int32_t padding)
        : DecodedVideoFrame(owner, packed.getColorFormat()) {
        setWidth(packed.getWidth());
        setHeight(packed.getHeight());
        const int32_t rows[3] = {packed.getHeight(),
                                 (packed.getHeight() + packed.getPlaneFactor1() - 1) / packed.getPlaneFactor1(),
                                 (packed.getHeight() + packed.getPlaneFactor2() - 1) / packed.getPlaneFactor2()};
        const int32_t lines[3] = {packed.getLinesize0(), packed.getLinesize1(), packed.getLinesize2()};
        const uint8_t* sources[3] = {packed.getPlane0(), packed.getPlane1(), packed.getPlane2()};
        for (int p = 0; p < 3; ++p) {
            if (lines[p] == 0) continue;
            linesizes_[p] = lines[p] + padding;
            storage_[p].assign(static_cast<std::size_t>(linesizes_[p]) * rows[p], 0xEE);
            for (int r = 0; r < rows[p]; ++r)
                std::memcpy(storage_[p].data() + static_cast<std::size_t>(r) * linesizes_[p],
                            sources[p] + static_cast<std::size_t>(r) * lines[p], lines[p]);
            planes_[p] = storage_[p].data();
        }
    }
    uint8_t* getPlane0() const override { return planes_[0]; }
    uint8_t* getPlane1() const override { return planes_[1]; }
    uint8_t* getPlane2() const override { return planes_[2]; }
    int32_t getLinesize0() const override { return linesizes_[0]; }
    int32_t getLinesize1() const override { return linesizes_[1]; }
    int32_t getLinesize2() const override { return linesizes_[2]; }
    uint8_t* const* getPlanes() const override { return planes_; }

private:
    std::vector<uint8_t> storage_[3];
    uint8_t* planes_[3] = {nullptr, nullptr, nullptr};
    int32_t linesizes_[3] = {0, 0, 0};
};

/// An RGB colour, 0..255 each.
struct Rgb {
    int r, g, b;
};

inline int clamp255(double v) { return static_cast<int>(std::lround(std::min(255.0, std::max(0.0, v)))); }

/// The shaders' limited-range BT.601 conversion of one sample.
inline Rgb yuvToRgb(int y, int u, int v) {
    const double yy = 1.1643 * (y / 255.0 - 0.0625);
    const double uu = u / 255.0 - 0.5;
    const double vv = v / 255.0 - 0.5;
    return {clamp255(255.0 * (yy + 1.5958 * vv)), clamp255(255.0 * (yy - 0.39173 * uu - 0.81290 * vv)),
            clamp255(255.0 * (yy + 2.017 * uu))};
}

/// The test picture: luma a gradient that differs along x and y (so a flip or
/// a shear shows), row 0 a bright marker, chroma constant over blocks of
/// 16 x 16 pixels with a different colour per block.
inline int testLuma(int x, int y) { return y == 0 ? 235 : 16 + (x * 7 + y * 13) % 190; }
inline int testU(int bx, int by) { return 40 + (bx * 53 + by * 31) % 180; }
inline int testV(int bx, int by) { return 40 + (bx * 29 + by * 71) % 180; }
inline Rgb testRgb(int x, int y) {
    return {(x * 5 + y) % 256, (x + y * 3) % 256, y == 0 ? 255 : (x * y) % 200};
}

/// Fills a packed frame of any drawn format with the test picture.
inline void fillTestPicture(DecodedVideoFrame& frame) {
    const int w = frame.getWidth();
    const int h = frame.getHeight();
    const int code = frame.getColorFormat();
    uint8_t* p0 = frame.getPlane0();
    uint8_t* p1 = frame.getPlane1();
    uint8_t* p2 = frame.getPlane2();
    const int l0 = frame.getLinesize0();
    const int l1 = frame.getLinesize1();
    const int l2 = frame.getLinesize2();
    if (code == COLOR_FORMAT_RGB24 || code == COLOR_FORMAT_RGBA) {
        const int bpp = code == COLOR_FORMAT_RGB24 ? 3 : 4;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgb c = testRgb(x, y);
                uint8_t* px = p0 + y * l0 + x * bpp;
                px[0] = c.r;
                px[1] = c.g;
                px[2] = c.b;
                if (bpp == 4) px[3] = 255;
            }
        return;
    }
    if (code == COLOR_FORMAT_GBRP) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgb c = testRgb(x, y);
                p0[y * l0 + x] = c.g;
                p1[y * l1 + x] = c.b;
                p2[y * l2 + x] = c.r;
            }
        return;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p0[y * l0 + x] = static_cast<uint8_t>(testLuma(x, y));
    const bool sub = code != COLOR_FORMAT_YUV444P;
    const int cw = sub ? (w + 1) / 2 : w;
    const int ch = sub ? (h + 1) / 2 : h;
    const int block = sub ? 8 : 16;  // 16 picture pixels either way
    for (int cy = 0; cy < ch; ++cy)
        for (int cx = 0; cx < cw; ++cx) {
            const int u = testU(cx / block, cy / block);
            const int v = testV(cx / block, cy / block);
            if (code == COLOR_FORMAT_NV12) {
                p1[cy * l1 + 2 * cx] = u;
                p1[cy * l1 + 2 * cx + 1] = v;
            } else {
                p1[cy * l1 + cx] = u;
                p2[cy * l2 + cx] = v;
            }
        }
}

/// The colour the window should show at (x, y) for the test picture.
inline Rgb expectedPixel(int code, int x, int y) {
    if (code == COLOR_FORMAT_RGB24 || code == COLOR_FORMAT_RGBA || code == COLOR_FORMAT_GBRP)
        return testRgb(x, y);
    return yuvToRgb(testLuma(x, y), testU(x / 16, y / 16), testV(x / 16, y / 16));
}

/// Compares a grab with the test picture. Pixels within 2 of a chroma block
/// edge are skipped for the YUV formats: nearest sampling of a half-size
/// chroma texture may take the neighbouring sample there. Answers how many
/// pixels differ by more than the tolerance, and describes the first.
inline long countMismatches(const QImage& image, int code, int w, int h, std::string& first,
                            int tolerance = 3) {
    long bad = 0;
    const bool yuv = code == COLOR_FORMAT_YUV420P || code == COLOR_FORMAT_YUV444P ||
                     code == COLOR_FORMAT_NV12;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Row 0 (the marker) takes chroma row 0 exactly; only its columns can stray.
            if (yuv && (x % 16 < 2 || x % 16 > 13 || (y != 0 && (y % 16 < 2 || y % 16 > 13))))
                continue;
            const QRgb got = image.pixel(x, y);
            const Rgb want = expectedPixel(code, x, y);
            if (std::abs(qRed(got) - want.r) > tolerance || std::abs(qGreen(got) - want.g) > tolerance ||
                std::abs(qBlue(got) - want.b) > tolerance) {
                if (bad == 0) {
                    char text[160];
                    std::snprintf(text, sizeof text, "(%d,%d) got %d,%d,%d want %d,%d,%d", x, y,
                                  qRed(got), qGreen(got), qBlue(got), want.r, want.g, want.b);
                    first = text;
                }
                ++bad;
            }
        }
    return bad;
}

/// A packed frame of one solid YUV colour (all planes constant).
inline void fillSolidYuv(DecodedVideoFrame& frame, int y, int u, int v) {
    const int h = frame.getHeight();
    std::memset(frame.getPlane0(), y, static_cast<std::size_t>(frame.getLinesize0()) * h);
    const int code = frame.getColorFormat();
    const int ch = code == COLOR_FORMAT_YUV444P ? h : (h + 1) / 2;
    if (code == COLOR_FORMAT_NV12) {
        uint8_t* p = frame.getPlane1();
        for (std::size_t i = 0; i < static_cast<std::size_t>(frame.getLinesize1()) * ch; i += 2) {
            p[i] = u;
            p[i + 1] = v;
        }
        return;
    }
    std::memset(frame.getPlane1(), u, static_cast<std::size_t>(frame.getLinesize1()) * ch);
    std::memset(frame.getPlane2(), v, static_cast<std::size_t>(frame.getLinesize2()) * ch);
}

/// A packed RGB24 frame of one colour.
inline void fillSolidRgb(DecodedVideoFrame& frame, int r, int g, int b) {
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x) {
            uint8_t* px = frame.getPlane0() + y * frame.getLinesize0() + 3 * x;
            px[0] = r;
            px[1] = g;
            px[2] = b;
        }
}

/// True when the pixel is within the tolerance of the colour.
inline bool near(QRgb got, Rgb want, int tolerance = 3) {
    return std::abs(qRed(got) - want.r) <= tolerance && std::abs(qGreen(got) - want.g) <= tolerance &&
           std::abs(qBlue(got) - want.b) <= tolerance;
}

}  // namespace orv::test
