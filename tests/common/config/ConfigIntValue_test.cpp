#include "common/config/ConfigIntValue.h"

#include "support/ConfigTestFixture.h"

namespace orv {
namespace {

using test::ConfigFixture;

class ConfigIntValueTest : public ConfigFixture {};

TEST_F(ConfigIntValueTest, FreshEntryAnswersItsTextFormsAndBounds)
{
    auto& fileNumber = make<ConfigIntValue>("Client.Log.FileNumber", 4, 1, 32, 0x1, LOG_OTHER);
    EXPECT_EQ(fileNumber.toString(), "4");
    EXPECT_EQ(fileNumber.storedToString(), "4");
    EXPECT_EQ(fileNumber.effectiveToString(), "4");
    EXPECT_EQ(fileNumber.getValueString(), "4");
    EXPECT_EQ(fileNumber.getType(), 1);
    EXPECT_TRUE(fileNumber.hasRange());
    EXPECT_EQ(fileNumber.getMin(), 1);
    EXPECT_EQ(fileNumber.getMax(), 32);
    EXPECT_FALSE(fileNumber.hasAllowedValues());
    EXPECT_EQ(fileNumber.getAllowedValues(), nullptr);

    auto& unbounded = make<ConfigIntValue>("Client.Some.Number", 0, -42, -42, 0x1, LOG_OTHER);
    EXPECT_FALSE(unbounded.hasRange());
    EXPECT_EQ(unbounded.getMin(), -42);
    EXPECT_EQ(unbounded.getMax(), -42);
}

TEST_F(ConfigIntValueTest, SizeTextDefault)
{
    auto& size = make<ConfigIntValue>("Client.Buffer.Size", std::string("16k"), -42, -42, 0x1,
                                      LOG_OTHER);
    EXPECT_EQ(size.getStoredValue(), 16384);
    EXPECT_EQ(size.getCurrentValue(), 16384);
    EXPECT_EQ(size.getGuestDefaultValue(), 16384);
    auto& plain = make<ConfigIntValue>("Client.Buffer.Plain", std::string("42"), -42, -42, 0x1,
                                       LOG_OTHER);
    EXPECT_EQ(plain.storedToString(), "42");
}

TEST_F(ConfigIntValueTest, SetValueChecksBothBoundsIndependently)
{
    struct Case {
        int minimum, maximum, value;
        bool accepted;
        const char* warning;
    };
    const Case cases[] = {
        {1, 32, 1, true, nullptr},
        {1, 32, 32, true, nullptr},
        {1, 32, 0, false, "FileNumber value '0' is set too low."},
        {1, 32, 33, false, "FileNumber value '33' is set too high."},
        {-42, 10, -1000, true, nullptr},
        {-42, 10, 10, true, nullptr},
        {-42, 10, 11, false, "FileNumber value '11' is set too high."},
        {-42, -42, -2147483647 - 1, true, nullptr},
        {-42, -42, 2147483647, true, nullptr},
        {5, -42, 4, false, "FileNumber value '4' is set too low."},
        {-100, -42, -100, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minimum) + ".." + std::to_string(c.maximum) + " " +
                     std::to_string(c.value));
        clearLines();
        auto& entry = make<ConfigIntValue>("Client.Log.FileNumber", 4, c.minimum, c.maximum, 0x1, LOG_OTHER);
        EXPECT_EQ(entry.setValue(c.value), c.accepted);
        EXPECT_EQ(entry.getCurrentValue(), c.accepted ? c.value : 4);
        EXPECT_EQ(entry.isSetAtRunTime(), c.accepted);
        if (c.warning != nullptr) {
            EXPECT_EQ(linesWith("W|"), std::vector<std::string>{std::string("W|") + c.warning});
        } else {
            EXPECT_TRUE(linesWith("W|").empty());
        }
    }
}

TEST_F(ConfigIntValueTest, SetFromStringParsesDecimalTextOnly)
{
    struct Case {
        const char* text;
        bool accepted;
        int value;
    };
    const Case cases[] = {
        {" 12", true, 12},      {"+12", true, 12},    {"1,024", true, 1024},
        {"-7", true, -7},       {"12abc", false, 0},  {"12 ", false, 0},
        {"0x10", false, 0},     {"3000000000", false, 0}, {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        clearLines();
        auto& entry = make<ConfigIntValue>("Client.Number", 5, -42, -42, 0x1, LOG_OTHER);
        EXPECT_EQ(entry.setFromString(c.text), c.accepted);
        EXPECT_EQ(entry.getCurrentValue(), c.accepted ? c.value : 5);
        EXPECT_EQ(entry.isRejected(), !c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(linesWith("W|"),
                      std::vector<std::string>{std::string("W|Illegal number syntax in value '") +
                                               c.text +
                                               "' for config setting Client.Number.  Keeping "
                                               "value '5'"});
        }
    }
}

TEST_F(ConfigIntValueTest, SetFromStringOutOfBoundsKeepsTheValueWithTwoWarnings)
{
    auto& entry = make<ConfigIntValue>("Client.Log.FileNumber", 4, 1, 32, 0x1, LOG_OTHER);
    ASSERT_TRUE(entry.setFromString("7"));
    clearLines();
    EXPECT_FALSE(entry.setFromString("1,000"));
    EXPECT_EQ(entry.getCurrentValue(), 7);
    EXPECT_EQ(linesWith("W|"),
              (std::vector<std::string>{
                  "W|FileNumber value '1000' is set too high.",
                  "W|Illegal value '1,000' for config setting Client.Log.FileNumber.  Keeping "
                  "value '7'"}));
}

TEST_F(ConfigIntValueTest, LoadReadsTheLinuxElementBeforeThePlainOne)
{
    struct Case {
        const char* xml;
        int expected;
        bool found;
    };
    const Case cases[] = {
        {"<config><Client><Log><FileNumber>9</FileNumber>"
         "<FileNumber OS=\"Linux\">12</FileNumber></Log></Client></config>",
         12, true},
        {"<config><Client><Log><FileNumber>9</FileNumber></Log></Client></config>", 9, true},
        {"<config><Client><Log><FileNumber OS=\"Windows\">9</FileNumber></Log></Client></config>",
         4, true},
        {"<config><Client><Log><FileNumber OS=\"Windows\">9</FileNumber>"
         "<FileNumber OS=\"\">3</FileNumber></Log></Client></config>",
         3, true},
        {"<config><Client><Log><FileNumber>0x10</FileNumber></Log></Client></config>", 16, true},
        {"<config><Client><Log><FileNumber>1,5</FileNumber></Log></Client></config>", 15, true},
        {"<config/>", 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        useXml(c.xml);
        auto& entry = make<ConfigIntValue>("Client.Log.FileNumber", 4, 1, 32, 0x1, LOG_OTHER);
        EXPECT_EQ(entry.get(), c.expected);
        EXPECT_EQ(entry.isKeyFound(), c.found);
        EXPECT_TRUE(entry.isLoaded());
        EXPECT_EQ(entry.isEqualsDefault(), c.expected == 4);
    }
}

TEST_F(ConfigIntValueTest, OutOfBoundsConfiguredValueFallsBackToTheDefault)
{
    useXml("<config><Client><Log><FileNumber>40</FileNumber></Log></Client></config>");
    auto& entry = make<ConfigIntValue>("Client.Log.FileNumber", 4, 1, 32, 0x1, LOG_OTHER);
    EXPECT_EQ(entry.get(), 4);
    EXPECT_TRUE(entry.isRejected());
    EXPECT_EQ(linesWith("W|"),
              (std::vector<std::string>{
                  "W|FileNumber value '40' is set too high.",
                  "W|Illegal value '40' for config setting Client.Log.FileNumber.  Using default "
                  "value '4'"}));
}

// A configured word is not a number: the reader gets the default and a warning, not an
// exception.
TEST_F(ConfigIntValueTest, UnparseableConfiguredValueFallsBackToTheDefault)
{
    // The last one refers to itself: its references never finish expanding.
    for (const char* text : {"default", "many", "0xZZ", "12 apples", "${Client.Log.FileNumber}"}) {
        SCOPED_TRACE(text);
        clearLines();
        useXml(std::string("<config><Client><Log><FileNumber>") + text +
               "</FileNumber></Log></Client></config>");
        auto& entry = make<ConfigIntValue>("Client.Log.FileNumber", 4, 1, 32, 0x1, LOG_OTHER);
        int value = 0;
        EXPECT_NO_THROW(value = entry.get());
        EXPECT_EQ(value, 4);
        EXPECT_TRUE(entry.isRejected());
        EXPECT_TRUE(entry.isFirstUseDone());
        EXPECT_EQ(linesWith("W|"),
                  std::vector<std::string>{std::string("W|Illegal value '") + text +
                                           "' for config setting Client.Log.FileNumber.  Using "
                                           "default value '4'"});
        EXPECT_EQ(entry.getValue(), 4);
    }
}

TEST_F(ConfigIntValueTest, RunTimeValueSurvivesLaterLoads)
{
    useXml("<config><Client><Log><FileNumber>9</FileNumber></Log></Client></config>");
    auto& entry = make<ConfigIntValue>("Client.Log.FileNumber", 4, 1, 32, 0x1, LOG_OTHER);
    ASSERT_TRUE(entry.setValue(20));
    EXPECT_EQ(entry.get(), 20);
    EXPECT_EQ(entry.load(), 20);
    EXPECT_TRUE(entry.isSetAtRunTime());

    // Even an illegal file value is only reported: the run-time value stays.
    useXml("<config><Client><Log><FileNumber>lots</FileNumber></Log></Client></config>");
    clearLines();
    EXPECT_EQ(entry.load(), 20);
    EXPECT_EQ(linesWith("W|"),
              std::vector<std::string>{"W|Illegal value 'lots' for config setting "
                                       "Client.Log.FileNumber.  Keeping value '20'"});
}

TEST_F(ConfigIntValueTest, ChangeLinesSayDynamicBeforeFirstUseAndConfigurationAfter)
{
    {
        auto& entry = make<ConfigIntValue>("Client.Number", 5, -42, -42, 0x1, LOG_OTHER);
        ASSERT_TRUE(entry.setValue(6));
        ASSERT_TRUE(entry.setValue(7)); // set at run time already: no line
        EXPECT_EQ(linesWith("value 'Client.Number'"),
                  std::vector<std::string>{"D|Dynamic value 'Client.Number' => '6'"});
    }
    clearLines();
    {
        useXml("<config><Client><Number>8</Number></Client></config>");
        auto& entry = make<ConfigIntValue>("Client.Number", 5, -42, -42, 0x1, LOG_OTHER);
        EXPECT_EQ(entry.get(), 8);
        EXPECT_EQ(linesWith("value 'Client.Number'"),
                  std::vector<std::string>{"D|Configuration value 'Client.Number' => '8'"});
    }
    clearLines();
    {
        auto& quiet = make<ConfigIntValue>("Client.Quiet", 5, -42, -42, 0x8, LOG_OTHER);
        ASSERT_TRUE(quiet.setValue(6));
        EXPECT_TRUE(linesWith("Client.Quiet").empty());
    }
}

TEST_F(ConfigIntValueTest, ChangeLineFollowsTheConfComponentRule)
{
    auto& entry = make<ConfigIntValue>("Client.Number", 5, -42, -42, 0x1, LOG_OTHER);
    debugComponentMask.store(LOG_CONF);
    ASSERT_TRUE(entry.setValue(6));
    EXPECT_EQ(linesWith("Client.Number"),
              std::vector<std::string>{"I|CONF:Dynamic value 'Client.Number' => '6'"});

    // Bound warnings belong to the entry's own mask.
    debugComponentMask.store(LOG_OTHER);
    clearLines();
    auto& bounded = make<ConfigIntValue>("Client.Log.FileNumber", 4, 1, 32, 0x1, LOG_OTHER);
    EXPECT_FALSE(bounded.setValue(0));
    EXPECT_EQ(lines(), std::vector<std::string>{"W|OTHER:FileNumber value '0' is set too low."});

    // Without the logger above debug level no change line is written.
    debugComponentMask.store(0);
    setLevel("information");
    clearLines();
    auto& other = make<ConfigIntValue>("Client.Other", 5, -42, -42, 0x1, LOG_OTHER);
    ASSERT_TRUE(other.setValue(6));
    EXPECT_TRUE(lines().empty());
}

TEST_F(ConfigIntValueTest, BeforeTheLoggerExistsOnlyWarningsReachStandardOutput)
{
    setProcessLogger(nullptr);
    auto& entry = make<ConfigIntValue>("Client.Log.FileNumber", 4, 1, 32, 0x1, LOG_OTHER);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(entry.setValue(5));
    EXPECT_FALSE(entry.setFromString("99"));
    const std::string out = testing::internal::GetCapturedStdout();
    setProcessLogger(logger_);
    EXPECT_EQ(out, "WW: FileNumber value '99' is set too high.\n"
                   "WW: Illegal value '99' for config setting Client.Log.FileNumber.  Keeping "
                   "value '5'\n");
}

TEST_F(ConfigIntValueTest, SettingTheCurrentValueAgainRecomputesEqualsDefaultSilently)
{
    useXml("<config><Client><Number>8</Number></Client></config>");
    auto& entry = make<ConfigIntValue>("Client.Number", 5, -42, -42, 0x1, LOG_OTHER);
    EXPECT_EQ(entry.get(), 8);
    EXPECT_FALSE(entry.isEqualsDefault());
    ASSERT_TRUE(entry.setStoredValue(8));
    EXPECT_TRUE(entry.isEqualsDefault());
    EXPECT_EQ(entry.storedToString(), "8");
    clearLines();
    EXPECT_TRUE(entry.validate(8));
    EXPECT_TRUE(entry.isEqualsDefault());
    EXPECT_TRUE(lines().empty());
}

// A rejected load puts the stored value back but leaves the equals-default mark as the
// accepted load before it left it; setting that same value again must put the mark right.
TEST_F(ConfigIntValueTest, SettingTheCurrentValueAgainRecomputesAStaleEqualsDefault)
{
    useXml("<config><Client><Log><FileNumber>9</FileNumber></Log></Client></config>");
    auto& entry = make<ConfigIntValue>("Client.Log.FileNumber", 4, 1, 32, 0x1, LOG_OTHER);
    EXPECT_EQ(entry.get(), 9);
    EXPECT_FALSE(entry.isEqualsDefault());
    useXml("<config><Client><Log><FileNumber>40</FileNumber></Log></Client></config>");
    EXPECT_EQ(entry.load(), 4);
    clearLines();
    EXPECT_TRUE(entry.setValue(4));
    EXPECT_TRUE(entry.isEqualsDefault());
    EXPECT_EQ(entry.getCurrentValue(), 4);
    EXPECT_TRUE(lines().empty());
}

TEST_F(ConfigIntValueTest, SetStoredValueRejectedByBoundsChangesNothing)
{
    auto& entry = make<ConfigIntValue>("Client.Log.FileNumber", 4, 1, 32, 0x1, LOG_OTHER);
    EXPECT_FALSE(entry.setStoredValue(99));
    EXPECT_EQ(entry.getStoredValue(), 4);
    EXPECT_EQ(entry.getCurrentValue(), 4);
    EXPECT_FALSE(entry.isSetAtRunTime());
}

TEST_F(ConfigIntValueTest, DeprecatedKeyIsReadWhenTheKeyIsAbsent)
{
    useXml("<config><Server><LogFileNumber>6</LogFileNumber></Server></config>");
    auto& entry = make<ConfigIntValue>("Server.Log.FileNumber", 4, 1, 32, 0x1, LOG_OTHER);
    EXPECT_EQ(entry.get(), 6);
    EXPECT_TRUE(entry.isKeyFound());

    useXml("<config><Server><Log><FileNumber>7</FileNumber></Log>"
           "<LogFileNumber>6</LogFileNumber></Server></config>");
    auto& both = make<ConfigIntValue>("Server.Log.FileNumber", 4, 1, 32, 0x1, LOG_OTHER);
    EXPECT_EQ(both.get(), 7);
}

} // namespace
} // namespace orv
