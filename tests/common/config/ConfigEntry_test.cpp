#include "common/config/ConfigEntry.h"

#include "common/config/ConfigBoolValue.h"
#include "common/config/ConfigFilePathValue.h"
#include "common/config/ConfigIntValue.h"
#include "common/config/ConfigShellStringValue.h"
#include "common/config/ConfigStringValue.h"
#include "support/ConfigTestFixture.h"

#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/Util/XMLConfiguration.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <sstream>
#include <thread>

#include "common/config/ClientConfig.h"

namespace orv {
namespace {

using test::ConfigFixture;
using test::kAnyText;

class ConfigEntryTest : public ConfigFixture {
protected:
    // What writeEntryElement writes for the entry, read back from a real file.
    std::string element(const ConfigEntry& entry, bool commented, bool empty)
    {
        const std::string path = dir_.file("element.txt");
        FILE* file = std::fopen(path.c_str(), "w");
        EXPECT_NE(file, nullptr);
        writeEntryElement(entry, file, commented, empty);
        std::fclose(file);
        return test::readWholeFile(path);
    }

    // Parses the element inside a root element; returns the configuration over it.
    Poco::AutoPtr<Poco::Util::XMLConfiguration> parse(const std::string& elementText)
    {
        std::istringstream in("<config>\n  " + elementText + "</config>\n");
        return new Poco::Util::XMLConfiguration(in);
    }
};

TEST_F(ConfigEntryTest, KeyIsSplitIntoPartsParentAndLeaf)
{
    struct Case {
        const char* key;
        std::vector<std::string> parts;
        const char* parent;
        const char* leaf;
    };
    const Case cases[] = {
        {"Client.Log.FileSize", {"Client", "Log", "FileSize"}, "Client.Log", "FileSize"},
        {"Single", {"Single"}, "", "Single"},
        {"a..b", {"a", "", "b"}, "a.", "b"},
        {"a.b..", {"a", "b", "", ""}, "a.b.", ""},
        {"a.b.", {"a", "b", ""}, "a.b", ""},
        {"Client.Log.FileSize[@OS=]", {"Client", "Log", "FileSize[@OS=]"}, "Client.Log",
         "FileSize[@OS=]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto& entry = make<ConfigIntValue>(c.key, 0, -42, -42, 0x1, LOG_OTHER);
        EXPECT_EQ(entry.getKey(), c.key);
        EXPECT_EQ(entry.getKeyParts(), c.parts);
        EXPECT_EQ(entry.getKeyPartCount(), static_cast<int>(c.parts.size()));
        EXPECT_EQ(entry.getParentPath(), c.parent);
        EXPECT_EQ(entry.getLeafName(), c.leaf);
    }
}

TEST_F(ConfigEntryTest, GuestAlternativeKeys)
{
    EXPECT_EQ(guestAlternativeKey("Client.Log.Format"), "");
    EXPECT_EQ(guestAlternativeKey("Server.Log.Level"), "Server.MultiSession.GuestServer.Log.Level");
    EXPECT_TRUE(isGuestAlternativeKey("Server.MultiSession.GuestServer.Log.Level"));
    EXPECT_TRUE(isGuestAlternativeKey("Server.MultiSession.Guest"));
    EXPECT_FALSE(isGuestAlternativeKey("Server.Log.Level"));
}

TEST_F(ConfigEntryTest, FreshEntryStateMarks)
{
    auto& entry = make<ConfigStringValue>("Client.Name", "x", kAnyText, 0x1, LOG_OTHER);
    EXPECT_EQ(entry.getType(), 0);
    EXPECT_FALSE(entry.hasRange());
    EXPECT_EQ(entry.getMin(), -42);
    EXPECT_EQ(entry.getMax(), -42);
    EXPECT_TRUE(entry.hasConfiguredState());
    EXPECT_FALSE(entry.isLoaded());
    EXPECT_FALSE(entry.isKeyFound());
    EXPECT_TRUE(entry.isEqualsDefault());
    EXPECT_FALSE(entry.isRegistered());
    EXPECT_FALSE(entry.isKeepStored());
    EXPECT_FALSE(entry.isSetAtRunTime());
    EXPECT_EQ(entry.getChangeCallback(), nullptr);
    EXPECT_EQ(entry.getCallbackMode(), 1);
    EXPECT_FALSE(entry.isInUpdate());
    EXPECT_TRUE(entry.isShowValue());
    EXPECT_FALSE(entry.isRejected());
}

bool someCallback(const std::string&, const std::string&, bool&, bool&) { return true; }

TEST_F(ConfigEntryTest, FirstUseLoadsOnceRegistersOnceAndAttachesTheCallback)
{
    useXml("<config><Client><Number>8</Number></Client></config>");
    auto& entry = make<ConfigIntValue>("Client.Number", 5, -42, -42, 0x1, LOG_OTHER);
    EXPECT_EQ(entry.get(someCallback), 8);
    useXml("<config><Client><Number>9</Number></Client></config>");
    EXPECT_EQ(entry.get(), 8);
    EXPECT_EQ(entry.getValue(), 8);
    EXPECT_TRUE(entry.isRegistered());
    EXPECT_EQ(findConfigEntry("Client.Number"), &entry);
    EXPECT_EQ(entry.getChangeCallback(), &someCallback);
    EXPECT_EQ(entry.getCallbackMode(), 0);
    // A later explicit load reads again.
    EXPECT_EQ(entry.load(), 9);

    // getValue alone loads but does not register.
    const std::string otherKey = uniqueKey("Client.Other");
    auto& unregistered = make<ConfigIntValue>(otherKey, 5, -42, -42, 0x1, LOG_OTHER);
    EXPECT_EQ(unregistered.getValue(), 5);
    EXPECT_TRUE(unregistered.isLoaded());
    EXPECT_FALSE(unregistered.isRegistered());
    EXPECT_EQ(findConfigEntry(otherKey), nullptr);
}

TEST_F(ConfigEntryTest, RememberedValueIsAppliedAfterTheLoad)
{
    const std::string key = uniqueKey("Client.Remembered");
    useXml("<config><Client><" + key.substr(7) + ">8</" + key.substr(7) + "></Client></config>");
    rememberValue(key, "11");
    auto& entry = make<ConfigIntValue>(key, 5, -42, -42, 0x1, LOG_OTHER);
    EXPECT_EQ(entry.get(), 11);
    EXPECT_TRUE(entry.isSetAtRunTime());
    EXPECT_EQ(linesWith("value '" + key + "'"),
              (std::vector<std::string>{"D|Configuration value '" + key + "' => '8'",
                                        "D|Configuration value '" + key + "' => '11'"}));
}

TEST_F(ConfigEntryTest, ConcurrentFirstUseRegistersAndLoadsOnce)
{
    for (int round = 0; round < 20; ++round) {
        const std::string numberKey = uniqueKey("Client.Conc.Number");
        const std::string nameKey = uniqueKey("Client.Conc.Name");
        const std::string flagKey = uniqueKey("Client.Conc.Flag");
        const auto leaf = [](const std::string& k) { return k.substr(12); };
        useXml("<config><Client><Conc><" + leaf(numberKey) + ">8</" + leaf(numberKey) + "><" +
               leaf(nameKey) + ">file</" + leaf(nameKey) + "><" + leaf(flagKey) + ">false</" +
               leaf(flagKey) + "></Conc></Client></config>");
        // A remembered value is applied by the registration: every reader must see it.
        rememberValue(numberKey, "9");
        auto& number = make<ConfigIntValue>(numberKey, 5, -42, -42, 0x1, LOG_OTHER);
        auto& name = make<ConfigStringValue>(nameKey, "x", kAnyText, 0x1, LOG_OTHER);
        auto& flag = make<ConfigBoolValue>(flagKey, true, 0x1, LOG_OTHER);
        clearLines();
        std::atomic<int> ready{0};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                ++ready;
                while (ready.load() < 8)
                    std::this_thread::yield();
                for (int i = 0; i < 50; ++i) {
                    if (number.get() != 9 || name.get() != "file" || flag.get())
                        ++wrong;
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_TRUE(isRegisteredEntry(number));
        EXPECT_TRUE(isRegisteredEntry(name));
        EXPECT_TRUE(isRegisteredEntry(flag));
        // One load and one registration each: one change line each, and one more for
        // the remembered value.
        EXPECT_EQ(linesWith("value 'Client.Conc.").size(), 4u);
        EXPECT_EQ(linesWith("set by command line option").size(), 1u);
    }
}

TEST_F(ConfigEntryTest, RunTimeChangesAreSeenByConcurrentReaders)
{
    setLevel("warning");
    auto& number = make<ConfigIntValue>("Client.Number", 0, -42, -42, 0x8, LOG_OTHER);
    auto& name = make<ConfigStringValue>("Client.Name", "start", kAnyText, 0x8, LOG_OTHER);
    number.firstUse();
    name.firstUse();
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        int last = 0;
        while (!done.load()) {
            const int v = number.get();
            const std::string s = name.get();
            if (v < last || (s != "start" && s.rfind("value-", 0) != 0))
                ++bad;
            last = v;
        }
    });
    for (int i = 1; i <= 2000; ++i) {
        number.setValue(i);
        name.setFromString("value-" + std::to_string(i));
    }
    done = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(number.get(), 2000);
    EXPECT_EQ(name.get(), "value-2000");
}

TEST_F(ConfigEntryTest, GuestShadowIsCreatedOnceForServerKeysWithFlag40)
{
    const std::string key = uniqueKey("Server.Shadowed.Level");
    const std::string leaf = key.substr(16);
    useXml("<config><Server><Shadowed><" + leaf + ">debug</" + leaf + "></Shadowed></Server></config>");
    auto& level = make<ConfigStringValue>(key, "information", kAnyText, 0x41, LOG_OTHER);
    EXPECT_EQ(level.get(), "debug");
    const std::string guestKey = "Server.MultiSession.Guest" + key;
    ConfigEntry* shadow = findConfigEntry(guestKey);
    ASSERT_NE(shadow, nullptr);
    ASSERT_TRUE(layers().has(guestKey));
    EXPECT_EQ(layers().getString(guestKey), "");
    EXPECT_EQ(shadow->getFlags(), 0x45);
    EXPECT_EQ(shadow->getCallbackMode(), 0);
    EXPECT_TRUE(shadow->isLoaded());
    EXPECT_TRUE(shadow->isRegistered());

    // Loading again makes no further shadow; the shadow itself has none.
    const std::size_t before = configEntryRegistry().size();
    level.load();
    level.load();
    EXPECT_EQ(configEntryRegistry().size(), before);
    EXPECT_EQ(findConfigEntry(guestAlternativeKey(guestKey)), nullptr);

    const std::string clientKey = uniqueKey("Client.Shadowed");
    auto& client = make<ConfigIntValue>(clientKey, 1, -42, -42, 0x41, LOG_OTHER);
    client.firstUse();
    EXPECT_EQ(configEntryRegistry().size(), before + 1);
    const std::string boolKey = uniqueKey("Server.Shadowed.Flag");
    auto& server = make<ConfigBoolValue>(boolKey, true, 0x41, LOG_OTHER);
    server.firstUse();
    EXPECT_NE(findConfigEntry("Server.MultiSession.Guest" + boolKey), nullptr);
    EXPECT_EQ(layers().getString("Server.MultiSession.Guest" + boolKey), "true");
    const std::string plainKey = uniqueKey("Server.Shadowed.Plain");
    auto& plain = make<ConfigIntValue>(plainKey, 1, -42, -42, 0x1, LOG_OTHER);
    plain.firstUse();
    EXPECT_EQ(findConfigEntry("Server.MultiSession.Guest" + plainKey), nullptr);
}

TEST_F(ConfigEntryTest, GuestAlternativeSuppliesTheValueWhenTheSwitchIsOn)
{
    useXml("<config><Server><Number>3</Number><MultiSession><GuestServer><Number>7</Number>"
           "</GuestServer></MultiSession></Server></config>");
    setGuestAlternativeEnabled(true);
    auto& number = make<ConfigIntValue>("Server.Number", 1, -42, -42, 0x41, LOG_OTHER);
    const int value = number.get();
    auto& plain = make<ConfigIntValue>("Server.Number", 1, -42, -42, 0x1, LOG_OTHER);
    const int plainValue = plain.get();
    setGuestAlternativeEnabled(false);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(plainValue, 3);
}

// A guest value that refers to itself never finishes expanding: the guest default and a
// warning, not an exception out of the reader.
TEST_F(ConfigEntryTest, SelfReferringGuestAlternativeFallsBackToTheGuestDefault)
{
    useXml("<config><Server><MultiSession><GuestServer>"
           "<Count>${Server.MultiSession.GuestServer.Count}</Count>"
           "<Name>${Server.MultiSession.GuestServer.Name}</Name>"
           "</GuestServer></MultiSession></Server></config>");
    setGuestAlternativeEnabled(true);
    auto& count = make<ConfigIntValue>("Server.Count", 2, -42, -42, 0x41, LOG_OTHER);
    int countValue = 0;
    EXPECT_NO_THROW(countValue = count.get());
    auto& name = make<ConfigStringValue>("Server.Name", "main", kAnyText, 0x41, LOG_OTHER);
    std::string nameValue = "unset";
    EXPECT_NO_THROW(nameValue = name.get());
    setGuestAlternativeEnabled(false);
    EXPECT_EQ(countValue, 2);
    EXPECT_TRUE(count.isRejected());
    EXPECT_EQ(nameValue, "");
    EXPECT_TRUE(name.isRejected());
    EXPECT_EQ(linesWith("W|"),
              (std::vector<std::string>{
                  "W|Illegal value '${Server.MultiSession.GuestServer.Count}' for config setting "
                  "Server.Count.  Using default value '2' (alt.)",
                  "W|Illegal value '${Server.MultiSession.GuestServer.Name}' for config setting "
                  "Server.Name.  Using default value '' (alt.)"}));
}

// Every kind shares one load: a configured value that cannot be read (it refers to itself)
// after a run-time set keeps the run-time value with one "Keeping value" warning and the
// rejected mark, whatever the kind.
TEST_F(ConfigEntryTest, UnreadableValueAfterARunTimeSetKeepsItInEveryKind)
{
    struct Case {
        const char* leaf;
        ConfigValue<std::string>* text; // the text kinds
        ConfigIntValue* number;
        ConfigBoolValue* flag;
        const char* kept;
    };
    const std::string run = getRunPath();
    auto& text = make<ConfigStringValue>("Client.Unreadable.Text", "a", kAnyText, 0, LOG_OTHER);
    auto& shell = make<ConfigShellStringValue>("Client.Unreadable.Shell", "a", 0, LOG_OTHER);
    auto& path = make<ConfigFilePathValue>("Client.Unreadable.Path", "a", 0, LOG_OTHER);
    auto& number = make<ConfigIntValue>("Client.Unreadable.Number", 1, -42, -42, 0, LOG_OTHER);
    auto& flag = make<ConfigBoolValue>("Client.Unreadable.Flag", false, 0, LOG_OTHER);
    ASSERT_TRUE(text.setFromString("b"));
    ASSERT_TRUE(shell.setFromString("b"));
    ASSERT_TRUE(path.setFromString("/abs/b"));
    ASSERT_TRUE(number.setFromString("2"));
    ASSERT_TRUE(flag.setFromString("true"));
    const Case cases[] = {
        {"Text", &text, nullptr, nullptr, "b"},
        {"Shell", &shell, nullptr, nullptr, "b"},
        {"Path", &path, nullptr, nullptr, "/abs/b"},
        {"Number", nullptr, &number, nullptr, "2"},
        {"Flag", nullptr, nullptr, &flag, "true"},
    };
    std::string xml = "<config><Client><Unreadable>";
    for (const Case& c : cases)
        xml += std::string("<") + c.leaf + ">${Client.Unreadable." + c.leaf + "}</" + c.leaf + ">";
    useXml(xml + "</Unreadable></Client></config>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leaf);
        clearLines();
        const std::string key = std::string("Client.Unreadable.") + c.leaf;
        ConfigEntry* entry = nullptr;
        if (c.text != nullptr) {
            EXPECT_NO_THROW(c.text->load());
            entry = c.text;
            EXPECT_TRUE(c.text->isRejected());
        } else if (c.number != nullptr) {
            EXPECT_NO_THROW(c.number->load());
            entry = c.number;
            EXPECT_TRUE(c.number->isRejected());
        } else {
            EXPECT_NO_THROW(c.flag->load());
            entry = c.flag;
            EXPECT_TRUE(c.flag->isRejected());
        }
        EXPECT_EQ(entry->effectiveToString(), c.kept);
        EXPECT_EQ(linesWith("W|"), std::vector<std::string>{"W|Illegal value '${" + key +
                                                            "}' for config setting " + key +
                                                            ".  Keeping value '" + c.kept + "'"});
    }
}

TEST_F(ConfigEntryTest, StoreToConfigurationAndStoreIfMissing)
{
    auto& number = make<ConfigIntValue>("Client.Number", 5, -42, -42, 0x1, LOG_OTHER);
    EXPECT_FALSE(number.isConfigured());
    number.storeToConfiguration();
    EXPECT_TRUE(number.isConfigured());
    EXPECT_EQ(layers().getString("Client.Number"), "5");

    useXml("<config><Client><Name>file</Name></Client></config>");
    auto& name = make<ConfigStringValue>("Client.Name", "default", kAnyText, 0x1, LOG_OTHER);
    name.storeIfMissing(layers());
    EXPECT_EQ(layers().getString("Client.Name"), "file");
    auto& other = make<ConfigStringValue>("Client.Other", "default", kAnyText, 0x1, LOG_OTHER);
    other.storeIfMissing(layers());
    EXPECT_EQ(layers().getString("Client.Other"), "default");

    EXPECT_FALSE(name.isRegisteredAndInFile());
    name.firstUse();
    EXPECT_TRUE(name.isRegisteredAndInFile());
    other.firstUse();
    EXPECT_FALSE(other.isRegisteredAndInFile());
}

TEST_F(ConfigEntryTest, WriteToConfigEnabledDecisionTable)
{
    struct Case {
        int flags;
        bool changed;
        bool keepStored;
        int mode;
        bool userFile;
        bool expected;
    };
    const Case cases[] = {
        {0x201, true, false, 2, false, false},  {0x201, true, false, 1, false, false},
        {0x401, true, false, 2, false, false},  {0x1082, false, false, 1, false, true},
        {0x102, false, false, 1, false, false}, {0x102, true, false, 1, false, true},
        {0x102, false, false, 2, false, true},  {0x81, false, false, 1, false, true},
        {0x801, true, false, 1, false, false},  {0x801, false, false, 2, false, false},
        {0x801, true, false, 2, false, true},   {0x81, true, false, 1, true, false},
        {0x91, false, false, 1, true, true},    {0x11, true, false, 1, true, true},
        {0x11, false, false, 1, true, false},   {0x102, true, true, 1, false, false},
        {0x102, true, true, 2, false, true},    {0x81, false, false, 0, false, true},
        {0x801, true, false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags) + " mode " + std::to_string(c.mode));
        auto& entry = make<ConfigIntValue>("Client.Number", 5, -42, -42, c.flags, LOG_OTHER);
        if (c.changed)
            entry.setValue(6);
        entry.setKeepStored(c.keepStored);
        EXPECT_EQ(writeToConfigEnabled(entry, c.mode, c.userFile), c.expected);
    }
}

TEST_F(ConfigEntryTest, UnknownWriteModeIsRefusedWithACriticalLine)
{
    auto& entry = make<ConfigIntValue>("Client.Number", 5, -42, -42, 0x1, LOG_OTHER);
    EXPECT_FALSE(writeToConfigEnabled(entry, 0, false));
    EXPECT_FALSE(writeToConfigEnabled(entry, 4, false));
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "C|Unknown writeToConfigEnabled type/flag value 0/1",
                           "C|Unknown writeToConfigEnabled type/flag value 4/1"}));
}

