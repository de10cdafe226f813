// The registry of entries and the remembered values, with real entries that
// load from real XML files through the layered configuration.
#include "common/config/ClientConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <list>
#include <thread>

#include "support/CapturingLogger.h"
#include "common/config/ConfigIntValue.h"
#include "common/config/ConfigStringValue.h"
#include "support/ConfigTestLayers.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::CapturingLogger;
using test::ConfigFileLayer;

const std::list<std::string> anyText;

// Entries must outlive the registry's use of them: tests leak them on purpose.
template <typename T, typename... Args>
T& makeEntry(Args&&... args) {
    return test::newEntry<T>(std::forward<Args>(args)...);
}

std::size_t registeredCount(const std::string& key) {
    std::size_t count = 0;
    for (ConfigEntry* entry : configEntryRegistry()) count += entry->getKey() == key ? 1 : 0;
    return count;
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { test::clientLayers(); }

    std::string writeFile(const std::string& body) {
        const std::string path = dir_.file("c" + std::to_string(++files_) + ".xml");
        EXPECT_TRUE(test::writeWholeFile(path, "<config>" + body + "</config>\n"));
        return path;
    }

    test::TempDir dir_;
    int files_ = 0;
};

TEST_F(RegistryTest, AKeyIsRegisteredOnceWhateverObjectBringsIt) {
    ConfigStringValue& first = makeEntry<ConfigStringValue>("Client.RegTest.Once", "a", anyText, 0x1, 0);
    ConfigStringValue& second = makeEntry<ConfigStringValue>("Client.RegTest.Once", "b", anyText, 0x1, 0);
    rememberValue("Client.RegTest.Once", "remembered");
    EXPECT_TRUE(registerConfigEntry(&first));
    EXPECT_EQ(first.getCurrentValue(), "remembered");
    first.setFromString("changed");
    // Registering again applies nothing.
    EXPECT_TRUE(registerConfigEntry(&first));
    EXPECT_EQ(first.getCurrentValue(), "changed");
    EXPECT_TRUE(registerConfigEntry(&second));
    EXPECT_EQ(second.getCurrentValue(), "b");
    EXPECT_EQ(registeredCount("Client.RegTest.Once"), 1u);
    EXPECT_EQ(findConfigEntry("Client.RegTest.Once"), &first);
    EXPECT_FALSE(registerConfigEntry(nullptr));
}

