#include "common/core/OrvLogSettings.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <Poco/File.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

#include "common/core/OrvLogger.h"
#include "support/ConfigTestLayers.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace orv {
namespace {

struct SetupRun {
    std::string out;                            // everything on standard output
    std::map<std::string, std::string> result;  // the RESULT lines
};

// Runs the set-up program with HOME and TMPDIR in fresh directories.
class LogSetupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Poco::File(home()).createDirectories();
        Poco::File(tmp()).createDirectories();
    }
    std::string home() const { return dir_.file("home"); }
    std::string tmp() const { return dir_.file("tmp"); }

    std::string writeConfig(const std::string& body) {
        const std::string path = dir_.file("config.xml");
        test::writeWholeFile(path, "<config>" + body + "</config>\n");
        return path;
    }

    SetupRun run(const std::vector<std::string>& args) {
        Poco::Pipe outPipe;
        Poco::Process::Env env{{"HOME", home()}, {"TMPDIR", tmp()}};
        Poco::ProcessHandle handle = Poco::Process::launch(
            std::string(ORV_TEST_PROGRAM_DIR) + "/orv_log_setup", args, dir_.path(), nullptr, &outPipe,
            nullptr, env);
        Poco::PipeInputStream in(outPipe);
        SetupRun run;
        std::string line;
        while (std::getline(in, line)) {
            run.out += line + "\n";
            if (line.rfind("RESULT ", 0) == 0) {
                const std::size_t eq = line.find('=');
                run.result[line.substr(7, eq - 7)] = line.substr(eq + 1);
            }
        }
        EXPECT_EQ(handle.wait(), 0);
        return run;
    }

    test::TempDir dir_;
};

