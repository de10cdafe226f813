#include "common/config/ConfigTriStateBoolValue.h"

#include "support/ConfigGroupFile.h"
#include "support/ConfigTestFixture.h"

namespace orv {
namespace {

using test::ConfigFixture;
using test::kAnyText;

class ConfigTriStateBoolValueTest : public ConfigFixture {};

// Configured text -> (text, defined, boolean, equals-default, change line).
TEST_F(ConfigTriStateBoolValueTest, LoadTable)
{
    struct Case {
        const char* stored;
        const char* configured;
        bool defined;
        bool value;
        bool equalsDefault;
        const char* changeLine; // null: none
    };
    const Case cases[] = {
        {"true", "On", true, true, false, "'On'"},
        {"true", "OFF", true, false, false, "'OFF'"},
        {"true", "true", true, true, true, nullptr},
        {"true", "tRue", true, true, false, "'tRue'"},  // neither kind: unchanged from "true"
        {"true", "auto", false, true, false, "'undefined'"},
        {"auto", "default", false, false, true, nullptr},
        {"auto", "UNDEF", false, false, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " <- " + c.configured);
        useXml(std::string("<config><Client><Tri>") + c.configured + "</Tri></Client></config>");
        clearLines();
        auto& entry = make<ConfigTriStateBoolValue>("Client.Tri", c.stored, kAnyText, 0, LOG_OTHER);
        EXPECT_EQ(entry.get(), c.configured); // the text as configured, not as compared
        EXPECT_EQ(entry.isDefined(), c.defined);
        EXPECT_EQ(entry.getBoolValue(), c.value);
        EXPECT_EQ(entry.isEqualsDefault(), c.equalsDefault);
        EXPECT_EQ(entry.getType(), CONFIG_TYPE_TRISTATE);
        const std::vector<std::string> expected =
            c.changeLine == nullptr
                ? std::vector<std::string>{}
                : std::vector<std::string>{std::string("D|Configuration value 'Client.Tri' => ") +
                                           c.changeLine};
        EXPECT_EQ(linesWith("value 'Client.Tri'"), expected);
    }
}

// Every run-time set moves the text and the three-state value together, so what readers,
// the listings and the file see is what the tri-state says.
TEST_F(ConfigTriStateBoolValueTest, RunTimeSettersKeepTextAndValueInStep)
{
    useXml("<config><Client><Tri>true</Tri></Client></config>");
    auto& entry = make<ConfigTriStateBoolValue>("Client.Tri", "auto", kAnyText, 0, LOG_OTHER);
    ASSERT_EQ(entry.get(), "true");
    clearLines();

    EXPECT_TRUE(entry.setFromString("false"));
    EXPECT_EQ(entry.getValue(), "false");
    EXPECT_EQ(entry.toString(), "false");
    EXPECT_TRUE(entry.isDefined());
    EXPECT_FALSE(entry.getBoolValue());
    EXPECT_TRUE(entry.isSetAtRunTime());
    EXPECT_FALSE(entry.isEqualsDefault());
    EXPECT_TRUE(linesWith("value 'Client.Tri'").empty());

    EXPECT_TRUE(entry.setValue("auto"));
    EXPECT_EQ(entry.getValue(), "auto");
    EXPECT_FALSE(entry.isDefined());
    EXPECT_TRUE(entry.isEqualsDefault());

    EXPECT_TRUE(entry.setBool(true));
    EXPECT_EQ(entry.getValue(), "true");
    EXPECT_TRUE(entry.isDefined());
    EXPECT_TRUE(entry.getBoolValue());
    EXPECT_FALSE(entry.isEqualsDefault());
    EXPECT_TRUE(entry.setBool(true)); // the text is "true" already: no second line
    EXPECT_EQ(linesWith("value 'Client.Tri'"),
              std::vector<std::string>{"D|Configuration value 'Client.Tri' => 'true'"});
    EXPECT_EQ(entry.load(), "true"); // a later load keeps the run-time text

    auto& secret = make<ConfigTriStateBoolValue>("Client.Tri", "auto", kAnyText, 0, LOG_OTHER);
    clearLines();
    secret.setBool(false);
    auto& quiet = make<ConfigTriStateBoolValue>("Client.Tri", "auto", kAnyText, CONFIG_FLAG_QUIET,
                                                LOG_OTHER);
    quiet.setBool(true);
    EXPECT_EQ(linesWith("value 'Client.Tri'"),
              std::vector<std::string>{"D|Dynamic value 'Client.Tri' => 'false'"});
    EXPECT_TRUE(quiet.getBoolValue());
}

TEST_F(ConfigTriStateBoolValueTest, RunTimeChangeIsWrittenToTheFile)
{
    auto& entry = make<ConfigTriStateBoolValue>("Client.RtTri.Mode", "auto", kAnyText, 0, LOG_OTHER);
    entry.firstUse();
    ASSERT_TRUE(entry.setBool(false));
    const std::string path = dir_.file("tri.xml");
    EXPECT_NE(test::writeClientGroupFile(path, "RtTri").find("<Mode>false</Mode>"),
              std::string::npos);
    useXml(test::readWholeFile(path));
    auto& reread = make<ConfigTriStateBoolValue>("Client.RtTri.Mode", "auto", kAnyText, 0, LOG_OTHER);
    EXPECT_EQ(reread.get(), "false");
    EXPECT_TRUE(reread.isDefined());
    EXPECT_FALSE(reread.getBoolValue());
}

} // namespace
} // namespace orv
