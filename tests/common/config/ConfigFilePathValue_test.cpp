#include "common/config/ConfigFilePathValue.h"

#include "support/ConfigTestFixture.h"

#include <Poco/Path.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace orv {
namespace {

using test::ConfigFixture;

class ConfigFilePathValueTest : public ConfigFixture {
protected:
    void SetUp() override
    {
        ConfigFixture::SetUp();
        // The directory entries, as the start-up sets them, once for the process.
        static const bool pathsSet = [] {
            test::applicationProperties().setString(
                "application.dir", Poco::Path::temp() + "orv-filepath-test/bin/");
            initPathEntries();
            return true;
        }();
        (void)pathsSet;
        runPath_ = getRunPath();
        confPath_ = getConfPath();
        ASSERT_FALSE(runPath_.empty());
        ASSERT_EQ(runPath_.back(), '/');
        ASSERT_EQ(confPath_.back(), '/');
    }

    std::string element(const ConfigEntry& entry, bool commented)
    {
        const std::string path = dir_.file("element.txt");
        FILE* file = std::fopen(path.c_str(), "w");
        EXPECT_NE(file, nullptr);
        writeEntryElement(entry, file, commented, false);
        std::fclose(file);
        return test::readWholeFile(path);
    }

    std::string runPath_;
    std::string confPath_;
};

TEST_F(ConfigFilePathValueTest, SelfReferringValueFallsBackToTheDefault)
{
    useXml("<config><Client><OpenGL><FShaderYUV444p>${Client.OpenGL.FShaderYUV444p}</FShaderYUV444p>"
           "</OpenGL></Client></config>");
    auto& entry = make<ConfigFilePathValue>("Client.OpenGL.FShaderYUV444p", "", 0x1, LOG_OTHER);
    std::string value;
    EXPECT_NO_THROW(value = entry.get());
    EXPECT_EQ(value, runPath_);
    EXPECT_EQ(linesWith("W|Illegal value"),
              std::vector<std::string>{"W|Illegal value '${Client.OpenGL.FShaderYUV444p}' for config "
                                       "setting Client.OpenGL.FShaderYUV444p.  Using default value ''"});
}

TEST_F(ConfigFilePathValueTest, EmptyDefaultResolvesToTheRunDirectory)
{
    auto& shader = make<ConfigFilePathValue>("Client.OpenGL.VShaderYUV420p", "", 0x1, LOG_OTHER);
    EXPECT_EQ(shader.getCurrentValue(), "");
    EXPECT_EQ(shader.storedToString(), "");
    EXPECT_TRUE(shader.isShowValue());
    EXPECT_EQ(shader.get(), runPath_);
    EXPECT_EQ(shader.effectiveToString(), runPath_);
    EXPECT_EQ(shader.toString(), "");
    EXPECT_EQ(shader.getFileName(), "");
    EXPECT_TRUE(shader.isEqualsDefault());
    EXPECT_EQ(element(shader, shader.isAtDefault()),
              "<!-- <VShaderYUV420p></VShaderYUV420p> -->\n");
}

TEST_F(ConfigFilePathValueTest, ConfPathResolvesAgainstTheConfigurationDirectory)
{
    auto& key = make<ConfigConfPathValue>("openSSL.client.privateKeyFile", "defaultKey.pem", 0x1, LOG_SSL);
    EXPECT_EQ(key.storedToString(), "defaultKey.pem");
    EXPECT_EQ(key.toString(), "defaultKey.pem");
    EXPECT_EQ(key.get(), confPath_ + "defaultKey.pem");
    EXPECT_EQ(key.toString(), "defaultKey.pem");
    EXPECT_EQ(key.getFileName(), "defaultKey.pem");
    EXPECT_EQ(key.getBaseDirectory(""), confPath_);
}

TEST_F(ConfigFilePathValueTest, ConfiguredPathsRelativeAndAbsolute)
{
    struct Case {
        std::string configured;
        std::string resolved;
        std::string written;
    };
    const std::string run = runPath_;
    const Case cases[] = {
        {"shader.vert", run + "shader.vert", "shader.vert"},
        {"  sub/shader.vert \t", run + "sub/shader.vert", "sub/shader.vert"},
        {"/opt/shaders/a.frag", "/opt/shaders/a.frag", "/opt/shaders/a.frag"},
        {run + "inside.frag", run + "inside.frag", "inside.frag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        useXml("<config><Client><OpenGL><FShaderNV12>" + c.configured +
               "</FShaderNV12></OpenGL></Client></config>");
        auto& entry = make<ConfigFilePathValue>("Client.OpenGL.FShaderNV12", "", 0x1, LOG_OTHER);
        EXPECT_EQ(entry.get(), c.resolved);
        EXPECT_EQ(entry.toString(), c.written);
        EXPECT_FALSE(entry.isEqualsDefault());
        EXPECT_TRUE(entry.isSetAtRunTime());
        EXPECT_EQ(element(entry, false), "<FShaderNV12>" + c.written + "</FShaderNV12>\n");
    }
}

TEST_F(ConfigFilePathValueTest, ChangeLineOnlyWhenTheResolvedPathChanges)
{
    auto& entry = make<ConfigFilePathValue>("Client.OpenGL.FShaderRGB", "", 0x1, LOG_OTHER);
    entry.firstUse();
    clearLines();
    EXPECT_TRUE(entry.setFromString("a.frag"));
    EXPECT_TRUE(entry.setFromString("a.frag"));
    EXPECT_TRUE(entry.setFromString(runPath_ + "a.frag"));
    EXPECT_EQ(lines(), std::vector<std::string>{
                           "D|Configuration value 'Client.OpenGL.FShaderRGB changed value '" +
                           runPath_ + "' => 'a.frag'"});
    EXPECT_TRUE(entry.setValue(""));
    EXPECT_TRUE(entry.isEqualsDefault());

    auto& quiet = make<ConfigFilePathValue>("Client.OpenGL.Quiet", "", 0x8, LOG_OTHER);
    clearLines();
    EXPECT_TRUE(quiet.setFromString("b.frag"));
    EXPECT_TRUE(lines().empty());
}

TEST_F(ConfigFilePathValueTest, StoreToConfigurationStoresTheResolvedPath)
{
    auto& cert = make<ConfigConfPathValue>("openSSL.client.certificateFile", "defaultCert.pem", 0x1, LOG_SSL);
    cert.storeToConfiguration();
    EXPECT_EQ(layers().getString("openSSL.client.certificateFile"),
              confPath_ + "defaultCert.pem");
    EXPECT_TRUE(cert.isConfigured());
    EXPECT_TRUE(cert.isEqualsDefault());
}

TEST_F(ConfigFilePathValueTest, RunTimePathWinsOverTheFile)
{
    useXml("<config><Client><OpenGL><FShaderRGB>file.frag</FShaderRGB></OpenGL></Client>"
           "</config>");
    auto& entry = make<ConfigFilePathValue>("Client.OpenGL.FShaderRGB", "", 0x1, LOG_OTHER);
    EXPECT_TRUE(entry.setFromString("/abs/run.frag"));
    EXPECT_EQ(entry.get(), "/abs/run.frag");
    EXPECT_EQ(entry.load(), "/abs/run.frag");
}

// A path entry's first use reads its base directory, itself an entry: concurrent first
// readers must all get the resolved path, and the entry loads once.
TEST_F(ConfigFilePathValueTest, ConcurrentFirstReadersAllGetTheResolvedPath)
{
    for (int round = 0; round < 10; ++round) {
        const std::string key = "Client.OpenGL.Conc" + std::to_string(round);
        const std::string leaf = key.substr(14);
        useXml("<config><Client><OpenGL><" + leaf + ">conc.frag</" + leaf +
               "></OpenGL></Client></config>");
        auto& shader = make<ConfigFilePathValue>(key, "", 0x1, LOG_OTHER);
        auto& cert = make<ConfigConfPathValue>("openSSL.client.Conc" + std::to_string(round),
                                               "conc.pem", 0x1, LOG_SSL);
        clearLines();
        std::atomic<int> ready{0};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                ++ready;
                while (ready.load() < 8)
                    std::this_thread::yield();
                for (int i = 0; i < 20; ++i) {
                    if (shader.get() != runPath_ + "conc.frag" || cert.get() != confPath_ + "conc.pem" ||
                        shader.toString() != "conc.frag")
                        ++wrong;
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_EQ(findConfigEntry(key), &shader);
        EXPECT_EQ(linesWith("value '" + key + " changed value").size(), 1u);
    }
}

} // namespace
} // namespace orv
