#include "client/NativeClient/server/ServerWebSocket.h"

#include <cerrno>

#include <Poco/Net/HTMLForm.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NameValueCollection.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>

#include "client/NativeClient/core/JsBridge.h"
#include "client/NativeClient/core/NativeClient.h"
#include "client/NativeClient/server/ServerConnection.h"
#include "common/config/ConfigCookies.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvWebSocket.h"
#include "common/system/OrvStringUtils.h"

namespace orv {

namespace {

// Connect, send and receive time-outs of both exchanges.
const Poco::Timespan kExchangeTimeout(20, 0);
// Receive time-out of a new socket until its receive thread sets its own.
constexpr int kInitialReceiveTimeoutMs = 4000;

std::string quotedErrno() { return "'" + systemErrorText(errno) + "'"; }

std::string netText(const Poco::Exception& e) {
    if (e.message().empty()) return "'" + std::to_string(e.code()) + "'";
    return "\"" + e.message() + "\" " + std::to_string(e.code());
}

// The ticket's whole body, or empty (with the line of the refusal).
std::string requestTicket(Poco::Net::HTTPClientSession& session, const ServerConnection& record,
                          const Poco::Net::NameValueCollection& cookies, const std::string& wsUrl) {
    const std::string origin = record.origin();
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST,
                                   Poco::URI(record.urlBase() + "/resource-ticket").getPathEtc(),
                                   Poco::Net::HTTPMessage::HTTP_1_1);
    request.setCookies(cookies);
    Poco::Net::HTMLForm form;
    form.setEncoding(Poco::Net::HTMLForm::ENCODING_URL);
    form.add("uri", wsUrl);
    form.add("CSRFToken", NativeClient::instance()->getCsrfToken());
    form.prepareSubmit(request);
    request.set("Origin", origin);
    ORV_LOG_DEBUG_C(LOG_NET | LOG_AUTH, "Requesting authToken for URI '" + wsUrl + "', origin " + origin);
    session.setTimeout(kExchangeTimeout, kExchangeTimeout, kExchangeTimeout);

    const std::string failed = "Error retrieving authToken from server: ";
    try {
        std::ostream& body = session.sendRequest(request);
        form.write(body);
        Poco::Net::HTTPResponse response;
        std::istream& in = session.receiveResponse(response);
        const long long length = response.hasContentLength() ? response.getContentLength64() : -1;
        std::string ticket;
        if (response.getStatus() == Poco::Net::HTTPResponse::HTTP_OK && length > 0) {
            Poco::StreamCopier::copyToString(in, ticket);
            // A body cut short is not the ticket the server issued.
            if (static_cast<long long>(ticket.size()) == length) return ticket;
            logNotice("Received " + std::to_string(ticket.size()) + " of " + std::to_string(length) +
                      " bytes during authTokenRequest");
            return std::string();
        }
        logNotice("Received " + std::to_string(static_cast<int>(response.getStatus())) +
                  " status during authTokenRequest, response length: " + std::to_string(length));
    } catch (const Poco::Net::NetException& e) {
        logCritical(failed + netText(e));
    } catch (const Poco::Exception& e) {
        logCritical(failed + "\"" + e.message() + "\"");
    } catch (...) {
        logCritical(failed + quotedErrno());
    }
    return std::string();
}

std::unique_ptr<OrvWebSocket> handshake(Poco::Net::HTTPClientSession& session, const ServerConnection& record,
                                        const Poco::Net::NameValueCollection& cookies, const std::string& wsUrl,
                                        const std::string& label, bool video) {
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, wsUrl, Poco::Net::HTTPMessage::HTTP_1_1);
    request.setCookies(cookies);
    request.set("Origin", record.origin());
    session.setTimeout(kExchangeTimeout, kExchangeTimeout, kExchangeTimeout);
    std::unique_ptr<OrvWebSocket> wrapper;
    try {
        Poco::Net::HTTPResponse response;
        wrapper = std::make_unique<OrvWebSocket>(new Poco::Net::WebSocket(session, request, response), video,
                                                 false, label);
        wrapper->setReceiveTimeout(kInitialReceiveTimeoutMs);
    } catch (const Poco::Net::WebSocketException& e) {
        logCritical("Can't establish web socket connection to server: " + netText(e));
    } catch (const Poco::Net::NetException& e) {
        logCritical("Can't establish socket connection to server: " + netText(e));
    } catch (const Poco::Exception& e) {
        logCritical("Can't establish network connection to server: \"" + e.message() + "\"");
    } catch (...) {
        logCritical("Can't establish any connection to server: " + quotedErrno());
    }
    return wrapper;
}

