// The conversion pool: band split tables, results equal to one call of the
// same converter, set-up rules and messages, the band report, and a worker's
// parameter hand-over.

#include "client/NativeClient/video/NativeClientConversionPool.h"

#include <gtest/gtest.h>

#include <Poco/Condition.h>
#include <Poco/Mutex.h>

#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/CapturingLogger.h"
#include "client/NativeClient/video/NativeClientLibAVLoader.h"
#include "common/core/OrvLogComponents.h"

namespace orv {
namespace {

// These cases cover the pool without libswscale: its file is pointed at a
// name that does not exist before any test runs. The library workers have
// their own test program.
class NoSwscale : public ::testing::Environment {
public:
    void SetUp() override {
        std::vector<LibAvLibraryFiles> files = libAvLibraryFiles();
        files[2] = {"libswscale", {"libswscale-absent.so.0"}, "libswscale-absent.so"};
        setLibAvLibraryFiles(files);
    }
};
const ::testing::Environment* const noSwscale = ::testing::AddGlobalTestEnvironment(new NoSwscale);

int countLines(const test::CapturingLogger& log, const std::string& text) {
    int n = 0;
    for (const auto& line : log.lines())
        if (line.text == text) ++n;
    return n;
}

// Runs first in the file: the message flag is process-wide and set by the
// first set-up of modes 0, 2 and 3 (each test also runs alone under ctest).
TEST(ConversionPoolMessages, LibraryFallbackWarnsOnceAndSilencesTheIntegerNotice) {
    test::CapturingLogger log("debug");
    const std::string fallback = "Can't use library for color conversion (swscale not loaded)";
    {
        ConversionPool pool;
        ASSERT_TRUE(pool.setup(2, ConversionPool::MODE_LIBRARY, 146, 0, 64, 16, 64, 16));
        EXPECT_EQ(&convertBandToYuv420pSimd, pool.getWorker(0)->converter());
        EXPECT_EQ(ConversionPool::MODE_LIBRARY, pool.getMode());
        EXPECT_TRUE(log.has("WW", fallback)) << log.text();
        EXPECT_FALSE(log.contains("Using intrinsics"));
    }
    {
        ConversionPool pool;
        ASSERT_TRUE(pool.setup(2, ConversionPool::MODE_LIBRARY, 146, 0, 64, 16, 64, 16));
        ASSERT_TRUE(pool.setup(2, ConversionPool::MODE_AUTO, 146, 0, 64, 16, 64, 16));
        ASSERT_TRUE(pool.setup(2, ConversionPool::MODE_INTEGER, 146, 0, 64, 16, 64, 16));
        EXPECT_EQ(&convertBandToYuv420p, pool.getWorker(1)->converter());
    }
    EXPECT_EQ(1, countLines(log, fallback));
    EXPECT_FALSE(log.contains("Using integer calculation")) << log.text();
}

// ---------------------------------------------------------------------------
// Band split

struct SplitCase {
    int workers;
    uint64_t sourceRows, targetRows;
    std::vector<std::pair<int64_t, int64_t>> source, target;
};

TEST(ConversionPoolBands, SplitTable) {
    const SplitCase cases[] = {
        {8, 1080, 1080,
         {{0, 134}, {134, 270}, {270, 404}, {404, 540}, {540, 674}, {674, 810}, {810, 944}, {944, 1080}},
         {{0, 134}, {134, 270}, {270, 404}, {404, 540}, {540, 674}, {674, 810}, {810, 944}, {944, 1080}}},
        {4, 1080, 720,
         {{0, 270}, {270, 540}, {540, 810}, {810, 1080}},
         {{0, 180}, {180, 360}, {360, 540}, {540, 720}}},
        {4, 1050, 1050,
         {{0, 262}, {262, 524}, {524, 788}, {788, 1050}},
         {{0, 262}, {262, 524}, {524, 788}, {788, 1050}}},
        {8, 10, 10,
         {{0, 0}, {0, 2}, {2, 4}, {4, 4}, {4, 6}, {6, 8}, {8, 8}, {8, 10}},
         {{0, 0}, {0, 2}, {2, 4}, {4, 4}, {4, 6}, {6, 8}, {8, 8}, {8, 10}}},
        {1, 1080, 720, {{0, 1080}}, {{0, 720}}},
        {2, 1080, 1080, {{0, 540}, {540, 1080}}, {{0, 540}, {540, 1080}}},
        {3, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, {{0, 0}, {0, 0}, {0, 0}}},
    };
    for (const SplitCase& c : cases) {
        ConversionPool pool;
        ASSERT_TRUE(pool.setup(c.workers, ConversionPool::MODE_INTRINSICS, 146, 0, 16, c.sourceRows, 16,
                               c.targetRows));
        ASSERT_EQ(c.workers, pool.getWorkerCount());
        for (int i = 0; i < c.workers; ++i) {
            SCOPED_TRACE(std::to_string(c.workers) + " workers, " + std::to_string(c.sourceRows) + " => " +
                         std::to_string(c.targetRows) + ", band " + std::to_string(i));
            EXPECT_EQ(c.source[i].first, pool.getSourceFirstRow(i));
            EXPECT_EQ(c.source[i].second, pool.getSourceEndRow(i));
            EXPECT_EQ(c.target[i].first, pool.getTargetFirstRow(i));
            EXPECT_EQ(c.target[i].second, pool.getTargetEndRow(i));
        }
        // Repeatable.
        pool.splitBands();
        EXPECT_EQ(c.source.back().first, pool.getSourceFirstRow(c.workers - 1));
    }
}

TEST(ConversionPoolBands, EveryBandStartsEvenAndTheBandsTileThePicture) {
    for (int workers : {1, 2, 3, 5, 7, 8, 13, 31, 32}) {
        for (uint64_t rows : {1u, 2u, 7u, 33u, 720u, 1081u, 2160u}) {
            ConversionPool pool;
            ASSERT_TRUE(pool.setup(workers, ConversionPool::MODE_INTRINSICS, 146, 0, 8, rows, 8, rows));
            int64_t previous = 0;
            for (int i = 0; i < workers; ++i) {
                ASSERT_EQ(previous, pool.getSourceFirstRow(i)) << workers << " " << rows;
                ASSERT_EQ(0, pool.getSourceFirstRow(i) % 2) << workers << " " << rows;
                ASSERT_LE(pool.getSourceFirstRow(i), pool.getSourceEndRow(i)) << workers << " " << rows;
                previous = pool.getSourceEndRow(i);
            }
            ASSERT_EQ(static_cast<int64_t>(rows), previous);
        }
    }
}

TEST(ConversionPoolBands, BandReportAtTraceLevelOnly) {
    ConversionPool pool;
    ASSERT_TRUE(pool.setup(2, ConversionPool::MODE_INTRINSICS, 146, 0, 16, 1080, 16, 1080));
    {
        test::CapturingLogger log("trace");
        pool.logBands();
        std::vector<std::string> texts;
        for (const auto& line : log.lines()) {
            EXPECT_EQ("TT", line.tag);
            texts.push_back(line.text);
        }
        const std::vector<std::string> want = {
            "Task 1080 => 1080, 2 thds",
            "Task 0",
            "   Start 0 => 0",
            "   End   540 => 540",
            "         540 => 540  1.000000",
            "Task 1",
            "   Start 540 => 540",
            "   End   1080 => 1080",
            "         540 => 540  1.000000",
        };
        EXPECT_EQ(want, texts);
    }
    {
        test::CapturingLogger log("debug");
        pool.logBands();
        EXPECT_TRUE(log.lines().empty());
    }
}

// ---------------------------------------------------------------------------
// Set-up

TEST(ConversionPoolSetup, UnchangedSetupKeepsItsWorkersAndChangesRebuild) {
    test::CapturingLogger log("debug");
    ConversionPool pool;
    ASSERT_TRUE(pool.setup(4, ConversionPool::MODE_INTRINSICS, 146, 0, 64, 1080, 64, 1080));
    std::vector<const OrvConversionTaskThread*> first;
    for (int i = 0; i < 4; ++i) first.push_back(pool.getWorker(i));
    EXPECT_EQ(1, countLines(log, "Using intrinsics for color conversion"));
    ASSERT_TRUE(pool.setup(4, ConversionPool::MODE_INTRINSICS, 146, 0, 64, 1080, 64, 1080));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(first[i], pool.getWorker(i));
    EXPECT_EQ(1, countLines(log, "Using intrinsics for color conversion"));  // nothing rebuilt

    ASSERT_TRUE(pool.setup(4, ConversionPool::MODE_INTRINSICS, 146, 0, 64, 1080, 64, 720));
    EXPECT_EQ(2, countLines(log, "Using intrinsics for color conversion"));  // rebuilt
    EXPECT_EQ(180, pool.getTargetEndRow(0));
    EXPECT_EQ(4, pool.getWorkerCount());
    for (int i = 0; i < 4; ++i) EXPECT_NE(nullptr, pool.getWorker(i));
    EXPECT_EQ(nullptr, pool.getWorker(4));
}

TEST(ConversionPoolSetup, TooManyWorkersAreCappedAt32) {
    test::CapturingLogger log("debug");
    ConversionPool pool;
    ASSERT_TRUE(pool.setup(40, ConversionPool::MODE_INTRINSICS, 146, 125, 16, 100, 16, 100));
    EXPECT_TRUE(log.has("WW", "Only 32 are currently supported.")) << log.text();
    EXPECT_EQ(32, pool.getWorkerCount());
    EXPECT_NE(nullptr, pool.getWorker(31));
    EXPECT_EQ(nullptr, pool.getWorker(32));
    EXPECT_FALSE(log.contains("Using intrinsics"));  // RGB24 target
}

TEST(ConversionPoolSetup, ConverterByModeAndTarget) {
    struct Case {
        int32_t mode, target;
        BandConverter want;
    };
    const Case cases[] = {
        {ConversionPool::MODE_INTRINSICS, 125, &convertBandToRgb24},
        {ConversionPool::MODE_INTRINSICS, 6, &convertBandToYuv444p},
        {ConversionPool::MODE_INTRINSICS, 0, &convertBandToYuv420pSimd},
        {ConversionPool::MODE_INTEGER, 125, &convertBandToRgb24},
        {ConversionPool::MODE_INTEGER, 6, &convertBandToYuv444p},
        {ConversionPool::MODE_INTEGER, 0, &convertBandToYuv420p},
        {ConversionPool::MODE_AUTO, 0, &convertBandToYuv420pSimd},
    };
    test::CapturingLogger log("debug");
    for (const Case& c : cases) {
        ConversionPool pool;
        ASSERT_TRUE(pool.setup(3, c.mode, 146, c.target, 16, 16, 16, 16));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(c.want, pool.getWorker(i)->converter()) << c.mode << " " << c.target;
    }
    EXPECT_EQ(1, countLines(log, "Using intrinsics for color conversion")) << log.text();
}

TEST(ConversionPoolSetup, InvalidModeOrCountFailsEveryTimeAndLeavesNoWorkers) {
    test::CapturingLogger log("debug");
    ConversionPool pool;
    ConversionTaskData task;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The second identical attempt must fail too, not pass as "unchanged".
        EXPECT_FALSE(pool.setup(4, 7, 146, 0, 64, 64, 64, 64));
        EXPECT_EQ(nullptr, pool.getWorker(0));
        EXPECT_FALSE(pool.runTasks(task));
    }
    EXPECT_EQ(2, countLines(log, "No valid function specified"));
    EXPECT_FALSE(pool.setup(4, ConversionPool::MODE_NONE, 146, 0, 64, 64, 64, 64));

