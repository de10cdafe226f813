// The server's web page as the tests need it: what the client must find in
// it and what the real page does with the client.
//
// The page carries the server-page marker (unless told not to), the CSRF
// token in <meta name="CSRFToken">, a #canvas element, and a script that
// reads "bridgePort:<n>" from the user agent, waits for the nonce the client
// hands over (window.orvBridgeNonce, or the "orvbridgenonce" event), and
// opens the js-bridge WebSocket ws://127.0.0.1:<n>/ws/page/<client id>/<nonce>.
// With several screens the first page opens a window per screen,
// window.open('?screen=N') for each N from 0 (the client parks the first
// window then).
//
// The script tells its own origin how it went, with GET requests of
// "report?event=<name>": "loaded", "nonce" (the nonce follows as
// "&value=<nonce>", URI-component encoded), "nononce" (no nonce within three
// seconds), "open", "error", "closed", "message" (a text from the client;
// its type follows as "&type=<n>"). Once the bridge is open the page sends
// its bridge messages to the client, in order.
//
// Threading: a pure function.
#pragma once

#include <string>
#include <vector>

namespace orv::test {

struct ServerTestPageOptions {
    bool marker = true;
    std::string csrfToken = "test-csrf";
    std::string clientId = "page-client-1";
    int screens = 1;
    /// ASCII texts the page sends over the bridge once it is open.
    std::vector<std::string> bridgeMessages;
};

/// The page's HTML.
std::string serverTestPage(const ServerTestPageOptions& options = ServerTestPageOptions());

}  // namespace orv::test
