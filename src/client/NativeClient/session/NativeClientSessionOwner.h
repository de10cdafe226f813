#pragma once

// What a screen session and its decoder thread need of the server connection
// that owns them: its name (the base of the session names), the server's
// number of screens, the control path to the server, its event queue and its
// control socket (which a session never closes).
//
// Threading: sendToServer, postToOwner and serverScreenCount are called from
// session and decoder threads while the owner keeps its sessions alive; the
// owner deletes its sessions before it goes.

#include <string>

namespace orv {

class BaseEvent;
class OrvWebSocket;

class NativeClientSessionOwner {
public:
    virtual ~NativeClientSessionOwner() = default;

    // The connection's thread name ("Session <n>").
    virtual std::string sessionOwnerName() const = 0;
    // The server's number of screens ("SvrPNumScrs"); 0 while not known.
    virtual int serverScreenCount() const = 0;
    // Queues one serialised message for the control socket; `label` names it
    // in log lines; with logOnSuccess the sender logs the successful send.
    virtual bool sendToServer(const std::string& message, const std::string& label, bool logOnSuccess) = 0;
    // Posts an event into the connection's queue; the owner takes the
    // caller's reference (and releases it when the queue refuses it).
    virtual bool postToOwner(BaseEvent* event) = 0;
    // True when the socket is the connection's own control socket.
    virtual bool isControlSocket(const OrvWebSocket* socket) const = 0;
};

}  // namespace orv
