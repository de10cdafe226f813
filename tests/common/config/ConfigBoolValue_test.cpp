#include "common/config/ConfigBoolValue.h"

#include "support/ConfigTestFixture.h"

namespace orv {
namespace {

using test::ConfigFixture;

class ConfigBoolValueTest : public ConfigFixture {};

TEST_F(ConfigBoolValueTest, FreshEntryAnswersItsTextForms)
{
    auto& entry = make<ConfigBoolValue>("Client.DoubleBuffering", true, 0x1, LOG_OTHER);
    EXPECT_TRUE(entry.getCurrentValue());
    EXPECT_EQ(entry.toString(), "true");
    EXPECT_EQ(entry.effectiveToString(), "true");
    EXPECT_EQ(entry.storedToString(), "true");
    EXPECT_EQ(entry.getType(), 3);
    EXPECT_FALSE(entry.hasRange());
    EXPECT_EQ(entry.getMin(), -42);
    EXPECT_EQ(entry.getMax(), -42);
    EXPECT_TRUE(entry.get());
}

TEST_F(ConfigBoolValueTest, SetFromStringAcceptsNumbersAndWordsOnly)
{
    struct Case {
        const char* text;
        bool accepted;
        bool value;
    };
    const Case cases[] = {
        {"YES", true, true},     {"0", true, false},     {" 1", true, true},
        {"1,000", true, true},   {"off", true, false},   {"No", true, false},
        {"On", true, true},      {"FALSE", true, false}, {"maybe", false, true},
        {"true ", false, true},  {"", false, true},      {"default", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        clearLines();
        auto& entry = make<ConfigBoolValue>("Client.Flag", true, 0x1, LOG_OTHER);
        EXPECT_EQ(entry.setFromString(c.text), c.accepted);
        EXPECT_EQ(entry.getCurrentValue(), c.value);
        EXPECT_EQ(entry.isSetAtRunTime(), c.accepted);
        if (!c.accepted) {
            EXPECT_TRUE(lines().empty());
        }
    }
}

TEST_F(ConfigBoolValueTest, LoadReadsElementsAttributesAndTheDefaultWord)
{
    struct Case {
        const char* xml;
        bool expected;
        bool found;
    };
    const Case cases[] = {
        {"<config><Client><VirtualHere Enabled=\"false\"><X>1</X></VirtualHere></Client></config>",
         false, true},
        {"<config><Client><VirtualHere><Enabled>off</Enabled></VirtualHere></Client></config>",
         false, true},
        {"<config><Client><VirtualHere><Enabled>0</Enabled>"
         "<Enabled OS=\"Linux\">yes</Enabled></VirtualHere></Client></config>",
         true, true},
        {"<config><Client><VirtualHere><Enabled OS=\"Linux\">default</Enabled>"
         "<Enabled>false</Enabled></VirtualHere></Client></config>",
         true, true},
        {"<config><Client><VirtualHere><Enabled>default</Enabled></VirtualHere></Client></config>",
         true, true},
        {"<config><Client><VirtualHere><Enabled OS=\"Windows\">false</Enabled>"
         "</VirtualHere></Client></config>",
         true, true},
        {"<config/>", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        useXml(c.xml);
        auto& entry = make<ConfigBoolValue>("Client.VirtualHere.Enabled", true, 0x1, LOG_VH);
        EXPECT_EQ(entry.get(), c.expected);
        EXPECT_EQ(entry.isKeyFound(), c.found);
        EXPECT_EQ(entry.isEqualsDefault(), c.expected);
    }
}

// A configured text that is no boolean gives the default and a warning, not an exception.
TEST_F(ConfigBoolValueTest, UnparseableConfiguredValueFallsBackToTheDefault)
{
    // The last one refers to itself: its references never finish expanding.
    for (const char* text : {"Default", "maybe", "2x", "${Client.ParallelDecoding}"}) {
        SCOPED_TRACE(text);
        clearLines();
        useXml(std::string("<config><Client><ParallelDecoding>") + text +
               "</ParallelDecoding></Client></config>");
        auto& entry = make<ConfigBoolValue>("Client.ParallelDecoding", true, 0x1, LOG_DECODER);
        bool value = false;
        EXPECT_NO_THROW(value = entry.get());
        EXPECT_TRUE(value);
        EXPECT_TRUE(entry.isLoaded());
        EXPECT_TRUE(entry.isFirstUseDone());
        EXPECT_EQ(linesWith("W|"),
                  std::vector<std::string>{std::string("W|Illegal value '") + text +
                                           "' for config setting Client.ParallelDecoding.  Using "
                                           "default value 'true'"});
    }
}

TEST_F(ConfigBoolValueTest, ChangeLinesMarkTheDefaultAndStopAfterTheFirstRunTimeSet)
{
    useXml("<config><Client><Flag>false</Flag></Client></config>");
    auto& entry = make<ConfigBoolValue>("Client.Flag", true, 0x1, LOG_OTHER);
    EXPECT_FALSE(entry.get());
    EXPECT_EQ(linesWith("Client.Flag"),
              std::vector<std::string>{"D|Configuration value 'Client.Flag' => 'false'"});
    clearLines();

    // Setting the current value again: no line, equals-default recomputed.
    EXPECT_TRUE(entry.setValue(false));
    EXPECT_FALSE(entry.isEqualsDefault());
    EXPECT_TRUE(lines().empty());

    auto& other = make<ConfigBoolValue>("Client.Other", true, 0x1, LOG_OTHER);
    useXml("<config><Client><Other>false</Other></Client></config>");
    EXPECT_FALSE(other.get());
    clearLines();
    EXPECT_TRUE(other.setValue(true));
    EXPECT_TRUE(other.setValue(false));
    EXPECT_EQ(lines(),
              std::vector<std::string>{"D|Configuration value 'Client.Other' => 'true' (default)"});
    EXPECT_FALSE(other.getCurrentValue());

    clearLines();
    auto& dynamic = make<ConfigBoolValue>("Client.Dynamic", false, 0x1, LOG_OTHER);
    EXPECT_TRUE(dynamic.setValue(true));
    EXPECT_EQ(lines(), std::vector<std::string>{"D|Dynamic value 'Client.Dynamic' => 'true'"});

    clearLines();
    auto& quiet = make<ConfigBoolValue>("Client.Quiet", false, 0x8, LOG_OTHER);
    EXPECT_TRUE(quiet.setValue(true));
    EXPECT_TRUE(lines().empty());
}

TEST_F(ConfigBoolValueTest, RunTimeValueBeforeFirstUseWinsOverTheFile)
{
    useXml("<config><Client><KioskMode><Enabled>true</Enabled></KioskMode></Client></config>");
    auto& entry = make<ConfigBoolValue>("Client.KioskMode.Enabled", false, 0x1, LOG_KISOK);
    EXPECT_TRUE(entry.setFromString("false"));
    clearLines();
    EXPECT_FALSE(entry.get());
    EXPECT_FALSE(entry.isEqualsDefault()); // recomputed against the value read
    EXPECT_TRUE(linesWith("Client.KioskMode.Enabled").empty());
    EXPECT_TRUE(entry.isRegistered());
}

TEST_F(ConfigBoolValueTest, ChangeLineIsAnInformationLineWhenConfIsSelected)
{
    traceComponentMask.store(LOG_CONF);
    auto& entry = make<ConfigBoolValue>("Client.Flag", false, 0x1, LOG_OTHER);
    EXPECT_TRUE(entry.setValue(true));
    EXPECT_EQ(lines(), std::vector<std::string>{"I|CONF:Dynamic value 'Client.Flag' => 'true'"});
}

} // namespace
} // namespace orv
