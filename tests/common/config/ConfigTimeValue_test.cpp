#include "common/config/ConfigTimeValue.h"

#include "support/ConfigGroupFile.h"
#include "support/ConfigTestFixture.h"

namespace orv {
namespace {

using test::ConfigFixture;

class ConfigTimeValueTest : public ConfigFixture {};

TEST_F(ConfigTimeValueTest, TimeTextTable)
{
    struct Case {
        const char* text;
        bool parsed;
        int milliseconds;
    };
    const Case cases[] = {
        {"1.5", true, 1500},          {"1500", true, 1500},       {"2", true, 2},
        {"2.0", true, 2000},          {"0.0015", true, 1},        {"1.001", true, 1000},
        {"-0.5", true, -500},         {"-20", true, -20},         {"1,500", true, 1500},
        {"2147483.647", true, 2147483647}, {"2147483647", true, 2147483647},
        {"2147483.648", false, 0},    {"2147483648", false, 0},   {"-2147483.649", false, 0},
        {"1e400.", false, 0},         {"abc", false, 0},          {"", false, 0},
        {"1.5s", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int milliseconds = 0;
        EXPECT_EQ(ConfigTimeValue::parseTimeText(c.text, milliseconds), c.parsed);
        if (c.parsed) {
            EXPECT_EQ(milliseconds, c.milliseconds);
        }
    }
}

// The bounds are reported and enforced; refused texts keep the current value.
TEST_F(ConfigTimeValueTest, SetFromStringTable)
{
    const std::string keep = "' for config setting Client.Wait.  Keeping value '1000'";
    struct Case {
        const char* text;
        bool accepted;
        int value;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"0.1", true, 100, {}},
        {"5.0", true, 5000, {}},
        {"0.099", false, 1000, {"W|Wait value '99' is set too low.", "W|Illegal value '0.099" + keep}},
        {"5001", false, 1000, {"W|Wait value '5001' is set too high.", "W|Illegal value '5001" + keep}},
        {"soon", false, 1000, {"W|Illegal number syntax in value 'soon" + keep}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        clearLines();
        auto& entry = make<ConfigTimeValue>("Client.Wait", 1000, 100, 5000, 0, LOG_OTHER);
        EXPECT_TRUE(entry.hasRange());
        EXPECT_EQ(entry.getMin(), 100);
        EXPECT_EQ(entry.getMax(), 5000);
        EXPECT_EQ(entry.setFromString(c.text), c.accepted);
        EXPECT_EQ(entry.getCurrentValue(), c.value);
        EXPECT_EQ(entry.isSetAtRunTime(), c.accepted);
        EXPECT_EQ(linesWith("W|"), c.warnings);
    }
    EXPECT_FALSE(make<ConfigTimeValue>("Client.Wait", 1000, -42, -42, 0, LOG_OTHER).hasRange());
}

// Configured texts in either notation; none marks the entry set at run time, so a later
// load still reads the file. Refused texts keep the value the entry had.
TEST_F(ConfigTimeValueTest, LoadTable)
{
    const std::string keep = "' for config setting Client.Wait.  Keeping value '-250'";
    struct Case {
        const char* xml;
        int value;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"<config/>", -250, {}}, // a negative default loads
        {"<config><Client><Wait>1.5</Wait></Client></config>", 1500, {}},
        {"<config><Client><Wait>1500</Wait></Client></config>", 1500, {}},
        {"<config><Client><Wait>-0.5</Wait></Client></config>", -500, {}},
        {"<config><Client><Wait>9000</Wait></Client></config>", -250,
         {"W|Wait value '9000' is set too high.", "W|Illegal value '9000" + keep}},
        {"<config><Client><Wait>3000000000</Wait></Client></config>", -250,
         {"W|Illegal number syntax in value '3000000000" + keep}},
        {"<config><Client><Wait>1.5 s</Wait></Client></config>", -250,
         {"W|Illegal number syntax in value '1.5 s" + keep}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        useXml(c.xml);
        clearLines();
        auto& entry = make<ConfigTimeValue>("Client.Wait", -250, -42, 5000, 0, LOG_OTHER);
        int value = 0;
        EXPECT_NO_THROW(value = entry.get());
        EXPECT_EQ(value, c.value);
        EXPECT_FALSE(entry.isSetAtRunTime());
        EXPECT_EQ(entry.effectiveToString(), std::to_string(c.value));
        EXPECT_EQ(linesWith("W|"), c.warnings);
    }
    useXml("<config><Client><Wait>2.5</Wait></Client></config>");
    auto& entry = make<ConfigTimeValue>("Client.Wait", -250, -42, 5000, 0, LOG_OTHER);
    EXPECT_EQ(entry.get(), 2500);
    useXml("<config><Client><Wait>3.5</Wait></Client></config>");
    EXPECT_EQ(entry.load(), 3500);
    ASSERT_TRUE(entry.setFromString("40")); // a run-time set, in either notation, is kept
    EXPECT_EQ(entry.load(), 40);
}

TEST_F(ConfigTimeValueTest, ChangeLinesFollowEveryChange)
{
    auto& entry = make<ConfigTimeValue>("Client.Wait", 1000, -42, -42, 0, LOG_OTHER);
    ASSERT_TRUE(entry.setValue(200));
    ASSERT_TRUE(entry.setValue(200));
    ASSERT_TRUE(entry.setFromString("0.3"));
    EXPECT_EQ(linesWith("value 'Client.Wait'"),
              (std::vector<std::string>{"D|Dynamic value 'Client.Wait' => '200'",
                                        "D|Dynamic value 'Client.Wait' => '300'"}));
    EXPECT_FALSE(entry.isEqualsDefault());
    EXPECT_TRUE(entry.setFromString("1.0"));
    EXPECT_TRUE(entry.isEqualsDefault());
}

TEST_F(ConfigTimeValueTest, SecondsTextIsWrittenAsMillisecondsAndReadsBack)
{
    auto& written = make<ConfigTimeValue>("Client.RtTime.Wait", 1000, -42, -42, 0, LOG_OTHER);
    written.firstUse();
    ASSERT_TRUE(written.setFromString("1.25"));
    const std::string path = dir_.file("time.xml");
    EXPECT_NE(test::writeClientGroupFile(path, "RtTime").find("<Wait>1250</Wait>"),
              std::string::npos);
    useXml(test::readWholeFile(path));
    EXPECT_EQ(make<ConfigTimeValue>("Client.RtTime.Wait", 1000, -42, -42, 0, LOG_OTHER).get(), 1250);
}

} // namespace
} // namespace orv