TEST_F(RegistryTest, LookupComparesExactBytes) {
    ConfigStringValue& entry = makeEntry<ConfigStringValue>("Client.RegTest.Exact", "", anyText, 0x1, 0);
    registerConfigEntry(&entry);
    EXPECT_EQ(findConfigEntry("Client.RegTest.Exact"), &entry);
    for (const char* key : {"client.regtest.exact", "Client.RegTest.Exact ", " Client.RegTest.Exact",
                            "Client.RegTest.Exac", "Client.RegTest"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(findConfigEntry(key), nullptr);
    }
}

TEST_F(RegistryTest, RegistryKeepsRegistrationOrder) {
    std::vector<ConfigEntry*> made;
    for (int i = 0; i < 5; ++i) {
        made.push_back(
            &makeEntry<ConfigIntValue>("Client.RegTest.Order" + std::to_string(4 - i), i, -42, -42, 0x1, 0));
        registerConfigEntry(made.back());
    }
    const std::vector<ConfigEntry*> all = configEntryRegistry();
    auto position = [&all](ConfigEntry* entry) { return std::find(all.begin(), all.end(), entry) - all.begin(); };
    for (std::size_t i = 1; i < made.size(); ++i) EXPECT_LT(position(made[i - 1]), position(made[i]));
}

TEST_F(RegistryTest, RememberedValueWinsOverTheFileAtFirstUse) {
    ConfigFileLayer file(writeFile("<Client><RegTest><Deferred>from-file</Deferred></RegTest></Client>"));
    ConfigStringValue& entry = makeEntry<ConfigStringValue>("Client.RegTest.Deferred", "default", anyText, 0x1, 0);
    EXPECT_FALSE(setDeferredValue("Client.RegTest.Deferred", "first", true));
    EXPECT_FALSE(setDeferredValue("Client.RegTest.Deferred", "from-option", true));
    std::string remembered;
    ASSERT_TRUE(rememberedValue("Client.RegTest.Deferred", remembered));
    EXPECT_EQ(remembered, "from-option");

    CapturingLogger log("debug");
    EXPECT_EQ(entry.get(), "from-option");
    EXPECT_TRUE(log.has("DD", "Client.RegTest.Deferred set by command line option")) << log.text();
    EXPECT_TRUE(log.contains("from-file")) << "the load ran first:\n" << log.text();
}

TEST_F(RegistryTest, DeferredValueWithoutRememberIsDropped) {
    EXPECT_FALSE(setDeferredValue("Client.RegTest.NeverRegistered", "x", false));
    std::string value;
    EXPECT_FALSE(rememberedValue("Client.RegTest.NeverRegistered", value));
}

TEST_F(RegistryTest, RejectedRememberedValueKeepsTheLoadedOne) {
    ConfigFileLayer file(writeFile("<Client><RegTest><Mode>normal</Mode></RegTest></Client>"));
    ConfigStringValue& entry =
        makeEntry<ConfigStringValue>("Client.RegTest.Mode", "quads", std::list<std::string>{"normal", "quads"}, 0x1, 0);
    rememberValue("Client.RegTest.Mode", "sideways");
    CapturingLogger log("debug");
    entry.firstUse();
    EXPECT_EQ(entry.getValue(), "normal");
    EXPECT_TRUE(log.has("WW", "Client.RegTest.Mode: invalid command line option, reverting to normal")) << log.text();
    EXPECT_EQ(registeredCount("Client.RegTest.Mode"), 1u);
    // The registration itself reports the rejection.
    ConfigStringValue& other =
        makeEntry<ConfigStringValue>("Client.RegTest.Mode2", "quads", std::list<std::string>{"normal", "quads"}, 0x1, 0);
    rememberValue("Client.RegTest.Mode2", "sideways");
    EXPECT_FALSE(registerConfigEntry(&other));
}

TEST_F(RegistryTest, ANewerDeferredValueReplacesTheRememberedOne) {
    ConfigStringValue& entry = makeEntry<ConfigStringValue>("Client.RegTest.Newer", "d", anyText, 0x1, 0);
    setDeferredValue("Client.RegTest.Newer", "old", true);
    EXPECT_EQ(entry.get(), "old");
    EXPECT_TRUE(setDeferredValue("Client.RegTest.Newer", "new", false));
    EXPECT_EQ(entry.getValue(), "new");
    std::string remembered;
    ASSERT_TRUE(rememberedValue("Client.RegTest.Newer", remembered));
    EXPECT_EQ(remembered, "new");
    // A rejected text changes nothing and answers false.
    ConfigStringValue& limited =
        makeEntry<ConfigStringValue>("Client.RegTest.NewerLimited", "a", std::list<std::string>{"a", "b"}, 0x1, 0);
    limited.firstUse();
    EXPECT_FALSE(setDeferredValue("Client.RegTest.NewerLimited", "c", true));
    EXPECT_EQ(limited.getValue(), "a");
}

TEST_F(RegistryTest, SetAndRememberRemembersOnlyForUnregisteredEntriesAndAcceptedTexts) {
    ConfigStringValue& registered = makeEntry<ConfigStringValue>("Client.RegTest.SarReg", "d", anyText, 0x1, 0);
    registered.firstUse();
    EXPECT_TRUE(ConfigEntry::setAndRemember(registered, "v"));
    EXPECT_EQ(registered.getValue(), "v");
    std::string value;
    EXPECT_FALSE(rememberedValue("Client.RegTest.SarReg", value));

    ConfigStringValue& fresh = makeEntry<ConfigStringValue>("Client.RegTest.SarNew", "d", anyText, 0x1, 0);
    EXPECT_TRUE(ConfigEntry::setAndRemember(fresh, "kept"));
    ASSERT_TRUE(rememberedValue("Client.RegTest.SarNew", value));
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(fresh.get(), "kept");

    ConfigStringValue& limited =
        makeEntry<ConfigStringValue>("Client.RegTest.SarLimited", "a", std::list<std::string>{"a"}, 0x1, 0);
    EXPECT_FALSE(ConfigEntry::setAndRemember(limited, "z"));
    EXPECT_FALSE(rememberedValue("Client.RegTest.SarLimited", value));
}

TEST_F(RegistryTest, ClearStoredFlagReachesOnlyRegisteredEntries) {
    ConfigStringValue& entry = makeEntry<ConfigStringValue>("Client.RegTest.Stored", "d", anyText, 0x1, 0);
    entry.firstUse();
    entry.setFromString("set");
    ASSERT_TRUE(entry.hasConfiguredState());
    EXPECT_TRUE(clearStoredFlag("Client.RegTest.Stored"));
    EXPECT_FALSE(entry.hasConfiguredState());
    EXPECT_EQ(entry.getValue(), "set");

    ConfigStringValue& unregistered = makeEntry<ConfigStringValue>("Client.RegTest.StoredLater", "d", anyText, 0x1, 0);
    unregistered.setFromString("set");
    EXPECT_FALSE(clearStoredFlag("Client.RegTest.StoredLater"));
    EXPECT_TRUE(unregistered.hasConfiguredState());
    EXPECT_FALSE(clearStoredFlag("client.regtest.stored"));
}

TEST_F(RegistryTest, ConcurrentFirstUseOfOneEntryRegistersItOnce) {
    ConfigFileLayer file(writeFile("<Client><RegTest><Shared>41</Shared></RegTest></Client>"));
    constexpr int threads = 8;
    constexpr int rounds = 20;
    for (int round = 0; round < rounds; ++round) {
        const std::string key = "Client.RegTest.Shared" + std::to_string(round);
        ConfigIntValue& entry = makeEntry<ConfigIntValue>(key, 7, -42, -42, 0x1, 0);
        std::mutex mutex;
        std::condition_variable go;
        bool started = false;
        std::atomic<int> wrong{0};
        std::vector<std::thread> workers;
        for (int i = 0; i < threads; ++i) {
            workers.emplace_back([&] {
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    go.wait(lock, [&] { return started; });
                }
                if (entry.get() != 7) ++wrong;
            });
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            started = true;
        }
        go.notify_all();
        for (std::thread& worker : workers) worker.join();
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_EQ(registeredCount(key), 1u);
        EXPECT_EQ(findConfigEntry(key), &entry);
    }
}

