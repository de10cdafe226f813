// A per-user XML configuration file: loaded into the client's settings
// through the configuration manager, written back by its writer, and the
// written file loaded again. Aborts when the written file does not parse or
// loads to other values than the input gave.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <Poco/Exception.h>

#include "common/config/ClientConfig.h"
#include "common/config/ClientSettings.h"
#include "common/config/ConfigBitRateValue.h"
#include "common/config/ConfigBoolValue.h"
#include "common/config/ConfigCookies.h"
#include "common/config/ConfigDoubleValue.h"
#include "common/config/ConfigEntry.h"
#include "common/config/ConfigIntValue.h"
#include "common/config/ConfigShellStringValue.h"
#include "common/config/ConfigStringValue.h"
#include "common/config/ConfigTimeValue.h"
#include "common/config/ConfigTriStateBoolValue.h"
#include "common/config/ConfigUShortValue.h"
#include "common/config/ConfigValue.h"
#include "common/config/ConfigWriter.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/virtualhere/VhIntegration.h"
#include "support/ConfigTestLayers.h"
#include "support/TempDir.h"
#include "FuzzLogger.h"

namespace {

using namespace orv;

// One entry and the way to load it again from whatever file is the layer now.
struct Setting {
    ConfigEntry* entry;
    std::string (*reload)(ConfigEntry*);
};

template <typename T>
std::string reloadAs(ConfigEntry* entry)
{
    static_cast<T*>(entry)->load();
    return entry->toString();
}

template <typename T>
Setting setting(T& entry)
{
    entry.firstUse();
    return {&entry, &reloadAs<T>};
}

struct Target {
    test::TempDir dir;
    std::vector<Setting> settings;
};

Target* target = nullptr;

// Entries of every value kind, under keys of their own beside the client's.
template <typename T, typename... Args>
T& ownEntry(Args&&... args)
{
    return test::newEntry<T>(std::forward<Args>(args)...);
}

const std::list<std::string> kNoList;
const std::list<std::string> kProfiles = {"BASE", "MAIN", "HIGH"};
const std::list<std::string> kTriState = {"true", "false", "auto"};

// Whether the writer puts the entry's value into the file at all: secrets
// and the never-written kinds come back at their default by design.
bool carriedByFile(const ConfigEntry& entry)
{
    return !entry.isValueHidden() && (entry.getFlags() & CONFIG_FLAG_NEVER_WRITE) == 0 &&
           writeToConfigEnabled(entry, configWriteMode(), false);
}

std::vector<std::string> loadAll()
{
    // What a load stored in the application properties would hide the file.
    test::applicationProperties().clear();
    std::vector<std::string> values;
    for (const Setting& s : target->settings)
        values.push_back(s.reload(s.entry));
    return values;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::installLogger();
    test::clientLayers();
    // Every entry in the file, changed ones as elements, defaults as comments.
    setConfigWriteAll();

    // Destroyed at exit, so the temporary directory goes with it.
    static Target instance;
    target = &instance;
    auto& s = target->settings;
    s.push_back(setting(configH264Profile));
    s.push_back(setting(configParallelDecoding));
    s.push_back(setting(configDoubleBuffering));
    s.push_back(setting(configConnectUrl));
    s.push_back(setting(configUsername));
    s.push_back(setting(configPassword));
    s.push_back(setting(configKioskModeEnabled));
    s.push_back(setting(configBrokerUsername));
    s.push_back(setting(configBrokerPassword));
    s.push_back(setting(configIgnoreCertificateError));
    s.push_back(setting(configNativeDecoding));
    s.push_back(setting(configHwColorConversion));
    s.push_back(setting(configEncoding));
    s.push_back(setting(configPersistentStorage));
    s.push_back(setting(configOpenGLRenderMode));
    s.push_back(setting(configDebugReportInterval));
    s.push_back(setting(configSessionCookieName));
    s.push_back(setting(configDebugComponentsTrace));
    s.push_back(setting(configVirtualHereEnabled));
    s.push_back(setting(configVirtualHereServerPort));
    s.push_back(setting(ownEntry<ConfigIntValue>("Client.Fuzz.Int", 5, 1, 100, 0, LOG_CONF)));
    s.push_back(setting(ownEntry<ConfigIntValue>("Client.Fuzz.Size", "16k", CONFIG_NO_BOUND, CONFIG_NO_BOUND, 0,
                                                 LOG_CONF)));
    s.push_back(setting(ownEntry<ConfigBoolValue>("Client.Fuzz.Group.Enabled", false, 0, LOG_CONF)));
    s.push_back(setting(ownEntry<ConfigBoolValue>("Client.Fuzz.Group.Flag", true, 0, LOG_CONF)));
    s.push_back(setting(ownEntry<ConfigDoubleValue>("Client.Fuzz.Double", 1.5, 0.0, 1000.0, 0, LOG_CONF)));
    s.push_back(setting(ownEntry<ConfigTimeValue>("Client.Fuzz.Time", 2000, 0, 3600000, 0, LOG_CONF)));
    s.push_back(setting(ownEntry<ConfigUShortValue>("Client.Fuzz.Port", 8080, 1, 65535, 0, LOG_CONF)));
    s.push_back(setting(ownEntry<ConfigTriStateBoolValue>("Client.Fuzz.Tri", "auto", kTriState, 0, LOG_CONF)));
    s.push_back(setting(ownEntry<ConfigBitRateValue>("Client.Fuzz.Rate", "128k", 0, LOG_CONF)));
    s.push_back(setting(ownEntry<ConfigShellStringValue>("Client.Fuzz.Shell", "${HOME}/x", 0, LOG_CONF)));
    s.push_back(setting(ownEntry<ConfigStringValue>("Client.Fuzz.Profile", "BASE", kProfiles, 0, LOG_CONF)));
    s.push_back(setting(ownEntry<ConfigStringValue>("openSSL.Fuzz.Text", "", kNoList, 0, LOG_CONF)));
    s.push_back(setting(ownEntry<ConfigPasswordValue>("openSSL.Fuzz.Secret", "", 0, LOG_CONF)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string inPath = target->dir.file("user.xml");
    const std::string outPath = target->dir.file("written.xml");
    if (!test::writeWholeFile(inPath, std::string(reinterpret_cast<const char*>(data), size)))
        std::abort();

    std::unique_ptr<test::ConfigFileLayer> layer;
    try {
        layer = std::make_unique<test::ConfigFileLayer>(inPath);
    } catch (const Poco::Exception&) {
        return 0; // not a configuration file: the start-up refuses it
    } catch (const std::exception&) {
        return 0;
    }
    const std::vector<std::string> first = loadAll();
    std::vector<bool> carried;
    for (const Setting& s : target->settings)
        carried.push_back(carriedByFile(*s.entry));
    if (!writeClientConfigFile(outPath, false)) {
        std::fprintf(stderr, "the configuration file could not be written\n");
        std::abort();
    }
    layer.reset();

    try {
        layer = std::make_unique<test::ConfigFileLayer>(outPath);
    } catch (const Poco::Exception& e) {
        std::fprintf(stderr, "the written file does not parse: %s\n%s\n", e.displayText().c_str(),
                     test::readWholeFile(outPath).c_str());
        std::abort();
    }
    const std::vector<std::string> second = loadAll();
    layer.reset();
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (carried[i] && first[i] != second[i]) {
            std::fprintf(stderr, "%s: '%s' written, '%s' read back\n%s\n",
                         target->settings[i].entry->getKey().c_str(), first[i].c_str(), second[i].c_str(),
                         test::readWholeFile(outPath).c_str());
            std::abort();
        }
    }
    // Nothing of this input reaches the next one.
    loadAll();
    return 0;
}
