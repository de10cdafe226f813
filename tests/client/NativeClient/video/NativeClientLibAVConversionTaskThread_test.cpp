// The pool's libswscale workers against this machine's libswscale: results
// close to the pool's own software converters (fast bilinear rounds a little
// differently), scaling, bands of every size, and a target it cannot make.

#include "client/NativeClient/video/NativeClientLibAVConversionTaskThread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/CapturingLogger.h"
#include "client/NativeClient/video/NativeClientConversionPool.h"
#include "client/NativeClient/video/NativeClientLibAVLoader.h"

namespace orv {
namespace {

// A BGRA picture and target planes of any size for one of the three targets.
struct Picture {
    uint64_t width, rows;
    std::vector<uint8_t> source;
    Picture(uint64_t w, uint64_t h) : width(w), rows(h), source(w * h * 4) {
        // Smooth ramps, so band edges and chroma filtering change little.
        for (uint64_t y = 0; y < h; ++y)
            for (uint64_t x = 0; x < w; ++x) {
                uint8_t* p = &source[(y * w + x) * 4];
                p[0] = static_cast<uint8_t>(40 + 160 * x / w);             // B
                p[1] = static_cast<uint8_t>(30 + 180 * y / h);             // G
                p[2] = static_cast<uint8_t>(220 - 150 * (x + y) / (w + h));  // R
                p[3] = 255;
            }
    }
    void fill(uint8_t b, uint8_t g, uint8_t r) {
        for (uint64_t i = 0; i < width * rows; ++i) {
            source[i * 4] = b;
            source[i * 4 + 1] = g;
            source[i * 4 + 2] = r;
            source[i * 4 + 3] = 255;
        }
    }
};

struct Target {
    uint64_t width, rows;
    int32_t format;
    std::vector<uint8_t> plane0, plane1, plane2;
    Target(uint64_t w, uint64_t h, int32_t f) : width(w), rows(h), format(f) {
        plane0.assign(f == 125 ? 3 * w * h : w * h, 0x11);
        const uint64_t size12 = f == 125 ? 0 : f == 6 ? w * h : ((w + 1) / 2) * ((h + 1) / 2);
        plane1.assign(size12, 0x22);
        plane2.assign(size12, 0x33);
    }
    ConversionTaskData task(const Picture& p) {
        ConversionTaskData t;
        t.sourceWidth = p.width;
        t.sourceHeight = p.rows;
        t.sourceData = p.source.data();
        t.sourceLineSize = 4 * p.width;
        t.targetWidth = width;
        t.targetHeight = rows;
        t.targetPlane0 = plane0.data();
        t.targetLineSize0 = format == 125 ? 3 * width : width;
        t.targetPlane1 = plane1.data();
        t.targetPlane2 = plane2.data();
        t.targetLineSize12 = format == 6 ? width : (width + 1) / 2;
        return t;
    }
};

// The largest difference of two planes; with rowBytes set, the last byte of
// every row is left out.
int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t rowBytes = 0) {
    EXPECT_EQ(a.size(), b.size());
    int most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (rowBytes == 0 || i % rowBytes != rowBytes - 1) most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

// Converts with a pool of the given mode; the picture's size stays.
Target convert(int32_t mode, int workers, int32_t format, const Picture& p) {
    Target out(p.width, p.rows, format);
    ConversionPool pool;
    EXPECT_TRUE(pool.setup(workers, mode, 146, format, p.width, p.rows, p.width, p.rows));
    ConversionTaskData task = out.task(p);
    EXPECT_TRUE(pool.runTasks(task));
    return out;
}

class LibAvConversion : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(loadSwscale()) << "libswscale is part of this machine's set-up"; }
};

