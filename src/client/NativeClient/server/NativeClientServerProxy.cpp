// Stands in for the server connection until it exists: a proxy that never connects.
#include "client/NativeClient/server/NativeClientServerProxy.h"

#include <atomic>

#include "common/net/OrvWebSocket.h"

namespace orv {

namespace {
std::atomic<int> proxyCounter{0};
}  // namespace

NativeClientServerProxy::NativeClientServerProxy(const std::string& serverAddress)
    : OrvEventThread(false), serverAddress_(serverAddress) {
    setName("Session " + std::to_string(proxyCounter.fetch_add(1)));
}

NativeClientServerProxy::~NativeClientServerProxy() {
    if (wasStarted()) triggerLoop();
}

bool NativeClientServerProxy::connect(std::unique_ptr<OrvWebSocket>&, const std::string&, const std::string&) {
    return false;
}

bool NativeClientServerProxy::sendToServer(const std::string&, const std::string&, bool) { return false; }

bool NativeClientServerProxy::pasteToServer(const std::string&) { return false; }

void NativeClientServerProxy::threadLoop() {
    while (isRunning()) {
        BaseEvent* event = waitForEvent();
        if (event != nullptr) event->release();
    }
}

}  // namespace orv