    ASSERT_TRUE(pool.setup(4, ConversionPool::MODE_INTRINSICS, 146, 0, 64, 64, 64, 64));
    EXPECT_NE(nullptr, pool.getWorker(3));
    // A failed set-up drops the old workers as well.
    EXPECT_FALSE(pool.setup(4, 9, 146, 0, 64, 64, 64, 64));
    EXPECT_EQ(nullptr, pool.getWorker(0));
    for (int count : {0, -3}) {
        EXPECT_FALSE(pool.setup(count, ConversionPool::MODE_INTRINSICS, 146, 0, 64, 64, 64, 64));
        EXPECT_EQ(0, pool.getWorkerCount());
        EXPECT_FALSE(pool.runTasks(task));
    }
    ASSERT_TRUE(pool.setup(2, ConversionPool::MODE_INTRINSICS, 146, 0, 64, 64, 64, 64));
    EXPECT_EQ(2, pool.getWorkerCount());
}

TEST(ConversionPoolSetup, TargetsThePoolDoesNotConvertAreRefused) {
    // RGBA, NV12, GBRP and the 10-bit code have no band converter: written as
    // YUV 4:2:0, a packed target's missing chroma planes would be null.
    test::CapturingLogger log("debug");
    for (int32_t target : {147, 30, 160, 210, 146, -1}) {
        for (int32_t mode : {ConversionPool::MODE_AUTO, ConversionPool::MODE_INTRINSICS,
                             ConversionPool::MODE_INTEGER, ConversionPool::MODE_LIBRARY}) {
            SCOPED_TRACE("target " + std::to_string(target) + " mode " + std::to_string(mode));
            ConversionPool pool;
            ASSERT_TRUE(pool.setup(2, mode, 146, 0, 16, 16, 16, 16));
            log.clear();
            EXPECT_FALSE(pool.setup(2, mode, 146, target, 16, 16, 16, 16));
            EXPECT_TRUE(log.has("EE", "Unsupported target format for color conversion: " +
                                          std::to_string(target)))
                << log.text();
            // The old workers are gone too: nothing runs on a refused set-up.
            EXPECT_EQ(nullptr, pool.getWorker(0));
            EXPECT_EQ(0, pool.getWorkerCount());
            // Chroma planes are given so that a wrong conversion shows in
            // plane 0 rather than ending the program.
            std::vector<uint8_t> plane0(16 * 16 * 4, 0x11), chroma(16 * 16, 0x22);
            std::vector<uint8_t> source(16 * 16 * 4, 0x80);
            ConversionTaskData task;
            task.sourceWidth = task.targetWidth = 16;
            task.sourceHeight = task.targetHeight = 16;
            task.sourceData = source.data();
            task.sourceLineSize = 64;
            task.targetPlane0 = plane0.data();
            task.targetLineSize0 = 64;
            task.targetPlane1 = task.targetPlane2 = chroma.data();
            task.targetLineSize12 = 8;
            EXPECT_FALSE(pool.runTasks(task));
            EXPECT_EQ(std::vector<uint8_t>(16 * 16 * 4, 0x11), plane0);
        }
    }
}

TEST(ConversionPoolSetup, SelfTest) {
    EXPECT_TRUE(testConversionPool(ConversionPool::MODE_INTRINSICS));
    test::CapturingLogger log("debug");
    EXPECT_FALSE(testConversionPool(7));
    EXPECT_TRUE(log.has("DD", "Init failed")) << log.text();
}

// ---------------------------------------------------------------------------
// Runs

// A BGRA source with target planes for any of the three targets.
struct Conversion {
    uint64_t width, rows;
    std::vector<uint8_t> source, plane0, plane1, plane2;
    Conversion(uint64_t w, uint64_t h, std::mt19937& rng) : width(w), rows(h), source(w * h * 4) {
        std::uniform_int_distribution<int> byte(0, 255);
        for (auto& b : source) b = static_cast<uint8_t>(byte(rng));
    }
    ConversionTaskData task(int32_t target) {
        const uint64_t cw = (width + 1) / 2, ch = (rows + 1) / 2;
        const uint64_t size0 = target == 125 ? 3 * width * rows : width * rows;
        const uint64_t size12 = target == 125 ? 0 : (target == 6 ? width * rows : cw * ch);
        plane0.assign(size0, 0x11);
        plane1.assign(size12, 0x22);
        plane2.assign(size12, 0x33);
        ConversionTaskData t;
        t.sourceWidth = width;
        t.sourceHeight = rows;
        t.sourceData = source.data();
        t.sourceLineSize = 4 * width;
        t.targetWidth = width;
        t.targetHeight = rows;
        t.targetPlane0 = plane0.data();
        t.targetLineSize0 = target == 125 ? 3 * width : width;
        t.targetPlane1 = plane1.data();
        t.targetPlane2 = plane2.data();
        t.targetLineSize12 = target == 6 ? width : cw;
        return t;
    }
};

TEST(ConversionPoolRun, ResultsEqualOneCallOfTheSameConverter) {
    std::mt19937 rng(42);
    for (int32_t mode : {ConversionPool::MODE_INTRINSICS, ConversionPool::MODE_INTEGER}) {
        for (int32_t target : {125, 6, 0}) {
            for (auto [w, h] : {std::pair<uint64_t, uint64_t>{64, 48}, {37, 23}, {200, 9}}) {
                Conversion conv(w, h, rng);
                ConversionTaskData single = conv.task(target);
                ConversionPool reference;
                ASSERT_TRUE(reference.setup(1, mode, 146, target, w, h, w, h));
                const BandConverter fn = reference.getWorker(0)->converter();
                fn(w, h, single.sourceData, single.sourceLineSize, single.targetPlane0, single.targetLineSize0,
                   single.targetPlane1, single.targetPlane2, single.targetLineSize12, 0, h);
                const auto want0 = conv.plane0, want1 = conv.plane1, want2 = conv.plane2;
                for (int workers : {1, 2, 3, 4, 8}) {
                    ConversionPool pool;
                    ASSERT_TRUE(pool.setup(workers, mode, 146, target, w, h, w, h));
                    ConversionTaskData task = conv.task(target);
                    for (int repeat = 0; repeat < 3; ++repeat) {
                        ASSERT_TRUE(pool.runTasks(task));
                        const std::string what = "mode " + std::to_string(mode) + " target " +
                                                 std::to_string(target) + " " + std::to_string(w) + "x" +
                                                 std::to_string(h) + ", " + std::to_string(workers) + " workers";
                        ASSERT_EQ(want0, conv.plane0) << what;
                        ASSERT_EQ(want1, conv.plane1) << what;
                        ASSERT_EQ(want2, conv.plane2) << what;
                    }
                    // The caller's record holds the last worker's band.
                    EXPECT_EQ(static_cast<uint64_t>(pool.getSourceFirstRow(workers - 1)), task.sourceFirstRow);
                    EXPECT_EQ(h, task.sourceEndRow);
                    EXPECT_EQ(h, task.targetEndRow);
                }
            }
        }
    }
}

TEST(ConversionPoolRun, ManyRunsWithManyWorkers) {
    std::mt19937 rng(1);
    Conversion conv(96, 270, rng);
    ConversionPool pool;
    ASSERT_TRUE(pool.setup(32, ConversionPool::MODE_INTRINSICS, 146, 0, 96, 270, 96, 270));
    ConversionTaskData task = conv.task(0);
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(pool.runTasks(task));
    std::vector<uint8_t> y(96 * 270), u(48 * 135), v(48 * 135);
    convertBandToYuv420pSimd(96, 270, conv.source.data(), 4 * 96, y.data(), 96, u.data(), v.data(), 48, 0, 270);
    EXPECT_EQ(y, conv.plane0);
    EXPECT_EQ(u, conv.plane1);
    EXPECT_EQ(v, conv.plane2);
}

// A source region whose first read stalls the reading thread: the pages are
// unreadable, and the fault handler waits, opens them and lets the read run on.
struct StallingSource {
    static constexpr long kStallMs = 1500;
    static std::atomic<char*> start;
    static std::atomic<std::size_t> length;
    static struct sigaction previous;

