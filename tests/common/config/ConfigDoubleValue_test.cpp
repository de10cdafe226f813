#include "common/config/ConfigDoubleValue.h"

#include "support/ConfigGroupFile.h"
#include "support/ConfigTestFixture.h"

#include <cmath>
#include <limits>

namespace orv {
namespace {

using test::ConfigFixture;

class ConfigDoubleValueTest : public ConfigFixture {};

TEST_F(ConfigDoubleValueTest, TextFormsAndBounds)
{
    auto& zero = make<ConfigDoubleValue>("Client.Scale", 0.0, -42.0, -42.0, 0, LOG_OTHER);
    EXPECT_EQ(zero.effectiveToString(), "0");
    EXPECT_EQ(zero.toString(), "0");
    EXPECT_EQ(zero.storedToString(), "0.000000");
    EXPECT_FALSE(zero.hasRange());
    EXPECT_EQ(zero.getType(), CONFIG_TYPE_DOUBLE);
    ASSERT_TRUE(zero.setValue(-0.0));
    EXPECT_EQ(zero.effectiveToString(), "0");
    for (const auto& [value, text] : std::vector<std::pair<double, std::string>>{
             {0.1, "0.100000"}, {1e-7, "0.000000"}, {2.5, "2.500000"}, {-42.0, "-42.000000"}}) {
        ASSERT_TRUE(zero.setValue(value));
        EXPECT_EQ(zero.effectiveToString(), text);
    }

    auto& bounded = make<ConfigDoubleValue>("Client.Scale", 1.0, 2.9, -0.5, 0, LOG_OTHER);
    EXPECT_TRUE(bounded.hasRange());
    EXPECT_EQ(bounded.getMin(), 2);
    EXPECT_EQ(bounded.getMax(), 0);
    auto& huge = make<ConfigDoubleValue>("Client.Scale", 1.0, -1e20, 1e20, 0, LOG_OTHER);
    EXPECT_EQ(huge.getMin(), std::numeric_limits<int>::min());
    EXPECT_EQ(huge.getMax(), std::numeric_limits<int>::max());
}

// Run-time texts and values; a value that is not finite never becomes current.
TEST_F(ConfigDoubleValueTest, SetFromStringTable)
{
    const std::string keep = "' for config setting Client.Scale.  Keeping value '1.000000'";
    struct Case {
        const char* text;
        bool accepted;
        double value;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"0.5", true, 0.5, {}},
        {"2", true, 2.0, {}},
        {"1,000.25", false, 1.0,
         {"W|Scale value '1000.250000' is set too high.", "W|Illegal value '1,000.25" + keep}},
        {"0.4", false, 1.0,
         {"W|Scale value '0.400000' is set too low.", "W|Illegal value '0.4" + keep}},
        // The number reader refuses these already; setValue below meets the others.
        {"1e400", false, 1.0, {"W|Illegal number syntax in value '1e400" + keep}},
        {"nan", false, 1.0, {"W|Illegal number syntax in value 'nan" + keep}},
        {"abc", false, 1.0, {"W|Illegal number syntax in value 'abc" + keep}},
        {"", false, 1.0, {"W|Illegal number syntax in value '" + keep}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        clearLines();
        auto& entry = make<ConfigDoubleValue>("Client.Scale", 1.0, 0.5, 100.0, 0, LOG_OTHER);
        EXPECT_EQ(entry.setFromString(c.text), c.accepted);
        EXPECT_EQ(entry.getCurrentValue(), c.value);
        EXPECT_EQ(linesWith("W|"), c.warnings);
    }
    auto& entry = make<ConfigDoubleValue>("Client.Scale", 1.0, -42.0, -42.0, 0, LOG_OTHER);
    clearLines();
    EXPECT_FALSE(entry.setValue(std::nan("")));
    EXPECT_FALSE(entry.setValue(-std::numeric_limits<double>::infinity()));
    EXPECT_EQ(linesWith("W|"), (std::vector<std::string>{"W|Scale value 'nan' is not a finite number.",
                                                         "W|Scale value '-inf' is not a finite number."}));
    EXPECT_EQ(entry.getCurrentValue(), 1.0);
    EXPECT_FALSE(entry.isSetAtRunTime());
}

TEST_F(ConfigDoubleValueTest, LoadTable)
{
    const std::string fallback =
        "' for config setting Client.Scale.  Using default value '1.000000'";
    struct Case {
        const char* xml;
        double value;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"<Scale>2.5</Scale>", 2.5, {}},
        {"<Scale>3</Scale><Scale OS=\"Linux\">4.25</Scale>", 4.25, {}},
        {"<Scale OS=\"Windows\">3</Scale>", 1.0, {}},
        {"<Scale>200</Scale>", 1.0,
         {"W|Scale value '200.000000' is set too high.", "W|Illegal value '200.000000" + fallback}},
        {"<Scale>1e999</Scale>", 1.0, {"W|Illegal value '1e999" + fallback}},
        {"<Scale>wide</Scale>", 1.0, {"W|Illegal value 'wide" + fallback}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        useXml(std::string("<config><Client>") + c.xml + "</Client></config>");
        clearLines();
        auto& entry = make<ConfigDoubleValue>("Client.Scale", 1.0, 0.5, 100.0, 0, LOG_OTHER);
        double value = 0.0;
        EXPECT_NO_THROW(value = entry.get());
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(entry.isRejected(), !c.warnings.empty());
        EXPECT_EQ(linesWith("W|"), c.warnings);
    }
    // An absent key gives the stored value exactly, not its six-decimal text.
    useXml("<config/>");
    EXPECT_EQ(make<ConfigDoubleValue>("Client.Scale", 1e-7, -42.0, -42.0, 0, LOG_OTHER).get(), 1e-7);
}

TEST_F(ConfigDoubleValueTest, RunTimeValueSurvivesLoadsAndLogsOneChangeLine)
{
    useXml("<config><Client><Scale>9.5</Scale></Client></config>");
    auto& entry = make<ConfigDoubleValue>("Client.Scale", 1.0, -42.0, -42.0, 0, LOG_OTHER);
    ASSERT_TRUE(entry.setValue(3.0));
    ASSERT_TRUE(entry.setValue(4.0));
    EXPECT_EQ(linesWith("value 'Client.Scale'"),
              std::vector<std::string>{"D|Dynamic value 'Client.Scale' => '3.000000'"});
    EXPECT_EQ(entry.get(), 4.0);
    EXPECT_TRUE(entry.setStoredValue(4.0));
    EXPECT_EQ(entry.storedToString(), "4.000000");
    EXPECT_TRUE(entry.isEqualsDefault());
}

TEST_F(ConfigDoubleValueTest, GuestAlternatives)
{
    useXml("<config><Server><Scale>2.5</Scale><MultiSession><GuestServer>"
           "<Scale>7.5</Scale><Other>default</Other></GuestServer></MultiSession></Server></config>");
    const int guest = CONFIG_FLAG_GUEST_OVERRIDE;
    auto& shadowed = make<ConfigDoubleValue>("Server.Scale", 1.0, -42.0, -42.0, guest, LOG_OTHER);
    EXPECT_EQ(shadowed.get(), 2.5);
    const ConfigEntry* shadow = findConfigEntry("Server.MultiSession.GuestServer.Scale");
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->getFlags(), guest | CONFIG_FLAG_GUEST_SHADOW);
    EXPECT_EQ(shadow->getValueString(), "7.500000");
    EXPECT_EQ(findConfigEntry("Server.MultiSession.GuestServer.Plain"), nullptr);
    make<ConfigDoubleValue>("Server.Plain", 1.0, -42.0, -42.0, 0, LOG_OTHER).get();
    EXPECT_EQ(findConfigEntry("Server.MultiSession.GuestServer.Plain"), nullptr);

