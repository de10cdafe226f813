// The directory entries as start-up sets them up. Each scenario runs in a
// child process of its own, since the entries are set up once per process.
#include <unistd.h>

#include <gtest/gtest.h>

#include <Poco/Environment.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include "support/CapturingLogger.h"
#include "support/ChildScenario.h"
#include "common/config/ClientConfig.h"
#include "common/config/ConfigEntry.h"
#include "common/config/ConfigFilePathValue.h"
#include "support/ConfigTestLayers.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::runInChild;

// A program installed under <tmp>/opt/app/bin/ with a home directory
// <tmp>/home/u/, both real directories.
class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = Poco::Path(dir_.path() + "/").absolute().toString();
        for (const char* sub : {"opt/app/bin", "home/u", "etc/app"}) Poco::File(base_ + sub).createDirectories();
        binDir_ = base_ + "opt/app/bin/";
        homeDir_ = base_ + "home/u/";
    }

    // Runs in the child: the application properties start-up would set, then initPathEntries.
    void startUp(bool daemon = false) const {
        test::clientLayers();
        test::applicationProperties().setString("application.dir", binDir_);
        if (daemon) test::applicationProperties().setString("application.runAsDaemon", "true");
        Poco::Environment::set("HOME", homeDir_);
        initPathEntries();
    }

    std::string writeConfig(const std::string& body) const {
        const std::string path = base_ + "paths.xml";
        test::writeWholeFile(path, "<config>" + body + "</config>\n");
        return path;
    }

    static std::string expectEqual(const std::string& what, const std::string& actual, const std::string& expected) {
        return actual == expected ? std::string() : what + ": '" + actual + "', expected '" + expected + "'\n";
    }

    test::TempDir dir_;
    std::string base_;
    std::string binDir_;
    std::string homeDir_;
};

TEST_F(PathsTest, WithoutSystemFileTheConfigurationDirectoryIsAboveTheProgram) {
    EXPECT_EQ(runInChild([&] {
                  test::CapturingLogger log("trace");
                  startUp();
                  std::string failures = expectEqual("conf", getConfPath(), base_ + "opt/app/") +
                                         expectEqual("run", getRunPath(), base_ + "opt/app/") +
                                         expectEqual("bin", getBinPath(), binDir_) +
                                         expectEqual("log", getLogPath(), homeDir_);
                  std::vector<std::string> order;
                  for (ConfigEntry* entry : configEntryRegistry())
                      if (entry->getKey().rfind("Client.Paths.", 0) == 0) order.push_back(entry->getKey());
                  const std::vector<std::string> expected = {"Client.Paths.LogPath", "Client.Paths.CnfPath",
                                                             "Client.Paths.BinPath", "Client.Paths.RunPath"};
                  if (order != expected) failures += "registry order differs\n";
                  log.clear();
                  logPaths();
                  const std::vector<test::CapturedLine> lines = log.lines();
                  if (lines.size() != 6 || lines[0].tag != "II" || lines[0].text != "Started without configuration file" ||
                      lines[1].text != "Conf path : " + base_ + "opt/app/" || lines[2].text != "Bin path  : " + binDir_ ||
                      lines[4].text != "Log path  : " + homeDir_ ||
                      lines[5].text.rfind("Current working directory: ", 0) != 0)
                      failures += "logPaths wrote:\n" + log.text();
                  return failures;
              }),
              "");
}

TEST_F(PathsTest, ASystemFileNamesTheConfigurationDirectory) {
    EXPECT_EQ(runInChild([&] {
                  test::clientLayers();
                  test::applicationProperties().setString("application.configDir", base_ + "etc/app/");
                  setSystemConfigFileLoaded(true);
                  startUp();
                  return expectEqual("conf", getConfPath(), base_ + "etc/app/") +
                         expectEqual("run", getRunPath(), base_ + "etc/app/");
              }),
              "");
}

TEST_F(PathsTest, TheLogDirectoryFromTheFileIsTakenRelativeToTheConfigurationDirectory) {
    struct Case {
        const char* configured;  // null: no element
        bool createLogs;
        std::string expected;
    };
    const Case cases[] = {
        {"logs", true, base_ + "opt/app/logs/"},
        {"logs", false, binDir_},
        {"", false, base_ + "opt/app/"},
        {".", false, base_ + "opt/app/"},
        {"./", false, base_ + "opt/app/"},
        {"${HOME}/sub", false, binDir_},
        {nullptr, false, homeDir_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured ? c.configured : "(none)");
        EXPECT_EQ(runInChild([&] {
                      Poco::File logs(base_ + "opt/app/logs");
                      if (c.createLogs)
                          logs.createDirectories();
                      else if (logs.exists())
                          logs.remove(true);
                      test::clientLayers();
                      const std::string file = writeConfig(
                          c.configured ? std::string("<Client><Paths><LogPath>") + c.configured +
                                             "</LogPath></Paths></Client>"
                                       : std::string("<Client/>"));
                      test::ConfigFileLayer layer(file);
                      startUp();
                      return expectEqual("log", getLogPath(), c.expected);
                  }),
                  "");
    }
}