TEST_F(RegistryTest, ConcurrentRegistrationsOfManyEntriesAreAllKept) {
    constexpr int threads = 8;
    constexpr int perThread = 50;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) {
                const std::string key = "Client.RegTest.Many." + std::to_string(t) + "." + std::to_string(i);
                makeEntry<ConfigIntValue>(key, i, -42, -42, 0x1, 0).firstUse();
                // Readers walk the registry while others append to it.
                (void)findConfigEntry("Client.RegTest.Many.0.0");
                (void)configEntryRegistry().size();
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < perThread; ++i)
            EXPECT_EQ(registeredCount("Client.RegTest.Many." + std::to_string(t) + "." + std::to_string(i)), 1u);
}

TEST_F(RegistryTest, ReloadSetsTheEntryOnlyWhenTheFileDiffers) {
    const std::string path =
        writeFile("<Client><RegTest><Reload> 5 </Reload><Same>3</Same></RegTest></Client>");
    test::applicationProperties().setString("application.config", path);
    ConfigIntValue& reload = makeEntry<ConfigIntValue>("Client.RegTest.Reload", 1, -42, -42, 0x1, 0);
    ConfigIntValue& same = makeEntry<ConfigIntValue>("Client.RegTest.Same", 3, -42, -42, 0x1, 0);
    ConfigIntValue& absent = makeEntry<ConfigIntValue>("Client.RegTest.NotInFile", 3, -42, -42, 0x1, 0);
    reload.firstUse();
    same.firstUse();
    absent.firstUse();
    EXPECT_TRUE(reloadFromConfigFile("Client.RegTest.Reload"));
    EXPECT_EQ(reload.getValue(), 5);
    EXPECT_FALSE(reloadFromConfigFile("Client.RegTest.Reload"));
    EXPECT_FALSE(reloadFromConfigFile("Client.RegTest.Same"));
    EXPECT_FALSE(reloadFromConfigFile("Client.RegTest.NotInFile"));
    EXPECT_FALSE(reloadFromConfigFile("Client.RegTest.Unregistered"));
    test::applicationProperties().remove("application.config");
}

}  // namespace
}  // namespace orv