TEST_F(LogSetupFixture, DefaultsLogToTheHomeDirectoryInTheDefaultPattern) {
    const SetupRun r = run({});
    const std::string path = home() + "/ubo-skylattice-client.log";
    EXPECT_EQ(r.result.at("ok"), "1");
    EXPECT_EQ(r.result.at("path"), path);
    EXPECT_EQ(r.result.at("stderr"), "/dev/null");
    EXPECT_EQ(r.result.at("level"), "6");
    EXPECT_EQ(r.result.at("keep"), "1");
    EXPECT_EQ(r.result.at("stored"), "ubo-skylattice-client.log");

    const std::string log = test::readWholeFile(path);
    // "%Y-%m-%d %H:%M:%S.%i:%q%q:(%I):%t"
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}:II:\(\d+\):Ubo Skylattice Client 16\.0\.0 test start\n)")))
        << log;
    EXPECT_NE(log.find(":WW:(0):after warning\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("after debug"), std::string::npos);
    EXPECT_NE(r.out.find("II: Ubo Skylattice Client 16.0.0 test start\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("WW: after warning\n"), std::string::npos);
    // Configuration debug lines wait for the logger; none reach standard output before it.
    EXPECT_EQ(r.out.find("DD: "), std::string::npos) << r.out;

    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LogSetupFixture, DaemonLogsToTheFileOnly) {
    const SetupRun r = run({"--daemon"});
    EXPECT_EQ(r.result.at("ok"), "1");
    EXPECT_EQ(r.out.find("WW: after warning"), std::string::npos) << r.out;
    EXPECT_NE(test::readWholeFile(r.result.at("path")).find("after warning"), std::string::npos);
}

TEST_F(LogSetupFixture, SettingsShapeTheFile) {
    const std::string config = writeConfig(
        "<Server><Log><Level>warning</Level><FileName>logs/mine.log</FileName></Log></Server>"
        "<Client><Log><Format>%q|%t</Format><FileSize>10000</FileSize><FileNumber>0</FileNumber></Log></Client>");
    Poco::File(home() + "/logs").createDirectories();
    const SetupRun r = run({"--config", config});
    EXPECT_EQ(r.result.at("ok"), "1") << "only information lines are missing at level warning";
    EXPECT_EQ(r.result.at("path"), home() + "/logs/mine.log");
    EXPECT_EQ(r.result.at("keep"), "0");
    const std::string log = test::readWholeFile(home() + "/logs/mine.log");
    EXPECT_EQ(log, "W|after warning\n");
    // Out-of-range sizes fall back to their defaults with a warning each.
    EXPECT_NE(r.out.find("WW: Illegal value '10000' for config setting Client.Log.FileSize.  Using default value '24576'"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("WW: Illegal value '0' for config setting Client.Log.FileNumber.  Using default value '4'"),
              std::string::npos)
        << r.out;
}

TEST_F(LogSetupFixture, AbsoluteNameAndOptionName) {
    const std::string absolute = dir_.file("elsewhere.log");
    const std::string config = writeConfig("<Server><Log><FileName>" + absolute + "</FileName></Log></Server>");
    SetupRun r = run({"--config", config});
    EXPECT_EQ(r.result.at("path"), absolute);
    EXPECT_EQ(r.result.at("keep"), "0");

    r = run({"--file", "option.log"});
    EXPECT_EQ(r.result.at("path"), home() + "/option.log");
    EXPECT_EQ(r.result.at("keep"), "0");

    r = run({"--file", "ubo-skylattice-client.log"});
    EXPECT_EQ(r.result.at("keep"), "1") << "the option names the default file";
}

TEST_F(LogSetupFixture, UnwritableLogFileFallsBackToTheTemporaryDirectory) {
    // A regular file as the parent directory: not even root can create the log there.
    test::writeWholeFile(dir_.file("blocker"), "x");
    const SetupRun r = run({"--file", dir_.file("blocker") + "/app.debug.log"});
    EXPECT_EQ(r.result.at("ok"), "1");
    const std::string path = r.result.at("path");
    EXPECT_EQ(path.rfind(tmp() + "/app.debug-", 0), 0u) << path;
    EXPECT_TRUE(std::regex_match(path.substr(tmp().size()), std::regex(R"(/app\.debug-\d{4}-\d\d-\d\d-\d{6}\.log)")))
        << path;
    EXPECT_NE(r.out.find("Can't log to " + dir_.file("blocker") + "/app.debug.log\n"), std::string::npos) << r.out;
    const std::string log = test::readWholeFile(path);
    EXPECT_NE(log.find("test start"), std::string::npos);
    EXPECT_NE(log.find("Logfile is " + path), std::string::npos) << log;
    // The start line comes first, the fall-back's own line before any later line.
    EXPECT_NE(log.substr(0, log.find('\n')).find("test start"), std::string::npos) << log;
    EXPECT_LT(log.find("Logfile is " + path), log.find("after info")) << log;
}

TEST_F(LogSetupFixture, RotationSizeAndArchiveCountReachTheFileChannel) {
    struct Case {
        const char* name;
        const char* clientLog;  // the Client.Log settings, empty for none
        const char* rotation;
        const char* purge;
    };
    const Case cases[] = {
        {"defaults", "", "24576 K", "4"},
        {"out of range", "<FileSize>10000</FileSize><FileNumber>0</FileNumber>", "24576 K", "4"},
        {"in range", "<FileSize>16384</FileSize><FileNumber>2</FileNumber>", "16384 K", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As a daemon the file channel is the logger's only channel.
        std::vector<std::string> args{"--daemon"};
        if (*c.clientLog != 0) {
            args.push_back("--config");
            args.push_back(writeConfig(std::string("<Client><Log>") + c.clientLog + "</Log></Client>"));
        }
        const SetupRun r = run(args);
        EXPECT_EQ(r.result.at("ok"), "1");
        EXPECT_EQ(r.result.at("rotation"), c.rotation);
        EXPECT_EQ(r.result.at("purge"), c.purge);
    }
}

TEST_F(LogSetupFixture, FallBackNameDropsOnlyTheLastExtension) {
    test::writeWholeFile(dir_.file("blocker"), "x");
    struct Case {
        const char* name;
        const char* base;
    };
    const Case cases[] = {
        {"app.txt", "app"},
        {"app.tar.gz", "app.tar"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SetupRun r = run({"--file", dir_.file("blocker") + "/" + c.name});
        EXPECT_EQ(r.result.at("ok"), "1");
        const std::string path = r.result.at("path");
        EXPECT_EQ(path.rfind(tmp() + "/", 0), 0u) << path;
        EXPECT_TRUE(std::regex_match(path.substr(tmp().size() + 1),
                                     std::regex(std::regex_replace(c.base, std::regex(R"(\.)"), R"(\.)") +
                                                R"(-\d{4}-\d\d-\d\d-\d{6}\.log)")))
            << path;
    }
}

TEST_F(LogSetupFixture, FallBackRefusesAFileThatAnotherUserPlantedInTheTemporaryDirectory) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root to plant another user's file";
    // Another user's writable files under every name the fall-back may choose
    // in the next two minutes; as root, a plain writability check would accept them.
    std::vector<std::string> planted;
    const time_t now = time(nullptr);
    for (time_t t = now - 2; t < now + 120; ++t) {
        struct tm utc;
        gmtime_r(&t, &utc);
        char name[64];
        strftime(name, sizeof name, "/app-%Y-%m-%d-%H%M%S.log", &utc);
        planted.push_back(tmp() + name);
        test::writeWholeFile(planted.back(), "");
        ASSERT_EQ(chown(planted.back().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(chmod(planted.back().c_str(), 0666), 0);
    }
    test::writeWholeFile(dir_.file("blocker"), "x");
    const SetupRun r = run({"--file", dir_.file("blocker") + "/app.log"});
    EXPECT_EQ(r.result.at("ok"), "0");
    EXPECT_EQ(r.result.at("level"), "-") << "no logger without a log file";
    const std::string path = r.result.at("path");
    EXPECT_NE(std::find(planted.begin(), planted.end(), path), planted.end()) << path;
    EXPECT_NE(r.out.find("Can't log to " + path + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("EE: Refusing log file " + path), std::string::npos) << r.out;
    // Later lines go to standard output instead.
    EXPECT_NE(r.out.find("WW: after warning\n"), std::string::npos) << r.out;
    for (const std::string& file : planted) EXPECT_EQ(test::readWholeFile(file), "") << file;
}

TEST_F(LogSetupFixture, DescriptorTwoStaysOpenOnDevNullAlsoWhenItWasFree) {
    for (const char* option : {"", "--no-stderr"}) {
        SCOPED_TRACE(option);
        const SetupRun r = run(*option != 0 ? std::vector<std::string>{option} : std::vector<std::string>{});
        EXPECT_EQ(r.result.at("ok"), "1");
        EXPECT_EQ(r.result.at("stderr"), "/dev/null");
        EXPECT_EQ(r.result.at("stderr_cloexec"), "0") << "programs started later inherit it";
    }
}

TEST_F(LogSetupFixture, LevelOptionBeforeTheLoggerExists) {
    SetupRun r = run({"--level", "verbose"});
    EXPECT_EQ(r.result.at("level"), "7");
    r = run({"--level", "loud"});
    EXPECT_EQ(r.result.at("level"), "6");
    EXPECT_NE(r.out.find("WW: Illegal value 'loud' for config setting Server.Log.Level"), std::string::npos)
        << r.out;
}

// The logger set up in this process, as a daemon (no console channel), and
// shut down again afterwards.
class LogReinitFixture : public ::testing::Test {
protected:
    void SetUp() override { test::applicationProperties().setString("application.runAsDaemon", "true"); }
    void TearDown() override {
        shutdownLogger("");
        test::applicationProperties().remove("application.runAsDaemon");
    }
    test::TempDir dir_;
};

TEST_F(LogReinitFixture, ALoggerHeldAcrossASecondSetUpOrAShutdownStillWrites) {
    const std::string path = dir_.file("client.log");
    ASSERT_TRUE(initLogging("first", path));
    OrvLogger* first = processLogger();
    ASSERT_TRUE(initLogging("second", path));
    OrvLogger* second = processLogger();
    EXPECT_NE(second, first);
    // Another thread may have read the pointer just before each change.
    first->warning("through the replaced logger");
    ASSERT_TRUE(shutdownLogger("last"));
    EXPECT_EQ(processLogger(), nullptr);
    second->warning("through the shut-down logger");
    const std::string log = test::readWholeFile(path);
    EXPECT_NE(log.find("through the replaced logger"), std::string::npos) << log;
}

TEST_F(LogReinitFixture, ThreadsLogWhileTheLoggerIsSetUpAgain) {
    const std::string path = dir_.file("client.log");
    ASSERT_TRUE(initLogging("", path));
    std::atomic<bool> done{false};
    std::atomic<long> lines{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i)
        writers.emplace_back([&] {
            while (!done.load()) {
                logWarning("writer");
                lines.fetch_add(1);
            }
        });
    test::waitUntil([&] { return lines.load() > 0; });
    int failed = 0;
    for (int round = 0; round < 40; ++round)
        if (!initLogging("", path)) ++failed;
    done = true;
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_NE(test::readWholeFile(path).find("writer"), std::string::npos);
}

TEST(SharedLogFile, CreatedExclusivelyOrAcceptedOnlyWhenOurs) {
    test::TempDir dir;
    const std::string fresh = dir.file("fresh.log");
    EXPECT_TRUE(canWriteSharedLogFile(fresh));
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(canWriteSharedLogFile(fresh)) << "our own file is used again";

    const std::string link = dir.file("link.log");
    ASSERT_EQ(symlink(fresh.c_str(), link.c_str()), 0);
    EXPECT_FALSE(canWriteSharedLogFile(link));

    const std::string hard = dir.file("hard.log");
    ASSERT_EQ(::link(fresh.c_str(), hard.c_str()), 0);
    EXPECT_FALSE(canWriteSharedLogFile(hard));

    const std::string other = dir.file("other.log");
    test::writeWholeFile(other, "");
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() == 0 && nobody != nullptr) {
        ASSERT_EQ(chown(other.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        EXPECT_FALSE(canWriteSharedLogFile(other));
    }
}

TEST(LogFileCheck, CreatesMissingFilesAndRefusesLinks) {
    test::TempDir dir;
    const std::string missing = dir.file("new.log");
    EXPECT_TRUE(canWriteLogFile(missing));
    struct stat st;
    ASSERT_EQ(stat(missing.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string dangling = dir.file("dangling.log");
    ASSERT_EQ(symlink(dir.file("nowhere").c_str(), dangling.c_str()), 0);
    EXPECT_FALSE(canWriteLogFile(dangling));
    EXPECT_FALSE(Poco::File(dir.file("nowhere")).exists());
    EXPECT_FALSE(canWriteLogFile(dir.path()));
}

}  // namespace
}  // namespace orv
