#include "common/config/ConfigUShortValue.h"

#include "support/ConfigGroupFile.h"
#include "support/ConfigTestFixture.h"

namespace orv {
namespace {

using test::ConfigFixture;

class ConfigUShortValueTest : public ConfigFixture {};

TEST_F(ConfigUShortValueTest, RangeAnswersFollowTheBounds)
{
    auto& both = make<ConfigUShortValue>("Client.Port", 5, 10, 20, 0, LOG_OTHER);
    EXPECT_TRUE(both.hasRange());
    EXPECT_EQ(both.getMin(), 10);
    EXPECT_EQ(both.getMax(), 20);
    EXPECT_EQ(both.getType(), CONFIG_TYPE_INT);
    EXPECT_TRUE(make<ConfigUShortValue>("Client.Port", 5, 1, -42, 0, LOG_OTHER).hasRange());
    EXPECT_FALSE(make<ConfigUShortValue>("Client.Port", 5, -42, -42, 0, LOG_OTHER).hasRange());
}

// Run-time texts: value kept on every refusal; a number above 65535 is refused, not
// wrapped to its low 16 bits.
TEST_F(ConfigUShortValueTest, SetFromStringTable)
{
    const std::string keep = "' for config setting Client.Port.  Keeping value '5'";
    struct Case {
        int minimum, maximum;
        const char* text;
        bool accepted;
        unsigned short value;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {10, 20, "10", true, 10, {}},
        {10, 20, "20", true, 20, {}},
        {10, 20, "9", false, 5, {"W|Port value '9' is set too low.", "W|Illegal value '9" + keep}},
        {10, 20, "21", false, 5, {"W|Port value '21' is set too high.", "W|Illegal value '21" + keep}},
        {-42, -42, "1,000", true, 1000, {}},
        {-42, -42, "65535", true, 65535, {}},
        {-42, -42, "0", true, 0, {}},
        {-42, -42, "65536", false, 5,
         {"W|Port value '65536' is set too high.", "W|Illegal value '65536" + keep}},
        {-42, 1000, "70000", false, 5,
         {"W|Port value '70000' is set too high.", "W|Illegal value '70000" + keep}},
        {-42, -42, "-1", false, 5, {"W|Illegal number syntax in value '-1" + keep}},
        {-42, -42, "0x10", false, 5, {"W|Illegal number syntax in value '0x10" + keep}},
        {-42, -42, "ten", false, 5, {"W|Illegal number syntax in value 'ten" + keep}},
        {-42, -42, "", false, 5, {"W|Illegal number syntax in value '" + keep}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        clearLines();
        auto& entry = make<ConfigUShortValue>("Client.Port", 5, c.minimum, c.maximum, 0, LOG_OTHER);
        EXPECT_EQ(entry.setFromString(c.text), c.accepted);
        EXPECT_EQ(entry.getCurrentValue(), c.value);
        EXPECT_EQ(entry.isSetAtRunTime(), c.accepted);
        EXPECT_EQ(linesWith("W|"), c.warnings);
    }
}

// Configured texts: refused ones fall back to the stored value with the family's warning,
// and no exception reaches the reader.
TEST_F(ConfigUShortValueTest, LoadTable)
{
    const std::string fallback = "' for config setting Client.Port.  Using default value '5'";
    struct Case {
        const char* text;
        unsigned short value;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"12", 12, {}},
        {"0x10", 16, {}},
        {"0X1f", 31, {}},
        {"1,024", 1024, {}},
        {"70000", 5, {"W|Port value '70000' is set too high.", "W|Illegal value '70000" + fallback}},
        {"3", 5, {"W|Port value '3' is set too low.", "W|Illegal value '3" + fallback}},
        {"port", 5, {"W|Illegal value 'port" + fallback}},
        {"-4", 5, {"W|Illegal value '-4" + fallback}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        useXml(std::string("<config><Client><Port>") + c.text + "</Port></Client></config>");
        clearLines();
        auto& entry = make<ConfigUShortValue>("Client.Port", 5, 4, -42, 0, LOG_OTHER);
        unsigned short value = 0;
        EXPECT_NO_THROW(value = entry.get());
        EXPECT_EQ(value, c.value);
        EXPECT_TRUE(entry.isKeyFound());
        EXPECT_EQ(entry.isRejected(), !c.warnings.empty());
        EXPECT_EQ(linesWith("W|"), c.warnings);
    }
    useXml("<config/>");
    auto& absent = make<ConfigUShortValue>("Client.Port", 5, 1, -42, 0, LOG_OTHER);
    EXPECT_EQ(absent.get(), 5);
    EXPECT_FALSE(absent.isKeyFound());
}

TEST_F(ConfigUShortValueTest, ChangeLinesAndRunTimeValues)
{
    useXml("<config><Client><Port>9</Port></Client></config>");
    auto& quiet = make<ConfigUShortValue>("Client.Port", 5, -42, -42, CONFIG_FLAG_QUIET, LOG_OTHER);
    EXPECT_TRUE(quiet.setValue(7));
    EXPECT_TRUE(linesWith("value 'Client.Port'").empty());

    auto& entry = make<ConfigUShortValue>("Client.Port", 5, -42, -42, 0, LOG_OTHER);
    EXPECT_TRUE(entry.setValue(7));
    EXPECT_EQ(linesWith("value 'Client.Port'"),
              std::vector<std::string>{"D|Dynamic value 'Client.Port' => '7'"});
    EXPECT_TRUE(entry.setValue(8));
    EXPECT_EQ(linesWith("value 'Client.Port'").size(), 1u);
    EXPECT_EQ(entry.get(), 8); // the run-time value survives the load
    EXPECT_FALSE(entry.isEqualsDefault());
    EXPECT_TRUE(entry.setValue(5));
    EXPECT_TRUE(entry.isEqualsDefault());
}

TEST_F(ConfigUShortValueTest, WrittenValueReadsBack)
{
    auto& written = make<ConfigUShortValue>("Client.RtUShort.Port", 5, -42, -42, 0, LOG_OTHER);
    written.firstUse();
    ASSERT_TRUE(written.setFromString("65535"));
    const std::string path = dir_.file("ushort.xml");
    EXPECT_NE(test::writeClientGroupFile(path, "RtUShort").find("<Port>65535</Port>"),
              std::string::npos);
    useXml(test::readWholeFile(path));
    EXPECT_EQ(make<ConfigUShortValue>("Client.RtUShort.Port", 5, -42, -42, 0, LOG_OTHER).get(),
              65535);
}

} // namespace
} // namespace orv