TEST_F(ConfigEntryTest, IsAtDefaultHonoursNoCommentAndKeepStored)
{
    auto& plain = make<ConfigIntValue>("Client.Number", 5, -42, -42, 0x1, LOG_OTHER);
    EXPECT_TRUE(plain.isAtDefault());
    plain.setValue(6);
    EXPECT_FALSE(plain.isAtDefault());
    plain.setKeepStored(true);
    EXPECT_TRUE(plain.isAtDefault());
    auto& noComment = make<ConfigIntValue>("Client.Number", 5, -42, -42, 0x1082, LOG_OTHER);
    EXPECT_FALSE(noComment.isAtDefault());
}

TEST_F(ConfigEntryTest, EntryElementForms)
{
    auto& fileSize = make<ConfigIntValue>("Client.Log.FileSize", 24576, -42, -42, 0x1, LOG_OTHER);
    EXPECT_EQ(element(fileSize, true, false), "<!-- <FileSize>24576</FileSize> -->\n");
    fileSize.setValue(32768);
    EXPECT_EQ(element(fileSize, false, false), "<FileSize>32768</FileSize>\n");
    EXPECT_EQ(element(fileSize, false, true), "<FileSize></FileSize>\n");
    EXPECT_EQ(element(fileSize, true, true), "<!-- <FileSize></FileSize> -->\n");
    fileSize.setKeepStored(true);
    EXPECT_EQ(element(fileSize, false, false), "<FileSize>24576</FileSize>\n");

    auto& selector = make<ConfigIntValue>("Client.Log.FileSize[@OS=]", 1, -42, -42, 0x1, LOG_OTHER);
    EXPECT_EQ(element(selector, false, false), "<FileSize>1</FileSize>\n");
}

