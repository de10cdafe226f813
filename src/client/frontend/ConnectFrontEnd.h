#pragma once

// The start-up half of the connection front end: where the first window
// connects, decided before the Qt application exists, and the small page
// fetcher that decides it.
//
// The server's page is recognised by the marker comment SERVER_PAGE_MARKER
// in its HTML; a connection broker's by its sign-in form (an input named by
// `Client.Broker.Leostream.UserField` and one by
// `Client.Broker.Leostream.PasswordField`).
//
// Trust: pages are fetched over HTTPS with the client's verified context for
// the host (the same certificate rules as every native connection), with
// time-outs and a cap on the body's size; a redirect may lead only to http or
// https. No line shows a URL's user information or query.
//
// Threading: start-up thread for setConnectUrl, initBrokerUrl and
// resetSession; the stored texts are guarded, so the GUI thread may read
// them later. fetchPage may run on any thread (it blocks).

#include <atomic>
#include <cstddef>
#include <string>

#include "common/config/ConfigStringValue.h"

namespace orv {

/// The comment a server's page carries in its HTML.
extern const char* const SERVER_PAGE_MARKER;

/// Field names of the broker's sign-in form.
extern ConfigStringValue& configBrokerUserField;      ///< `Client.Broker.Leostream.UserField`, "user"
extern ConfigStringValue& configBrokerPasswordField;  ///< `Client.Broker.Leostream.PasswordField`, "password"
extern ConfigStringValue& configBrokerSubmitField;    ///< `Client.Broker.Leostream.SubmitField`, "login"

/// How long and how much a page fetch may take.
struct PageFetchLimits {
    int connectTimeoutMs = 10000;
    int receiveTimeoutMs = 15000;
    /// For the whole fetch, redirects included: a server that trickles its
    /// page byte by byte is cut off too.
    int totalTimeoutMs = 30000;
    std::size_t maxBytes = 4 * 1024 * 1024;
    int maxRedirects = 5;
};

/// Fetches the body of the page at the address (http or https; https when no
/// scheme is given) into `page`; true for a 2xx answer within the limits.
/// Redirects are followed (relative ones too) up to the limit, never from
/// https to http. On false `page` is empty and a warning names the reason.
bool fetchPage(const std::string& address, std::string& page);
bool fetchPage(const std::string& address, std::string& page, const PageFetchLimits& limits);

/// True when the page carries the server-page marker.
bool isServerUrl(const std::string& address, const std::string& page);

/// The address as the client connects to it: https when no scheme is given;
/// only http and https; the scheme's default port and the path "/" filled in.
/// False with "Only https and http URLs are supported." or "Verify the
/// address is a valid URL.".
bool normalizeServerAddress(const std::string& address, std::string& normalized, std::string& errorText);

/// Parses and stores the start-up connect address; false with an error text.
bool setConnectUrl(const std::string& address, std::string& errorText);
/// The stored start-up connect address; empty when none was accepted.
std::string startupConnectUrl();

/// True when the page is a broker's: it holds the broker's sign-in form.
bool probeBrokerUrl(const std::string& address, const std::string& page);
/// Parses and stores the broker address and switches broker mode on.
bool initBrokerUrl(const std::string& address);
/// The stored broker address; empty outside broker mode.
std::string startupBrokerUrl();

/// Stores a text that the connect dialog shows once when it is next laid out.
void setConnectDialogError(const std::string& text);
/// The stored text, which is cleared.
std::string takeConnectDialogError();

/// Resets the server and broker session information through the handler the
/// program installed (the browser views' session state); nothing without one.
/// What start-up decided (the connect and broker addresses, the dialog's
/// text) stays.
using SessionResetHandler = void (*)();
void setSessionResetHandler(SessionResetHandler handler);
void resetSession();

}  // namespace orv
