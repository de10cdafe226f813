#include "common/system/OrvEnvironment.h"

#include <pwd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <Poco/Path.h>
#include <Poco/Util/AbstractConfiguration.h>

#include "common/config/ClientConfig.h"
#include "common/core/OrvLogger.h"
#include "common/system/OrvStringUtils.h"

namespace orv {

namespace {

// The name of an environment entry: the part before "=" (empty without one,
// so that a bare value is never logged).
std::string entryName(const char* entry) {
    const char* equals = std::strchr(entry, '=');
    return equals != nullptr ? std::string(entry, static_cast<size_t>(equals - entry)) : std::string();
}

std::string withColon(const std::string& display) {
    return !display.empty() && display[0] == ':' ? display : ":" + display;
}

bool isQuote(char c) { return c == '"' || c == '\''; }

}  // namespace

std::unique_ptr<Poco::StringTokenizer> splitCommandLine(const std::string& command) {
    static const char kPlaceholders[] = {'@', '!', '"', '$', '%', '&', '/', '(', ')', '=', '?', '+', '*',
                                         '~', '\'', '-', '_', '.', ':', ',', ';', '<', '>', '|', '\''};
    char placeholder = kPlaceholders[sizeof kPlaceholders - 1];
    for (char candidate : kPlaceholders) {
        if (command.find(candidate) == std::string::npos) {
            placeholder = candidate;
            break;
        }
    }

    std::string masked = command;
    char quote = 0;
    for (char& c : masked) {
        if (quote == 0) {
            if (isQuote(c)) quote = c;
        } else if (c == quote) {
            quote = 0;
        } else if (c == ' ') {
            c = placeholder;
        }
    }

    auto tokens = std::make_unique<Poco::StringTokenizer>(
        masked, " ", Poco::StringTokenizer::TOK_IGNORE_EMPTY | Poco::StringTokenizer::TOK_TRIM);
    for (std::size_t i = 0; i < tokens->count(); ++i) {
        const std::string before = (*tokens)[i];
        std::string token = before;
        for (char& c : token) {
            if (c == placeholder) c = ' ';
        }
        // Only a matching pair of quotes encloses an argument.
        if (token.size() > 2 && isQuote(token.front()) && token.back() == token.front()) {
            token = token.substr(1, token.size() - 2);
        }
        if (token == before) continue;
        // Earlier tokens with the same text get the same rewrite.
        for (std::size_t j = 0; j <= i; ++j) {
            if ((*tokens)[j] == before) (*tokens)[j] = token;
        }
    }
    return tokens;
}

std::string quoteText(const std::string& text) {
    if (!text.empty() && text.front() == '"' && text.back() == '"') return text;
    return "\"" + text + "\"";
}

std::string joinArguments(const char* const* arguments) {
    std::string joined;
    if (arguments == nullptr) return joined;
    for (const char* const* entry = arguments; *entry != nullptr; ++entry) {
        if (entry != arguments) joined += " ";
        joined += *entry;
    }
    return joined;
}

bool freeStringArray(char**& array) {
    if (array == nullptr) return true;
    for (char** entry = array; *entry != nullptr; ++entry) std::free(*entry);
    std::free(array);
    array = nullptr;
    return true;
}

void logEnvironment(const std::string& prefix, const char* const* environment) {
    OrvLogger* logger = processLogger();
    if (logger == nullptr || logger->level() <= ORV_LOG_DEBUG) return;
    if (environment == nullptr) {
        logTrace(prefix + ": Env empty");
        return;
    }
    for (int index = 0; environment[index] != nullptr; ++index) {
        logTrace(prefix + ": Env " + std::to_string(index) + ": " + entryName(environment[index]));
    }
}

std::string expandUserHomeDirectory(const std::string& path, const std::string& userName) {
    std::string result = path;
    if (path.size() >= 2 && path.compare(0, 2, "~/") == 0) {
        std::vector<char> buffer(1024);
        struct passwd entry {};
        struct passwd* found = nullptr;
        int error = 0;
        while ((error = ::getpwnam_r(userName.c_str(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
               buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
        }
        if (error == 0 && found != nullptr) {
            result = std::string(entry.pw_dir) + path.substr(1);
        } else {
            const int reported = error != 0 ? error : errno;
            logWarning("Can't retrieve uid of user '" + userName + "', '" +
                       systemErrorText(reported) + "'");
        }
    }
    return Poco::Path(result).toString(Poco::Path::PATH_UNIX);
}

std::string substituteGuestVariables(std::string text, std::string userName, std::string userId,
                                     std::string homeDirectory, std::string groupId, std::string guestDisplay,
                                     std::string hostDisplay, std::string guestWidth, std::string guestHeight,
                                     std::string guestPixels, std::string guestDpi, std::string language,
                                     std::string gpuId, const char* const* environment) {
    if (text.find("${GUEST_DISPLAY}") != std::string::npos)
        replaceFirst(text, "${GUEST_DISPLAY}", withColon(guestDisplay), 0);
    if (text.find("${HOST_DISPLAY}") != std::string::npos)
        replaceFirst(text, "${HOST_DISPLAY}", withColon(hostDisplay), 0);
    replaceFirst(text, "${USERNAME}", userName, 0);
    if (text.find("${HOSTNAME}") != std::string::npos)
        replaceFirst(text, "${HOSTNAME}", getShortHostName(), 0);
    replaceFirst(text, "${GUEST_WIDTH}", guestWidth, 0);
    replaceFirst(text, "${GUEST_HEIGHT}", guestHeight, 0);
    replaceFirst(text, "${GUEST_PIXELS}", guestPixels, 0);
    replaceFirst(text, "${GUEST_DPI}", guestDpi, 0);
    replaceFirst(text, "${USERID}", userId, 0);
    replaceFirst(text, "${GROUPID}", groupId, 0);
    replaceFirst(text, "${HOME}", homeDirectory, 0);
    replaceFirst(text, "${LANG}", language, 0);
    replaceFirst(text, "${GPU_ID}", gpuId, 0);
    if (environment != nullptr) replaceFirst(text, "${ENVSTRING}", joinArguments(environment), 0);
    return text;
}

bool buildProgramEnvironment(const std::string& sectionKey, char**& environment, const std::string& userName,
                             const std::string& userId, const std::string& homeDirectory,
                             const std::string& groupId, const std::string& guestDisplay,
                             const std::string& hostDisplay, const std::string& pathValue,
                             const std::string& logPrefix, const std::string& guestWidth,
                             const std::string& guestHeight, const std::string& guestPixels,
                             const std::string& guestDpi, const std::string& language, const std::string& gpuId,
                             const std::vector<std::string>& directEntries,
                             const Poco::Util::AbstractConfiguration& config) {
    Poco::Util::AbstractConfiguration::Keys subKeys;
    config.keys(sectionKey, subKeys);
    ORV_LOG_DEBUG(logPrefix + ": Setting environment, conf found " + std::to_string(subKeys.size()) +
                  " entries for '" + sectionKey + "', add " + std::to_string(directEntries.size()));

    const std::size_t slots = subKeys.size() + directEntries.size() + 2;
    environment = static_cast<char**>(std::calloc(slots, sizeof(char*)));
    const auto outOfMemory = [&environment] {
        const int error = errno;
        freeStringArray(environment);
        logCritical("Malloc env, error '" + systemErrorText(error) + "'");
        return false;
    };
    if (environment == nullptr) return outOfMemory();

    const auto substitute = [&](const std::string& text) {
        return substituteGuestVariables(text, userName, userId, homeDirectory, groupId, guestDisplay, hostDisplay,
                                        guestWidth, guestHeight, guestPixels, guestDpi, language, gpuId, nullptr);
    };
    std::size_t index = 0;
    const auto store = [&](const std::string& entry) {
        environment[index] = ::strdup(entry.c_str());
        return environment[index] != nullptr;
    };

    try {
        if (!store("PATH=" + pathValue)) return outOfMemory();
        ORV_LOG_TRACE(logPrefix + ": Setting path env PATH " + std::to_string(index));
        ++index;
        for (const std::string& name : subKeys) {
            const std::string value = substitute(config.getString(sectionKey + "." + name));
            if (!store(name + "=" + value)) return outOfMemory();
            ORV_LOG_TRACE(logPrefix + ": Setting env " + name + " " + std::to_string(index));
            ++index;
        }
        for (const std::string& direct : directEntries) {
            if (!store(substitute(direct))) return outOfMemory();
            ORV_LOG_TRACE(logPrefix + ": Setting direct env " + entryName(environment[index]) + " " +
                          std::to_string(index));
            ++index;
        }
    } catch (...) {
        // A vanished key: nothing half-built stays behind.
        freeStringArray(environment);
        throw;
    }
    environment[index] = nullptr;
    return true;
}

}  // namespace orv