    setGuestAlternativeEnabled(true);
    auto& inGuest = make<ConfigDoubleValue>("Server.Scale", 1.0, -42.0, -42.0, guest, LOG_OTHER);
    auto& other = make<ConfigDoubleValue>("Server.Other", 1.5, -42.0, -42.0, guest, LOG_OTHER);
    auto& refused = make<ConfigDoubleValue>("Server.Scale", 1.0, -42.0, 5.0, guest, LOG_OTHER);
    const double guestValue = inGuest.get();
    const double otherValue = other.get();
    clearLines();
    const double refusedValue = refused.get();
    setGuestAlternativeEnabled(false);
    EXPECT_EQ(guestValue, 7.5);
    EXPECT_EQ(otherValue, 1.5);
    EXPECT_EQ(refusedValue, 1.0);
    EXPECT_EQ(linesWith("W|"),
              (std::vector<std::string>{"W|Scale value '7.500000' is set too high.",
                                        "W|Illegal value '7.500000' for config setting "
                                        "Server.Scale.  Using default value '1.000000' (alt.)"}));
}

TEST_F(ConfigDoubleValueTest, WrittenValueReadsBack)
{
    auto& written = make<ConfigDoubleValue>("Client.RtDouble.Scale", 1.0, -42.0, -42.0, 0, LOG_OTHER);
    written.firstUse();
    ASSERT_TRUE(written.setFromString("2.75"));
    const std::string path = dir_.file("double.xml");
    EXPECT_NE(test::writeClientGroupFile(path, "RtDouble").find("<Scale>2.750000</Scale>"),
              std::string::npos);
    useXml(test::readWholeFile(path));
    EXPECT_EQ(make<ConfigDoubleValue>("Client.RtDouble.Scale", 1.0, -42.0, -42.0, 0, LOG_OTHER).get(),
              2.75);
}

} // namespace
} // namespace orv
