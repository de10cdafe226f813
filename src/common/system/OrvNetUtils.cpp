#include "common/system/OrvNetUtils.h"

#include <unistd.h>

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/RegularExpression.h>
#include <Poco/Timespan.h>
#include <Poco/URI.h>

#include "common/core/OrvLogger.h"

namespace orv {

namespace {

const char* const kHostPatterns[] = {
    // host name
    "^(([a-zA-Z0-9]|[a-zA-Z0-9][a-zA-Z0-9\\-]*[a-zA-Z0-9])\\.)*([A-Za-z0-9]|[A-Za-z0-9][A-Za-z0-9\\-]*[A-Za-z0-9])$",
    // host name with port
    "^(([a-zA-Z0-9]|[a-zA-Z0-9][a-zA-Z0-9\\-]*[a-zA-Z0-9])\\.)*([A-Za-z0-9]|[A-Za-z0-9][A-Za-z0-9\\-]*[A-Za-z0-9])"
    ":[1-9]+[0-9]*$",
    // IPv4 address
    "^(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)(\\.(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)){3}$",
    // IPv4 address with port
    "^(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)(\\.(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)){3}:[1-9]+[0-9]*$",
};

constexpr long kProbeTimeoutMicroseconds = 250 * 1000;

}  // namespace

std::string addIPv6Brackets(std::string host) {
    if (host.empty() || host[0] == '[') return host;
    for (const char* pattern : kHostPatterns) {
        const Poco::RegularExpression expression(pattern);
        if (expression.match(host)) return host;
    }
    return "[" + host + "]";
}

bool isPortAvailable(uint16_t port, const std::string& host, bool secure, bool critical) {
    (void)secure;  // a TLS listener accepts the TCP connect like any other
    const auto report = [critical](const std::string& line) {
        if (critical) {
            logCritical(line);
        } else {
            logError(line);
        }
    };
    const std::string portText = std::to_string(port);
    if (port < 1024 && ::geteuid() != 0) {
        report("Standard user can't open port '" + portText + "'.  Please use an administrative account");
        return false;
    }
    try {
        const Poco::Net::SocketAddress address(host, port);
        Poco::Net::StreamSocket socket;
        socket.connect(address, Poco::Timespan(kProbeTimeoutMicroseconds));
        report("Port '" + portText + "' already used by other application.");
        return false;
    } catch (const Poco::Net::ConnectionRefusedException&) {
        return true;
    } catch (const Poco::TimeoutException&) {
        return true;
    } catch (const Poco::Exception& e) {
        report("Can't test port '" + portText + "' on '" + host + "': " + e.displayText());
    } catch (const std::exception& e) {
        report("Can't test port '" + portText + "' on '" + host + "': " + e.what());
    }
    return false;
}

std::string urlWithoutPassword(const std::string& url) {
    try {
        Poco::URI uri(url);
        const std::string info = uri.getUserInfo();
        const std::size_t colon = info.find(':');
        if (colon == std::string::npos) return url;
        uri.setUserInfo(info.substr(0, colon));
        return uri.toString();
    } catch (const Poco::Exception&) {
        // Not an address the client can use; show nothing of it.
        return url.find('@') == std::string::npos ? url : std::string("(unreadable address)");
    }
}

}  // namespace orv
