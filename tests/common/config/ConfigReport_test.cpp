// The run-time update of entries by key, the entry listing, the backup
// comparison, the file report and the key check.
#include "common/config/ConfigReport.h"

#include <gtest/gtest.h>

#include <list>

#include "support/CapturingLogger.h"
#include "support/ChildScenario.h"
#include "common/config/ClientConfig.h"
#include "common/config/ConfigCookies.h"
#include "common/config/ConfigIntValue.h"
#include "common/config/ConfigStringValue.h"
#include "support/ConfigTestLayers.h"
#include "common/core/OrvLogComponents.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::CapturingLogger;

const std::list<std::string> anyText;

template <typename T, typename... Args>
T& makeEntry(Args&&... args) {
    // Kept for the whole process: the registry holds plain pointers.
    T& entry = test::newEntry<T>(std::forward<Args>(args)...);
    entry.firstUse();
    return entry;
}

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::clientLayers();
        debugComponentMask.store(0);
        traceComponentMask.store(0);
    }
    void TearDown() override {
        debugComponentMask.store(0);
        traceComponentMask.store(0);
    }
};

TEST_F(ReportTest, UpdateChecksBoundsAllowedValuesAndNumbers) {
    ConfigIntValue& bounded = makeEntry<ConfigIntValue>("Client.Upd.Bounded", 4, 1, 32, 0x1, 0);
    ConfigIntValue& maxOnly = makeEntry<ConfigIntValue>("Client.Upd.MaxOnly", 4, -42, 10, 0x1, 0);
    ConfigIntValue& free = makeEntry<ConfigIntValue>("Client.Upd.Free", 4, -42, -42, 0x1, 0);
    ConfigStringValue& choice =
        makeEntry<ConfigStringValue>("Client.Upd.Choice", "a", std::list<std::string>{"a", "b"}, 0x1, 0);
    ConfigStringValue& text = makeEntry<ConfigStringValue>("Client.Upd.Text", "", anyText, 0x1, 0);

    struct Case {
        const char* key;
        const char* value;
        bool accepted;
        const char* error;  // expected error text when refused
    };
    const Case cases[] = {
        {"Client.Upd.Missing", "1", false, "Can't find config key 'Client.Upd.Missing'"},
        {"Client.Upd.Bounded", "0", false, "Value '0' is too low for 'Client.Upd.Bounded', min. allowed value is 1"},
        {"Client.Upd.Bounded", "33", false,
         "Value '33' is too high for 'Client.Upd.Bounded', max. allowed value is 32"},
        {"Client.Upd.Bounded", "1k", false,
         "Value '1k' is too high for 'Client.Upd.Bounded', max. allowed value is 32"},
        {"Client.Upd.Bounded", "abc", false, "Value 'abc' is not a number for 'Client.Upd.Bounded'"},
        {"Client.Upd.Bounded", "99999999999999999999", false,
         "Value '99999999999999999999' is out of range for 'Client.Upd.Bounded'"},
        {"Client.Upd.Bounded", "32", true, ""},
        {"Client.Upd.MaxOnly", "11", false, "Value '11' is too high for 'Client.Upd.MaxOnly', max. allowed value is 10"},
        {"Client.Upd.MaxOnly", "-1000", true, ""},
        {"Client.Upd.Free", "2k", true, ""},
        // Beyond 32 bits: refused, never cut down to a wrong number.
        {"Client.Upd.Free", "3000000k", false, "Value '3000000k' is out of range for 'Client.Upd.Free'"},
        {"Client.Upd.Free", "9000000000000000000g", false,
         "Value '9000000000000000000g' is out of range for 'Client.Upd.Free'"},
        {"Client.Upd.Free", "8796093022208k", false, "Value '8796093022208k' is out of range for 'Client.Upd.Free'"},
        {"Client.Upd.Free", "k", false, "Value 'k' is not a number for 'Client.Upd.Free'"},
        {"Client.Upd.Free", "x", false, "Value 'x' is not a number for 'Client.Upd.Free'"},
        {"Client.Upd.Choice", "A", false,
         "Invalid value 'A' for key 'Client.Upd.Choice', only the following values are accepted: 'a', 'b'"},
        {"Client.Upd.Choice", "b", true, ""},
        {"Client.Upd.Text", "anything", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        CapturingLogger log("debug");
        std::string error = "untouched";
        bool first = true, second = true;
        bool result = false;
        EXPECT_NO_THROW(result = updateConfigValue(c.key, c.value, error, first, second));
        EXPECT_EQ(result, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(error, "untouched");
            EXPECT_TRUE(log.has("DD", std::string("Successfully modified '") + c.key + "' to value '" + c.value + "'"))
                << log.text();
        } else {
            EXPECT_EQ(error, c.error);
            EXPECT_TRUE(log.has("EE", std::string("Update config value: ") + c.error)) << log.text();
        }
    }
    EXPECT_EQ(bounded.getValue(), 32);
    EXPECT_EQ(maxOnly.getValue(), -1000);
    EXPECT_EQ(free.getValue(), 2048);
    EXPECT_EQ(choice.getValue(), "b");
    EXPECT_EQ(text.getValue(), "anything");
}

bool callbackSawIt = false;
std::string callbackValue;
bool recordingCallback(const std::string& key, const std::string& value, bool& first, bool& second) {
    callbackSawIt = key == "Client.Upd.WithCallback";
    callbackValue = value;
    first = true;
    second = false;
    return value != "refuse";
}

TEST_F(ReportTest, UpdateHandsTheValueToTheChangeCallback) {
    ConfigIntValue& entry = test::newEntry<ConfigIntValue>("Client.Upd.WithCallback", 1, -42, -42, 0x1, 0);
    entry.firstUse(recordingCallback);
    CapturingLogger log("debug");
    std::string error;
    bool first = false, second = true;
    EXPECT_TRUE(updateConfigValue("Client.Upd.WithCallback", "3k", error, first, second));
    EXPECT_TRUE(callbackSawIt);
    EXPECT_EQ(callbackValue, "3072");
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(entry.getValue(), 1) << "the callback applies the value, not the update";
    EXPECT_TRUE(log.has("DD", "Successfully configured 'Client.Upd.WithCallback' to value '3k'")) << log.text();
    ConfigStringValue& refusing = test::newEntry<ConfigStringValue>("Client.Upd.Refusing", "", anyText, 0x1, 0);
    refusing.firstUse(recordingCallback);
    EXPECT_FALSE(updateConfigValue("Client.Upd.Refusing", "refuse", error, first, second));
    EXPECT_EQ(error, "Internal error occured changing key 'Client.Upd.Refusing' with value 'refuse'");
}

TEST_F(ReportTest, ComponentSelectionsChangeThroughTheirCallback) {
    getSessionCookieName(true);  // installs the callbacks
    const uint64_t savedVerbose = verboseComponentMask.load();
    struct Case {
        const char* key;
        const char* value;
        std::atomic<uint64_t>* mask;
        uint64_t expected;
    };
    const Case cases[] = {
        {"Client.Debug.ComponentsTrace", "ALL", &traceComponentMask, ~0ULL},
        {"Client.Debug.ComponentsTrace", "", &traceComponentMask, 0},
        {"Client.Debug.ComponentsDebug", "CONF, words, NET", &debugComponentMask, LOG_CONF | LOG_NET},
        {"Client.Debug.ComponentsDebug", "nothing known", &debugComponentMask, 0},
        {"Client.Debug.ComponentsVerbose", "SSL", &verboseComponentMask, LOG_SSL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        std::string error;
        bool first = true, second = true;
        EXPECT_TRUE(updateConfigValue(c.key, c.value, error, first, second)) << error;
        EXPECT_EQ(c.mask->load(), c.expected);
        EXPECT_FALSE(first);
        EXPECT_FALSE(second);
        ConfigEntry* entry = findConfigEntry(c.key);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->toString(), c.value);
        traceComponentMask.store(0);
        debugComponentMask.store(0);
    }
    verboseComponentMask.store(savedVerbose);
    bool first = true, second = true;
    EXPECT_TRUE(onDebugComponentsChanged("Client.Other", "ALL", first, second));
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(traceComponentMask.load(), 0u);
}

TEST_F(ReportTest, SecretsStayOutOfUpdateLinesAndListings) {
    ConfigPasswordValue& secret = makeEntry<ConfigPasswordValue>("Client.Upd.Secret", "quillbarnfox", 0x1, 0);
    CapturingLogger log("trace");
    std::string error;
    bool first = false, second = false;
    EXPECT_TRUE(updateConfigValue("Client.Upd.Secret", "hunter2", error, first, second));
    EXPECT_EQ(secret.getValue(), "hunter2");
    logConfigEntries();
    EXPECT_TRUE(log.has("DD", "Successfully modified 'Client.Upd.Secret' to value '(hidden)'")) << log.text();
    EXPECT_TRUE(log.has("DD", "Got Client.Upd.Secret (hidden) (hidden) 'not exposed' 0")) << log.text();
    EXPECT_FALSE(log.contains("hunter2")) << log.text();
    EXPECT_FALSE(log.contains("quillbarnfox")) << log.text();

    // A password entry moved into a plain text entry, as the TLS table holds
    // its pass phrases, stays hidden.
    ConfigPasswordValue& source = test::newEntry<ConfigPasswordValue>("Client.Upd.MovedSecret", "quillbarnfox", 0x1, 0);
    ConfigStringValue& moved = makeEntry<ConfigStringValue>(std::move(source));
    log.clear();
    EXPECT_TRUE(updateConfigValue("Client.Upd.MovedSecret", "swordfish", error, first, second));
    EXPECT_EQ(moved.getValue(), "swordfish");
    logConfigEntries();
    EXPECT_TRUE(log.has("Configuration value 'Client.Upd.MovedSecret' => set")) << log.text();
    EXPECT_FALSE(log.contains("swordfish")) << log.text();
    EXPECT_FALSE(log.contains("quillbarnfox")) << log.text();
}

TEST_F(ReportTest, ListingShowsValuesAndThenAllowedValuesOrBounds) {
    makeEntry<ConfigIntValue>("Client.List.MinOnly", 7, 5, -42, 0x1, 0);
    makeEntry<ConfigIntValue>("Client.List.MaxOnly", 7, -42, 9, 0x3, 0);
    makeEntry<ConfigIntValue>("Client.List.Range", 7, 1, 32, 0x1, 0);
    makeEntry<ConfigStringValue>("Client.List.Choice", "b", std::list<std::string>{"a", "b"}, 0x1, 0);
    CapturingLogger log("debug");
    debugComponentMask.store(LOG_CONF);
    logConfigEntries();
    const std::string text = log.text();
    for (const char* expected : {"II: CONF:Got Client.List.MinOnly 7 7 'not exposed' 1\nII: CONF:  Min.: 5\n",
                                 "II: CONF:Got Client.List.MaxOnly 7 7 'exposed' 1\nII: CONF:  Max.: 9\n",
                                 "II: CONF:Got Client.List.Range 7 7 'not exposed' 1\nII: CONF:  Range [1 to 32]\n",
                                 "II: CONF:Got Client.List.Choice b b 'not exposed' 0\nII: CONF:  Allowed value a\n"
                                 "II: CONF:  Allowed value b\n"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin:\n" << text;
    }
}

TEST_F(ReportTest, BackupComparisonIsByteForByte) {
    test::TempDir dir;
    struct Case {
        const char* config;
        const char* backup;  // null: no backup file
        bool same;
    };
    const Case cases[] = {
        {"<config/>\n", "<config/>\n", true}, {"", "", true},        {"<config/>\n", "<config/>", false},
        {"<config/>", "<config/>\n", false},  {"abc", "abd", false}, {"abc", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.config) + " / " + (c.backup ? c.backup : "(none)"));
        const std::string config = dir.file("config.xml");
        const std::string backup = dir.file("backup.xml");
        test::writeWholeFile(config, c.config);
        std::remove(backup.c_str());
        if (c.backup) test::writeWholeFile(backup, c.backup);
        CapturingLogger log("debug");
        EXPECT_EQ(configMatchesBackup(config, backup), c.same);
        if (!c.backup)
            EXPECT_TRUE(log.has("EE", "Can't open backup config '" + backup + "'")) << log.text();
        else
            EXPECT_EQ(log.text(), "");
    }
    CapturingLogger log("debug");
    EXPECT_FALSE(configMatchesBackup(dir.file("none.xml"), dir.file("config.xml")));
    EXPECT_TRUE(log.has("EE", "Can't open config '" + dir.file("none.xml") + "'")) << log.text();
}

TEST_F(ReportTest, FileReportTellsReadAndMissingFiles) {
    struct Case {
        std::vector<std::string> loaded;
        std::vector<std::string> missing;
        uint64_t debugMask;
        uint64_t traceMask;
        const char* level;
        std::string expected;
    };
    const Case cases[] = {
        {{}, {"/m.xml"}, 0, 0, "debug", "DD: Started without config file\nDD: Config file not found '/m.xml'\n"},
        {{}, {"/m.xml"}, 0, 0, "information", ""},
        {{"/a.xml", "/b.xml"}, {}, LOG_CONF, 0, "information",
         "II: CONF:Config file loaded: '/a.xml'\nII: CONF:Config file loaded: '/b.xml'\n"},
        {{"/a.xml"}, {"/m.xml"}, LOG_CONF, 0, "debug", "II: CONF:Config file loaded: '/a.xml'\n"},
        {{"/a.xml"}, {"/m.xml"}, LOG_CONF, 0, "trace",
         "II: CONF:Config file loaded: '/a.xml'\nTT: Config file not found '/m.xml'\n"},
        {{"/a.xml"}, {"/m.xml"}, 0, LOG_CONF, "information",
         "II: CONF:Config file loaded: '/a.xml'\nII: CONF:Config file not found '/m.xml'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The lists only grow, so each case gets a process of its own.
        EXPECT_EQ(test::runInChild([&] {
                      for (const std::string& path : c.loaded) recordConfigFile(path, true);
                      for (const std::string& path : c.missing) recordConfigFile(path, false);
                      CapturingLogger log(c.level);
                      debugComponentMask.store(c.debugMask);
                      traceComponentMask.store(c.traceMask);
                      logConfigFiles();
                      return log.text() == c.expected ? std::string() : "wrote:\n" + log.text();
                  }),
                  "");
    }
}

TEST_F(ReportTest, KeyCheckWarnsAboutUnusedAndOldKeys) {
    test::TempDir dir;
    const std::string path = dir.file("keys.xml");
    test::writeWholeFile(path,
                         "<config><Client><KeyCheck><Used>1</Used><Prefix>1</Prefix><Unused>1</Unused>"
                         "<Group Enabled=\"true\"><Leaf>1</Leaf></Group></KeyCheck></Client>"
                         "<openSSL><client><KeyCheckTls>1</KeyCheckTls></client></openSSL>"
                         "<Server><LogLevel>trace</LogLevel><Keyboard><Mappings><X>1</X></Mappings></Keyboard>"
                         "<KeyCheckServer>1</KeyCheckServer></Server></config>\n");
    test::ConfigFileLayer layer(path);
    makeEntry<ConfigIntValue>("Client.KeyCheck.Used", 0, -42, -42, 0x1, 0);
    makeEntry<ConfigIntValue>("Client.KeyCheck.PrefixLonger", 0, -42, -42, 0x1, 0);
    makeEntry<ConfigIntValue>("Client.KeyCheck.Group.Leaf", 0, -42, -42, 0x1, 0);

    CapturingLogger log("debug");
    checkConfigKeys(false);
    EXPECT_TRUE(log.has("WW", "Unidentified configuration value: 'Client.KeyCheck.Unused'")) << log.text();
    EXPECT_TRUE(log.has("WW", "Unidentified configuration value: 'openSSL.client.KeyCheckTls'")) << log.text();
    for (const char* fragment : {"KeyCheck.Used'", "KeyCheck.Prefix'", "KeyCheck.Group'", "Group.Leaf'", "Server."})
        EXPECT_FALSE(log.contains(fragment)) << fragment << "\n" << log.text();

    log.clear();
    debugComponentMask.store(LOG_CONF);
    checkConfigKeys(true);
    EXPECT_TRUE(log.has("WW", "CONF:Deprecated configuration path: 'Server.LogLevel', use 'Server.Log.Level'"))
        << log.text();
    EXPECT_TRUE(log.has("WW", "CONF:Unidentified configuration value: 'Server.KeyCheckServer'")) << log.text();
    EXPECT_FALSE(log.contains("Mappings")) << log.text();
    EXPECT_FALSE(log.contains("Client.")) << log.text();
}

// The lead of the deprecated-key warning follows the component selection,
// whether CONF is selected for debug or for trace output. A section that no
// layer holds is not reported.
TEST_F(ReportTest, DeprecatedKeyWarningTakesTheConfLeadOnlyWhenConfIsSelected) {
    test::TempDir dir;
    const std::string path = dir.file("old.xml");
    test::writeWholeFile(path, "<config><Server><LogLevel>trace</LogLevel></Server></config>\n");
    test::ConfigFileLayer layer(path);
    struct Case {
        uint64_t debugMask;
        uint64_t traceMask;
        const char* lead;
    };
    const Case cases[] = {{0, 0, ""}, {LOG_CONF, 0, "CONF:"}, {0, LOG_CONF, "CONF:"}, {LOG_NET, LOG_SSL, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("lead '") + c.lead + "'");
        debugComponentMask.store(c.debugMask);
        traceComponentMask.store(c.traceMask);
        CapturingLogger log("warning");
        checkConfigKeys(true);
        EXPECT_EQ(log.lines().size(), 1u) << log.text();
        EXPECT_TRUE(log.has("WW", std::string(c.lead) +
                                      "Deprecated configuration path: 'Server.LogLevel', use 'Server.Log.Level'"))
            << log.text();
    }
    // Neither the file nor any other layer holds a "Client" or "openSSL" section.
    debugComponentMask.store(0);
    traceComponentMask.store(0);
    CapturingLogger log("warning");
    checkConfigKeys(false);
    EXPECT_EQ(log.text(), "");
}

}  // namespace
}  // namespace orv
