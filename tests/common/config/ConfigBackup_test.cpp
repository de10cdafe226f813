// Backups of the configuration file and the per-user file's writes at
// start-up, in a temporary home and program directory. Each scenario runs in
// a child process, since the directories are set up once per process.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <Poco/DirectoryIterator.h>
#include <Poco/Environment.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/RegularExpression.h>
#include <Poco/Util/XMLConfiguration.h>

#include "support/CapturingLogger.h"
#include "support/ChildScenario.h"
#include "common/config/ClientConfig.h"
#include "common/config/ClientSettings.h"
#include "common/config/ConfigReport.h"
#include "support/ConfigTestLayers.h"
#include "common/config/ConfigWriter.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::runInChild;

class BackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = Poco::Path(dir_.path() + "/").absolute().toString();
        for (const char* sub : {"opt/app/bin", "home/u/.ubo-skylattice"}) Poco::File(base_ + sub).createDirectories();
        confDir_ = base_ + "opt/app/";
        userFile_ = base_ + "home/u/.ubo-skylattice/ubo-skylattice-client.xml";
    }

    // In the child: the directories as start-up sets them up.
    void startUp() const {
        test::clientLayers();
        test::applicationProperties().setString("application.dir", base_ + "opt/app/bin/");
        Poco::Environment::set("HOME", base_ + "home/u");
        initPathEntries();
    }

    static std::vector<std::string> filesIn(const std::string& dir) {
        std::vector<std::string> names;
        for (Poco::DirectoryIterator it(dir), end; it != end; ++it)
            if (it->isFile()) names.push_back(it.name());
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::size_t openDescriptors() {
        std::size_t count = 0;
        for (Poco::DirectoryIterator it(std::string("/proc/self/fd")), end; it != end; ++it) ++count;
        return count;
    }

    test::TempDir dir_;
    std::string base_;
    std::string confDir_;
    std::string userFile_;
};

TEST_F(BackupTest, ABackupIsAByteCopyNamedByTheTimeInTheBackupDirectory) {
    EXPECT_EQ(runInChild([&] {
                  startUp();
                  std::string failures;
                  const std::string content = "<config>\n  <Client><A>1</A></Client>\n</config>\n";
                  test::writeWholeFile(userFile_, content);
                  for (bool withBackupDir : {false, true}) {
                      if (withBackupDir) Poco::File(confDir_ + "backup").createDirectories();
                      std::string backupPath = "stale";
                      if (!backupConfig(userFile_, backupPath)) failures += "backup failed\n";
                      const std::string dir = withBackupDir ? confDir_ + "backup/" : confDir_;
                      Poco::RegularExpression name("^" + dir + "ubo-skylattice-client\\.\\d{14}\\.xml$");
                      if (!name.match(backupPath)) failures += "backup path " + backupPath + "\n";
                      if (test::readWholeFile(backupPath) != content) failures += "backup content differs\n";
                      if (!configMatchesBackup(userFile_, backupPath)) failures += "configMatchesBackup false\n";
                      struct stat st {};
                      if (stat(backupPath.c_str(), &st) != 0 || (st.st_mode & 07777) != 0600)
                          failures += "backup mode is not 0600\n";
                  }
                  return failures;
              }),
              "");
}

TEST_F(BackupTest, BaseNamesDropOnlyTheLastExtension) {
    EXPECT_EQ(runInChild([&] {
                  startUp();
                  std::string failures;
                  struct Case {
                      const char* file;
                      const char* base;
                  };
                  const Case cases[] = {{"noext", "noext"}, {"a.b.xml", "a.b"}, {".hidden", ".hidden"}};
                  for (const Case& c : cases) {
                      const std::string source = base_ + c.file;
                      test::writeWholeFile(source, "");
                      std::string backupPath;
                      const bool ok = backupConfig(source, backupPath);
                      Poco::RegularExpression name("^" + confDir_ + std::string(c.base) + "\\.\\d{14}\\.xml$");
                      if (!ok || !name.match(backupPath)) failures += std::string(c.file) + " -> " + backupPath + "\n";
                      if (!ok || test::readWholeFile(backupPath) != "") failures += "empty copy failed\n";
                  }
                  return failures;
              }),
              "");
}

