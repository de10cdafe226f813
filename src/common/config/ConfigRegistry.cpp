// The registry of entries and the remembered values.
#include "common/config/ClientConfig.h"

#include <algorithm>

#include <Poco/Exception.h>
#include <Poco/String.h>
#include <Poco/Util/XMLConfiguration.h>

#include "common/config/ConfigEntry.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvMutex.h"

namespace orv {

namespace {

struct RememberedPair {
    std::string key;
    std::string value;
};

// Guarded by configRegistryMutex(); created on first use and never destroyed,
// so that no reader (even one during exit) outlives them.
std::vector<ConfigEntry*>& registry() {
    static std::vector<ConfigEntry*>* list = new std::vector<ConfigEntry*>;
    return *list;
}

std::vector<RememberedPair>& rememberedValues() {
    static std::vector<RememberedPair>* store = new std::vector<RememberedPair>;
    return *store;
}

// Caller holds configRegistryMutex().
ConfigEntry* findLocked(const std::string& key) {
    for (ConfigEntry* entry : registry())
        if (entry->getKey() == key) return entry;
    return nullptr;
}

// Caller holds configRegistryMutex().
RememberedPair* findRememberedLocked(const std::string& key) {
    for (RememberedPair& pair : rememberedValues())
        if (pair.key == key) return &pair;
    return nullptr;
}

// Caller holds configRegistryMutex().
void rememberLocked(const std::string& key, const std::string& value) {
    if (RememberedPair* pair = findRememberedLocked(key))
        pair->value = value;
    else
        rememberedValues().push_back({key, value});
}

std::string shownValue(const ConfigEntry& entry) {
    return entry.isValueHidden() ? std::string("(hidden)") : entry.getValueString();
}

}  // namespace

bool registerConfigEntry(ConfigEntry* entry) {
    if (entry == nullptr) return false;
    {
        OrvScopedLock lock(&configRegistryMutex());
        if (findLocked(entry->getKey()) != nullptr) return true;
        registry().push_back(entry);
    }
    return ConfigEntry::applyRememberedValue(*entry);
}

ConfigEntry* findConfigEntry(const std::string& key) {
    OrvScopedLock lock(&configRegistryMutex());
    return findLocked(key);
}

std::vector<ConfigEntry*> configEntryRegistry() {
    OrvScopedLock lock(&configRegistryMutex());
    return registry();
}

bool clearStoredFlag(const std::string& key) {
    ConfigEntry* entry = findConfigEntry(key);
    if (entry == nullptr) return false;
    entry->clearConfiguredState();
    return true;
}

bool ConfigEntry::applyRememberedValue(ConfigEntry& entry) {
    std::string value;
    if (!rememberedValue(entry.getKey(), value)) return true;
    if (entry.setFromString(value)) {
        ORV_LOG_DEBUG_C_LOGGED(LOG_CONF, entry.getKey() + " set by command line option");
        return true;
    }
    ORV_LOG_WARNING_C(LOG_CONF, entry.getKey() + ": invalid command line option, reverting to " + shownValue(entry));
    return false;
}

void rememberValue(const std::string& key, const std::string& value) {
    OrvScopedLock lock(&configRegistryMutex());
    rememberLocked(key, value);
}

bool rememberedValue(const std::string& key, std::string& value) {
    OrvScopedLock lock(&configRegistryMutex());
    const RememberedPair* pair = findRememberedLocked(key);
    if (pair == nullptr) return false;
    value = pair->value;
    return true;
}

bool setDeferredValue(const std::string& key, const std::string& value, bool remember) {
    const std::string configKey = optionNameToKey(key);
    ConfigEntry* entry = nullptr;
    {
        // Looking up and remembering under one hold: a registration cannot slip
        // in between and miss the value.
        OrvScopedLock lock(&configRegistryMutex());
        entry = findLocked(configKey);
        if (entry == nullptr) {
            if (remember) rememberLocked(configKey, value);
            return false;
        }
    }
    if (!entry->setFromString(value)) return false;
    // The accepted value is the newest: it replaces an older remembered one
    // instead of being overridden by it.
    OrvScopedLock lock(&configRegistryMutex());
    if (RememberedPair* pair = findRememberedLocked(configKey)) pair->value = value;
    return true;
}

bool ConfigEntry::setAndRemember(ConfigEntry& entry, const std::string& text) {
    if (!entry.setFromString(text)) return false;
    setDeferredValue(entry.getKey(), text, true);
    return true;
}

bool reloadFromConfigFile(const std::string& key) {
    ConfigEntry* entry = findConfigEntry(key);
    ClientConfig* config = ClientConfig::instance();
    if (entry == nullptr || config == nullptr) return false;
    const std::string path = config->layered().getString("application.config");
    Poco::AutoPtr<Poco::Util::XMLConfiguration> file = new Poco::Util::XMLConfiguration(path);
    if (!file->has(key)) return false;
    const std::string fileText = Poco::trim(file->getString(key));
    if (entry->toString() == fileText) return false;
    return entry->setFromString(fileText);
}

}  // namespace orv