    static void onFault(int signal, siginfo_t* info, void* context) {
        char* at = static_cast<char*>(info->si_addr);
        char* begin = start.load();
        if (begin != nullptr && at >= begin && at < begin + length.load()) {
            const timespec pause{kStallMs / 1000, (kStallMs % 1000) * 1000000L};
            nanosleep(&pause, nullptr);
            mprotect(begin, length.load(), PROT_READ | PROT_WRITE);
            return;
        }
        // Not ours: the fault goes where it would have gone.
        sigaction(SIGSEGV, &previous, nullptr);
        (void)signal;
        (void)context;
    }
};
std::atomic<char*> StallingSource::start{nullptr};
std::atomic<std::size_t> StallingSource::length{0};
struct sigaction StallingSource::previous;

// A band that takes longer than the pool's wait: the run still returns only
// when every band is converted, and each wait that ran out says how far it got.
TEST(ConversionPoolRun, ASlowBandIsWaitedForWithProgressLines) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const uint64_t width = page / 4, rows = 4;  // one page per source row
    void* mapped = mmap(nullptr, page * rows, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, mapped);
    uint8_t* source = static_cast<uint8_t*>(mapped);
    std::mt19937 rng(7);
    for (std::size_t i = 0; i < page * rows; ++i) source[i] = static_cast<uint8_t>(rng());
    std::vector<uint8_t> want(3 * width * rows), got(3 * width * rows, 0);
    convertBandToRgb24(width, rows, source, 4 * width, want.data(), 3 * width, nullptr, nullptr, 0, 0, rows);

