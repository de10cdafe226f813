#pragma once

// What the USB support needs of a server connection: a way to queue a
// message for the server and one to hand a text to the page. The server
// connection implements it and registers itself (RegisterServerProxy) for
// its lifetime.
//
// Threading: the USB support calls these while it holds vhSupportMutex, so
// an implementation must not call back into the USB support's locked
// operations from them, and must stay valid until it has unregistered.

#include <string>

namespace orv {

class NativeClientVhServerLink {
public:
    virtual ~NativeClientVhServerLink() = default;

    /// Queues `text` for the server with a label for log lines.
    virtual void sendVHTextToServer(const std::string& text, const std::string& label, bool logging) = 0;
    /// Sends `text` to the page over the bridge.
    virtual void sendVHTextToPage(const std::string& text, bool updateLogging) = 0;
};

}  // namespace orv
