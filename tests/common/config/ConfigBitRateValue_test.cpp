#include "common/config/ConfigBitRateValue.h"

#include "support/ConfigGroupFile.h"
#include "support/ConfigTestFixture.h"

namespace orv {
namespace {

using test::ConfigFixture;

class ConfigBitRateValueTest : public ConfigFixture {};

// Run-time text -> (value, unit form, plain form); a text that is no bit rate is refused.
TEST_F(ConfigBitRateValueTest, SetFromStringTable)
{
    struct Case {
        const char* text;
        bool accepted;
        long long value;
        const char* unitForm;
    };
    const Case cases[] = {
        {"128k", true, 131072, "128.0k"},
        {"128K", true, 131072, "128.0k"},
        {"1.5m", true, 1572864, "1.5M"},
        {"1.5M", true, 1572864, "1.5M"},
        {"2g", true, 2147483648LL, "2.0G"},
        {"2G", true, 2147483648LL, "2.0G"},
        {"1000", true, 1000, "1000"},
        {"1024", true, 1024, "1.0k"},
        {"k", true, 0, "0"},
        {"fast", false, 131072, "128.0k"},
        {"", false, 131072, "128.0k"},
        {"99999999999999999999", false, 131072, "128.0k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        clearLines();
        auto& entry = make<ConfigBitRateValue>("Client.Rate", "128k", 0, LOG_OTHER);
        bool result = false;
        EXPECT_NO_THROW(result = entry.setFromString(c.text));
        EXPECT_EQ(result, c.accepted);
        EXPECT_EQ(entry.getCurrentValue(), c.value);
        EXPECT_EQ(entry.toString(), c.unitForm);
        EXPECT_EQ(entry.effectiveToString(), std::to_string(c.value));
        EXPECT_EQ(entry.isSetAtRunTime(), c.accepted);
        const std::vector<std::string> warnings =
            c.accepted ? std::vector<std::string>{}
                       : std::vector<std::string>{std::string("W|Illegal value '") + c.text +
                                                  "' for config setting Client.Rate.  Keeping "
                                                  "value '131072'"};
        EXPECT_EQ(linesWith("W|"), warnings);
    }
}

TEST_F(ConfigBitRateValueTest, LoadTable)
{
    struct Case {
        const char* xml;
        long long value;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"<config/>", 1500000, {}}, // the stored count exactly, not its rounded unit form
        {"<config><Client><Rate>4m</Rate></Client></config>", 4194304, {}},
        {"<config><Client><Rate>64K</Rate></Client></config>", 65536, {}},
        {"<config><Client><Rate>fast</Rate></Client></config>", 1500000,
         {"W|Illegal value 'fast' for config setting Client.Rate.  Using default value '1.4M'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        useXml(c.xml);
        clearLines();
        auto& entry = make<ConfigBitRateValue>("Client.Rate", "1500000", 0, LOG_OTHER);
        long long value = 0;
        EXPECT_NO_THROW(value = entry.get());
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(linesWith("W|"), c.warnings);
    }
}

TEST_F(ConfigBitRateValueTest, RunTimeValueAndChangeLines)
{
    useXml("<config><Client><Rate>128k</Rate></Client></config>");
    auto& entry = make<ConfigBitRateValue>("Client.Rate", "128k", 0, LOG_OTHER);
    EXPECT_TRUE(entry.setValue(131072));
    EXPECT_TRUE(entry.isSetAtRunTime());
    EXPECT_TRUE(entry.isEqualsDefault());
    EXPECT_TRUE(linesWith("value 'Client.Rate'").empty());
    EXPECT_TRUE(entry.setValue(2048));
    EXPECT_EQ(linesWith("value 'Client.Rate'"),
              std::vector<std::string>{"D|Dynamic value 'Client.Rate' => '2.0k',  '2048'"});
    EXPECT_FALSE(entry.isEqualsDefault());
    clearLines();
    // A load keeps the run-time value and does not judge the configured one against the
    // stored value: the change must still count as a change for the file.
    EXPECT_EQ(entry.get(), 2048);
    EXPECT_FALSE(entry.isEqualsDefault());
    EXPECT_TRUE(linesWith("value 'Client.Rate'").empty());

    auto& quiet = make<ConfigBitRateValue>("Client.Rate", "128k", CONFIG_FLAG_QUIET, LOG_OTHER);
    EXPECT_TRUE(quiet.setValue(1));
    EXPECT_FALSE(quiet.isEqualsDefault());
    EXPECT_TRUE(linesWith("value 'Client.Rate'").empty());
}

TEST_F(ConfigBitRateValueTest, WrittenValueReadsBack)
{
    auto& written = make<ConfigBitRateValue>("Client.RtBitRate.Rate", "128k", 0, LOG_OTHER);
    written.firstUse();
    ASSERT_TRUE(written.setFromString("3m"));
    const std::string path = dir_.file("bitrate.xml");
    EXPECT_NE(test::writeClientGroupFile(path, "RtBitRate").find("<Rate>3.0M</Rate>"),
              std::string::npos);
    useXml(test::readWholeFile(path));
    EXPECT_EQ(make<ConfigBitRateValue>("Client.RtBitRate.Rate", "128k", 0, LOG_OTHER).get(),
              3145728);
}

} // namespace
} // namespace orv