    ConversionPool pool;
    ASSERT_TRUE(pool.setup(2, ConversionPool::MODE_INTRINSICS, 146, 125, width, rows, width, rows));
    ASSERT_EQ(2, pool.getSourceFirstRow(1));
    ConversionTaskData task;
    task.sourceWidth = width;
    task.sourceHeight = rows;
    task.sourceData = source;
    task.sourceLineSize = 4 * width;
    task.targetWidth = width;
    task.targetHeight = rows;
    task.targetPlane0 = got.data();
    task.targetLineSize0 = 3 * width;

    // The second band's rows stall; the first band's do not.
    char* slow = reinterpret_cast<char*>(source) + 2 * page;
    StallingSource::start = slow;
    StallingSource::length = 2 * page;
    struct sigaction action {};
    action.sa_sigaction = &StallingSource::onFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(0, sigaction(SIGSEGV, &action, &StallingSource::previous));
    ASSERT_EQ(0, mprotect(slow, 2 * page, PROT_NONE));

    test::CapturingLogger log("debug");
    const bool ran = pool.runTasks(task);
    sigaction(SIGSEGV, &StallingSource::previous, nullptr);
    StallingSource::start = nullptr;

    EXPECT_TRUE(ran);
    EXPECT_EQ(want, got) << "the run returned before every band was converted";
    EXPECT_GE(countLines(log, "1 responded of 2 tasks total"), 1) << log.text();
    for (const auto& line : log.lines()) {
        if (line.text.find(" responded of ") != std::string::npos) {
            EXPECT_EQ("DD", line.tag) << line.text;
        }
    }
    munmap(mapped, page * rows);
}

