#include "client/NativeClient/tunnel/NativeClientTunnels.h"

#include <mutex>
#include <utility>

#include "common/net/OrvWebSocket.h"

namespace orv {

namespace {

std::mutex& makerMutex() {
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

TunnelMaker& currentMaker() {
    static TunnelMaker* const maker = new TunnelMaker;
    return *maker;
}

}  // namespace

void initTunnels() {}

std::unique_ptr<OrvTunnelInterface> makeTunnel(int type, const std::string& name, const std::string& peerName,
                                               int port, std::unique_ptr<OrvWebSocket> socket) {
    TunnelMaker maker;
    {
        std::lock_guard<std::mutex> lock(makerMutex());
        maker = currentMaker();
    }
    if (maker) return maker(type, name, peerName, port, std::move(socket));
    return nullptr;  // the socket goes with its unique_ptr
}

void setTunnelMaker(TunnelMaker maker) {
    std::lock_guard<std::mutex> lock(makerMutex());
    currentMaker() = std::move(maker);
}

}  // namespace orv
