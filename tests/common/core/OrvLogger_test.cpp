#include "common/core/OrvLogger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/Logger.h>

#include "common/core/OrvLogComponents.h"
#include "support/TempDir.h"

namespace orv {
namespace {

// Installs a logger over a POCO logger of its own, writing to a file with a
// pattern that shows the priority letters, and removes it again.
class FileLoggerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        logger_ = OrvLogger::create("test-logger-" + std::to_string(++counter));
        path_ = dir_.file("test" + std::to_string(counter) + ".log");
        logger_->setFileChannel(path_, "16384", "2", "%q%q|%t");
        setProcessLogger(logger_);
    }
    void TearDown() override {
        setProcessLogger(nullptr);
        logger_->close();
        delete logger_;
    }
    std::string fileText() {
        logger_->close();
        return test::readWholeFile(path_);
    }

    test::TempDir dir_;
    std::string path_;
    OrvLogger* logger_ = nullptr;
};

TEST(OrvLoggerFallback, PrintsTaggedLinesOnStandardOutputBeforeTheLoggerExists) {
    ASSERT_EQ(processLogger(), nullptr);
    testing::internal::CaptureStdout();
    logTrace("t");
    logDebug("d");
    logInfo("i");
    logNotice("n");
    logWarning("w");
    logError("e");
    logCritical("c");
    logFatal("f");
    logInfo(std::string("cut\0hidden", 10));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "TT: t\nDD: d\nII: i\nNN: n\nWW: w\nEE: e\nCC: c\nFF: f\nII: cut\n");
}