// ---------------------------------------------------------------------------
// One worker on its own

struct Recorded {
    uint64_t args[11];
};
Recorded recorded;

void recordingConverter(uint64_t width, uint64_t height, const uint8_t* packed, uint64_t packedLineSize,
                        uint8_t* plane0, uint64_t plane0LineSize, uint8_t* plane1, uint8_t* plane2,
                        uint64_t chromaLineSize, uint64_t firstRow, uint64_t endRow) {
    recorded = {{width, height, reinterpret_cast<uint64_t>(packed), packedLineSize,
                 reinterpret_cast<uint64_t>(plane0), plane0LineSize, reinterpret_cast<uint64_t>(plane1),
                 reinterpret_cast<uint64_t>(plane2), chromaLineSize, firstRow, endRow}};
}

TEST(ConversionWorker, PassesTheTaskFieldsInTheConverterOrder) {
    Poco::Mutex mutex;
    Poco::Condition done;
    int outstanding = 0;
    OrvConversionTaskThread worker(&mutex, &outstanding, &done, &recordingConverter, 146, 0);
    ConversionTaskData task;
    uint64_t* fields = reinterpret_cast<uint64_t*>(&task);
    for (int i = 0; i < 15; ++i) fields[i] = 100 + i;
    {
        Poco::Mutex::ScopedLock lock(mutex);
        outstanding = 1;
    }
    worker.setTaskData(&task);
    worker.wakeUp();
    {
        Poco::Mutex::ScopedLock lock(mutex);
        while (outstanding > 0) done.tryWait(mutex, 1000);
    }
    const uint64_t want[11] = {100, 101, 102, 103, 106, 107, 108, 109, 110, 111, 112};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(want[i], recorded.args[i]) << i;
}

}  // namespace
}  // namespace orv
