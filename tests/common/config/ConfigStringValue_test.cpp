#include "common/config/ConfigStringValue.h"

#include "common/config/ConfigShellStringValue.h"

#include "support/ConfigTestFixture.h"

#include <cstdio>

namespace orv {
namespace {

using test::ConfigFixture;
using test::kAnyText;

const std::list<std::string> kRenderModes{"normal", "quads"};

class ConfigStringValueTest : public ConfigFixture {};

TEST_F(ConfigStringValueTest, AllowedValuesAreMatchedExactly)
{
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"normal", true}, {"quads", true}, {"Quads", false}, {"quads ", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        clearLines();
        auto& entry = make<ConfigStringValue>("Client.openGLRenderMode", "quads", kRenderModes, 0x1, LOG_OTHER);
        EXPECT_TRUE(entry.hasAllowedValues());
        EXPECT_EQ(*entry.getAllowedValues(), kRenderModes);
        EXPECT_EQ(entry.setFromString(c.text), c.accepted);
        EXPECT_EQ(entry.isRejected(), !c.accepted);
        EXPECT_EQ(entry.getCurrentValue(), c.accepted ? c.text : "quads");
        if (!c.accepted) {
            EXPECT_EQ(linesWith("W|"),
                      std::vector<std::string>{std::string("W|Illegal value '") + c.text +
                                               "' for config setting Client.openGLRenderMode.  "
                                               "Keeping value 'quads'"});
        }
    }
}

TEST_F(ConfigStringValueTest, LoadFallsBackToTheStoredTextForDisallowedValues)
{
    useXml("<config><Client><openGLRenderMode>fancy</openGLRenderMode></Client></config>");
    auto& entry = make<ConfigStringValue>("Client.openGLRenderMode", "quads", kRenderModes, 0x1, LOG_QTGUI);
    EXPECT_EQ(entry.get(), "quads");
    EXPECT_TRUE(entry.isRejected());
    EXPECT_EQ(linesWith("W|"),
              std::vector<std::string>{"W|Illegal value 'fancy' for config setting "
                                       "Client.openGLRenderMode.  Using default value 'quads'"});

    // A later load of a disallowed text also returns to the stored text.
    useXml("<config><Client><openGLRenderMode>normal</openGLRenderMode></Client></config>");
    auto& second = make<ConfigStringValue>("Client.openGLRenderMode", "quads", kRenderModes, 0x1, LOG_QTGUI);
    EXPECT_EQ(second.get(), "normal");
    useXml("<config><Client><openGLRenderMode>Normal</openGLRenderMode></Client></config>");
    EXPECT_EQ(second.load(), "quads");
}

// A value that refers to itself never finishes expanding: the default and a warning,
// not an exception, for every text kind.
TEST_F(ConfigStringValueTest, SelfReferringValueFallsBackToTheDefault)
{
    useXml("<config><Client><Mode>${Client.Mode}</Mode><Dir>${Client.Dir}</Dir></Client></config>");
    auto& text = make<ConfigStringValue>("Client.Mode", "normal", kRenderModes, 0x1, LOG_OTHER);
    std::string value;
    EXPECT_NO_THROW(value = text.get());
    EXPECT_EQ(value, "normal");
    auto& shell = make<ConfigShellStringValue>("Client.Dir", "${HOME}/x", 0x1, LOG_OTHER);
    EXPECT_NO_THROW(value = shell.get());
    EXPECT_EQ(value, "${HOME}/x");
    EXPECT_EQ(linesWith("W|Illegal value"),
              (std::vector<std::string>{
                  "W|Illegal value '${Client.Mode}' for config setting Client.Mode.  Using default "
                  "value 'normal'",
                  "W|Illegal value '${Client.Dir}' for config setting Client.Dir.  Using default "
                  "value '${HOME}/x'"}));
}

TEST_F(ConfigStringValueTest, LoadPrefersTheLinuxElement)
{
    struct Case {
        const char* xml;
        const char* expected;
    };
    const Case cases[] = {
        {"<config><Client><Name>plain</Name><Name OS=\"Linux\">linux</Name></Client></config>",
         "linux"},
        {"<config><Client><Name OS=\"Linux\">linux</Name><Name>plain</Name></Client></config>",
         "linux"},
        {"<config><Client><Name>plain</Name></Client></config>", "plain"},
        {"<config><Client><Name OS=\"Windows\">win</Name></Client></config>", "stored"},
        {"<config><Client><Name>a &amp; b &lt;c&gt;</Name></Client></config>", "a & b <c>"},
        {"<config/>", "stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        useXml(c.xml);
        auto& entry = make<ConfigStringValue>("Client.Name", "stored", kAnyText, 0x1, LOG_OTHER);
        EXPECT_EQ(entry.get(), c.expected);
        EXPECT_TRUE(entry == c.expected);
        EXPECT_FALSE(entry != c.expected);
    }
}

TEST_F(ConfigStringValueTest, ChangeLineLevelDependsOnTheOldText)
{
    auto& entry = make<ConfigStringValue>("Client.Name", "", kAnyText, 0x1, LOG_OTHER);
    ASSERT_TRUE(entry.setFromString("first"));
    ASSERT_TRUE(entry.setFromString("second"));
    ASSERT_TRUE(entry.setFromString("second"));
    EXPECT_EQ(lines(), (std::vector<std::string>{"T|Dynamic value 'Client.Name' => 'first'",
                                                 "D|Dynamic value 'Client.Name' => 'second'"}));

    clearLines();
    traceComponentMask.store(LOG_CONF);
    auto& traced = make<ConfigStringValue>("Client.Traced", "", kAnyText, 0x1, LOG_OTHER);
    ASSERT_TRUE(traced.setFromString("x"));
    EXPECT_EQ(lines(), std::vector<std::string>{"I|CONF:Dynamic value 'Client.Traced' => 'x'"});

    clearLines();
    traceComponentMask.store(0);
    auto& quiet = make<ConfigStringValue>("Client.Quiet", "old", kAnyText, 0x8, LOG_OTHER);
    ASSERT_TRUE(quiet.setFromString("new"));
    EXPECT_EQ(lines(), std::vector<std::string>{"T|Dynamic value 'Client.Quiet' => 'new'"});
}

// A rejected load puts the stored text back but leaves the equals-default mark as the
// accepted load before it left it; setting that same text again must put the mark right.
TEST_F(ConfigStringValueTest, SettingTheCurrentTextAgainRecomputesAStaleEqualsDefault)
{
    useXml("<config><Client><openGLRenderMode>normal</openGLRenderMode></Client></config>");
    auto& entry = make<ConfigStringValue>("Client.openGLRenderMode", "quads", kRenderModes, 0x1, LOG_QTGUI);
    EXPECT_EQ(entry.get(), "normal");
    EXPECT_FALSE(entry.isEqualsDefault());
    useXml("<config><Client><openGLRenderMode>Normal</openGLRenderMode></Client></config>");
    EXPECT_EQ(entry.load(), "quads");
    clearLines();
    EXPECT_TRUE(entry.setFromString("quads"));
    EXPECT_TRUE(entry.isEqualsDefault());
    EXPECT_EQ(entry.getCurrentValue(), "quads");
    EXPECT_TRUE(lines().empty());
}

TEST_F(ConfigStringValueTest, GuardedSetChangesTheValueWithoutALine)
{
    auto& entry = make<ConfigStringValue>("Client.Name", "a", kAnyText, 0x1, LOG_OTHER);
    EXPECT_TRUE(entry.setFromStringGuarded("b"));
    EXPECT_EQ(entry.getCurrentValue(), "b");
    EXPECT_FALSE(entry.isInUpdate());
    EXPECT_TRUE(lines().empty());

    auto& limited = make<ConfigStringValue>("Client.Mode", "quads", kRenderModes, 0x1, LOG_OTHER);
    EXPECT_FALSE(limited.setFromStringGuarded("other"));
    EXPECT_EQ(limited.getCurrentValue(), "quads");
}

TEST_F(ConfigStringValueTest, RunTimeValueBeforeFirstUseWinsOverTheFile)
{
    useXml("<config><Client><Name>file</Name></Client></config>");
    auto& entry = make<ConfigStringValue>("Client.Name", "stored", kAnyText, 0x1, LOG_OTHER);
    ASSERT_TRUE(entry.setValue("option"));
    EXPECT_EQ(entry.get(), "option");
    EXPECT_EQ(entry.load(), "option");
}

TEST_F(ConfigStringValueTest, PasswordNeverShowsItsValue)
{
    useXml("<config><Server><Auth><Password>s3cret-file</Password></Auth></Server></config>");
    auto& password = make<ConfigPasswordValue>("Server.Auth.Password", "", 0x1, LOG_AUTH);
    EXPECT_TRUE(password.isValueHidden());
    EXPECT_FALSE(password.hasAllowedValues());
    EXPECT_EQ(password.get(), "s3cret-file");
    EXPECT_TRUE(password.setFromString("s3cret-run"));
    EXPECT_TRUE(password.setValue("s3cret-again"));
    EXPECT_EQ(password.toString(), "s3cret-again");
    EXPECT_EQ(password.getValueString(), "s3cret-again");
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"T|Configuration value 'Server.Auth.Password' => set",
                                        "D|Configuration value 'Server.Auth.Password' => set",
                                        "D|Configuration value 'Server.Auth.Password' => set"}));
    for (const std::string& line : lines())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;

    // A text entry copied from the password hides its value as well.
    auto& copy = make<ConfigStringValue>(password);
    EXPECT_TRUE(copy.isValueHidden());
    clearLines();
    EXPECT_TRUE(copy.setFromString("s3cret-copy"));
    EXPECT_EQ(lines(),
              std::vector<std::string>{"D|Configuration value 'Server.Auth.Password' => set"});
}