TEST_F(ConfigEntryTest, EntryElementTextIsEscapedAndParsesAgain)
{
    const char* values[] = {"a<b>c", "a&b", "x &amp; y", "1 < 2 && 3 > 2", "--", "a--b",
                            "ends-", "-starts", "]]>", "quote \" and ' apostrophe", "",
                            " padded ", "tab\tin"};
    for (const char* value : values) {
        for (bool commented : {false, true}) {
            SCOPED_TRACE(std::string(value) + (commented ? " commented" : ""));
            auto& entry = make<ConfigStringValue>("Client.Text", value, kAnyText, 0x1, LOG_OTHER);
            const std::string text = element(entry, commented, false);
            Poco::AutoPtr<Poco::Util::XMLConfiguration> parsed;
            ASSERT_NO_THROW(parsed = parse(text)) << text;
            if (!commented) {
                EXPECT_EQ(parsed->getString("Text", "<missing>"), value) << text;
            } else {
                EXPECT_FALSE(parsed->has("Text")) << text;
            }
        }
    }
    // Characters that XML cannot carry must not make the file unreadable: a carriage
    // return comes back as itself, the rest as U+FFFD; valid UTF-8 comes back unchanged.
    struct Lossy {
        const char* value;
        const char* readBack;
    };
    const Lossy lossy[] = {
        {"a\rb", "a\rb"},
        {"a\r\nb", "a\r\nb"},
        {"a\x01" "b", "a\xEF\xBF\xBD" "b"},
        {"\x1b[0m", "\xEF\xBF\xBD[0m"},
        {"caf\xe9", "caf\xEF\xBF\xBD"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"\xe2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xef\xbf\xbe", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xf4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Lossy& c : lossy) {
        for (bool commented : {false, true}) {
            SCOPED_TRACE(testing::PrintToString(std::string(c.value)) +
                         (commented ? " commented" : ""));
            auto& entry = make<ConfigStringValue>("Client.Text", c.value, kAnyText, 0x1, LOG_OTHER);
            const std::string text = element(entry, commented, false);
            Poco::AutoPtr<Poco::Util::XMLConfiguration> parsed;
            ASSERT_NO_THROW(parsed = parse(text)) << testing::PrintToString(text);
            if (!commented) {
                EXPECT_EQ(parsed->getString("Text", "<missing>"), c.readBack);
            } else {
                EXPECT_FALSE(parsed->has("Text"));
            }
        }
    }

    auto& brackets = make<ConfigStringValue>("Client.Text", "a<b>c&d", kAnyText, 0x1, LOG_OTHER);
    EXPECT_EQ(element(brackets, false, false), "<Text>a&lt;b&gt;c&amp;d</Text>\n");
    EXPECT_EQ(element(brackets, true, false), "<!-- <Text>a&lt;b&gt;c&amp;d</Text> -->\n");
    auto& dashes = make<ConfigStringValue>("Client.Text", "a--b", kAnyText, 0x1, LOG_OTHER);
    EXPECT_EQ(element(dashes, true, false), "<!-- <Text></Text> -->\n");
    EXPECT_EQ(element(dashes, false, false), "<Text>a--b</Text>\n");
}

TEST_F(ConfigEntryTest, PasswordIsNeverWrittenToTheFile)
{
    auto& password = make<ConfigPasswordValue>("Server.Auth.Password", "", 0x81, LOG_AUTH);
    password.setFromString("s3cret");
    for (bool commented : {false, true})
        for (bool empty : {false, true})
            EXPECT_EQ(element(password, commented, empty), "<!-- <Password></Password> -->\n");
    auto& copy = make<ConfigStringValue>(password);
    EXPECT_EQ(element(copy, false, false), "<!-- <Password></Password> -->\n");
}

// Runs in a fresh process (the threadsafe death-test style re-executes the program),
// so the client configuration object does not exist yet when the entry is first read.
int readBeforeAndAfterTheConfigurationExists()
{
    if (ClientConfig::instance() != nullptr)
        return 10;
    auto* number = new ConfigIntValue("Client.Early.Number", 5, -42, -42, 0x1, LOG_OTHER);
    auto* name = new ConfigStringValue("Client.Early.Name", "x", test::kAnyText, 0x1, LOG_OTHER);
    if (number->get() != 5 || name->get() != "x" || number->isLoaded())
        return 11;
    if (findConfigEntry("Client.Early.Number") != number)
        return 12;
    test::TempDir dir;
    const std::string path = dir.file("early.xml");
    test::writeWholeFile(path, "<config><Client><Early><Number>8</Number><Name>file</Name>"
                               "</Early></Client></config>");
    test::clientLayers();
    test::ConfigFileLayer file(path);
    if (number->get() != 8 || name->get() != "file" || !number->isLoaded())
        return 13;
    return 0;
}

TEST(ConfigEntryEarly, AnEntryReadBeforeTheConfigurationExistsLoadsLater)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(readBeforeAndAfterTheConfigurationExists()), ::testing::ExitedWithCode(0),
                "");
}

} // namespace
} // namespace orv
