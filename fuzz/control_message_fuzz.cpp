// Control messages through OrvMessage's parse and a server proxy's
// dispatcher, from the server and from the page.
//
// Input: one byte whose bit i says who sent message i (set: the page, clear:
// the server), then up to eight messages, one a line. Every input gets a new
// proxy that is not connected: it has no sender thread, so what it would send
// to the server is dropped with a line, its server address refuses
// connections, and there is no page socket. The log runs at trace level,
// every component selected, into a null channel, so every log text built from
// a message is built.
#include "client/NativeClient/server/NativeClientServerProxy.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvMessage.h"
#include "FuzzLogger.h"


#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr int MAX_MESSAGES = 8;

// Port 1 on the loopback refuses at once: video and tunnel sockets fail.
const std::string REFUSING_SERVER = "http://127.0.0.1:1/";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The X selections belong to whoever else uses the display: leave them alone.
    unsetenv("DISPLAY");
    fuzz::installLogger();
    orv::verboseComponentMask = ~uint64_t{0};
    orv::debugComponentMask = ~uint64_t{0};
    orv::NativeClientServerProxy::setDisplayProbe([] { return true; }, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t senders = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // The proxy itself, not a subclass: its sessions call back into it from
    // their threads until its own destructor has stopped them.
    orv::NativeClientServerProxy proxy(REFUSING_SERVER);
    std::size_t begin = 0;
    for (int i = 0; i < MAX_MESSAGES && begin <= text.size(); ++i) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        const orv::OrvMessage message(text.substr(begin, end - begin));
        if (message.valid) {
            const auto source = (senders >> i) & 1 ? orv::MessageSource::Page : orv::MessageSource::Server;
            proxy.dispatchMessage(message, source);
        }
        begin = end + 1;
    }
    return 0;
}