// Backups are named to the second: a second backup within the same second
// takes the first one's name and its place.
TEST_F(BackupTest, TwoBackupsInOneSecondShareOneFile) {
    EXPECT_EQ(runInChild([&] {
                  startUp();
                  const std::string backupDir = confDir_ + "backup/";
                  Poco::File(backupDir).createDirectories();
                  // Retry when the clock passes a second boundary between the two.
                  for (int attempt = 0; attempt < 20; ++attempt) {
                      for (const std::string& name : filesIn(backupDir)) Poco::File(backupDir + name).remove();
                      test::writeWholeFile(userFile_, "<config>first</config>\n");
                      std::string firstPath, secondPath;
                      if (!backupConfig(userFile_, firstPath)) return std::string("first backup failed");
                      test::writeWholeFile(userFile_, "<config>second</config>\n");
                      if (!backupConfig(userFile_, secondPath)) return std::string("second backup failed");
                      if (firstPath != secondPath) continue;
                      std::string failures;
                      if (test::readWholeFile(secondPath) != "<config>second</config>\n")
                          failures += "the earlier backup was kept\n";
                      if (filesIn(backupDir).size() != 1) failures += "more than one backup file\n";
                      return failures;
                  }
                  return std::string("no two backups fell into one second");
              }),
              "");
}

TEST_F(BackupTest, AMissingFileHasNoBackup) {
    EXPECT_EQ(runInChild([&] {
                  test::CapturingLogger log("information");
                  startUp();
                  std::string backupPath = "stale";
                  const std::string missing = base_ + "missing.xml";
                  std::string failures;
                  if (backupConfig(missing, backupPath)) failures += "backup of a missing file succeeded\n";
                  if (!backupPath.empty()) failures += "backup path not emptied\n";
                  if (!log.has("EE", "Can't find config '" + missing + "'")) failures += log.text();
                  // Asked to back it up first, the writer still creates the file.
                  if (!writeClientConfigFile(missing, true)) failures += "file not created\n";
                  if (test::readWholeFile(missing).find("<config>") != 0) failures += "created file is not a config\n";
                  if (!filesIn(confDir_).empty()) failures += "a backup was made\n";
                  if (filesIn(base_) != std::vector<std::string>{"missing.xml"}) failures += "stray files\n";
                  return failures;
              }),
              "");
}

// A configuration directory that cannot hold files (a regular file stands in
// its place, which stops root as well): the backup fails, the file is still
// rewritten.
TEST_F(BackupTest, ABackupThatCannotBeMadeDoesNotStopTheWriter) {
    EXPECT_EQ(runInChild([&] {
                  test::writeWholeFile(base_ + "plain", "a file, not a directory");
                  test::clientLayers();
                  test::applicationProperties().setString("application.dir", base_ + "plain/bin/");
                  Poco::Environment::set("HOME", base_ + "home/u");
                  initPathEntries();
                  std::string failures;
                  if (getConfPath() != base_ + "plain/") failures += "conf path " + getConfPath() + "\n";
                  const std::string old = "<config>\n  <Client>\n    <Old>1</Old>\n  </Client>\n</config>\n";
                  test::writeWholeFile(userFile_, old);
                  test::CapturingLogger log("debug");
                  std::string backupPath;
                  const std::size_t openBefore = openDescriptors();
                  if (backupConfig(userFile_, backupPath)) failures += "backup succeeded\n";
                  if (openDescriptors() != openBefore) failures += "the source was left open\n";
                  Poco::RegularExpression name("^" + base_ + "plain/ubo-skylattice-client\\.\\d{14}\\.xml$");
                  if (!name.match(backupPath)) failures += "backup path " + backupPath + "\n";
                  if (!log.has("II", "Backup file is '" + backupPath + "'") ||
                      !log.has("EE", "Can't open backup file: '" + backupPath + "'"))
                      failures += "backup log:\n" + log.text();
                  log.clear();
                  configDoubleBuffering.firstUse();
                  configDoubleBuffering.setFromString("false");
                  if (!writeClientConfigFile(userFile_, true)) failures += "write failed\n";
                  if (log.has("DD", "Creating backup file")) failures += "a backup was reported\n";
                  if (test::readWholeFile(userFile_).find("<DoubleBuffering>false</DoubleBuffering>") ==
                      std::string::npos)
                      failures += "file not rewritten\n";
                  if (test::readWholeFile(base_ + "plain") != "a file, not a directory") failures += "plain changed\n";
                  return failures;
              }),
              "");
}

