#include "common/config/ConfigReport.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "common/config/ClientConfig.h"
#include "common/config/ConfigEntry.h"
#include "common/system/OrvFileCheck.h"
#include "common/core/OrvLogComponents.h"

namespace orv {

namespace {

const char* const hiddenText = "(hidden)";

std::mutex skipListMutex;
std::vector<std::string>& keyCheckSkipList() {
    static std::vector<std::string>* list = new std::vector<std::string>;
    return *list;
}

bool beginsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

enum class SizeParse { ok, notANumber, outOfRange };

// A size text: a decimal fraction followed by "k", "m"/"M" or "g"/"G" (powers
// of 1024, the first of these letters found decides), or a whole decimal
// number, computed in checked 64-bit arithmetic.
SizeParse parseSize(const std::string& text, int64_t& result) {
    char letter = 0;
    std::size_t cut = std::string::npos;
    for (char candidate : {'k', 'm', 'M', 'g', 'G'}) {
        cut = text.find(candidate);
        if (cut != std::string::npos) {
            letter = candidate;
            break;
        }
    }
    if (letter != 0) {
        const std::string number = text.substr(0, cut);
        char* end = nullptr;
        const long double fraction = std::strtold(number.c_str(), &end);
        if (end == number.c_str()) return SizeParse::notANumber;
        const long double scale = letter == 'k' ? 1024.0L : 1048576.0L;
        const long double scaled = std::trunc(fraction * scale + 0.5L);
        // 2^63, exactly representable.
        const long double limit = 9223372036854775808.0L;
        if (!(scaled < limit && scaled >= -limit)) return SizeParse::outOfRange;
        result = static_cast<int64_t>(scaled);
        if ((letter == 'g' || letter == 'G') && __builtin_mul_overflow(result, int64_t{1024}, &result))
            return SizeParse::outOfRange;
        return SizeParse::ok;
    }
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return SizeParse::notANumber;
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const int digit = text[i] - '0';
        if (__builtin_mul_overflow(value, int64_t{10}, &value) ||
            __builtin_add_overflow(value, negative ? -digit : digit, &value))
            return SizeParse::outOfRange;
    }
    result = value;
    return SizeParse::ok;
}

}  // namespace

void logConfigFiles() {
    const std::vector<std::string> loaded = loadedConfigFiles();
    const std::vector<std::string> missing = missingConfigFiles();
    if (loaded.empty()) {
        ORV_LOG_DEBUG_C(LOG_CONF, std::string("Started without config file"));
        for (const std::string& path : missing) ORV_LOG_DEBUG_C(LOG_CONF, "Config file not found '" + path + "'");
        return;
    }
    for (const std::string& path : loaded) ORV_LOG_DEBUG_C(LOG_CONF, "Config file loaded: '" + path + "'");
    for (const std::string& path : missing) ORV_LOG_TRACE_C(LOG_CONF, "Config file not found '" + path + "'");
}

void checkConfigKey(const ClientConfig& config, const std::string& key) {
    Poco::Util::AbstractConfiguration::Keys children;
    config.layered().keys(key, children);
    if (!children.empty()) {
        for (const std::string& child : children) checkConfigKey(config, key + "." + child);
        return;
    }
    // A section that no layer holds has no value to report.
    if (!config.layered().has(key)) return;
    {
        std::lock_guard<std::mutex> lock(skipListMutex);
        for (const std::string& prefix : keyCheckSkipList())
            if (beginsWith(key, prefix)) return;
    }
    for (ConfigEntry* entry : configEntryRegistry())
        if (beginsWith(entry->getKey(), key)) return;
    bool found = false;
    const std::string newKey = newKeyForDeprecatedKey(key, found);
    if (found)
        ORV_LOG_WARNING_C(LOG_CONF, "Deprecated configuration path: '" + key + "', use '" + newKey + "'");
    else
        ORV_LOG_WARNING_C(LOG_CONF, "Unidentified configuration value: '" + key + "'");
}

void checkConfigKeys(bool serverMode) {
    {
        std::lock_guard<std::mutex> lock(skipListMutex);
        if (keyCheckSkipList().empty()) {
            keyCheckSkipList() = {"Server.Keyboard.Mappings", "Server.MultiSession.XServer.Env",
                                  "Server.MultiSession.WindowManager.Env"};
        }
    }
    const ClientConfig* config = ClientConfig::instance();
    if (config == nullptr) return;
    checkConfigKey(*config, serverMode ? "Server" : "Client");
    checkConfigKey(*config, serverMode ? "openSSL.server" : "openSSL.client");
}

