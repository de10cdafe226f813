#include "common/config/ConfigShellStringValue.h"

#include "support/ConfigTestFixture.h"

#include <Poco/Environment.h>
#include <Poco/Path.h>

namespace orv {
namespace {

using test::ConfigFixture;

class ConfigShellStringValueTest : public ConfigFixture {
protected:
    void SetUp() override
    {
        ConfigFixture::SetUp();
        Poco::Environment::set("ORV_TEST_DIR", dir_.path());
        Poco::Environment::set("ORV_TEST_EMPTY", "");
    }
};

TEST_F(ConfigShellStringValueTest, KeepsTheTextAndExpandsTheEffectiveValue)
{
    auto& entry = make<ConfigShellStringValue>("Client.Paths.Some", "${ORV_TEST_DIR}/a/./b", 0x1, LOG_OTHER);
    EXPECT_EQ(entry.toString(), "${ORV_TEST_DIR}/a/./b");
    EXPECT_EQ(entry.storedToString(), "${ORV_TEST_DIR}/a/./b");
    EXPECT_EQ(entry.effectiveToString(), dir_.path() + "/a/b");
    EXPECT_EQ(entry.getValueString(), dir_.path() + "/a/b");

    useXml("<config><Client><Paths><Some>${ORV_TEST_DIR}/c/</Some></Paths></Client></config>");
    EXPECT_EQ(entry.get(), "${ORV_TEST_DIR}/c/");
    EXPECT_EQ(entry.effectiveToString(), dir_.path() + "/c/");
    EXPECT_FALSE(entry.isEqualsDefault());
    EXPECT_EQ(linesWith("Client.Paths.Some"),
              std::vector<std::string>{"D|Configuration value 'Client.Paths.Some' => "
                                       "'${ORV_TEST_DIR}/c/'"});

    // setStoredValue does not change the stored-text form.
    EXPECT_TRUE(entry.setStoredValue("other"));
    EXPECT_EQ(entry.storedToString(), "${ORV_TEST_DIR}/a/./b");
}

TEST_F(ConfigShellStringValueTest, SetTextToTheCurrentTextDoesNothing)
{
    auto& entry = make<ConfigShellStringValue>("Client.Some", "x", 0x1, LOG_OTHER);
    EXPECT_TRUE(entry.setText("y"));
    clearLines();
    EXPECT_TRUE(entry.setText("y"));
    EXPECT_TRUE(lines().empty());
    // A text that expands to the default counts as the default.
    EXPECT_TRUE(entry.setText("./x"));
    EXPECT_TRUE(entry.isEqualsDefault());
    EXPECT_TRUE(lines().empty());
}

TEST_F(ConfigShellStringValueTest, SetValueLeavesTheRunTimeMarksAlone)
{
    auto& entry = make<ConfigShellStringValue>("Client.Some", "x", 0x1, LOG_OTHER);
    EXPECT_TRUE(entry.setValue("y"));
    EXPECT_FALSE(entry.isSetAtRunTime());
    EXPECT_TRUE(entry.setFromString("z"));
    EXPECT_TRUE(entry.isSetAtRunTime());
    clearLines();
    // Set at run time: later changes count as the default and log nothing.
    EXPECT_TRUE(entry.setValue("w"));
    EXPECT_TRUE(entry.isEqualsDefault());
    EXPECT_TRUE(lines().empty());
    useXml("<config><Client><Some>file</Some></Client></config>");
    EXPECT_EQ(entry.load(), "w");
}

TEST_F(ConfigShellStringValueTest, ShellPathHoldsTheExpandedDirectoryWithASlash)
{
    struct Case {
        const char* text;
        std::string expected;
        bool isDefault;
    };
    const std::string dir = dir_.path();
    const Case cases[] = {
        {"${ORV_TEST_DIR}", dir + "/", true},
        {"${ORV_TEST_DIR}/", dir + "/", true},
        {"${ORV_TEST_DIR}/logs", dir + "/logs/", false},
        {"${ORV_TEST_EMPTY}", "./", false},
        {"", "./", false},
        {"/var/tmp/", "/var/tmp/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        clearLines();
        auto& entry = make<ConfigShellPathValue>("Client.Paths.LogPath", "${ORV_TEST_DIR}", 0x1, LOG_OTHER);
        EXPECT_TRUE(entry.setText(c.text));
        EXPECT_EQ(entry.toString(), c.expected);
        EXPECT_EQ(entry.getValueString(), c.expected);
        EXPECT_EQ(entry.isEqualsDefault(), c.isDefault);
        EXPECT_EQ(linesWith("Client.Paths.LogPath").size(), c.isDefault ? 0u : 1u);
        EXPECT_EQ(entry.storedToString(), "${ORV_TEST_DIR}");
    }
}

TEST_F(ConfigShellStringValueTest, ShellPathLogsEveryNonDefaultSetAndWritesRelative)
{
    const std::string cwd = Poco::Path::current();
    auto& entry = make<ConfigShellPathValue>("Client.Paths.RunPath", "${ORV_TEST_DIR}", 0x1, LOG_OTHER);
    // Before the first load the effective value is the default expanded, without "/".
    EXPECT_EQ(entry.effectiveToString(), dir_.path());
    EXPECT_TRUE(entry.setText(cwd + "sub"));
    EXPECT_TRUE(entry.setText(cwd + "sub"));
    EXPECT_EQ(linesWith("Client.Paths.RunPath").size(), 2u);
    EXPECT_EQ(entry.toFileString(), "./sub/");
    EXPECT_EQ(entry.toString(), cwd + "sub/");

    // The stored-text form stays the constructor's default.
    EXPECT_TRUE(entry.setStoredValue("/elsewhere"));
    EXPECT_EQ(entry.storedToString(), "${ORV_TEST_DIR}");

    useXml("<config><Client><Paths><LogPath>${ORV_TEST_DIR}/x</LogPath></Paths></Client>"
           "</config>");
    auto& loaded = make<ConfigShellPathValue>("Client.Paths.LogPath", "${HOME}", 0x1, LOG_OTHER);
    EXPECT_EQ(loaded.get(), dir_.path() + "/x/");
    EXPECT_EQ(loaded.getValueString(), dir_.path() + "/x/");
}

// A quiet entry logs no change line and counts every text as its default.
TEST_F(ConfigShellStringValueTest, QuietEntriesLogNothingAndStayAtTheirDefault)
{
    auto& text = make<ConfigShellStringValue>("Client.Quiet.Text", "a", 0x8, LOG_OTHER);
    auto& path = make<ConfigShellPathValue>("Client.Quiet.Path", "/a", 0x8, LOG_OTHER);
    EXPECT_TRUE(text.setText("b"));
    EXPECT_TRUE(path.setText("/b"));
    EXPECT_EQ(text.toString(), "b");
    EXPECT_EQ(path.toString(), "/b/");
    EXPECT_TRUE(text.isEqualsDefault());
    EXPECT_TRUE(path.isEqualsDefault());
    EXPECT_TRUE(linesWith("Client.Quiet").empty());
}

} // namespace
} // namespace orv
