// Every WebSocket the client opens to the server: a resource ticket is asked
// for over HTTP(S) with the page's session cookie, CSRF token and an Origin,
// then the WebSocket handshake goes (as POST with the absolute URL as its
// target) over a second connection, and the ticket is the first text frame.
//
// Client ids and tunnel ids from the page or the server go into the paths as
// single percent-encoded segments; an empty, over-long or control-character
// id is refused. The CSRF token, the session cookie and the ticket are
// secrets: no log line shows them.
//
// Threading: the functions keep no state and block the calling thread for
// the exchanges (20 s time-outs for the ticket request and the handshake).
// The returned wrapper belongs to the caller.
#pragma once

#include <memory>
#include <string>

namespace orv {

class OrvWebSocket;
class ServerConnection;

/// Opens the WebSocket at `path` (already encoded; appended to the record's
/// URL base) through `record`. The ticket request presents the central event
/// thread's CSRF token (NativeClient::getCsrfToken) and getServerSessionId()
/// as the session cookie. `label` names the wrapper, `video` marks it as a
/// video socket. Null when no socket could be opened, the ticket was refused
/// or could not be sent whole; the reason is logged and everything made so
/// far is released. Exceptions while the requests are built reach the caller.
std::unique_ptr<OrvWebSocket> connectWebSocket(ServerConnection* record, const std::string& label,
                                               const std::string& path, bool video);

/// "/ws/desktop/native-ctrl/<client id>"; label = client id.
std::unique_ptr<OrvWebSocket> connectControlWebSocket(ServerConnection* record, const std::string& clientId);
/// "/ws/desktop/screen/<client id>/<display id>"; label = client id, video flag
/// set. A negative display id is refused.
std::unique_ptr<OrvWebSocket> connectVideoWebSocket(ServerConnection* record, const std::string& clientId,
                                                    int displayId);
/// "/ws/tunnel/<client id>/<type>/<tunnel id>/<server port>/<client port>";
/// label = client id. The tunnel id is checked like a client id.
std::unique_ptr<OrvWebSocket> connectTunnelWebSocket(ServerConnection* record, const std::string& clientId,
                                                     int tunnelType, const std::string& tunnelId, int serverPort,
                                                     int clientPort);

}  // namespace orv