void logConfigEntries() {
    for (ConfigEntry* entry : configEntryRegistry()) {
        const bool hidden = entry->isValueHidden();
        ORV_LOG_DEBUG_C(LOG_CONF, "Got " + entry->getKey() + " " + (hidden ? hiddenText : entry->toString()) + " " +
                                      (hidden ? hiddenText : entry->storedToString()) + " '" +
                                      ((entry->getFlags() & CONFIG_FLAG_EXPOSED) != 0 ? "exposed" : "not exposed") + "' " +
                                      std::to_string(entry->getType()));
        if (entry->hasAllowedValues()) {
            if (const std::list<std::string>* allowed = entry->getAllowedValues())
                for (const std::string& value : *allowed) ORV_LOG_DEBUG_C(LOG_CONF, "  Allowed value " + value);
        } else if (entry->hasRange()) {
            const int minimum = entry->getMin();
            const int maximum = entry->getMax();
            if (minimum == CONFIG_NO_BOUND)
                ORV_LOG_DEBUG_C(LOG_CONF, "  Max.: " + std::to_string(maximum));
            else if (maximum == CONFIG_NO_BOUND)
                ORV_LOG_DEBUG_C(LOG_CONF, "  Min.: " + std::to_string(minimum));
            else
                ORV_LOG_DEBUG_C(LOG_CONF,
                                "  Range [" + std::to_string(minimum) + " to " + std::to_string(maximum) + "]");
        }
    }
}

bool configMatchesBackup(const std::string& configPath, const std::string& backupPath) {
    if (checkFileAttributes(configPath, IS_EXISTING) != CHECK_OK) {
        ORV_LOG_ERROR_C(LOG_CONF, "Can't open config '" + configPath + "'");
        return false;
    }
    if (checkFileAttributes(backupPath, IS_EXISTING) != CHECK_OK) {
        ORV_LOG_ERROR_C(LOG_CONF, "Can't open backup config '" + backupPath + "'");
        return false;
    }
    FILE* config = safeFopen(configPath, OPEN_READ, true);
    if (config == nullptr) {
        ORV_LOG_ERROR_C(LOG_CONF, "Can't open config '" + configPath + "'");
        return false;
    }
    FILE* backup = safeFopen(backupPath, OPEN_READ, true);
    if (backup == nullptr) {
        ORV_LOG_ERROR_C(LOG_CONF, "Can't open backup file: '" + backupPath + "'");
        std::fclose(config);
        return false;
    }
    bool same = true;
    while (true) {
        const int a = std::fgetc(config);
        const int b = std::fgetc(backup);
        if (a != b) {
            same = false;
            break;
        }
        if (a == EOF) break;
    }
    // A read error is no proof of equality.
    if (std::ferror(config) || std::ferror(backup)) same = false;
    std::fclose(backup);
    std::fclose(config);
    return same;
}

bool updateConfigValue(const std::string& key, const std::string& value, std::string& errorText, bool& first,
                       bool& second) {
    auto fail = [&errorText](const std::string& message) {
        errorText = message;
        ORV_LOG_ERROR_C(LOG_CONF, "Update config value: " + message);
        return false;
    };
    ConfigEntry* entry = findConfigEntry(key);
    if (entry == nullptr) return fail("Can't find config key '" + key + "'");
    const std::string shown = entry->isValueHidden() ? std::string(hiddenText) : value;

    int64_t number = 0;
    bool isNumber = false;
    auto readNumber = [&]() -> std::string {
        switch (parseSize(value, number)) {
        case SizeParse::ok: isNumber = true; return std::string();
        case SizeParse::notANumber: return "Value '" + shown + "' is not a number for '" + key + "'";
        case SizeParse::outOfRange: break;
        }
        return "Value '" + shown + "' is out of range for '" + key + "'";
    };
    if (entry->hasRange()) {
        const std::string problem = readNumber();
        if (!problem.empty()) return fail(problem);
        const int minimum = entry->getMin();
        const int maximum = entry->getMax();
        if (minimum != CONFIG_NO_BOUND && number < minimum)
            return fail("Value '" + shown + "' is too low for '" + key + "', min. allowed value is " +
                        std::to_string(minimum));
        if (maximum != CONFIG_NO_BOUND && number > maximum)
            return fail("Value '" + shown + "' is too high for '" + key + "', max. allowed value is " +
                        std::to_string(maximum));
    } else if (entry->hasAllowedValues()) {
        const std::list<std::string>* allowed = entry->getAllowedValues();
        bool match = false;
        std::string list;
        for (const std::string& text : *allowed) {
            match = match || text == value;
            list += (list.empty() ? "'" : ", '") + text + "'";
        }
        if (!match)
            return fail("Invalid value '" + shown + "' for key '" + key +
                        "', only the following values are accepted: " + list);
    }

    std::string newText = value;
    if (entry->getType() == CONFIG_TYPE_INT) {
        if (!isNumber) {
            const std::string problem = readNumber();
            if (!problem.empty()) return fail(problem);
        }
        if (number < INT_MIN || number > INT_MAX)
            return fail("Value '" + shown + "' is out of range for '" + key + "'");
        newText = std::to_string(number);
    }

    if (ConfigChangeCallback callback = entry->getChangeCallback()) {
        if (!callback(key, newText, first, second))
            return fail("Internal error occured changing key '" + key + "' with value '" + shown + "'");
        ORV_LOG_DEBUG_C(LOG_CONF, "Successfully configured '" + key + "' to value '" + shown + "'");
        return true;
    }
    if (!entry->setFromString(newText))
        return fail("Internal error occured setting key '" + key + "' to '" + shown + "'");
    ORV_LOG_DEBUG_C(LOG_CONF, "Successfully modified '" + key + "' to value '" + shown + "'");
    return true;
}

}  // namespace orv
