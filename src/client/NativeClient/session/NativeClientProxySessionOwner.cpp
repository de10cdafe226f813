#include "client/NativeClient/session/NativeClientProxySessionOwner.h"

#include "client/NativeClient/server/NativeClientServerProxy.h"

namespace orv {

std::string NativeClientProxySessionOwner::sessionOwnerName() const { return proxy_.getName(); }

int NativeClientProxySessionOwner::serverScreenCount() const { return proxy_.parameters().numScreens.load(); }

bool NativeClientProxySessionOwner::sendToServer(const std::string& message, const std::string& label,
                                                 bool logOnSuccess) {
    return proxy_.sendToServer(message, label, logOnSuccess);
}

bool NativeClientProxySessionOwner::postToOwner(BaseEvent* event) { return proxy_.postEvent(event); }

bool NativeClientProxySessionOwner::isControlSocket(const OrvWebSocket*) const { return false; }

}  // namespace orv
