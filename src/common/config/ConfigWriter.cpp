#include "common/config/ConfigWriter.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <Poco/Exception.h>

#include "common/config/ClientConfig.h"
#include "common/config/ConfigEntry.h"
#include "common/system/OrvFileCheck.h"
#include "common/system/OrvReplacingFile.h"
#include "common/core/OrvLogComponents.h"

namespace orv {

namespace {

std::string localTimeText(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64] = {};
    std::strftime(text, sizeof(text), format, &local);
    return text;
}

void writeIndent(FILE* out, int pairs) {
    for (int i = 0; i < pairs; ++i) std::fputs("  ", out);
}

// A key below a group: its parent path is the group key or lies below it.
bool isBelow(const std::string& parentPath, const std::string& groupKey) {
    return parentPath == groupKey ||
           (parentPath.size() > groupKey.size() && parentPath.compare(0, groupKey.size(), groupKey) == 0 &&
            parentPath[groupKey.size()] == '.');
}

// An attribute value as XML: quotes and markup characters escaped. A value
// inside a comment may not hold "--" (nor end with "-"): it is left empty then.
std::string attributeValue(const std::string& value, bool commented) {
    if (commented && (value.find("--") != std::string::npos || (!value.empty() && value.back() == '-')))
        return std::string();
    std::string out;
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

bool isEmptyCredential(const ConfigEntry& entry) {
    const std::string& key = entry.getKey();
    if (key == "Server.Auth.Username" || key == "Server.Broker.Username") return entry.toString() == "not-set";
    if (key == "Server.Auth.ShadowPassword" || key == "Server.Broker.ShadowPassword")
        return entry.toFileString() == "not-set";
    return false;
}

void writeLeaf(FILE* out, const ConfigEntry& entry, int pairs) {
    writeIndent(out, pairs);
    // A secret never reaches the file, whatever its value.
    if (entry.isValueHidden() || isEmptyCredential(entry))
        writeEntryElement(entry, out, true, true);
    else
        writeEntryElement(entry, out, entry.isAtDefault(), false);
}

bool admitted(const ConfigEntry& entry, bool userMode) {
    return writeToConfigEnabled(entry, configWriteMode(), userMode);
}

}  // namespace

// ---------------------------------------------------------------------------

bool getGroupEnabledValue(const std::string& groupKey, std::string& value, bool& atDefault, bool userMode) {
    for (ConfigEntry* entry : configEntryRegistry()) {
        if (entry->getParentPath() != groupKey || entry->getLeafName() != "Enabled") continue;
        if (!admitted(*entry, userMode)) return false;
        value = entry->getValueString();
        atDefault = entry->isAtDefault();
        return true;
    }
    return false;
}

bool countWritableGroupEntries(const std::string& groupKey, int& count, bool userMode) {
    count = 0;
    for (ConfigEntry* entry : configEntryRegistry())
        if (isBelow(entry->getParentPath(), groupKey) && admitted(*entry, userMode)) ++count;
    return count != 0;
}

void writeConfigSection(FILE* out, const std::string& prefix, int depth, bool userMode) {
    const std::vector<ConfigEntry*> entries = configEntryRegistry();
    std::vector<std::string> names;
    for (ConfigEntry* entry : entries) {
        if (!admitted(*entry, userMode)) continue;
        const std::string& parent = entry->getParentPath();
        if (parent == prefix) {
            names.push_back(entry->getLeafName());
        } else if (depth + 1 < entry->getKeyPartCount() && isBelow(parent, prefix)) {
            const std::string& part = entry->getKeyParts()[static_cast<std::size_t>(depth)];
            if (std::find(names.begin(), names.end(), part) == names.end()) names.push_back(part);
        }
    }
    std::sort(names.begin(), names.end());
    // A name that is both a leaf and a group is written once, as the leaf.
    names.erase(std::unique(names.begin(), names.end()), names.end());

    for (const std::string& name : names) {
        const std::string key = prefix + "." + name;
        const ConfigEntry* leaf = findConfigEntry(key);
        if (leaf != nullptr && admitted(*leaf, userMode)) {
            // A group's "Enabled" entry is the group's attribute, never an element.
            if (name != "Enabled") writeLeaf(out, *leaf, depth + 1);
            continue;
        }
        int count = 0;
        if (!countWritableGroupEntries(key, count, userMode)) continue;
        std::string enabled;
        bool atDefault = false;
        const bool hasEnabled = getGroupEnabledValue(key, enabled, atDefault, userMode);
        writeIndent(out, depth);
        if (hasEnabled && count == 1) {
            if (atDefault)
                std::fprintf(out, "  <!-- <%s Enabled=\"%s\"/> -->\n", name.c_str(),
                             attributeValue(enabled, true).c_str());
            else
                std::fprintf(out, "  <%s Enabled=\"%s\"/>\n", name.c_str(), attributeValue(enabled, false).c_str());
            continue;
        }
        if (hasEnabled)
            std::fprintf(out, "  <%s Enabled=\"%s\">\n", name.c_str(), attributeValue(enabled, false).c_str());
        else
            std::fprintf(out, "  <%s>\n", name.c_str());
        writeConfigSection(out, key, depth + 1, userMode);
        writeIndent(out, depth);
        std::fprintf(out, "  </%s>\n", name.c_str());
    }
}

bool ClientConfig::writeConfigFile(const std::string& pathArgument, bool backup, std::string& errorText,
                                   bool writeAll, bool userMode) {
    auto fail = [&errorText](const std::string& message) {
        errorText = message;
        ORV_LOG_ERROR_C(LOG_CONF, message);
        return false;
    };
    std::string path = pathArgument;
    if (path.empty()) {
        try {
            path = config_->getString("application.config");
        } catch (const Poco::Exception&) {
            return fail("No configuration file named to write");
        }
    }
    if (writeAll) setConfigWriteAll();

    const bool exists = checkFileAttributes(path, IS_EXISTING) == CHECK_OK;
    ORV_LOG_INFO_C(LOG_CONF, (exists ? "Updating config file '" : "Creating config file '") + path + "'");
    if (backup) {
        std::string backupPath;
        if (backupConfig(path, backupPath)) ORV_LOG_DEBUG_C(LOG_CONF, "Creating backup file");
    }

    const std::string openError = "Can't open configuration file '" + path + "' for writing";
    // Links, directories and devices are refused, as the safe open refuses them.
    ReplacingFile file;
    std::string reason;
    if (!file.open(path, reason)) {
        ORV_LOG_DEBUG_C(LOG_CONF, "Can't create a file beside '" + path + "': " + reason);
        return fail(openError);
    }

    FILE* out = file.stream();
    std::fputs("<config>\n", out);
    std::fprintf(out, "  <!-- configuration created at %s -->\n", localTimeText("%Y-%m-%d %H:%M:%S").c_str());
    if (userMode) {
        std::fprintf(out, "  <%s>\n", "User");
        writeConfigSection(out, "User", 1, true);
        std::fprintf(out, "  </%s>\n", "User");
    } else {
        for (int index = 0; const char* section = sectionName(index); ++index) {
            std::fprintf(out, "  <%s>\n", section);
            writeConfigSection(out, section, 1, false);
            std::fprintf(out, "  </%s>\n", section);
        }
    }
    std::fputs("</config>\n", out);
    if (!file.commit(reason)) return fail("Can't write configuration file '" + path + "': " + reason);

    ORV_LOG_INFO_C(LOG_CONF, exists ? "Configuration file updated" : "Configuration file created");
    return true;
}

bool writeClientConfigFile(const std::string& path, bool backup) {
    ClientConfig* config = ClientConfig::instance();
    if (config == nullptr) {
        ORV_LOG_ERROR_C(LOG_CONF, "Can't write configuration file '" + path + "' before the configuration exists");
        return false;
    }
    std::string errorText;
    return config->writeConfigFile(path, backup, errorText, false, false);
}

// ---------------------------------------------------------------------------

bool backupConfig(const std::string& path, std::string& backupPath) {
    backupPath.clear();
    if (checkFileAttributes(path, IS_EXISTING) != CHECK_OK) {
        ORV_LOG_ERROR_C(LOG_CONF, "Can't find config '" + path + "'");
        return false;
    }
    const std::size_t slash = path.rfind('/');
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = fileName.rfind('.');
    const std::string baseName = dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);

