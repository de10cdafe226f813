// The configuration file writer: exact output of sections and groups, the
// file read back through the XML configuration reader, permissions, and
// failures that must leave the old file as it was.
//
// The write mode only ever goes from 1 to 2 in a process, so the tests that
// need mode 1 come first in this file (ctest runs every test in a process of
// its own anyway).
#include "common/config/ConfigWriter.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/RegularExpression.h>
#include <Poco/Util/XMLConfiguration.h>

#include <list>
#include <sstream>

#include "support/CapturingLogger.h"
#include "support/ChildScenario.h"
#include "common/config/ClientConfig.h"
#include "common/config/ConfigBoolValue.h"
#include "support/FileSizeLimit.h"
#include "common/config/ConfigIntValue.h"
#include "common/config/ConfigStringValue.h"
#include "support/ConfigTestLayers.h"
#include "common/net/OrvTlsSettings.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::CapturingLogger;
using test::TempDir;

const std::list<std::string> anyText;

template <typename T, typename... Args>
T& makeEntry(Args&&... args) {
    // Kept for the whole process: the registry holds plain pointers.
    T& entry = test::newEntry<T>(std::forward<Args>(args)...);
    entry.firstUse();
    return entry;
}

// What writeConfigSection writes for one prefix.
std::string sectionText(const std::string& prefix, int depth) {
    char* buffer = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    writeConfigSection(out, prefix, depth, false);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (Poco::DirectoryIterator it(dir), end; it != end; ++it) names.push_back(it.name());
    std::sort(names.begin(), names.end());
    return names;
}

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override { test::clientLayers(); }
    TempDir dir_;
};

TEST_F(WriterTest, AnEmptyRegistryGivesTheBareSkeleton) {
    if (!configEntryRegistry().empty()) GTEST_SKIP() << "needs a process without registered entries";
    const std::string path = dir_.file("empty.xml");
    std::string error;
    ASSERT_TRUE(ClientConfig::instance()->writeConfigFile(path, false, error, false, false)) << error;
    const std::string text = test::readWholeFile(path);
    Poco::RegularExpression expected(
        "^<config>\n  <!-- configuration created at \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d -->\n"
        "  <Client>\n  </Client>\n  <openSSL>\n  </openSSL>\n</config>\n$");
    EXPECT_TRUE(expected.match(text)) << text;
}

// Entries the sections cannot hold: an "Enabled" directly under a section
// (sections carry no attribute) and entries the write mode does not admit.
// Rewriting the file still says "created".
TEST_F(WriterTest, SectionsStayBareWhenNothingTheyCanHoldIsAdmitted) {
    if (!configEntryRegistry().empty()) GTEST_SKIP() << "needs a process without registered entries";
    makeEntry<ConfigBoolValue>("Client.Enabled", false, 0x1, 0).setFromString("true");
    makeEntry<ConfigBoolValue>("openSSL.Enabled", true, 0x1, 0).setFromString("false");
    makeEntry<ConfigStringValue>("Client.Bare.Never", "", anyText, 0x201, 0).setFromString("changed");
    makeEntry<ConfigStringValue>("Client.Bare.Hidden", "", anyText, 0x401, 0).setFromString("changed");
    makeEntry<ConfigStringValue>("Client.Bare.AtDefault", "d", anyText, 0x1, 0);
    ASSERT_EQ(configWriteMode(), 1);
    const Poco::RegularExpression expected(
        "^<config>\n  <!-- configuration created at \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d -->\n"
        "  <Client>\n  </Client>\n  <openSSL>\n  </openSSL>\n</config>\n$");
    const std::string path = dir_.file("bare.xml");
    for (const char* round : {"new file", "rewrite"}) {
        SCOPED_TRACE(round);
        std::string error;
        ASSERT_TRUE(ClientConfig::instance()->writeConfigFile(path, false, error, false, false)) << error;
        const std::string text = test::readWholeFile(path);
        EXPECT_TRUE(expected.match(text)) << text;
    }
}

