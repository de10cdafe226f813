#include "client/NativeClient/usb/NativeClientVhSupport.h"

#include <mutex>

#include "client/NativeClient/server/NativeClientServerProxy.h"
#include "common/core/OrvLogger.h"

namespace orv {

namespace {

std::mutex& registrationMutex() {
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

NativeClientServerProxy* registeredProxy = nullptr;

}  // namespace

void startVHSupport() {}

void startVHProxy() {}

void RegisterServerProxy(NativeClientServerProxy* proxy) {
    std::lock_guard<std::mutex> lock(registrationMutex());
    if (registeredProxy != nullptr && registeredProxy != proxy)
        logWarning(proxy->getName() + ": RegisterServerProxy, previous instance might not have been unregistered");
    registeredProxy = proxy;
}

void UnregisterServerProxy(NativeClientServerProxy* proxy) {
    std::lock_guard<std::mutex> lock(registrationMutex());
    if (registeredProxy == proxy) registeredProxy = nullptr;
}

NativeClientServerProxy* registeredServerProxy() {
    std::lock_guard<std::mutex> lock(registrationMutex());
    return registeredProxy;
}

void signalVHTunnelStarted() {}

bool isVHProxyRunning() { return false; }

void launchVHProxy() { logError("Error launching vhproxy"); }

bool handleVHMessage(const OrvMessage&) { return false; }

}  // namespace orv