    std::string dir = getConfPath() + "backup/";
    if (checkFileAttributes(dir, IS_DIRECTORY) != CHECK_OK) dir = getConfPath();
    backupPath = dir + baseName + "." + localTimeText("%Y%m%d%H%M%S") + ".xml";
    ORV_LOG_INFO_C(LOG_CONF, "Backup file is '" + backupPath + "'");

    FILE* in = safeFopen(path, OPEN_READ, true);
    if (in == nullptr) {
        ORV_LOG_ERROR_C(LOG_CONF, "Can't open config '" + path + "'");
        return false;
    }
    ORV_LOG_DEBUG_C(LOG_CONF, "Opened config to backup: '" + path + "'");
    ReplacingFile out;
    std::string reason;
    if (!out.open(backupPath, reason)) {
        ORV_LOG_ERROR_C(LOG_CONF, "Can't open backup file: '" + backupPath + "'");
        std::fclose(in);
        return false;
    }
    ORV_LOG_DEBUG_C(LOG_CONF, "Opened backup location: '" + backupPath + "'");

    char buffer[512];
    bool ok = true;
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), in)) > 0) {
        if (std::fwrite(buffer, 1, got, out.stream()) != got) {
            ok = false;
            break;
        }
    }
    if (std::ferror(in)) ok = false;
    std::fclose(in);
    if (!ok || !out.commit(reason)) {
        ORV_LOG_ERROR_C(LOG_CONF, "Can't write backup file: '" + backupPath + "'");
        return false;
    }
    return true;
}

}  // namespace orv
