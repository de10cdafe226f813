// Shared fixture of the configuration entry tests: the process's real client
// configuration object over a layered configuration (application properties, one XML
// file written to a temporary directory, system properties), and a logger whose lines
// the test can read.
//
// The registry keeps plain pointers to every entry that registers, for the rest of the
// process, so the tests make their entries with make<>() (kept until the process ends)
// and give entries whose registration they check keys of their own.
#pragma once

#include <gtest/gtest.h>

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/config/ClientConfig.h"
#include "common/config/ConfigEntry.h"
#include "support/ConfigTestLayers.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "support/TempDir.h"

namespace orv::test {

// A channel that keeps every message as "<priority letter>|<text>".
class CaptureChannel : public Poco::Channel {
public:
    void log(const Poco::Message& msg) override
    {
        static const char letters[] = "?FCEWNIDT";
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::string(1, letters[msg.getPriority()]) + "|" + msg.getText());
    }
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// No allowed values: any text.
inline const std::list<std::string> kAnyText;

class ConfigFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int counter = 0;
        ++counter;
        clientLayers();
        applicationProperties().clear();
        channel_ = new CaptureChannel;
        logger_ = OrvLogger::create("conf-test-" + std::to_string(counter));
        logger_->setChannel(channel_);
        logger_->setLevel("trace");
        setProcessLogger(logger_);
        debugComponentMask.store(0);
        traceComponentMask.store(0);
    }

    void TearDown() override
    {
        setProcessLogger(nullptr);
        logger_->setChannel(nullptr);
        delete logger_;
        file_.reset();
        applicationProperties().clear();
        debugComponentMask.store(0);
        traceComponentMask.store(0);
    }

    // Replaces the configuration file layer with a file holding the XML text.
    void useXml(const std::string& xml)
    {
        static int fileCounter = 0;
        file_.reset();
        const std::string path = dir_.file("config" + std::to_string(++fileCounter) + ".xml");
        ASSERT_TRUE(writeWholeFile(path, xml));
        recordConfigFile(path, true);
        file_ = std::make_unique<ConfigFileLayer>(path);
    }

    // A new entry that lives until the process ends, as entries do.
    template <typename T, typename... Args>
    static T& make(Args&&... args)
    {
        static auto* kept = new std::vector<std::unique_ptr<ConfigEntry>>();
        static std::mutex keptMutex;
        auto* entry = new T(std::forward<Args>(args)...);
        std::lock_guard<std::mutex> lock(keptMutex);
        kept->emplace_back(entry);
        return *entry;
    }

    // A key not used by any other entry of the process.
    static std::string uniqueKey(const std::string& base)
    {
        static std::atomic<int> counter{0};
        return base + "N" + std::to_string(++counter);
    }

    // The entry is the one the registry holds for its key.
    static bool isRegisteredEntry(const ConfigEntry& entry)
    {
        return findConfigEntry(entry.getKey()) == &entry;
    }

    void setLevel(const std::string& level) { logger_->setLevel(level); }

    std::vector<std::string> lines() { return channel_->lines(); }
    void clearLines() { channel_->clear(); }
    // The lines that contain the text.
    std::vector<std::string> linesWith(const std::string& text)
    {
        std::vector<std::string> out;
        for (const std::string& l : lines())
            if (l.find(text) != std::string::npos)
                out.push_back(l);
        return out;
    }

    Poco::Util::LayeredConfiguration& layers() { return clientLayers(); }

    TempDir dir_;
    std::unique_ptr<ConfigFileLayer> file_;
    Poco::AutoPtr<CaptureChannel> channel_;
    OrvLogger* logger_ = nullptr;
};

} // namespace orv::test
