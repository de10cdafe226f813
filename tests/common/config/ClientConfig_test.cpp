// The configuration object, key resolution over real XML files in a layered
// configuration, the deprecated-key table and the process-mode queries.
#include "common/config/ClientConfig.h"

#include <gtest/gtest.h>

#include <Poco/Path.h>
#include <Poco/Util/OptionSet.h>

#include "common/config/ConfigDeprecatedKeys.h"
#include "support/ConfigTestLayers.h"
#include "common/core/OrvLogComponents.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::ConfigFileLayer;
using test::TempDir;

// Writes an XML configuration file with the given content inside <config>.
std::string writeConfigFile(const TempDir& dir, const std::string& name, const std::string& body) {
    const std::string path = dir.file(name);
    EXPECT_TRUE(test::writeWholeFile(path, "<config>\n" + body + "</config>\n"));
    return path;
}

TEST(ClientConfigDeathTest, NothingIsPublishedBeforeCreate) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process: nothing in it has created the object yet.
    EXPECT_EXIT(
        {
            const bool ok = ClientConfig::instance() == nullptr && !configHasKey("application.dir") &&
                            !isRunAsDaemon();
            bool found = true;
            const std::string key = resolveDeprecatedKey("Server.Log.Level", found, true);
            std::exit(ok && !found && key == "Server.Log.Level" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ClientConfig, CreateKeepsTheFirstConfiguration) {
    Poco::Util::LayeredConfiguration& first = test::clientLayers();
    ClientConfig* config = ClientConfig::instance();
    ASSERT_NE(config, nullptr);
    Poco::AutoPtr<Poco::Util::LayeredConfiguration> other = new Poco::Util::LayeredConfiguration;
    ClientConfig::create(*other);
    EXPECT_EQ(ClientConfig::instance(), config);
    EXPECT_EQ(&ClientConfig::instance()->layered(), &first);
}

TEST(ClientConfig, SectionNamesEndWithNull) {
    test::clientLayers();
    const ClientConfig& config = *ClientConfig::instance();
    EXPECT_STREQ(config.sectionName(0), "Client");
    EXPECT_STREQ(config.sectionName(1), "openSSL");
    EXPECT_EQ(config.sectionName(2), nullptr);
    EXPECT_EQ(config.configKind(), 0);
}

TEST(ClientConfig, GettersFollowTheLayeredConfiguration) {
    test::clientLayers();
    TempDir dir;
    ConfigFileLayer file(writeConfigFile(dir, "c.xml",
                                         "<Client><Num>1,024</Num><Hex>0x1F</Hex><Flag>Yes</Flag>"
                                         "<Word>abc</Word></Client>\n"));
    ClientConfig& config = *ClientConfig::instance();
    EXPECT_EQ(config.getInt("Client.Num", 0), 1024);
    EXPECT_EQ(config.getInt("Client.Hex", 0), 31);
    EXPECT_EQ(config.getInt("Client.Missing", 7), 7);
    EXPECT_TRUE(config.getBool("Client.Flag", false));
    EXPECT_THROW(config.getInt("Client.Word", 0), Poco::SyntaxException);
    EXPECT_THROW(config.getBool("Client.Word", false), Poco::SyntaxException);
    config.setString("Client.Stored", "v");
    EXPECT_EQ(test::applicationProperties().getString("Client.Stored"), "v");
    test::applicationProperties().remove("Client.Stored");
}

TEST(KeyResolution, OsSuffixSelectsTheLinuxElement) {
    test::clientLayers();
    EXPECT_EQ(getOsKeySuffix(), "[@OS=Linux]");
    EXPECT_EQ(&getOsKeySuffix(), &getOsKeySuffix());

    TempDir dir;
    struct Case {
        const char* body;
        const char* withSuffix;  // "" when that form is absent
        const char* withEmptyOs;
    };
    const Case cases[] = {
        {"<A OS=\"Windows\">w</A><A>plain</A><A OS=\"Linux\">lin</A>", "lin", "plain"},
        {"<A OS=\"Windows\">w</A><A>plain</A>", "", "plain"},
        {"<A OS=\"Windows\">w</A>", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ConfigFileLayer file(writeConfigFile(dir, "os.xml", std::string("<Client>") + c.body + "</Client>\n"));
        EXPECT_TRUE(configHasKey("Client.A"));
        const std::string linuxKey = "Client.A" + getOsKeySuffix();
        EXPECT_EQ(configHasKey(linuxKey), *c.withSuffix != '\0');
        if (*c.withSuffix) {
            EXPECT_EQ(ClientConfig::instance()->getString(linuxKey, ""), c.withSuffix);
        }
        EXPECT_EQ(configHasKey("Client.A[@OS=]"), *c.withEmptyOs != '\0');
        if (*c.withEmptyOs) {
            EXPECT_EQ(ClientConfig::instance()->getString("Client.A[@OS=]", ""), c.withEmptyOs);
        }
    }
}

TEST(KeyResolution, TheLinuxElementOfTheSystemFileWinsOverThePlainElementOfTheUserFile) {
    test::clientLayers();
    TempDir dir;
    ConfigFileLayer system(writeConfigFile(dir, "system.xml", "<Client><B OS=\"Linux\">system</B></Client>\n"));
    {
        ConfigFileLayer user(writeConfigFile(dir, "user.xml", "<Client><B>user</B></Client>\n"));
        EXPECT_EQ(ClientConfig::instance()->getString("Client.B" + getOsKeySuffix(), ""), "system");
    }
    ConfigFileLayer user(writeConfigFile(dir, "user2.xml", "<Client><B OS=\"Linux\">user</B></Client>\n"));
    EXPECT_EQ(ClientConfig::instance()->getString("Client.B" + getOsKeySuffix(), ""), "user");
}

TEST(DeprecatedKeys, TableHoldsEveryRenamedKeyWithItsMessage) {
    const std::vector<DeprecatedKeyEntry>& rows = deprecatedKeys();
    ASSERT_EQ(rows.size(), 46u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].newKey);
        const char* version = i == 0 ? "8.2.0" : (i >= 41 && i <= 44) ? "15.0.3" : "15.0.2";
        EXPECT_EQ(rows[i].deprecationMessage, "Config file property '" + rows[i].oldKey + "' is deprecated as of v" +
                                                  version + ". Use '" + rows[i].newKey + "' instead.");
        EXPECT_EQ(rows[i].warnFlag, "true");
        EXPECT_EQ(rows[i].newKey.rfind("Server.", 0), 0u);
        EXPECT_EQ(rows[i].oldKey.rfind("Server.", 0), 0u);
    }
    EXPECT_EQ(rows[5].newKey, "Server.Log.Level");
    EXPECT_EQ(rows[5].oldKey, "Server.LogLevel");
    EXPECT_EQ(rows[29].newKey, "Server.Log.SystemLog.Enabled");
    EXPECT_EQ(rows[45].newKey, "Server.Log.SystemLog.Enabled");
    EXPECT_EQ(rows[45].oldKey, "Server.SystemLog");
}

// Every row, through a real file holding only the old key.
TEST(DeprecatedKeys, EveryOldKeyInAFileResolvesWithOneWarning) {
    test::clientLayers();
    TempDir dir;
    for (const DeprecatedKeyEntry& row : deprecatedKeys()) {
        SCOPED_TRACE(row.oldKey);
        // Build the nested elements of the old key.
        std::string open, close;
        std::size_t start = 0;
        while (true) {
            const std::size_t dot = row.oldKey.find('.', start);
            const std::string part = row.oldKey.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            open += "<" + part + ">";
            close = "</" + part + ">" + close;
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
        ConfigFileLayer file(writeConfigFile(dir, "old.xml", open + "1" + close + "\n"));

        testing::internal::CaptureStdout();
        bool found = false;
        EXPECT_EQ(resolveDeprecatedKey(row.newKey, found, true), row.oldKey);
        EXPECT_TRUE(found);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "WW: " + row.deprecationMessage + "\n");

        testing::internal::CaptureStdout();
        found = false;
        EXPECT_EQ(resolveDeprecatedKey(row.newKey, found, false), row.oldKey);
        EXPECT_TRUE(found);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

TEST(DeprecatedKeys, RowsSharingANewKeyAreTriedInOrder) {
    test::clientLayers();
    TempDir dir;
    struct Case {
        const char* body;
        const char* expected;
    };
    const Case cases[] = {
        {"<Server><SystemLog>1</SystemLog></Server>", "Server.SystemLog"},
        {"<Server><SystemLog>1</SystemLog><Log><UseSystemLog>0</UseSystemLog></Log></Server>",
         "Server.Log.UseSystemLog"},
        {"<Server><Other>1</Other></Server>", "Server.Log.SystemLog.Enabled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ConfigFileLayer file(writeConfigFile(dir, "s.xml", std::string(c.body) + "\n"));
        bool found = true;
        testing::internal::CaptureStdout();
        EXPECT_EQ(resolveDeprecatedKey("Server.Log.SystemLog.Enabled", found, false), c.expected);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(found, std::string(c.expected) != "Server.Log.SystemLog.Enabled");
    }
}

TEST(DeprecatedKeys, WarningCarriesTheConfLeadWhenConfIsSelected) {
    test::clientLayers();
    TempDir dir;
    ConfigFileLayer file(writeConfigFile(dir, "l.xml", "<Server><LogLevel>trace</LogLevel></Server>\n"));
    debugComponentMask.store(LOG_CONF);
    testing::internal::CaptureStdout();
    bool found = false;
    resolveDeprecatedKey("Server.Log.Level", found, true);
    const std::string out = testing::internal::GetCapturedStdout();
    debugComponentMask.store(0);
    EXPECT_EQ(out, "WW: CONF:Config file property 'Server.LogLevel' is deprecated as of v15.0.2. Use "
                   "'Server.Log.Level' instead.\n");
}

TEST(DeprecatedKeys, TableLookupsInBothDirections) {
    struct Case {
        const char* key;
        const char* newKey;
        bool isOld;
        const char* oldKey;
        bool isNew;
    };
    const Case cases[] = {
        {"Server.LogLevel", "Server.Log.Level", true, "Server.LogLevel", false},
        {"Server.Log.Level", "Server.Log.Level", false, "Server.LogLevel", true},
        {"Server.Log.SystemLog.Enabled", "Server.Log.SystemLog.Enabled", false, "Server.Log.UseSystemLog", true},
        {"server.loglevel", "server.loglevel", false, "server.loglevel", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        bool found = !c.isOld;
        EXPECT_EQ(newKeyForDeprecatedKey(c.key, found), c.newKey);
        EXPECT_EQ(found, c.isOld);
        found = !c.isNew;
        EXPECT_EQ(deprecatedKeyForNewKey(c.key, found), c.oldKey);
        EXPECT_EQ(found, c.isNew);
    }
}

TEST(ConfigFiles, KeyInConfigFileLooksAtTheLoadedFilesOnly) {
    test::clientLayers();
    TempDir dir;
    const std::string path = writeConfigFile(dir, "infile.xml", "<Client><InFile>1</InFile></Client>\n");
    recordConfigFile(path, true);
    test::applicationProperties().setString("Client.OnlyInProperties", "1");
    EXPECT_TRUE(isKeyInConfigFile("Client.InFile"));
    EXPECT_FALSE(isKeyInConfigFile("Client.OnlyInProperties"));
    EXPECT_TRUE(configHasKey("Client.OnlyInProperties"));
    test::applicationProperties().remove("Client.OnlyInProperties");
}

TEST(ConfigFiles, RecordedPathsKeepOrderAndDuplicates) {
    const std::size_t loadedBefore = loadedConfigFiles().size();
    const std::size_t missingBefore = missingConfigFiles().size();
    recordConfigFile("/x/a.xml", true);
    recordConfigFile("/x/a.xml", true);
    recordConfigFile("/x/b.xml", false);
    const std::vector<std::string> loaded = loadedConfigFiles();
    const std::vector<std::string> missing = missingConfigFiles();
    ASSERT_EQ(loaded.size(), loadedBefore + 2);
    EXPECT_EQ(loaded[loadedBefore], "/x/a.xml");
    EXPECT_EQ(loaded[loadedBefore + 1], "/x/a.xml");
    ASSERT_EQ(missing.size(), missingBefore + 1);
    EXPECT_EQ(missing.back(), "/x/b.xml");
}

TEST(ConfigFiles, DefaultPathIsInTheHomeDirectory) {
    std::string name;
    EXPECT_EQ(defaultConfigFilePath(name), Poco::Path::home() + "ubo-skylattice-client.xml");
    EXPECT_EQ(name, "ubo-skylattice-client.xml");
    std::string other = "/etc/somewhere/other.xml";
    EXPECT_EQ(defaultConfigFilePath(other), Poco::Path::home() + "other.xml");
    EXPECT_EQ(other, "/etc/somewhere/other.xml");
}

TEST(ProcessMode, DaemonFollowsThePropertyAndServiceIsNever) {
    test::clientLayers();
    struct Case {
        const char* value;  // null: absent
        bool daemon;
    };
    const Case cases[] = {{nullptr, false}, {"true", true}, {"false", false}, {"1", true}, {"garbage", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        if (c.value)
            test::applicationProperties().setString("application.runAsDaemon", c.value);
        else
            test::applicationProperties().remove("application.runAsDaemon");
        EXPECT_EQ(isRunAsDaemon(), c.daemon);
        EXPECT_FALSE(isRunningAsService());
    }
    test::applicationProperties().remove("application.runAsDaemon");
}

TEST(OptionTable, NamesMapToKeysOnlyThroughRecords) {
    EXPECT_EQ(optionNameToKey("someUnknownOption"), "someUnknownOption");
    EXPECT_FALSE(isOptionName("someUnknownOption"));
    addConfigOptionRecord({"LogLevel", "", "Server.Log.Level", "The log level", "level"});
    addConfigOptionRecord({"", "Alt", "Client.Alt", "", ""});
    EXPECT_EQ(optionNameToKey("logLevel"), "Server.Log.Level");
    EXPECT_EQ(optionNameToKey("LogLevel"), "Server.Log.Level");
    EXPECT_EQ(optionNameToKey("alt"), "Client.Alt");
    EXPECT_TRUE(isOptionName("logLevel"));
    Poco::Util::OptionSet options;
    addOptionDefinitions(options);
    ASSERT_TRUE(options.hasOption("logLevel"));
    EXPECT_FALSE(options.hasOption("alt"));
    const Poco::Util::Option& option = options.getOption("logLevel");
    EXPECT_EQ(option.description(), "The log level (Server.Log.Level)");
    EXPECT_EQ(option.argumentName(), "level");
    EXPECT_TRUE(option.argumentRequired());
    EXPECT_FALSE(option.required());
}

}  // namespace
}  // namespace orv