TEST_F(WriterTest, NormalModeWritesChangedEntriesOnly) {
    ASSERT_EQ(configWriteMode(), 1) << "run before the write-all tests";
    makeEntry<ConfigBoolValue>("Client.WN.KioskMode.Enabled", false, 0x102, 0);
    makeEntry<ConfigStringValue>("Client.WN.Username", "", anyText, 0x1, 0).setFromString("bob & <alice> -- x");
    makeEntry<ConfigStringValue>("Client.WN.h264Profile", "BASE", anyText, 0x1, 0);
    makeEntry<ConfigBoolValue>("Client.WN.Always", false, 0x82, 0);
    makeEntry<ConfigIntValue>("Client.WN.Debug.Level", 5, -42, -42, 0x1, 0).setFromString("9");
    makeEntry<ConfigPasswordValue>("Client.WN.Password", "", 0x1, 0).setFromString("s3cret");
    makeEntry<ConfigStringValue>("Client.WN.Never", "", anyText, 0x201, 0).setFromString("changed");
    makeEntry<ConfigStringValue>("Client.WN.AfterWrite", "", anyText, 0x801, 0).setFromString("changed");
    EXPECT_EQ(sectionText("Client.WN", 2),
              "      <!-- <Always>false</Always> -->\n"
              "      <Debug>\n"
              "        <Level>9</Level>\n"
              "      </Debug>\n"
              "      <!-- <Password></Password> -->\n"
              "      <Username>bob &amp; &lt;alice&gt; -- x</Username>\n");
}

// The write-all argument switches the mode for good: a later plain write
// still lists entries at their default.
TEST_F(WriterTest, WriteAllArgumentKeepsWriteAllModeForLaterWrites) {
    if (configWriteMode() != 1) GTEST_SKIP() << "needs a process still in mode 1";
    EXPECT_EQ(test::runInChild([&] {
                  makeEntry<ConfigStringValue>("Client.WAArg.AtDefault", "d", anyText, 0x1, 0);
                  const std::string path = dir_.file("writeall.xml");
                  std::string error;
                  std::string failures;
                  if (configWriteMode() != 1) failures += "mode before\n";
                  if (!ClientConfig::instance()->writeConfigFile(path, false, error, true, false))
                      return "first write: " + error;
                  if (configWriteMode() != 2) failures += "mode after\n";
                  if (!writeClientConfigFile(path, false)) return std::string("second write failed");
                  if (test::readWholeFile(path).find("<!-- <AtDefault>d</AtDefault> -->") == std::string::npos)
                      failures += "default entry missing:\n" + test::readWholeFile(path);
                  return failures;
              }),
              "");
}