// Start-up without a per-user file: it is created so it can be loaded, and
// written once more after the options were applied, without a backup.
TEST_F(BackupTest, AFirstRunWritesTheNewFileTwice) {
    EXPECT_EQ(runInChild([&] {
                  test::CapturingLogger log("information");
                  startUp();
                  std::string failures;
                  configConnectUrl.firstUse();
                  configPersistentStorage.firstUse();
                  configPassword.firstUse();
                  if (!writeClientConfigFile(userFile_, false)) failures += "first write failed\n";
                  const std::string first = test::readWholeFile(userFile_);
                  test::ConfigFileLayer userLayer(userFile_);
                  recordConfigFile(userFile_, true);
                  // The command line gives an address and a password for this run.
                  setDeferredValue("Client.ConnectUrl", "https://server.example/?a=1&b=2", true);
                  setDeferredValue("Client.Password", "on-the-command-line", true);
                  if (!writeClientConfigFile(userFile_, false)) failures += "second write failed\n";
                  const std::string second = test::readWholeFile(userFile_);

                  if (first.find("ConnectUrl") != std::string::npos) failures += "first file has the address\n";
                  if (first.find("<!-- <PersistentStorage>true</PersistentStorage> -->") == std::string::npos)
                      failures += "first file lacks the always-written entry:\n" + first;
                  Poco::AutoPtr<Poco::Util::XMLConfiguration> back = new Poco::Util::XMLConfiguration(userFile_);
                  if (back->getString("Client.ConnectUrl", "") != "https://server.example/?a=1&b=2")
                      failures += "second file lacks the address:\n" + second;
                  if (second.find("on-the-command-line") != std::string::npos)
                      failures += "the password reached the file:\n" + second;
                  if (!log.has("II", "Creating config file '" + userFile_ + "'") ||
                      !log.has("II", "Configuration file created") ||
                      !log.has("II", "Updating config file '" + userFile_ + "'") ||
                      !log.has("II", "Configuration file updated"))
                      failures += "log:\n" + log.text();
                  if (!filesIn(confDir_).empty()) failures += "a backup was made\n";
                  if (filesIn(base_ + "home/u/.ubo-skylattice") != std::vector<std::string>{"ubo-skylattice-client.xml"})
                      failures += "stray files beside the per-user file\n";
                  return failures;
              }),
              "");
}

// The "writeConfig" option: an existing file is backed up, then rewritten.
TEST_F(BackupTest, RewritingWithBackupKeepsTheOldContentInTheBackup) {
    EXPECT_EQ(runInChild([&] {
                  test::CapturingLogger log("debug");
                  startUp();
                  std::string failures;
                  const std::string old = "<config>\n  <Client>\n    <Old>1</Old>\n  </Client>\n</config>\n";
                  test::writeWholeFile(userFile_, old);
                  configDoubleBuffering.firstUse();
                  configDoubleBuffering.setFromString("false");
                  if (!writeClientConfigFile(userFile_, true)) failures += "write failed\n";
                  const std::vector<std::string> backups = filesIn(confDir_);
                  if (backups.size() != 1 || test::readWholeFile(confDir_ + backups[0]) != old)
                      failures += "backup missing or different\n";
                  if (test::readWholeFile(userFile_).find("<DoubleBuffering>false</DoubleBuffering>") ==
                      std::string::npos)
                      failures += "file not rewritten\n";
                  if (!log.has("DD", "Creating backup file")) failures += log.text();
                  return failures;
              }),
              "");
}

}  // namespace
}  // namespace orv
