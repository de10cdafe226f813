// Shared fixture of the configuration entry tests: a real layered configuration made of
// an XML file (written to a temporary directory) under a writable map layer, the
// services the entries call bound to it, and a logger whose lines the test can read.
#pragma once

#include <gtest/gtest.h>

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Environment.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/Path.h>
#include <Poco/Util/LayeredConfiguration.h>
#include <Poco/Util/MapConfiguration.h>
#include <Poco/Util/XMLConfiguration.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ConfigEntry.h"
#include "ConfigEntryServices.h"
#include "OrvLogComponents.h"
#include "OrvLogger.h"
#include "TempDir.h"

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

// The process-wide state the services read; one fixture at a time owns it.
struct ConfigTestWorld {
    Poco::AutoPtr<Poco::Util::LayeredConfiguration> layers;
    Poco::AutoPtr<Poco::Util::XMLConfiguration> file;
    std::map<std::string, std::string> deprecated; // new key -> old key
    std::vector<ConfigEntry*> registry;
    std::map<std::string, int> registerCalls;
    std::mutex registryMutex;
    std::string runPath;
    std::string confPath;

    static ConfigTestWorld*& current()
    {
        static ConfigTestWorld* world = nullptr;
        return world;
    }
};

inline Poco::Util::AbstractConfiguration* worldLayers()
{
    ConfigTestWorld* w = ConfigTestWorld::current();
    return w != nullptr ? w->layers.get() : nullptr;
}

inline bool worldHasKey(const std::string& key)
{
    Poco::Util::AbstractConfiguration* l = worldLayers();
    return l != nullptr && l->has(key);
}

inline std::string worldDeprecated(const std::string& key, bool& found, bool)
{
    found = false;
    ConfigTestWorld* w = ConfigTestWorld::current();
    if (w == nullptr)
        return key;
    auto it = w->deprecated.find(key);
    if (it != w->deprecated.end() && w->layers->has(it->second)) {
        found = true;
        return it->second;
    }
    return key;
}

inline bool worldRegister(ConfigEntry* entry)
{
    ConfigTestWorld* w = ConfigTestWorld::current();
    if (w == nullptr)
        return true;
    std::lock_guard<std::mutex> lock(w->registryMutex);
    ++w->registerCalls[entry->getKey()];
    for (ConfigEntry* e : w->registry)
        if (e->getKey() == entry->getKey())
            return true;
    w->registry.push_back(entry);
    return true;
}

inline bool worldInFile(const std::string& key)
{
    ConfigTestWorld* w = ConfigTestWorld::current();
    return w != nullptr && w->file && w->file->has(key);
}

inline std::string worldExpand(const std::string& text)
{
    std::string result = text;
    for (;;) {
        const auto open = result.find("${");
        if (open == std::string::npos)
            return result;
        const auto close = result.find('}', open);
        if (close == std::string::npos)
            return result;
        const std::string name = result.substr(open + 2, close - open - 2);
        if (!Poco::Environment::has(name))
            return result;
        result.replace(open, close - open + 1, Poco::Environment::get(name));
    }
}

inline std::string worldNormalize(const std::string& text) { return Poco::Path(text).toString(); }

inline std::string worldRelative(const std::string& path)
{
    std::string cwd = Poco::Path::current();
    if (path.compare(0, cwd.size(), cwd) == 0)
        return "./" + path.substr(cwd.size());
    return path;
}

inline std::string worldRunPath()
{
    ConfigTestWorld* w = ConfigTestWorld::current();
    return w != nullptr ? w->runPath : std::string();
}

inline std::string worldConfPath()
{
    ConfigTestWorld* w = ConfigTestWorld::current();
    return w != nullptr ? w->confPath : std::string();
}

class ConfigFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int counter = 0;
        world_.runPath = dir_.path() + "/run/";
        world_.confPath = dir_.path() + "/conf/";
        useXml("<config/>");
        ConfigTestWorld::current() = &world_;
        ConfigEntryServices& s = configEntryServices();
        saved_ = s;
        s = ConfigEntryServices{worldLayers,   worldHasKey,    worldDeprecated, osSuffix,
                                worldRegister, worldInFile,    worldExpand,     worldNormalize,
                                worldRelative, worldRunPath,   worldConfPath};
        channel_ = new CaptureChannel;
        logger_ = OrvLogger::create("conf-test-" + std::to_string(++counter));
        logger_->pocoLogger().setChannel(channel_);
        logger_->setLevel("trace");
        setProcessLogger(logger_);
        debugComponentMask.store(0);
        traceComponentMask.store(0);
    }

    void TearDown() override
    {
        setProcessLogger(nullptr);
        logger_->pocoLogger().setChannel(nullptr);
        delete logger_;
        configEntryServices() = saved_;
        ConfigTestWorld::current() = nullptr;
        debugComponentMask.store(0);
        traceComponentMask.store(0);
    }

    static std::string osSuffix() { return "[@OS=Linux]"; }

    // Replaces the configuration: the XML text as the file layer, under a writable map.
    void useXml(const std::string& xml)
    {
        const std::string path = dir_.file("config.xml");
        ASSERT_TRUE(writeWholeFile(path, xml));
        world_.file = new Poco::Util::XMLConfiguration(path);
        world_.layers = new Poco::Util::LayeredConfiguration;
        world_.layers->add(new Poco::Util::MapConfiguration, 0, true);
        world_.layers->add(world_.file, 10, false);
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
    bool anyLineContains(const std::string& text) { return !linesWith(text).empty(); }

    int registerCalls(const std::string& key) { return world_.registerCalls[key]; }
    bool isInRegistry(const std::string& key)
    {
        return std::any_of(world_.registry.begin(), world_.registry.end(),
                           [&](ConfigEntry* e) { return e->getKey() == key; });
    }

    TempDir dir_;
    ConfigTestWorld world_;
    ConfigEntryServices saved_{};
    Poco::AutoPtr<CaptureChannel> channel_;
    OrvLogger* logger_ = nullptr;
};

} // namespace orv::test
