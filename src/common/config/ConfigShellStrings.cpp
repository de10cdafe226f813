// Text helpers of the shell-text and shell-path entries, and the host name.
#include <unistd.h>

#include <mutex>

#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/Net/DNS.h>
#include <Poco/Net/HostEntry.h>
#include <Poco/Path.h>
#include <Poco/StringTokenizer.h>

#include "common/config/ClientConfig.h"
#include "common/core/OrvLogComponents.h"

namespace orv {

namespace {

// A value may itself hold references; a value that refers to itself (or two
// values that refer to each other) would expand without end.
constexpr int maxExpansionPasses = 32;

constexpr std::size_t maxWorkingDirLength = 8192;

std::mutex hostNameMutex;
std::string& cachedHostName() {
    static std::string* name = new std::string;
    return *name;
}

}  // namespace

bool lookupEnvironmentVariable(const std::string& name, std::string& value) {
    if (Poco::Environment::has(name)) {
        value = Poco::Environment::get(name);
        return true;
    }
    ORV_LOG_DEBUG_C(LOG_CONF, "Environment variable '" + name + "' not found");
    ClientConfig* config = ClientConfig::instance();
    if (config == nullptr) return false;
    const std::string key = "system.env." + name;
    try {
        if (!config->has(key)) return false;
        value = config->getString(key, "");
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

std::string expandShellString(const std::string& text) {
    std::string current = text;
    for (int pass = 0; pass < maxExpansionPasses; ++pass) {
        const std::size_t open = current.find('{');
        if (open == std::string::npos) return current;
        const std::size_t close = current.find('}');
        if (close == std::string::npos || open == 0 || close < open + 2) return current;
        const std::string name = current.substr(open + 1, close - open - 1);
        std::string value;
        if (!lookupEnvironmentVariable(name, value)) {
            ORV_LOG_WARNING_C(LOG_CONF, "Variable " + name + " not found in environment");
            return current;
        }
        std::string next = current.substr(0, open - 1) + value + current.substr(close + 1);
        if (next.find('{') == std::string::npos) return next;
        current = std::move(next);
    }
    ORV_LOG_WARNING_C(LOG_CONF, "Expansion of '" + text + "' stopped after " +
                                    std::to_string(maxExpansionPasses) + " passes");
    return current;
}

std::string normalizePath(const std::string& text) {
    try {
        return Poco::Path(text).toString();
    } catch (const Poco::Exception&) {
        return text;
    }
}

std::string relativeToCurrentDir(const std::string& path) {
    std::string dir;
    try {
        dir = Poco::Path::current();
    } catch (const Poco::Exception&) {
        // A working directory that is gone has no relative form.
        return path;
    }
    if (dir.empty()) return path;
    if (path.compare(0, dir.size(), dir) == 0) return "./" + path.substr(dir.size());
    if (dir.size() > maxWorkingDirLength) {
        logCritical("OrvBaseRunConfig value too large: " + path);
        dir.resize(maxWorkingDirLength);
    }
    std::string parent = dir;
    // From the second-last character back to the second one.
    for (std::size_t i = dir.size() >= 2 ? dir.size() - 2 : 0; i >= 1; --i) {
        if (dir[i] == '/') {
            parent = dir.substr(0, i);
            break;
        }
    }
    if (path == parent) return "..";
    if (path.size() > parent.size() && path.compare(0, parent.size(), parent) == 0 && path[parent.size()] == '/')
        return ".." + path.substr(parent.size());
    return path;
}

std::string getShortHostName() {
    std::lock_guard<std::mutex> lock(hostNameMutex);
    std::string& cached = cachedHostName();
    if (!cached.empty()) return cached;
    try {
        const Poco::Net::HostEntry entry = Poco::Net::DNS::hostByName(
            Poco::Net::DNS::hostName(), Poco::Net::DNS::DNS_HINT_AI_CANONNAME | Poco::Net::DNS::DNS_HINT_AI_ADDRCONFIG);
        Poco::StringTokenizer parts(entry.name(), ".",
                                    Poco::StringTokenizer::TOK_IGNORE_EMPTY | Poco::StringTokenizer::TOK_TRIM);
        if (parts.count() > 0) cached = parts[0];
    } catch (const Poco::Exception&) {
    } catch (const std::exception&) {
    }
    if (cached.empty()) {
        char name[1024] = {};
        if (gethostname(name, sizeof(name) - 1) == 0) cached = name;
    }
    return cached;
}

}  // namespace orv
