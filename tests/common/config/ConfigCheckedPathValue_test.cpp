#include "common/config/ConfigCheckedPathValue.h"

#include "support/ConfigTestFixture.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <unistd.h>

namespace orv {
namespace {

using test::ConfigFixture;

class ConfigCheckedPathValueTest : public ConfigFixture {
protected:
    void SetUp() override
    {
        ConfigFixture::SetUp();
        // The directory entries as the start-up sets them, with a run directory of its own.
        static const std::string base = [] {
            static test::TempDir processDir; // removed when the program ends
            const std::string dir = processDir.file("");
            Poco::File(dir + "bin").createDirectories();
            Poco::File(dir + "run").createDirectories();
            test::applicationProperties().setString("application.dir", dir + "bin/");
            initPathEntries();
            ConfigEntry::setAndRemember(*findConfigEntry("Client.Paths.RunPath"), dir + "run/");
            return dir;
        }();
        confPath_ = getConfPath();
        runPath_ = getRunPath();
        ASSERT_EQ(confPath_, base);
        ASSERT_EQ(runPath_, base + "run/");
    }

    void TearDown() override
    {
        if (!savedCwd_.empty()) {
            EXPECT_EQ(::chdir(savedCwd_.c_str()), 0);
        }
        for (const std::string& path : made_)
            Poco::File(path).remove(true);
        ConfigFixture::TearDown();
    }

    void makeFile(const std::string& path)
    {
        ASSERT_TRUE(test::writeWholeFile(path, "x"));
        made_.push_back(path);
    }

    // Makes the working directory a fresh directory whose parent also holds files.
    std::string enterWorkDirectory()
    {
        const std::string work = dir_.file("parent/work/");
        Poco::File(work).createDirectories();
        savedCwd_ = Poco::Path::current();
        EXPECT_EQ(::chdir(work.c_str()), 0);
        return work;
    }

    std::string confPath_;
    std::string runPath_;
    std::string savedCwd_;
    std::vector<std::string> made_;
};

TEST_F(ConfigCheckedPathValueTest, SearchesTheConfigurationThenTheRunDirectoryOnly)
{
    const std::string work = enterWorkDirectory();
    makeFile(confPath_ + "both.pem");
    makeFile(runPath_ + "both.pem");
    makeFile(runPath_ + "run-only.pem");
    makeFile(work + "planted.pem");
    makeFile(dir_.file("parent/planted.pem"));
    makeFile(work + "run-only.pem");
    Poco::File(confPath_ + "adir.pem").createDirectories();
    made_.push_back(confPath_ + "adir.pem");

    auto& entry = make<ConfigCheckedPathValue>("Client.Checked", "", 0, LOG_OTHER);
    struct Case {
        const char* name;
        std::string base;
    };
    const Case cases[] = {
        {"both.pem", confPath_},
        {"run-only.pem", runPath_},
        // Never the working directory or its parent: a file planted there must not win.
        {"planted.pem", confPath_},
        {"../planted.pem", confPath_},
        {"adir.pem", confPath_}, // a directory is no file
        {"missing.pem", confPath_},
        {"/etc/hostname", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entry.getBaseDirectory(c.name), c.base);
        ASSERT_TRUE(entry.setFromString(c.name));
        EXPECT_EQ(entry.effectiveToString(), c.base + c.name);
        EXPECT_EQ(entry.toString(), c.name);
    }
}

TEST_F(ConfigCheckedPathValueTest, LoadResolvesTheConfiguredName)
{
    makeFile(runPath_ + "client.pem");
    useXml("<config><Client><Checked> client.pem </Checked></Client></config>");
    auto& entry = make<ConfigCheckedPathValue>("Client.Checked", "default.pem", 0, LOG_OTHER);
    EXPECT_EQ(entry.get(), runPath_ + "client.pem");
    EXPECT_EQ(entry.toString(), "client.pem");
    EXPECT_FALSE(entry.isEqualsDefault());

    auto& run = make<ConfigRunPathValue>("Client.Checked", "default.pem", 0, LOG_OTHER);
    EXPECT_EQ(run.get(), runPath_ + "client.pem");
    EXPECT_EQ(run.getBaseDirectory("anything"), runPath_);
}

} // namespace
} // namespace orv