TEST_F(WriterTest, WriteAllModeWritesEveryEntryAndTheEnabledAttribute) {
    setConfigWriteAll();
    ASSERT_EQ(configWriteMode(), 2);
    makeEntry<ConfigBoolValue>("Client.WA.KioskMode.Enabled", false, 0x102, 0);
    makeEntry<ConfigBoolValue>("Client.WA.Lone.Enabled", false, 0x1, 0).setFromString("true");
    makeEntry<ConfigBoolValue>("Client.WA.Grp.Enabled", false, 0x1, 0);
    makeEntry<ConfigIntValue>("Client.WA.Grp.Value", 1, -42, -42, 0x1, 0);
    makeEntry<ConfigBoolValue>("Client.WA.Enabled", true, 0x1, 0);
    makeEntry<ConfigBoolValue>("Client.WA.NoAttr.Enabled", true, 0x201, 0);
    makeEntry<ConfigStringValue>("Client.WA.NoAttr.X", "x", anyText, 0x1, 0);
    makeEntry<ConfigStringValue>("Client.WA.h264Profile", "BASE", anyText, 0x1, 0);
    makeEntry<ConfigStringValue>("Client.WA.Username", "u", anyText, 0x1, 0);
    makeEntry<ConfigIntValue>("Client.WA.DoubleBuffering", 1, -42, -42, 0x1, 0);
    makeEntry<ConfigIntValue>("Client.WA.Debug.Level", 1, -42, -42, 0x1, 0);
    makeEntry<ConfigIntValue>("Client.WA.Fixed", 3, -42, -42, 0x1001, 0);
    // A group whose name begins with another group's name stays apart from it.
    makeEntry<ConfigStringValue>("Client.WA.A.x", "1", anyText, 0x1, 0);
    makeEntry<ConfigStringValue>("Client.WA.AB.y.z", "2", anyText, 0x1, 0);
    makeEntry<ConfigStringValue>("Client.WA.Only.Hidden", "", anyText, 0x401, 0);
    EXPECT_EQ(sectionText("Client.WA", 2),
              "      <A>\n"
              "        <!-- <x>1</x> -->\n"
              "      </A>\n"
              "      <AB>\n"
              "        <y>\n"
              "          <!-- <z>2</z> -->\n"
              "        </y>\n"
              "      </AB>\n"
              "      <Debug>\n"
              "        <!-- <Level>1</Level> -->\n"
              "      </Debug>\n"
              "      <!-- <DoubleBuffering>1</DoubleBuffering> -->\n"
              "      <Fixed>3</Fixed>\n"
              "      <Grp Enabled=\"false\">\n"
              "        <!-- <Value>1</Value> -->\n"
              "      </Grp>\n"
              "      <!-- <KioskMode Enabled=\"false\"/> -->\n"
              "      <Lone Enabled=\"true\"/>\n"
              "      <NoAttr>\n"
              "        <!-- <X>x</X> -->\n"
              "      </NoAttr>\n"
              "      <!-- <Username>u</Username> -->\n"
              "      <!-- <h264Profile>BASE</h264Profile> -->\n");
}

TEST_F(WriterTest, CredentialsThatAreNotSetAreWrittenEmpty) {
    setConfigWriteAll();
    makeEntry<ConfigStringValue>("Server.Auth.Username", "not-set", anyText, 0x1, 0);
    makeEntry<ConfigStringValue>("Server.Broker.Username", "broker", anyText, 0x1, 0).setFromString("not-set");
    makeEntry<ConfigStringValue>("Server.Auth.ShadowPassword", "x", anyText, 0x1, 0).setFromString("not-set");
    makeEntry<ConfigStringValue>("Server.Broker.ShadowPassword", "x", anyText, 0x1, 0).setFromString("other");
    EXPECT_EQ(sectionText("Server.Auth", 2),
              "      <!-- <ShadowPassword></ShadowPassword> -->\n"
              "      <!-- <Username></Username> -->\n");
    EXPECT_EQ(sectionText("Server.Broker", 2),
              "      <ShadowPassword>other</ShadowPassword>\n"
              "      <!-- <Username></Username> -->\n");
}

