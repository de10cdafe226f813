#include "common/config/ConfigRateMap.h"

#include "support/ConfigGroupFile.h"
#include "support/ConfigTestFixture.h"

namespace orv {
namespace {

using test::ConfigFixture;

class ConfigRateMapTest : public ConfigFixture {};

struct Lookup {
    long long width, height, expected;
};

TEST_F(ConfigRateMapTest, BitRateLookupTable)
{
    struct Case {
        const char* text;
        std::vector<Lookup> lookups;
    };
    const Case cases[] = {
        {"640x480=1m, 1920x1080=4m",
         {{1280, 720, 2142742}, {640, 480, 1048576}, {1920, 1080, 4194304}, {320, 240, 638264},
          {0, 0, 501493}, {3840, 2160, 15272737}}},
        {"640x480=1m\n1280 x 720 = 2m\r\n1920x1080=4m",
         {{1024, 768, 1866465}, {1600, 900, 3040870}, {3840, 2160, 15518925}, {320, 240, 655360}}},
        // One pixel count answers its rate everywhere, also when it was named twice.
        {"1920x1080=5m", {{640, 480, 5242880}, {1920, 1080, 5242880}, {7680, 4320, 5242880}}},
        {"1920x1080=1m, 1920x1080=2m", {{640, 480, 2097152}, {3840, 2160, 2097152}}},
        // A product beyond 2147483647 is no pixel count.
        {"65536x65536=9m, 640x480=1m, 1920x1080=4m", {{1280, 720, 2142742}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto& table = make<ConfigBitRateMap>("Client.Rates", "", false, 0, LOG_OTHER);
        ASSERT_TRUE(table.setFromString(c.text));
        for (const Lookup& l : c.lookups)
            EXPECT_EQ(table.getBitRate(l.width, l.height), l.expected)
                << l.width << "x" << l.height;
    }
}

TEST_F(ConfigRateMapTest, BitRatePiecesThatAreIgnored)
{
    auto& table = make<ConfigBitRateMap>("Client.Rates", "", false, 0, LOG_OTHER);
    ASSERT_TRUE(table.setFromString("1920x1080, 1x2x3=1m, 1920X1080=1m, 0 x 1080=1m, "
                                    "1920x1080=0, 65536x65536=1m, 640x480=1m, 1920x1080=4m"));
    EXPECT_EQ(linesWith("W|"),
              (std::vector<std::string>{
                  "W|Ignoring bit rate setting: '1920x1080'",
                  "W|Ignoring bit rate setting: '1x2x3=1m'",
                  "W|Ignoring bit rate setting: '1920X1080=1m'",
                  "W|Ignoring bit rate setting: '0 x 1080=1m'.  Width * Height must be greater than 0.",
                  "W|Ignoring bit rate setting: '1920x1080=0'.  Bit rate must be greater than 0.",
                  "W|Ignoring bit rate setting: '65536x65536=1m'.  Width * Height must not exceed "
                  "2147483647."}));
    EXPECT_EQ(linesWith("BitRate["),
              (std::vector<std::string>{"D|Client.Rates: BitRate[307200] = 1048576",
                                        "D|Client.Rates: BitRate[2073600] = 4194304"}));
    clearLines();
    auto& lenient = make<ConfigBitRateMap>("Client.Rates", "", true, 0, LOG_OTHER);
    ASSERT_TRUE(lenient.setFromString("0x1080=1m, 1920x1080=0"));
    EXPECT_TRUE(linesWith("W|").empty());
    EXPECT_EQ(lenient.getBitRate(0, 1080), 1048576);
}

// A text whose numbers cannot be read is refused whole: text and table stay as they were.
TEST_F(ConfigRateMapTest, UnreadableTextsChangeNothing)
{
    auto& table = make<ConfigBitRateMap>("Client.Rates", "", false, 0, LOG_OTHER);
    ASSERT_TRUE(table.setFromString("640x480=1m, 1920x1080=4m"));
    for (const char* text : {"640x480=1m, 1920x1080=fast", "widex1080=1m", "1920px x 1080=1m"}) {
        SCOPED_TRACE(text);
        clearLines();
        bool result = true;
        EXPECT_NO_THROW(result = table.setFromString(text));
        EXPECT_FALSE(result);
        EXPECT_FALSE(table.setValue(text));
        EXPECT_EQ(table.getValue(), "640x480=1m, 1920x1080=4m");
        EXPECT_EQ(table.getBitRate(1280, 720), 2142742);
        EXPECT_EQ(linesWith("W|Illegal value").size(), 2u);
    }
    auto& frames = make<ConfigFrameRateMap>("Client.Frames", "", 0, LOG_OTHER);
    ASSERT_TRUE(frames.setFromString("1280x720=60, 1920x1080=30"));
    for (const char* text : {"1920x1080=thirty", "widex1080=30", "1x2x3=abc"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(frames.setFromString(text));
        EXPECT_FALSE(frames.setValue(text));
        EXPECT_EQ(frames.getValue(), "1280x720=60, 1920x1080=30");
        EXPECT_EQ(frames.getFrameRate(1920, 1080), 30);
    }
}

TEST_F(ConfigRateMapTest, BitRateLoadFallsBackToTheStoredTable)
{
    struct Case {
        const char* configured;
        const char* text;
        long long at720p;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"640x480=1m, 1920x1080=4m", "640x480=1m, 1920x1080=4m", 2142742, {}},
        // No valid piece: the stored pieces answer; a single one answers everywhere.
        {"1920X1080=1m", "1920X1080=1m", 5242880,
         {"W|Ignoring bit rate setting: '1920X1080=1m'", "W|Ignoring bit rate setting: '1920X1080=1m'"}},
        {"640x480=1m, 1920x1080=fast", "1920x1080=5m", 5242880,
         {"W|Illegal value '640x480=1m, 1920x1080=fast' for config setting Client.Rates.  Using "
          "default value '1920x1080=5m'",
          "W|Bit-rate table only has one value.  Using that bit-rate for all resolutions."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        useXml(std::string("<config><Client><Rates>") + c.configured + "</Rates></Client></config>");
        clearLines();
        auto& table = make<ConfigBitRateMap>("Client.Rates", "1920x1080=5m", false, 0, LOG_OTHER);
        std::string text;
        EXPECT_NO_THROW(text = table.get());
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(table.getBitRate(1280, 720), c.at720p);
        EXPECT_EQ(table.getBitRate(320, 240), c.at720p == 2142742 ? 638264 : c.at720p);
        EXPECT_EQ(table.isEqualsDefault(), text == "1920x1080=5m");
        EXPECT_EQ(linesWith("W|"), c.warnings);
    }
}

TEST_F(ConfigRateMapTest, BitRateSettersKeepTextAndTableInStep)
{
    useXml("<config><Client><Rates>640x480=1m, 1920x1080=4m</Rates></Client></config>");
    auto& table = make<ConfigBitRateMap>("Client.Rates", "640x480=1m, 1920x1080=4m", false, 0,
                                         LOG_OTHER);
    EXPECT_EQ(table.getBitRate(640, 480), -1); // not loaded yet
    EXPECT_EQ(linesWith("C|"), std::vector<std::string>{"C|Client.Rates: Configuration data invalid"});
    ASSERT_EQ(table.get(), "640x480=1m, 1920x1080=4m");
    EXPECT_TRUE(table.isEqualsDefault());
    clearLines();
    EXPECT_TRUE(table.setValue("640x480=2m, 1920x1080=8m"));
    EXPECT_EQ(table.getBitRate(1280, 720), 4285485);
    EXPECT_FALSE(table.isEqualsDefault());
    EXPECT_EQ(linesWith("value 'Client.Rates'"),
              std::vector<std::string>{"D|Configuration value 'Client.Rates' => '640x480=2m, "
                                       "1920x1080=8m',  '640x480=2m, 1920x1080=8m'"});
    EXPECT_TRUE(table.setFromString("640x480=1m, 1920x1080=4m"));
    EXPECT_TRUE(table.isEqualsDefault());
    EXPECT_TRUE(table.setFromString("640x480=3m, 1920x1080=12m"));
    EXPECT_FALSE(table.isEqualsDefault());
    EXPECT_EQ(table.load(), "640x480=3m, 1920x1080=12m"); // a run-time table survives loads
    EXPECT_EQ(table.getBitRate(1280, 720), 6428227);
}

TEST_F(ConfigRateMapTest, BitRateLinesOfTheLookups)
{
    auto& table = make<ConfigBitRateMap>("Client.Rates", "", false, 0, LOG_OTHER);
    ASSERT_TRUE(table.setFromString("640x480=1m, 1920x1080=4m"));
    clearLines();
    table.getBitRate(1280, 720);
    table.getBitRate(1280, 720);
    table.getBitRate(640, 480);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "D|Client.Rates: Pixels = 307200, BitRate = 1048576",
                           "D|Client.Rates: Pixels = 2073600, BitRate = 4194304",
                           "D|Client.Rates: Interpolated bit rate value[921600] = 2142742.260870",
                           "D|Client.Rates: Interpolated bit rate value[307200] = 1048576.000000"}));
    EXPECT_TRUE(table.listAddUnique(921600));
    EXPECT_FALSE(table.listAddUnique(5));
    EXPECT_EQ(table.getBitRate(4000000000LL, 4000000000LL), -1);
    EXPECT_EQ(linesWith("C|"), std::vector<std::string>{"C|Client.Rates: No interpolated bit rate "
                                                        "found for [4000000000:4000000000]"});
}

TEST_F(ConfigRateMapTest, FrameRateLookupTable)
{
    struct Case {
        const char* text;
        std::vector<Lookup> lookups;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"1280x720=60, 1920x1080=30, 3840x2160=15",
         {{1920, 1080, 30}, {2560, 1440, 26}, {1600, 900, 47}, {640, 480, 76}, {7680, 4320, 1}},
         {}},
        {"1280x720=30, 1920x1080=60", {{1600, 900, 44}}, {}},
        {"1280x720=0, 1920x1080=30, 3840x2160=15", {{1280, 720, 0}, {2560, 1440, 26}}, {}},
        {"1920x1080=30", {{640, 480, 30}, {1920, 1080, 30}, {7680, 4320, 30}},
         {"W|Frame rate table only has one value.  Using that frame rate for all resolutions."}},
        {"1920x1080=30, 1920x1080=25", {{1920, 1080, 25}, {640, 480, 25}, {3840, 2160, 25}},
         {"W|Frame rate table only has one value.  Using that frame rate for all resolutions."}},
        {"1920X1080=30, 1920x1080x60=30, =30, 1920x1080=, 1920x1080=30=25, -1920x1080=30, "
         "65536x65536=30, 1280x720=60, 1920 x 1080 = 30 ",
         {{1600, 900, 47}},
         {"W|Ignoring frame rate setting: '1920X1080=30'",
          "W|Ignoring frame rate setting: '1920x1080x60=30'",
          "W|Ignoring frame rate setting: '=30'",
          "W|Ignoring frame rate setting: '1920x1080='",
          "W|Ignoring frame rate setting: '1920x1080=30=25'",
          "W|Ignoring frame rate setting: '-1920x1080=30'",
          "W|Ignoring frame rate setting: '65536x65536=30'.  Width * Height must not exceed "
          "2147483647."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        clearLines();
        auto& table = make<ConfigFrameRateMap>("Client.Frames", "", 0, LOG_OTHER);
        ASSERT_TRUE(table.setFromString(c.text));
        EXPECT_EQ(linesWith("W|"), c.warnings);
        for (const Lookup& l : c.lookups)
            EXPECT_EQ(table.getFrameRate(l.width, l.height), l.expected)
                << l.width << "x" << l.height;
    }
    auto& empty = make<ConfigFrameRateMap>("Client.Frames", "", 0, LOG_OTHER);
    EXPECT_EQ(empty.getFrameRate(1920, 1080), 0);
}

TEST_F(ConfigRateMapTest, FrameRateInterpolationLine)
{
    auto& table = make<ConfigFrameRateMap>("Client.Frames", "", 0, LOG_OTHER);
    ASSERT_TRUE(table.setFromString("1280x720=60, 1920x1080=30, 3840x2160=15"));
    clearLines();
    EXPECT_EQ(table.getFrameRate(2560, 1440), 26);
    EXPECT_EQ(table.getFrameRate(1920, 1080), 30);
    EXPECT_EQ(lines(), std::vector<std::string>{
                           "T|Client.Frames: Interpolated frame rate value[3686400] = 26.111111"});
}

TEST_F(ConfigRateMapTest, SetFrameRateRewritesTheText)
{
    useXml("<config><Client><Frames>1280x720=60, 1920x1080=30</Frames></Client></config>");
    auto& table = make<ConfigFrameRateMap>("Client.Frames", "1280x720=60", 0, LOG_OTHER);
    ASSERT_EQ(table.get(), "1280x720=60, 1920x1080=30");
    EXPECT_FALSE(table.setFrameRate(1920, 1080, 30));
    EXPECT_FALSE(table.setFrameRate(65536, 65536, 30));
    EXPECT_FALSE(table.setFrameRate(640, 480, 3000000000u));
    EXPECT_EQ(table.getValue(), "1280x720=60, 1920x1080=30");
    EXPECT_FALSE(table.isSetAtRunTime());

    EXPECT_TRUE(table.setFrameRate(1080, 1920, 25)); // the same pixel count as 1920x1080
    EXPECT_EQ(table.getValue(), "1280x720=60, 1080x1920=25");
    EXPECT_EQ(table.getFrameRate(1920, 1080), 25);
    EXPECT_TRUE(table.setFrameRate(3840, 2160, 15));
    EXPECT_EQ(table.getValue(), "1280x720=60, 1080x1920=25, 3840x2160=15");
    EXPECT_TRUE(table.isSetAtRunTime());
    EXPECT_FALSE(table.isEqualsDefault());
    EXPECT_TRUE(table.setValue("1280x720=60"));
    EXPECT_EQ(table.getFrameRate(3840, 2160), 60);
    EXPECT_TRUE(table.isEqualsDefault());
}

TEST_F(ConfigRateMapTest, TablesWrittenByTheWriterReadBack)
{
    auto& rates = make<ConfigBitRateMap>("Client.RtTables.Rates", "", false, 0, LOG_OTHER);
    auto& frames = make<ConfigFrameRateMap>("Client.RtTables.Frames", "1280x720=60", 0, LOG_OTHER);
    rates.firstUse();
    frames.firstUse();
    ASSERT_TRUE(rates.setFromString("640x480=1m, 1920x1080=4m"));
    ASSERT_TRUE(frames.setFrameRate(3840, 2160, 15));
    const std::string path = dir_.file("tables.xml");
    const std::string file = test::writeClientGroupFile(path, "RtTables");
    EXPECT_NE(file.find("<Frames>1280x720=60, 3840x2160=15</Frames>"), std::string::npos) << file;
    EXPECT_NE(file.find("<Rates>640x480=1m, 1920x1080=4m</Rates>"), std::string::npos) << file;
    useXml(test::readWholeFile(path));
    auto& reratesd = make<ConfigBitRateMap>("Client.RtTables.Rates", "", false, 0, LOG_OTHER);
    auto& reframed = make<ConfigFrameRateMap>("Client.RtTables.Frames", "1280x720=60", 0, LOG_OTHER);
    reratesd.get();
    reframed.get();
    EXPECT_EQ(reratesd.getBitRate(1280, 720), 2142742);
    EXPECT_EQ(reframed.getFrameRate(3840, 2160), 15);
    EXPECT_EQ(reframed.getFrameRate(1280, 720), 60);
}

} // namespace
} // namespace orv
