#include "support/ServerTestPage.h"

#include <cctype>

#include "client/frontend/ConnectFrontEnd.h"

namespace orv::test {

namespace {

// A JavaScript string literal of an ASCII text: every character but letters
// and digits as a \u escape, so nothing ends the literal or the script.
std::string scriptString(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "'";
    for (unsigned char c : text) {
        if (std::isalnum(c)) {
            out += static_cast<char>(c);
        } else {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out + "'";
}

}  // namespace

std::string serverTestPage(const ServerTestPageOptions& options) {
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n";
    if (options.marker) page += std::string(SERVER_PAGE_MARKER) + "\n";
    page += "<meta name=\"CSRFToken\" content=\"" + options.csrfToken + "\">\n";
    page += "<title>Test server</title></head>\n<body style=\"margin:0\">\n";
    page += "<div id=\"canvas\" style=\"width:100%;height:100vh\"></div>\n<script>\n";
    page += "var clientId = '" + options.clientId + "';\nvar screens = " + std::to_string(options.screens) + ";\n";
    page += "var bridgeMessages = [";
    for (size_t i = 0; i < options.bridgeMessages.size(); ++i)
        page += (i == 0 ? "" : ", ") + scriptString(options.bridgeMessages[i]);
    page += "];\n";
    page += R"JS(
function report(event, extra) {
  var x = new XMLHttpRequest();
  x.open('GET', 'report?event=' + event + (extra ? '&' + extra : ''), true);
  x.send();
}
var portMatch = navigator.userAgent.match(/bridgePort:(\d+)/);
var opened = false;
function openBridge(nonce) {
  if (opened) return;
  opened = true;
  report('nonce', 'value=' + encodeURIComponent(nonce));
  if (!portMatch) { report('error', 'why=noport'); return; }
  var ws = new WebSocket('ws://127.0.0.1:' + portMatch[1] + '/ws/page/' + encodeURIComponent(clientId) + '/' +
                         encodeURIComponent(nonce));
  window.bridgeSocket = ws;
  ws.onopen = function() {
    report('open');
    bridgeMessages.forEach(function(text) { ws.send(text); });
  };
  ws.onerror = function() { report('error'); };
  ws.onclose = function() { report('closed'); };
  ws.onmessage = function(m) {
    var type = '';
    try { type = JSON.parse(m.data).type; } catch (e) {}
    report('message', 'type=' + type);
  };
}
window.addEventListener('orvbridgenonce', function(e) { openBridge(e.detail); });
if (typeof window.orvBridgeNonce === 'string') openBridge(window.orvBridgeNonce);
setTimeout(function() { if (!opened) report('nononce'); }, 3000);
report('loaded');
// Once per browser session: a window the page opened may first show this
// page's own address before it goes to its screen.
if (screens > 1 && location.search.indexOf('screen=') < 0 && !sessionStorage.getItem('screensOpened')) {
  sessionStorage.setItem('screensOpened', '1');
  // With several screens the client parks this window: every screen, 0 too,
  // gets a window of its own.
  for (var n = 0; n < screens; ++n) window.open('?screen=' + n);
}
)JS";
    page += "</script>\n</body></html>\n";
    return page;
}

}  // namespace orv::test