TEST_F(WriterTest, UserModeWritesOnlyPerUserEntriesUnderUser) {
    makeEntry<ConfigStringValue>("User.UM.Name", "", anyText, 0x11, 0).setFromString("alice");
    makeEntry<ConfigStringValue>("User.UM.NotPerUser", "", anyText, 0x1, 0).setFromString("x");
    makeEntry<ConfigStringValue>("Client.UM.PerUserElsewhere", "", anyText, 0x11, 0).setFromString("y");
    const std::string path = dir_.file("user.xml");
    std::string error;
    ASSERT_TRUE(ClientConfig::instance()->writeConfigFile(path, false, error, false, true)) << error;
    const std::string text = test::readWholeFile(path);
    EXPECT_NE(text.find("  <User>\n    <UM>\n      <Name>alice</Name>\n    </UM>\n  </User>\n</config>\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("<Client>"), std::string::npos) << text;
    EXPECT_EQ(text.find("NotPerUser"), std::string::npos) << text;
}

// The whole file, read back by the configuration reader.
TEST_F(WriterTest, TheWrittenFileParsesBackToTheSameValues) {
    setConfigWriteAll();
    struct Case {
        const char* key;
        const char* value;
    };
    const Case changed[] = {
        {"Client.RT.Markup", "a<b>c&d"},
        {"Client.RT.Dashes", "x -- y"},
        {"Client.RT.Quotes", "\"quoted\" 'single'"},
        {"Client.RT.CData", "]]> <![CDATA[ &amp;"},
        {"Client.RT.Deep.Er.Key", "deep"},
        {"openSSL.client.RT.Value", "tls"},
    };
    for (const Case& c : changed) makeEntry<ConfigStringValue>(c.key, "default", anyText, 0x1, 0).setFromString(c.value);
    // Defaults are comments: they must not show up as values, "--" or not.
    makeEntry<ConfigStringValue>("Client.RT.DefaultDashes", "a--b", anyText, 0x1, 0);
    makeEntry<ConfigStringValue>("Client.RT.DefaultTrailingDash", "ends-", anyText, 0x1, 0);
    makeEntry<ConfigStringValue>("Client.RT.DefaultMarkup", "<x>&", anyText, 0x1, 0);
    makeEntry<ConfigBoolValue>("Client.RT.Group.Enabled", false, 0x1, 0).setFromString("true");
    makeEntry<ConfigIntValue>("Client.RT.Group.Number", 1, -42, -42, 0x1, 0).setFromString("2");
    makeEntry<ConfigPasswordValue>("Client.RT.Secret", "quillbarnfox", 0x1, 0).setFromString("hunter2");
    makeEntry<ConfigPasswordValue>("Client.RT.DefaultSecret", "quillbarnfox", 0x1, 0);
    // The TLS settings, the key's pass phrase among them (written in every mode).
    for (ConfigStringValue* entry : sslConfigEntries) entry->firstUse();

    const std::string path = dir_.file("roundtrip.xml");
    std::string error;
    ASSERT_TRUE(ClientConfig::instance()->writeConfigFile(path, false, error, false, false)) << error;
    const std::string text = test::readWholeFile(path);
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_EQ(text.find("quillbarnfox"), std::string::npos) << text;

    Poco::AutoPtr<Poco::Util::XMLConfiguration> back;
    ASSERT_NO_THROW(back = new Poco::Util::XMLConfiguration(path)) << text;
    for (const Case& c : changed) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(back->getString(c.key, "(missing)"), c.value);
    }
    for (const char* key : {"Client.RT.DefaultDashes", "Client.RT.DefaultTrailingDash", "Client.RT.DefaultMarkup",
                            "Client.RT.Secret", "Client.RT.DefaultSecret"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(back->has(key));
    }
    EXPECT_FALSE(back->has("openSSL.server.privateKeyPassphraseHandler.options.password"));
    EXPECT_NE(text.find("<!-- <password></password> -->"), std::string::npos) << text;
    EXPECT_EQ(back->getString("Client.RT.Group[@Enabled]", ""), "true");
    EXPECT_EQ(back->getString("Client.RT.Group.Number", ""), "2");
}

TEST_F(WriterTest, NewFilesAre0600AndRewrittenFilesKeepTheirMode) {
    const mode_t oldMask = umask(022);
    const std::string path = dir_.file("mode.xml");
    std::string error;
    ASSERT_TRUE(ClientConfig::instance()->writeConfigFile(path, false, error, false, false)) << error;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    CapturingLogger log("information");
    ASSERT_TRUE(ClientConfig::instance()->writeConfigFile(path, false, error, false, false)) << error;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(log.has("II", "Updating config file '" + path + "'")) << log.text();
    EXPECT_TRUE(log.has("II", "Configuration file updated")) << log.text();
    EXPECT_EQ(filesIn(dir_.path()), std::vector<std::string>{"mode.xml"});
    umask(oldMask);
}

TEST_F(WriterTest, PlacesThatCannotHoldTheFileAreRefused) {
    ASSERT_TRUE(test::writeWholeFile(dir_.file("plain"), "not a directory"));
    Poco::File(dir_.file("subdir")).createDirectory();
    ASSERT_TRUE(test::writeWholeFile(dir_.file("linked-target.xml"), "<config/>\n"));
    ASSERT_EQ(symlink(dir_.file("linked-target.xml").c_str(), dir_.file("link.xml").c_str()), 0);
    for (const std::string& path : {dir_.file("plain") + "/config.xml", dir_.file("subdir"), dir_.file("link.xml")}) {
        SCOPED_TRACE(path);
        CapturingLogger log("information");
        std::string error;
        EXPECT_FALSE(ClientConfig::instance()->writeConfigFile(path, false, error, false, false));
        EXPECT_EQ(error, "Can't open configuration file '" + path + "' for writing");
        EXPECT_TRUE(log.has("EE", error)) << log.text();
        EXPECT_FALSE(log.contains("Configuration file created")) << log.text();
    }
    EXPECT_EQ(test::readWholeFile(dir_.file("linked-target.xml")), "<config/>\n");
    EXPECT_EQ(test::readWholeFile(dir_.file("plain")), "not a directory");
    EXPECT_EQ(filesIn(dir_.path()), (std::vector<std::string>{"link.xml", "linked-target.xml", "plain", "subdir"}));
}

// A full disk, made by a file-size limit that binds root as well.
TEST_F(WriterTest, AFailedWriteLeavesTheOldFileIntactAndReportsFalse) {
    makeEntry<ConfigStringValue>("Client.Full.Padding", "", anyText, 0x1, 0).setFromString(std::string(4000, 'p'));
    const std::string path = dir_.file("full.xml");
    const std::string old = "<config>\n  <Client>\n    <Old>kept</Old>\n  </Client>\n</config>\n";
    ASSERT_TRUE(test::writeWholeFile(path, old));

    CapturingLogger log("information");
    std::string error;
    bool written = false;
    {
        test::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.active());
        written = ClientConfig::instance()->writeConfigFile(path, false, error, false, false);
    }

    EXPECT_FALSE(written);
    EXPECT_EQ(error.rfind("Can't write configuration file '" + path + "': ", 0), 0u) << error;
    EXPECT_TRUE(log.has("EE", error)) << log.text();
    EXPECT_FALSE(log.contains("Configuration file updated")) << log.text();
    EXPECT_EQ(test::readWholeFile(path), old);
    EXPECT_EQ(filesIn(dir_.path()), std::vector<std::string>{"full.xml"});
}

// A user who may write the file itself but not create a file beside it: the
// old file must stay whole rather than be truncated in place.
TEST_F(WriterTest, AnExistingFileInADirectoryTheWriterCannotWriteStaysIntact) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
    const struct passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const std::string place = dir_.file("locked");
    Poco::File(place).createDirectory();
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(place.c_str(), 0755), 0);
    const std::string path = place + "/user.xml";
    const std::string old = "<config>\n  <Client>\n    <Old>kept</Old>\n  </Client>\n</config>\n";
    ASSERT_TRUE(test::writeWholeFile(path, old));
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    makeEntry<ConfigStringValue>("Client.Locked.Value", "", anyText, 0x1, 0).setFromString("new");

    EXPECT_EQ(test::runInChild([&] {
                  if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                      return std::string("cannot become nobody");
                  CapturingLogger log("information");
                  std::string error;
                  if (ClientConfig::instance()->writeConfigFile(path, false, error, false, false))
                      return std::string("written");
                  if (error != "Can't open configuration file '" + path + "' for writing") return "error: " + error;
                  if (!log.has("EE", error)) return "log:\n" + log.text();
                  return std::string();
              }),
              "");
    EXPECT_EQ(test::readWholeFile(path), old);
    EXPECT_EQ(filesIn(place), std::vector<std::string>{"user.xml"});
}

}  // namespace
}  // namespace orv