TEST_F(ConfigStringValueTest, CopyAndMoveKeepEveryField)
{
    useXml("<config><Client><Mode>normal</Mode></Client></config>");
    auto& source = make<ConfigStringValue>("Client.Mode", "quads", kRenderModes, 0x106, LOG_QTGUI);
    EXPECT_EQ(source.get(), "normal");
    source.setKeepStored(true);

    auto& copy = make<ConfigStringValue>(source);
    EXPECT_EQ(copy.getKey(), "Client.Mode");
    EXPECT_EQ(copy.getParentPath(), "Client");
    EXPECT_EQ(copy.getKeyPartCount(), 2);
    EXPECT_EQ(copy.getFlags(), 0x106);
    EXPECT_EQ(copy.getLogMask(), LOG_QTGUI);
    EXPECT_EQ(copy.getCurrentValue(), "normal");
    EXPECT_EQ(copy.getStoredValue(), "quads");
    EXPECT_TRUE(copy.isRegistered());
    EXPECT_TRUE(copy.isLoaded());
    EXPECT_TRUE(copy.isKeepStored());
    EXPECT_FALSE(copy.isValueHidden());
    EXPECT_EQ(*copy.getAllowedValues(), kRenderModes);
    EXPECT_EQ(copy.getValue(), "normal");

    auto& moved = make<ConfigStringValue>(std::move(source));
    EXPECT_EQ(*moved.getAllowedValues(), kRenderModes);
    EXPECT_TRUE(source.getAllowedValues()->empty());
    EXPECT_EQ(source.getKey(), "Client.Mode");
    EXPECT_EQ(source.getCurrentValue(), "normal");
    EXPECT_EQ(moved.getCurrentValue(), "normal");

    auto& secret = make<ConfigPasswordValue>("Server.Pass", "x", 0x1, LOG_SSL);
    auto& movedSecret = make<ConfigStringValue>(std::move(secret));
    EXPECT_TRUE(movedSecret.isValueHidden());
}

TEST_F(ConfigStringValueTest, SetStoredValueMakesTheTextTheDefault)
{
    auto& entry = make<ConfigStringValue>("Client.Name", "a", kAnyText, 0x1, LOG_OTHER);
    EXPECT_TRUE(entry.setStoredValue("b"));
    EXPECT_EQ(entry.storedToString(), "b");
    EXPECT_TRUE(entry.isEqualsDefault());
    auto& limited = make<ConfigStringValue>("Client.Mode", "quads", kRenderModes, 0x1, LOG_OTHER);
    EXPECT_FALSE(limited.setStoredValue("other"));
    EXPECT_EQ(limited.storedToString(), "quads");
}

} // namespace
} // namespace orv