TEST_F(PathsTest, TheOtherDirectoriesIgnoreTheFile) {
    EXPECT_EQ(runInChild([&] {
                  test::clientLayers();
                  test::ConfigFileLayer layer(writeConfig(
                      "<Client><Paths><CnfPath>/elsewhere/</CnfPath><BinPath>/elsewhere/</BinPath>"
                      "<RunPath>/elsewhere/</RunPath></Paths></Client>"));
                  startUp();
                  return expectEqual("conf", getConfPath(), base_ + "opt/app/") +
                         expectEqual("bin", getBinPath(), binDir_) +
                         expectEqual("run", getRunPath(), base_ + "opt/app/");
              }),
              "");
}

TEST_F(PathsTest, DaemonModeWorksInTheProgramDirectoryAndRegistersOnlyTheLogDirectory) {
    EXPECT_EQ(runInChild([&] {
                  startUp(true);
                  std::string failures = expectEqual("cwd", Poco::Path::current(), binDir_) +
                                         expectEqual("conf", getConfPath(), base_ + "opt/app/");
                  if (findConfigEntry("Client.Paths.LogPath") == nullptr) failures += "log path not registered\n";
                  for (const char* key : {"Client.Paths.CnfPath", "Client.Paths.BinPath", "Client.Paths.RunPath"})
                      if (findConfigEntry(key) != nullptr) failures += std::string(key) + " registered\n";
                  return failures;
              }),
              "");
}

TEST_F(PathsTest, AnUnsetHomeFallsBackToTheProgramDirectory) {
    EXPECT_EQ(runInChild([&] {
                  test::CapturingLogger log("warning");
                  test::clientLayers();
                  test::applicationProperties().setString("application.dir", binDir_);
                  unsetenv("HOME");
                  initPathEntries();
                  std::string failures = expectEqual("log", getLogPath(), binDir_);
                  if (!log.has("WW", "Variable HOME not found in environment")) failures += "no warning:\n" + log.text();
                  return failures;
              }),
              "");
}

TEST_F(PathsTest, ConfPathEntriesResolveAgainstTheConfigurationDirectory) {
    EXPECT_EQ(runInChild([&] {
                  startUp();
                  auto* key = &test::newEntry<ConfigConfPathValue>("openSSL.client.pathsTestKey", "defaultKey.pem", 0x1, 0);
                  std::string failures = expectEqual("stored", key->storedToString(), "defaultKey.pem");
                  key->firstUse();
                  failures += expectEqual("effective", key->getValueString(), base_ + "opt/app/defaultKey.pem") +
                              expectEqual("file form", key->toString(), "defaultKey.pem");
                  return failures;
              }),
              "");
}

// File-path entries (the shader files) take a relative path from the run
// directory, not from the program directory.
TEST_F(PathsTest, FilePathEntriesResolveAgainstTheRunDirectory) {
    EXPECT_EQ(runInChild([&] {
                  test::clientLayers();
                  test::ConfigFileLayer layer(
                      writeConfig("<Client><PathsTest><Shader>shaders/yuv.glsl</Shader></PathsTest></Client>"));
                  startUp();
                  auto* shader = &test::newEntry<ConfigFilePathValue>("Client.PathsTest.Shader", "", 0x1, 0);
                  auto* unset = &test::newEntry<ConfigFilePathValue>("Client.PathsTest.Unset", "", 0x1, 0);
                  auto* byDefault =
                      &test::newEntry<ConfigFilePathValue>("Client.PathsTest.ByDefault", "shaders/rgb.glsl", 0x1, 0);
                  const std::string storedBefore = byDefault->storedToString();
                  shader->firstUse();
                  unset->firstUse();
                  byDefault->firstUse();
                  return expectEqual("stored default", storedBefore, "shaders/rgb.glsl") +
                         expectEqual("default", byDefault->getValueString(), getRunPath() + "shaders/rgb.glsl") +
                         expectEqual("run", getRunPath(), base_ + "opt/app/") +
                         expectEqual("configured", shader->getValueString(), getRunPath() + "shaders/yuv.glsl") +
                         expectEqual("file form", shader->toString(), "shaders/yuv.glsl") +
                         expectEqual("empty", unset->getValueString(), getRunPath());
              }),
              "");
}

}  // namespace
}  // namespace orv