TEST_F(FileLoggerFixture, LevelsDecideWhichHelpersWrite) {
    struct Case {
        const char* level;
        const char* expected;
    };
    const Case cases[] = {
        {"trace", "TT|t\nDD|d\nII|i\nNN|n\nWW|w\nEE|e\nCC|c\nFF|f\n"},
        {"debug", "DD|d\nII|i\nNN|n\nWW|w\nEE|e\nCC|c\nFF|f\n"},
        {"verbose", "II|i\nNN|n\nWW|w\nEE|e\nCC|c\nFF|f\n"},
        {"information", "II|i\nNN|n\nWW|w\nEE|e\nCC|c\nFF|f\n"},
        {"warning", "WW|w\nEE|e\nCC|c\nFF|f\n"},
        {"fatal", "FF|f\n"},
        {"none", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        TearDown();
        SetUp();
        logger_->setLevel(c.level);
        logTrace("t");
        logDebug("d");
        logInfo("i");
        logNotice("n");
        logWarning("w");
        logError("e");
        logCritical("c");
        logFatal("f");
        EXPECT_EQ(fileText(), c.expected);
    }
}

TEST_F(FileLoggerFixture, VerboseIsOwnLevelSevenOverPocoInformation) {
    logger_->setLevel("verbose");
    EXPECT_EQ(logger_->level(), 7);
    EXPECT_EQ(logger_->getLevelName(), "verbose");
    EXPECT_EQ(logger_->pocoLogger().getLevel(), Poco::Message::PRIO_INFORMATION);
    logger_->verbose("v");
    EXPECT_EQ(fileText(), "II|v\n");
}

TEST_F(FileLoggerFixture, CapitalNameSetsOnlyPocoAndUnknownNameThrows) {
    logger_->setLevel("information");
    logger_->setLevel("TRACE");
    EXPECT_EQ(logger_->level(), 6);
    EXPECT_EQ(logger_->pocoLogger().getLevel(), Poco::Message::PRIO_TRACE);
    logTrace("dropped by the own level");

    EXPECT_THROW(logger_->setLevel("loud"), Poco::InvalidArgumentException);
    EXPECT_THROW(logger_->setLevel("9"), Poco::InvalidArgumentException);
    EXPECT_EQ(logger_->level(), 6);
    EXPECT_EQ(logger_->pocoLogger().getLevel(), Poco::Message::PRIO_TRACE);
    logger_->setLevel("3");  // POCO's numbers are accepted
    EXPECT_EQ(logger_->pocoLogger().getLevel(), 3);
    EXPECT_EQ(fileText(), "");
}

TEST_F(FileLoggerFixture, LevelNamesOutsideTheScaleAreNone) {
    EXPECT_EQ(logger_->getLevelName(), "none");
    logger_->setLevel("critical");
    EXPECT_EQ(logger_->getLevelName(), "critical");
}

TEST_F(FileLoggerFixture, PrefixLeadsEveryLineAndEmptyTextIsWritten) {
    logger_->setLevel("information");
    logger_->setPrefix("abc");
    logInfo("x");
    logInfo("");
    EXPECT_EQ(fileText(), "II|abc x\nII|abc \n");
}

TEST_F(FileLoggerFixture, SuppressedMacroLinesBuildNoText) {
    logger_->setLevel("information");
    int built = 0;
    auto text = [&built] {
        ++built;
        return std::string("expensive");
    };
    ORV_LOG_DEBUG(text());
    ORV_LOG_TRACE(text());
    EXPECT_EQ(built, 0);
    logger_->setLevel("trace");
    ORV_LOG_DEBUG(text());
    ORV_LOG_TRACE(text());
    EXPECT_EQ(built, 2);
    EXPECT_EQ(fileText(), "DD|expensive\nTT|expensive\n");
}

TEST_F(FileLoggerFixture, ForcedDebugLineRestoresTheLevel) {
    logger_->setLevel("warning");
    logDebugForced("not forced", false);
    logDebugForced("forced", true);
    EXPECT_EQ(logger_->getLevelName(), "warning");
    EXPECT_EQ(fileText(), "DD|forced\n");
}

TEST_F(FileLoggerFixture, ConcurrentForcedDebugLinesAllAppearAndLeaveTheLevelAlone) {
    logger_->setLevel("warning");
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([] {
            for (int n = 0; n < kLines; ++n) logDebugForced("forced", true);
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(logger_->getLevelName(), "warning");
    EXPECT_EQ(logger_->pocoLogger().getLevel(), Poco::Message::PRIO_WARNING);
    logDebug("dropped at warning");
    const std::string text = fileText();
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = text.find("DD|forced\n", at)) != std::string::npos; at += 10) ++lines;
    EXPECT_EQ(lines, static_cast<std::size_t>(kThreads * kLines));
    EXPECT_EQ(text.size(), lines * 10) << "only the forced lines";
}

// Writers run while the level moves between debug and warning. Warnings pass
// at both levels, so every one of them must be in the file exactly once; the
// level words themselves must be race-free (this is a ThreadSanitizer case).
TEST_F(FileLoggerFixture, LevelChangesWhileOtherThreadsLog) {
    logger_->setLevel("debug");
    std::atomic<bool> done{false};
    std::atomic<long> warnings{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i)
        writers.emplace_back([&] {
            while (!done.load()) {
                logDebug("d");
                logWarning("w");
                warnings.fetch_add(1);
            }
        });
    for (int i = 0; i < 400 || warnings.load() < 2000; ++i) logger_->setLevel(i % 2 == 0 ? "warning" : "debug");
    done = true;
    for (std::thread& t : writers) t.join();

    logger_->setLevel("warning");
    EXPECT_EQ(logger_->level(), 4);
    EXPECT_EQ(logger_->pocoLogger().getLevel(), Poco::Message::PRIO_WARNING);
    const std::string text = fileText();
    auto count = [&text](const std::string& line) {
        long n = 0;
        for (std::size_t at = 0; (at = text.find(line, at)) != std::string::npos; at += line.size()) ++n;
        return n;
    };
    const long written = count("WW|w\n");
    EXPECT_EQ(written, warnings.load());
    // Nothing but whole lines of the two kinds.
    EXPECT_EQ(text.size(), static_cast<std::size_t>(written + count("DD|d\n")) * 5);
}

TEST_F(FileLoggerFixture, ExplicitLoggerFunctionsIgnoreNullAndTestOnlyTraceAndDebug) {
    logger_->setLevel("information");
    logTraceTo(nullptr, "x");
    logInfoTo(nullptr, "x");
    logTraceTo(logger_, "t");
    logDebugTo(logger_, "d");
    logInfoTo(logger_, "i");
    logCriticalTo(logger_, "c");
    EXPECT_EQ(fileText(), "II|i\nCC|c\n");
}

TEST_F(FileLoggerFixture, ConsoleChannelGetsTheSameLineWithTheTwoLetterTag) {
    TearDown();
    logger_ = OrvLogger::create("test-logger-console");
    logger_->setConsoleChannel();
    logger_->setFileChannel(path_, "16384", "2", "%q%q|%t");
    setProcessLogger(logger_);
    logger_->setLevel("information");
    testing::internal::CaptureStdout();
    logWarning("both");
    std::cout.flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WW: both\n");
    EXPECT_EQ(fileText(), "WW|both\n");
}

TEST_F(FileLoggerFixture, SmallRotationSizeArchivesTheFile) {
    logger_->setLevel("information");
    // The smallest rotation POCO accepts here is one kilobyte.
    logger_->setFileChannel(path_, "1", "2", "%t");
    const std::string line(200, 'x');
    for (int i = 0; i < 40; ++i) logInfo(line);
    logger_->close();
    int archives = 0;
    std::vector<std::string> names;
    Poco::File(dir_.path()).list(names);
    for (const std::string& name : names) {
        if (name.rfind(Poco::Path(path_).getFileName() + ".", 0) == 0) ++archives;
    }
    EXPECT_GE(archives, 1);
    EXPECT_LE(archives, 3);  // purge keeps at most two archives (plus one in flight)
}

}  // namespace
}  // namespace orv
