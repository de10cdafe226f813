// The configuration object, the file lists, the write mode, the option table
// and the key lookups. The registry itself is in ConfigRegistry.cpp.
#include "common/config/ClientConfig.h"

#include <atomic>
#include <mutex>

#include <Poco/Exception.h>
#include <Poco/Path.h>
#include <Poco/Util/Option.h>
#include <Poco/Util/OptionSet.h>
#include <Poco/Util/XMLConfiguration.h>

#include "common/config/ConfigDeprecatedKeys.h"
#include "common/config/ConfigEntry.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvMutex.h"

namespace orv {

namespace {

std::atomic<ClientConfig*> publishedConfig{nullptr};
std::mutex createMutex;

std::atomic<int> writeMode{CONFIG_WRITE_CHANGED};

// The lists below are guarded by configRegistryMutex(). They are created on
// first use and never destroyed, so no reader outlives them.
struct FileLists {
    std::vector<std::string> loaded;
    std::vector<std::string> missing;
};
FileLists& fileLists() {
    static FileLists* lists = new FileLists;
    return *lists;
}

std::vector<ConfigOptionRecord>& configOptionTable() {
    static std::vector<ConfigOptionRecord>* table = new std::vector<ConfigOptionRecord>;
    return *table;
}

std::string upperFirst(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string lowerFirst(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

const ConfigOptionRecord* findOptionRecord(const std::string& name) {
    const std::string upper = upperFirst(name);
    for (const ConfigOptionRecord& record : configOptionTable()) {
        if (name == record.alternativeName || name == record.name || upper == record.alternativeName ||
            upper == record.name)
            return &record;
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------

ClientConfig::ClientConfig(Poco::Util::LayeredConfiguration& config) : config_(&config) { config_->duplicate(); }

void ClientConfig::create(Poco::Util::LayeredConfiguration& config) {
    std::lock_guard<std::mutex> lock(createMutex);
    if (publishedConfig.load(std::memory_order_acquire) != nullptr) return;
    // Never deleted: entries read through it until the process ends.
    publishedConfig.store(new ClientConfig(config), std::memory_order_release);
}

ClientConfig* ClientConfig::instance() { return publishedConfig.load(std::memory_order_acquire); }

const char* ClientConfig::sectionName(int index) const {
    static const char* const sections[] = {"Client", "openSSL", nullptr};
    if (index < 0 || index > 2) return nullptr;
    return sections[index];
}

// ---------------------------------------------------------------------------

OrvMutex& configRegistryMutex() {
    static OrvMutex* mutex = new OrvMutex;
    return *mutex;
}

void recordConfigFile(const std::string& path, bool loaded) {
    OrvScopedLock lock(&configRegistryMutex());
    (loaded ? fileLists().loaded : fileLists().missing).push_back(path);
}

std::vector<std::string> loadedConfigFiles() {
    OrvScopedLock lock(&configRegistryMutex());
    return fileLists().loaded;
}

std::vector<std::string> missingConfigFiles() {
    OrvScopedLock lock(&configRegistryMutex());
    return fileLists().missing;
}

std::string defaultConfigFilePath(std::string& name) {
    if (name.empty()) name = "ubo-skylattice-client.xml";
    return Poco::Path::home() + Poco::Path(name).getFileName();
}

int configWriteMode() { return writeMode.load(std::memory_order_relaxed); }

void setConfigWriteAll() { writeMode.store(CONFIG_WRITE_ALL, std::memory_order_relaxed); }

// ---------------------------------------------------------------------------

void addConfigOptionRecord(const ConfigOptionRecord& record) {
    OrvScopedLock lock(&configRegistryMutex());
    configOptionTable().push_back(record);
}

std::string optionNameToKey(const std::string& name) {
    OrvScopedLock lock(&configRegistryMutex());
    const ConfigOptionRecord* record = findOptionRecord(name);
    return record != nullptr ? record->configKey : name;
}

bool isOptionName(const std::string& name) {
    OrvScopedLock lock(&configRegistryMutex());
    return findOptionRecord(name) != nullptr;
}

void addOptionDefinitions(Poco::Util::OptionSet& options) {
    OrvScopedLock lock(&configRegistryMutex());
    for (const ConfigOptionRecord& record : configOptionTable()) {
        if (record.description.empty() || record.argumentName.empty()) continue;
        const std::string fullName = lowerFirst(record.name.empty() ? record.alternativeName : record.name);
        options.addOption(Poco::Util::Option(fullName, "", record.description + " (" + record.configKey + ")")
                              .required(false)
                              .repeatable(false)
                              .argument(record.argumentName, true));
    }
}

// ---------------------------------------------------------------------------

bool configHasKey(const std::string& key) {
    ClientConfig* config = ClientConfig::instance();
    return config != nullptr && config->has(key);
}

const std::string& getOsKeySuffix() {
    // Never destroyed: loads on other threads may still append it during exit.
    static const std::string* suffix = new std::string(std::string("[@OS=") + "Linux" + "]");
    return *suffix;
}

std::string resolveDeprecatedKey(const std::string& key, bool& found, bool log) {
    found = false;
    ClientConfig* config = ClientConfig::instance();
    if (config == nullptr) return key;
    for (const DeprecatedKeyEntry& row : deprecatedKeys()) {
        if (row.newKey != key || !config->has(row.oldKey)) continue;
        found = true;
        if (log && row.warnFlag == "true") ORV_LOG_WARNING_C(LOG_CONF, row.deprecationMessage);
        return row.oldKey;
    }
    return key;
}

std::string newKeyForDeprecatedKey(const std::string& key, bool& found) {
    found = false;
    for (const DeprecatedKeyEntry& row : deprecatedKeys()) {
        if (row.oldKey == key) {
            found = true;
            return row.newKey;
        }
    }
    return key;
}

std::string deprecatedKeyForNewKey(const std::string& key, bool& found) {
    found = false;
    for (const DeprecatedKeyEntry& row : deprecatedKeys()) {
        if (row.newKey == key) {
            found = true;
            return row.oldKey;
        }
    }
    return key;
}

bool isKeyInConfigFile(const std::string& key) {
    for (const std::string& path : loadedConfigFiles()) {
        try {
            Poco::AutoPtr<Poco::Util::XMLConfiguration> file = new Poco::Util::XMLConfiguration(path);
            if (file->has(key)) return true;
        } catch (const Poco::Exception& e) {
            ORV_LOG_DEBUG_C(LOG_CONF, "Can't read config '" + path + "': " + e.displayText());
        }
    }
    return false;
}

// ---------------------------------------------------------------------------

bool isRunAsDaemon() {
    ClientConfig* config = ClientConfig::instance();
    if (config == nullptr) return false;
    try {
        return config->getBool("application.runAsDaemon", false);
    } catch (const Poco::Exception&) {
        return false;
    }
}

bool isRunningAsService() { return false; }

}  // namespace orv
