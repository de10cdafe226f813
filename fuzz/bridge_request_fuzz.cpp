// A raw HTTP request to the js-bridge: the real bridge server on 127.0.0.1
// parses it and runs its request filter (method, peer, path) and its
// WebSocket handler (nonce, client id, handshake).
//
// Input: the bytes of the request. Every "@NONCE@" in it is replaced by the
// bridge's current nonce, so the fuzzer reaches what lies behind the nonce
// check. Each input goes over a new loopback connection, whose sending side is
// then shut; the answer is read until the bridge closes the connection. A
// handshake the bridge accepts reaches a central event thread whose proxy
// factory makes no proxy, so the connection is closed there. The request line
// also goes to the filter directly with peers off the loopback interface,
// which a loopback connection cannot be. The log runs at trace level, every
// component selected, into a null channel.
#include "client/NativeClient/core/JsBridge.h"
#include "client/NativeClient/core/NativeClient.h"
#include "client/NativeClient/server/NativeClientServerProxy.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "FuzzLogger.h"

#include <Poco/Exception.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Well below the loopback's socket buffers, so the write never waits.
constexpr size_t MAX_REQUEST_BYTES = 64 * 1024;
const std::string NONCE_MARK = "@NONCE@";

void stopBridge() {
    orv::NativeClient::instance()->stopNativeClient();
    orv::JsBridge().destroyJsBridgeServer();
}

std::string withNonce(std::string text) {
    const std::string nonce = orv::getJsBridgeNonce();
    for (std::size_t at = text.find(NONCE_MARK); at != std::string::npos;
         at = text.find(NONCE_MARK, at + nonce.size()))
        text.replace(at, NONCE_MARK.size(), nonce);
    return text;
}

// The method and target of the request line, as far as there is one.
void filterOffLoopback(const std::string& text) {
    const std::size_t lineEnd = text.find("\r\n");
    const std::string line = text.substr(0, lineEnd);
    const std::size_t first = line.find(' ');
    if (first == std::string::npos) return;
    const std::size_t second = line.find(' ', first + 1);
    const std::string method = line.substr(0, first);
    const std::string target = line.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                   : second - first - 1);
    for (const char* peer : {"10.0.0.1", "::1", "::ffff:127.0.0.1", "127.0.0.2", ""})
        orv::jsBridgeFilterStatus(method, peer, target);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::installLogger();
    orv::verboseComponentMask = ~uint64_t{0};
    orv::debugComponentMask = ~uint64_t{0};
    orv::NativeClientServerProxy::setDisplayProbe([] { return true; }, 0);
    orv::NativeClient::instance()->setServerProxyFactory(
        [](const std::string&) { return std::unique_ptr<orv::NativeClientServerProxy>(); });
    orv::NativeClient::instance()->start(-1);
    if (!orv::JsBridge().startJsBridgeServer()) {
        std::fprintf(stderr, "the js-bridge does not start\n");
        std::exit(1);
    }
    orv::renewJsBridgeNonce();
    std::atexit(stopBridge);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > MAX_REQUEST_BYTES) return 0;
    const std::string request = withNonce(std::string(reinterpret_cast<const char*>(data), size));
    filterOffLoopback(request);

    Poco::Net::StreamSocket socket(Poco::Net::SocketAddress("127.0.0.1", orv::jsBridgePort.load()));
    socket.setNoDelay(true);
    // The whole request is sent before the answer is read: a bridge that
    // keeps the connection open after the request has ended hangs.
    socket.setReceiveTimeout(Poco::Timespan(10, 0));
    try {
        if (!request.empty()) socket.sendBytes(request.data(), static_cast<int>(request.size()));
        socket.shutdownSend();
    } catch (const Poco::Exception&) {
        // The bridge closed after a refused request while more of the input
        // was still on its way: what it answered is read all the same.
    }
    char answer[4096];
    try {
        while (socket.receiveBytes(answer, sizeof answer) > 0) {
        }
    } catch (const Poco::TimeoutException&) {
        std::abort();
    } catch (const Poco::Exception&) {
        // A reset by the bridge ends the answer as well.
    }
    return 0;
}
