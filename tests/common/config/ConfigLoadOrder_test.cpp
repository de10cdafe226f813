// Which value an entry's first use finds: real system and per-user files in
// temporary directories, layered as start-up layers them.
#include <gtest/gtest.h>

#include <Poco/File.h>

#include <list>
#include <memory>

#include "support/CapturingLogger.h"
#include "common/config/ClientConfig.h"
#include "common/config/ConfigBoolValue.h"
#include "common/config/ConfigDeprecatedKeys.h"
#include "common/config/ConfigIntValue.h"
#include "common/config/ConfigStringValue.h"
#include "support/ConfigTestLayers.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::CapturingLogger;
using test::ConfigFileLayer;

const std::list<std::string> anyText;

class LoadOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::clientLayers();
        Poco::File(dir_.file("etc/app")).createDirectories();
        Poco::File(dir_.file("home/u/.ubo-skylattice")).createDirectories();
    }
    std::string systemFile(const std::string& body) { return write("etc/app/ubo-skylattice-client.xml", body); }
    std::string userFile(const std::string& body) {
        return write("home/u/.ubo-skylattice/ubo-skylattice-client.xml", body);
    }
    std::string write(const std::string& name, const std::string& body) {
        test::writeWholeFile(dir_.file(name), "<config>" + body + "</config>\n");
        return dir_.file(name);
    }

    test::TempDir dir_;
};

TEST_F(LoadOrderTest, TheLinuxElementWinsThenTheElementWithoutOs) {
    struct Case {
        const char* elements;
        const char* expected;
    };
    const Case cases[] = {
        {"<V OS=\"Windows\">win</V><V>plain</V><V OS=\"Linux\">linux</V>", "linux"},
        {"<V OS=\"Windows\">win</V><V>plain</V>", "plain"},
        {"<V OS=\"Windows\">win</V>", "stored"},
        {"<V OS=\"\">empty-os</V>", "empty-os"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elements);
        const std::string group = "Os" + std::to_string(++n);
        ConfigFileLayer system(systemFile("<Client><LoadTest><" + group + ">" + c.elements + "</" + group +
                                          "></LoadTest></Client>"));
        auto* entry = &test::newEntry<ConfigStringValue>("Client.LoadTest." + group + ".V", "stored", anyText, 0x1, 0);
        EXPECT_EQ(entry->get(), c.expected);
    }
}

TEST_F(LoadOrderTest, SystemLinuxElementBeatsUserPlainElementAndUserLinuxBeatsBoth) {
    ConfigFileLayer system(systemFile("<Client><LoadTest><A OS=\"Linux\">system</A><B OS=\"Linux\">system</B>"
                                      "<C>system</C></LoadTest></Client>"));
    ConfigFileLayer user(userFile("<Client><LoadTest><A>user</A><B OS=\"Linux\">user</B><C>user</C></LoadTest>"
                                  "</Client>"));
    EXPECT_EQ((&test::newEntry<ConfigStringValue>("Client.LoadTest.A", "", anyText, 0x1, 0))->get(), "system");
    EXPECT_EQ((&test::newEntry<ConfigStringValue>("Client.LoadTest.B", "", anyText, 0x1, 0))->get(), "user");
    EXPECT_EQ((&test::newEntry<ConfigStringValue>("Client.LoadTest.C", "", anyText, 0x1, 0))->get(), "user");
}

TEST_F(LoadOrderTest, TheEnabledAttributeFeedsTheBooleanEntry) {
    ConfigFileLayer user(userFile("<Client><LoadTest><Kiosk Enabled=\"false\"/><Both Enabled=\"false\">"
                                  "<Enabled>true</Enabled></Both></LoadTest></Client>"));
    EXPECT_FALSE((&test::newEntry<ConfigBoolValue>("Client.LoadTest.Kiosk.Enabled", true, 0x102, 0))->get());
    // The element itself wins over the attribute.
    EXPECT_TRUE((&test::newEntry<ConfigBoolValue>("Client.LoadTest.Both.Enabled", false, 0x102, 0))->get());
}

// Rows of the deprecated-key table, each through a real entry of its new key.
TEST_F(LoadOrderTest, OldKeysAreReadOnlyWhenTheNewKeyIsAbsent) {
    const std::vector<DeprecatedKeyEntry>& rows = deprecatedKeys();
    struct Case {
        std::size_t row;
        bool withNewKey;
    };
    const Case cases[] = {{5, false}, {4, true}, {6, false}, {44, true}};
    for (const Case& c : cases) {
        const DeprecatedKeyEntry& row = rows[c.row];
        SCOPED_TRACE(row.newKey);
        auto nested = [](const std::string& key, const std::string& value) {
            std::string open, close;
            std::size_t start = 0;
            while (true) {
                const std::size_t dot = key.find('.', start);
                const std::string part = key.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
                open += "<" + part + ">";
                close = "</" + part + ">" + close;
                if (dot == std::string::npos) break;
                start = dot + 1;
            }
            return open + value + close;
        };
        ConfigFileLayer old(write("old.xml", nested(row.oldKey, "11")));
        std::unique_ptr<ConfigFileLayer> current;
        if (c.withNewKey) current.reset(new ConfigFileLayer(write("new.xml", nested(row.newKey, "22"))));
        CapturingLogger log("warning");
        auto* entry = &test::newEntry<ConfigIntValue>(row.newKey, 1, -42, -42, 0x1, 0);
        EXPECT_EQ(entry->get(), c.withNewKey ? 22 : 11);
        EXPECT_EQ(log.has("WW", row.deprecationMessage), !c.withNewKey) << log.text();
        EXPECT_EQ(log.lines().size(), c.withNewKey ? 0u : 1u) << log.text();
    }
}

TEST_F(LoadOrderTest, AnOldKeyIsReadWithItsLinuxElementFirst) {
    const DeprecatedKeyEntry& row = deprecatedKeys()[11];
    ASSERT_EQ(row.oldKey, "Server.Address");
    ConfigFileLayer old(write("old-os.xml", "<Server><Address OS=\"Windows\">win</Address><Address>plain</Address>"
                                            "<Address OS=\"Linux\">linux</Address></Server>"));
    CapturingLogger log("warning");
    auto* entry = &test::newEntry<ConfigStringValue>(row.newKey, "stored", anyText, 0x1, 0);
    EXPECT_EQ(entry->get(), "linux");
    EXPECT_TRUE(entry->isKeyFound());
    EXPECT_EQ(log.lines().size(), 1u) << log.text();
    EXPECT_TRUE(log.has("WW", row.deprecationMessage)) << log.text();
}

}  // namespace
}  // namespace orv