TEST_F(LibAvConversion, LibraryModesBuildLibraryWorkers) {
    for (int32_t mode : {ConversionPool::MODE_AUTO, ConversionPool::MODE_LIBRARY}) {
        ConversionPool pool;
        ASSERT_TRUE(pool.setup(3, mode, 146, 0, 64, 48, 64, 48));
        for (int i = 0; i < 3; ++i) {
            EXPECT_NE(nullptr, dynamic_cast<const OrvLibAVConversionTaskThread*>(pool.getWorker(i)));
            EXPECT_EQ(nullptr, pool.getWorker(i)->converter());
        }
    }
}

TEST_F(LibAvConversion, MatchesTheSoftwareConverterWithinRounding) {
    struct Case {
        int32_t format;
        int lumaTolerance, chromaTolerance;
    };
    // RGB24 is a byte reorder; YUV differs by libswscale's rounding and its
    // chroma filter.
    const Case cases[] = {{125, 0, 0}, {6, 2, 3}, {0, 2, 3}};
    for (const Case& c : cases) {
        for (auto [w, h] : {std::pair<uint64_t, uint64_t>{64, 48}, {96, 10}, {128, 270}, {37, 23}}) {
            const Picture picture(w, h);
            const Target want = convert(ConversionPool::MODE_INTEGER, 1, c.format, picture);
            for (int workers : {1, 3, 8}) {
                const std::string what = "target " + std::to_string(c.format) + " " + std::to_string(w) + "x" +
                                         std::to_string(h) + ", " + std::to_string(workers) + " workers";
                const Target got = convert(ConversionPool::MODE_LIBRARY, workers, c.format, picture);
                // At an odd width libswscale's fast bilinear chroma of the last
                // column comes from outside the picture (that column is left out)
                // and its 4:2:0 chroma sits a little further off next to it.
                const size_t chromaRow = w % 2 == 0 ? 0 : c.format == 6 ? w : (w + 1) / 2;
                const int chromaTolerance = c.chromaTolerance + (w % 2 == 0 ? 0 : 2);
                EXPECT_LE(maxDifference(want.plane0, got.plane0), c.lumaTolerance) << what;
                EXPECT_LE(maxDifference(want.plane1, got.plane1, chromaRow), chromaTolerance) << what;
                EXPECT_LE(maxDifference(want.plane2, got.plane2, chromaRow), chromaTolerance) << what;
            }
        }
    }
}

TEST_F(LibAvConversion, ScalesEachBandToTheTargetSize) {
    // One flat colour: every target pixel must be that colour's value, in
    // every band, whatever the scale. Scaled RGB24 goes through libswscale's
    // intermediate YUV and comes back a few steps off.
    Picture picture(128, 96);
    picture.fill(30, 140, 200);
    for (int32_t format : {125, 6, 0}) {
        Picture one(2, 2);
        one.fill(30, 140, 200);
        const Target pixel = convert(ConversionPool::MODE_INTEGER, 1, format, one);
        for (auto [w, h] : {std::pair<uint64_t, uint64_t>{64, 48}, {160, 120}}) {
            Target out(w, h, format);
            ConversionPool pool;
            ASSERT_TRUE(pool.setup(4, ConversionPool::MODE_LIBRARY, 146, format, 128, 96, w, h));
            ConversionTaskData task = out.task(picture);
            for (int repeat = 0; repeat < 2; ++repeat) {
                ASSERT_TRUE(pool.runTasks(task));
                const std::string what = "target " + std::to_string(format) + " " + std::to_string(w) + "x" +
                                         std::to_string(h);
                const size_t step = format == 125 ? 3 : 1;
                const int tolerance = format == 125 ? 4 : 1;
                for (size_t i = 0; i < out.plane0.size(); ++i)
                    ASSERT_NEAR(pixel.plane0[i % step], out.plane0[i], tolerance) << what << " byte " << i;
                for (size_t i = 0; i < out.plane1.size(); ++i) {
                    ASSERT_NEAR(pixel.plane1[0], out.plane1[i], 1) << what << " U " << i;
                    ASSERT_NEAR(pixel.plane2[0], out.plane2[i], 1) << what << " V " << i;
                }
            }
        }
    }
}