// Refuses an id that must not go into a URL path, with an error line that
// does not show it.
bool usableId(const std::string& id, const char* what) {
    if (isValidClientId(id)) return true;
    logError(std::string("Refused ") + what + " for a server connection: empty, too long or with control characters");
    return false;
}

}  // namespace

std::unique_ptr<OrvWebSocket> connectWebSocket(ServerConnection* record, const std::string& label,
                                               const std::string& path, bool video) {
    if (record == nullptr) return nullptr;
    Poco::Net::NameValueCollection cookies;
    cookies.add(getSessionCookieName(record->secure()), getServerSessionId());

    std::unique_ptr<Poco::Net::HTTPClientSession> first = record->createSession();
    if (!first) {
        logError("Can't establish connection to server");
        return nullptr;
    }
    const std::string wsUrl = record->urlBase() + path;
    ORV_LOG_DEBUG_C(LOG_NET, "Connecting websocket to " + wsUrl);
    const std::string ticket = requestTicket(*first, *record, cookies, wsUrl);
    first.reset();
    if (ticket.empty()) return nullptr;

    std::unique_ptr<Poco::Net::HTTPClientSession> second = record->createSession();
    if (!second) {
        logError("Can't establish websocket session to server");
        return nullptr;
    }
    std::unique_ptr<OrvWebSocket> wrapper = handshake(*second, *record, cookies, wsUrl, label, video);
    second.reset();
    if (!wrapper) return nullptr;

    int sent = -1;
    try {
        sent = wrapper->sendText(ticket.data(), static_cast<int>(ticket.size()));
    } catch (const Poco::Exception& e) {
        logError("Can't send auth message to server, \"" + e.displayText() + "\"");
        wrapper->close(true);
        return nullptr;
    }
    if (sent != static_cast<int>(ticket.size())) {
        // The server would never accept the socket: do not hand it out.
        logError("Can't send auth message to server, " + quotedErrno());
        wrapper->close(true);
        return nullptr;
    }
    ORV_LOG_DEBUG_C(LOG_NET, "WebSocket " + wsUrl + " connected");
    return wrapper;
}

std::unique_ptr<OrvWebSocket> connectControlWebSocket(ServerConnection* record, const std::string& clientId) {
    if (record == nullptr) return nullptr;
    ORV_LOG_DEBUG("Control connection request to server (" + record->host() + ")");
    if (!usableId(clientId, "a client id")) return nullptr;
    return connectWebSocket(record, clientId, "/ws/desktop/native-ctrl/" + encodePathSegment(clientId), false);
}

std::unique_ptr<OrvWebSocket> connectVideoWebSocket(ServerConnection* record, const std::string& clientId,
                                                    int displayId) {
    if (record == nullptr) return nullptr;
    ORV_LOG_DEBUG("Video connection request to server (" + record->host() + ") for session '" +
                  std::to_string(displayId) + "'");
    if (!usableId(clientId, "a client id")) return nullptr;
    if (displayId < 0) {
        logError("Refused a negative display id for a video connection");
        return nullptr;
    }
    return connectWebSocket(record, clientId,
                            "/ws/desktop/screen/" + encodePathSegment(clientId) + "/" + std::to_string(displayId),
                            true);
}

std::unique_ptr<OrvWebSocket> connectTunnelWebSocket(ServerConnection* record, const std::string& clientId,
                                                     int tunnelType, const std::string& tunnelId, int serverPort,
                                                     int clientPort) {
    if (record == nullptr) return nullptr;
    ORV_LOG_DEBUG("Tunnel connection request to server");
    if (!usableId(clientId, "a client id") || !usableId(tunnelId, "a tunnel id")) return nullptr;
    const std::string path = "/ws/tunnel/" + encodePathSegment(clientId) + "/" + std::to_string(tunnelType) + "/" +
                             encodePathSegment(tunnelId) + "/" + std::to_string(serverPort) + "/" +
                             std::to_string(clientPort);
    return connectWebSocket(record, clientId, path, false);
}

}  // namespace orv
