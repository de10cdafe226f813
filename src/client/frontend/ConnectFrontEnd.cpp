#include "client/frontend/ConnectFrontEnd.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <istream>
#include <memory>
#include <mutex>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Timespan.h>
#include <Poco/URI.h>

#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvCertificateHandlers.h"

namespace orv {

const char* const SERVER_PAGE_MARKER = "<!-- ubo-skylattice-server-page -->";

namespace {
const std::list<std::string> anyText;
// The broker entries carry a component bit that has no name: only "ALL" selects it.
constexpr uint64_t LOG_BROKER_SETTINGS = 1ULL << 40;
}  // namespace

ConfigStringValue& configBrokerUserField = *new ConfigStringValue(
    "Client.Broker.Leostream.UserField", "user", anyText, CONFIG_FLAG_CARRIED_1, LOG_BROKER_SETTINGS);
ConfigStringValue& configBrokerPasswordField = *new ConfigStringValue(
    "Client.Broker.Leostream.PasswordField", "password", anyText, CONFIG_FLAG_CARRIED_1, LOG_BROKER_SETTINGS);
ConfigStringValue& configBrokerSubmitField = *new ConfigStringValue(
    "Client.Broker.Leostream.SubmitField", "login", anyText, CONFIG_FLAG_CARRIED_1, LOG_BROKER_SETTINGS);

namespace {

struct StartupState {
    std::mutex mutex;
    std::string connectUrl;
    std::string brokerUrl;
    std::string dialogError;
    SessionResetHandler resetHandler = nullptr;
};

StartupState& state() {
    static StartupState* s = new StartupState();  // read by the GUI thread until exit
    return *s;
}

// The address as a log line may show it: no user information, no query.
std::string loggable(const Poco::URI& uri) {
    Poco::URI shown(uri);
    shown.setUserInfo("");
    shown.setQuery("");
    shown.setFragment("");
    return shown.toString();
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool parseAddress(const std::string& address, Poco::URI& uri, std::string& errorText) {
    std::string text = address;
    text.erase(0, text.find_first_not_of(" \t\r\n"));
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    // A bare address ("host", "host:8443/path") means https; a text that
    // names a scheme of its own keeps it and is judged by it.
    if (text.find("://") == std::string::npos) {
        const std::size_t colon = text.find(':');
        const bool portFollows = colon != std::string::npos && colon + 1 < text.size() &&
                                 std::isdigit(static_cast<unsigned char>(text[colon + 1]));
        if (colon == std::string::npos || portFollows) text = "https://" + text;
    }
    try {
        uri = Poco::URI(text);
    } catch (const Poco::Exception&) {
        errorText = "Verify the address is a valid URL.";
        return false;
    }
    const std::string scheme = lower(uri.getScheme());
    if (!scheme.empty() && scheme != "http" && scheme != "https") {
        errorText = "Only https and http URLs are supported.";
        return false;
    }
    if (scheme.empty() || uri.getHost().empty()) {
        errorText = "Verify the address is a valid URL.";
        return false;
    }
    uri.setScheme(scheme);
    if (uri.getPath().empty()) uri.setPath("/");
    return true;
}

// The body of one answer, up to the cap and the deadline; false when it is
// longer or slower.
bool readBody(std::istream& in, std::string& body, std::size_t maxBytes,
              std::chrono::steady_clock::time_point deadline) {
    char buffer[16384];
    while (in) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        in.read(buffer, sizeof buffer);
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        if (body.size() + static_cast<std::size_t>(got) > maxBytes) return false;
        body.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

}  // namespace

bool normalizeServerAddress(const std::string& address, std::string& normalized, std::string& errorText) {
    Poco::URI uri;
    if (!parseAddress(address, uri, errorText)) return false;
    // Poco leaves the default port out of the text; it is written explicitly.
    normalized = uri.getScheme() + "://";
    if (!uri.getUserInfo().empty()) normalized += uri.getUserInfo() + "@";
    const std::string host = uri.getHost();
    normalized += host.find(':') != std::string::npos ? "[" + host + "]" : host;
    normalized += ":" + std::to_string(uri.getPort()) + uri.getPathEtc();
    return true;
}

bool fetchPage(const std::string& address, std::string& page) { return fetchPage(address, page, PageFetchLimits()); }

bool fetchPage(const std::string& address, std::string& page, const PageFetchLimits& limits) {
    page.clear();
    Poco::URI uri;
    std::string errorText;
    if (!parseAddress(address, uri, errorText)) {
        ORV_LOG_WARNING_C(LOG_NET, "Can't fetch page: " + errorText);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.totalTimeoutMs);
    for (int redirects = 0;; ++redirects) {
        if (std::chrono::steady_clock::now() > deadline) {
            ORV_LOG_WARNING_C(LOG_NET, "Fetching '" + loggable(uri) + "' took too long");
            return false;
        }
        try {
            std::unique_ptr<Poco::Net::HTTPClientSession> session;
            if (uri.getScheme() == "https")
                session = std::make_unique<Poco::Net::HTTPSClientSession>(uri.getHost(), uri.getPort(),
                                                                          clientContextForHost(uri.getHost()));
            else
                session = std::make_unique<Poco::Net::HTTPClientSession>(uri.getHost(), uri.getPort());
            session->setTimeout(Poco::Timespan(0, limits.connectTimeoutMs * 1000),
                                Poco::Timespan(0, limits.receiveTimeoutMs * 1000),
                                Poco::Timespan(0, limits.receiveTimeoutMs * 1000));
            Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, uri.getPathAndQuery(),
                                           Poco::Net::HTTPMessage::HTTP_1_1);
            request.set("Accept", "text/html");
            session->sendRequest(request);
            Poco::Net::HTTPResponse response;
            std::istream& in = session->receiveResponse(response);
            const int status = response.getStatus();
            if (status >= 300 && status < 400 && response.has("Location")) {
                if (redirects >= limits.maxRedirects) {
                    ORV_LOG_WARNING_C(LOG_NET, "Too many redirects fetching '" + loggable(uri) + "'");
                    return false;
                }
                Poco::URI next(uri, response.get("Location"));
                const std::string scheme = lower(next.getScheme());
                const bool downgrade = uri.getScheme() == "https" && scheme == "http";
                if ((scheme != "http" && scheme != "https") || downgrade) {
                    ORV_LOG_WARNING_C(LOG_NET, "Refusing redirect of '" + loggable(uri) + "' to " +
                                                   (downgrade ? "plain http" : "another scheme"));
                    return false;
                }
                next.setScheme(scheme);
                uri = next;
                continue;
            }
            if (status < 200 || status >= 300) {
                ORV_LOG_WARNING_C(LOG_NET, "Fetching '" + loggable(uri) + "' answered " + std::to_string(status));
                return false;
            }
            if (response.hasContentLength() &&
                response.getContentLength64() > static_cast<Poco::Int64>(limits.maxBytes)) {
                ORV_LOG_WARNING_C(LOG_NET, "Page of '" + loggable(uri) + "' is too large");
                return false;
            }
            std::string body;
            if (!readBody(in, body, limits.maxBytes, deadline)) {
                ORV_LOG_WARNING_C(LOG_NET, "Page of '" + loggable(uri) + "' is too large or too slow");
                return false;
            }
            page.swap(body);
            return true;
        } catch (const Poco::Exception& e) {
            ORV_LOG_WARNING_C(LOG_NET, "Can't fetch '" + loggable(uri) + "': " + e.displayText());
            return false;
        } catch (const std::exception& e) {
            ORV_LOG_WARNING_C(LOG_NET, "Can't fetch '" + loggable(uri) + "': " + e.what());
            return false;
        }
    }
}

bool isServerUrl(const std::string&, const std::string& page) {
    return page.find(SERVER_PAGE_MARKER) != std::string::npos;
}

bool setConnectUrl(const std::string& address, std::string& errorText) {
    std::string normalized;
    if (!normalizeServerAddress(address, normalized, errorText)) return false;
    std::lock_guard<std::mutex> lock(state().mutex);
    state().connectUrl = normalized;
    return true;
}

std::string startupConnectUrl() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().connectUrl;
}

namespace {

// The value of the attribute `name` in the text of one tag ("" when absent);
// quoted either way or unquoted.
std::string attributeValue(const std::string& tag, const std::string& attribute) {
    const std::string lowered = lower(tag);
    std::size_t at = 0;
    while ((at = lowered.find(attribute, at)) != std::string::npos) {
        const bool startsWord = at > 0 && std::isspace(static_cast<unsigned char>(lowered[at - 1]));
        std::size_t p = at + attribute.size();
        at = p;
        if (!startsWord) continue;
        while (p < tag.size() && std::isspace(static_cast<unsigned char>(tag[p]))) ++p;
        if (p >= tag.size() || tag[p] != '=') continue;
        ++p;
        while (p < tag.size() && std::isspace(static_cast<unsigned char>(tag[p]))) ++p;
        if (p >= tag.size()) return std::string();
        if (tag[p] == '"' || tag[p] == '\'') {
            const std::size_t close = tag.find(tag[p], p + 1);
            return close == std::string::npos ? std::string() : tag.substr(p + 1, close - p - 1);
        }
        std::size_t e = p;
        while (e < tag.size() && !std::isspace(static_cast<unsigned char>(tag[e])) && tag[e] != '>' && tag[e] != '/')
            ++e;
        return tag.substr(p, e - p);
    }
    return std::string();
}

// An input element whose name attribute is exactly `name`.
bool hasInputNamed(const std::string& page, const std::string& name) {
    if (name.empty()) return false;
    const std::string lowered = lower(page);
    std::size_t at = 0;
    while ((at = lowered.find("<input", at)) != std::string::npos) {
        const std::size_t close = lowered.find('>', at);
        const std::string tag = page.substr(at, close == std::string::npos ? std::string::npos : close - at);
        at += 6;
        if (tag.size() > 6 && !std::isspace(static_cast<unsigned char>(tag[6]))) continue;  // <inputs ...
        if (attributeValue(tag, "name") == name) return true;
    }
    return false;
}

}  // namespace

bool probeBrokerUrl(const std::string&, const std::string& page) {
    if (page.find(SERVER_PAGE_MARKER) != std::string::npos) return false;
    return hasInputNamed(page, configBrokerUserField.get()) && hasInputNamed(page, configBrokerPasswordField.get());
}

bool initBrokerUrl(const std::string& address) {
    std::string normalized;
    std::string errorText;
    if (!normalizeServerAddress(address, normalized, errorText)) return false;
    std::lock_guard<std::mutex> lock(state().mutex);
    state().brokerUrl = normalized;
    return true;
}

std::string startupBrokerUrl() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().brokerUrl;
}

void setConnectDialogError(const std::string& text) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().dialogError = text;
}

std::string takeConnectDialogError() {
    std::lock_guard<std::mutex> lock(state().mutex);
    std::string text;
    text.swap(state().dialogError);
    return text;
}

void setSessionResetHandler(SessionResetHandler handler) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().resetHandler = handler;
}

void resetSession() {
    SessionResetHandler handler;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        handler = state().resetHandler;
    }
    if (handler != nullptr) handler();
}

}  // namespace orv