TEST_F(LibAvConversion, UndefinedTargetLogsAndConvertsNothing) {
    // The pool refuses such a target at set-up; a worker driven directly
    // still converts nothing.
    test::CapturingLogger log("debug");
    const Picture picture(64, 48);
    Target out(64, 48, 6);
    const Target untouched = out;
    ConversionPool pool;
    EXPECT_FALSE(pool.setup(3, ConversionPool::MODE_LIBRARY, 146, 147, 64, 48, 64, 48));
    Poco::Mutex mutex;
    Poco::Condition condition;
    int outstanding = 0;
    OrvLibAVConversionTaskThread worker(&mutex, &outstanding, &condition, 146, 147);
    ConversionTaskData task = out.task(picture);
    task.sourceFirstRow = task.targetFirstRow = 0;
    task.sourceEndRow = task.targetEndRow = 48;
    {
        Poco::Mutex::ScopedLock lock(mutex);
        outstanding = 1;
    }
    worker.setTaskData(&task);
    worker.wakeUp();
    {
        Poco::Mutex::ScopedLock lock(mutex);
        while (outstanding > 0) condition.tryWait(mutex, 1000);
    }
    int lines = 0;
    for (const auto& line : log.lines()) lines += line.tag == "EE" && line.text == "Undefined output format found: 147";
    EXPECT_EQ(1, lines) << log.text();
    EXPECT_EQ(untouched.plane0, out.plane0);
    EXPECT_EQ(untouched.plane1, out.plane1);
    EXPECT_EQ(untouched.plane2, out.plane2);
}

TEST_F(LibAvConversion, EmptyBandsConvertNothingAndLogNothing) {
    // 10 rows on 8 workers: three bands are empty.
    test::CapturingLogger log("debug");
    const Picture picture(64, 10);
    const Target want = convert(ConversionPool::MODE_INTEGER, 1, 0, picture);
    const Target got = convert(ConversionPool::MODE_LIBRARY, 8, 0, picture);
    EXPECT_LE(maxDifference(want.plane0, got.plane0), 2);
    EXPECT_LE(maxDifference(want.plane1, got.plane1), 3);
    EXPECT_FALSE(log.contains("Can't create conversion context")) << log.text();
}

TEST_F(LibAvConversion, WorkerMakesItsContextAgainWhenTheBandSizeChanges) {
    // A worker driven directly, as the pool does, with two band sizes in turn.
    Poco::Mutex mutex;
    Poco::Condition condition;
    int outstanding = 0;
    OrvLibAVConversionTaskThread worker(&mutex, &outstanding, &condition, 146, 125);
    const Picture picture(64, 48);
    const Target want = convert(ConversionPool::MODE_INTEGER, 1, 125, picture);
    for (uint64_t endRow : {uint64_t{16}, uint64_t{48}, uint64_t{16}}) {
        Target out(64, 48, 125);
        ConversionTaskData task = out.task(picture);
        task.sourceFirstRow = task.targetFirstRow = 0;
        task.sourceEndRow = task.targetEndRow = endRow;
        {
            Poco::Mutex::ScopedLock lock(mutex);
            outstanding = 1;
        }
        worker.setTaskData(&task);
        worker.wakeUp();
        Poco::Mutex::ScopedLock lock(mutex);
        while (outstanding > 0) condition.tryWait(mutex, 1000);
        const size_t bytes = endRow * 64 * 3;
        EXPECT_EQ(std::vector<uint8_t>(want.plane0.begin(), want.plane0.begin() + bytes),
                  std::vector<uint8_t>(out.plane0.begin(), out.plane0.begin() + bytes)) << endRow;
        EXPECT_EQ(std::vector<uint8_t>(out.plane0.size() - bytes, 0x11),
                  std::vector<uint8_t>(out.plane0.begin() + bytes, out.plane0.end())) << endRow;
    }
}

}  // namespace
}  // namespace orv
