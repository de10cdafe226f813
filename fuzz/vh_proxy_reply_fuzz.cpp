// What the USB proxy writes on its connection: the input is the raw bytes of
// its reply (a length in host byte order, then the text), read by the
// client's frame reader over a socket pair. When this program can listen on
// the proxy's fixed port, the same bytes also answer real exchanges there:
// vhProxyRequest, the status probe and, when the exchange succeeds, a whole
// device-list request. A reply that reads as a message then goes through the
// device-list cycle: the list is loaded, changes are told to a recording
// server connection, the page's list is made, the allow list applied, and
// finally every device vanishes again.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include <Poco/JSON/Array.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/StreamSocketImpl.h>

#include "client/NativeClient/usb/NativeClientVhDeviceList.h"
#include "client/NativeClient/usb/NativeClientVhMessages.h"
#include "client/NativeClient/usb/NativeClientVhProxyProtocol.h"
#include "client/NativeClient/usb/NativeClientVhSupport.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvFieldNames.h"
#include "common/net/OrvMessage.h"
#include "common/virtualhere/VhGlobalUsbEntryList.h"
#include "support/VhTestProxy.h"
#include "FuzzLogger.h"

namespace {

using namespace orv;

test::VhRecordingLink* recordingLink = nullptr;

// The text the client reads from the proxy's bytes; empty when it refuses them.
std::string receiveReply(const uint8_t* data, size_t size)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        std::abort();
    const int room = 1 << 20;
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fds[1], data + written, size - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    ::close(fds[1]); // the proxy has said all it will say
    Poco::Net::StreamSocket socket(new Poco::Net::StreamSocketImpl(fds[0]));
    std::string text;
    VHReceiveFrame(socket, text);
    return text;
}

// The proxy's port, when this program could take it (-1: another program
// has it, and only the socket-pair reader is fed).
int proxyListener = -1;

void listenOnProxyPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(VH_PROXY_PORT));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0)
    {
        ::close(fd);
        return;
    }
    proxyListener = fd;
}

// Answers the next exchange on the proxy's port with the input's bytes: takes
// the connection, reads what the client sent, writes the bytes and closes.
std::thread answerOnce(const uint8_t* data, size_t size)
{
    return std::thread([data, size] {
        pollfd waiting{proxyListener, POLLIN, 0};
        if (::poll(&waiting, 1, 2000) != 1)
            return;
        const int fd = ::accept4(proxyListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        char request[4096];
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 2000) == 1)
            (void)::recv(fd, request, sizeof request, 0);
        size_t written = 0;
        while (written < size) {
            const ssize_t n = ::send(fd, data + written, size - written, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            written += static_cast<size_t>(n);
        }
        ::close(fd);
    });
}

// The real exchanges with the bytes as the proxy's answer.
void exchangeOnProxyPort(const uint8_t* data, size_t size)
{
    if (proxyListener < 0)
        return;
    std::string raw;
    std::thread answer = answerOnce(data, size);
    const bool exchanged = vhProxyRequest(OrvMessage(VH_MSG_LIST_DEVICES).toString(), raw, true);
    answer.join();

    bool running = false, service = false, compatible = false;
    answer = answerOnce(data, size);
    checkVHProxyVersion(&running, &service, &compatible);
    answer.join();

    // Only an answer that makes the exchange succeed: a failed one would
    // have the client start the proxy program again.
    if (exchanged) {
        answer = answerOnce(data, size);
        requestDeviceList();
        answer.join();
    }
}

void storeForPage(bool enabledOnly, uint64_t nowMs)
{
    Poco::JSON::Array::Ptr array = new Poco::JSON::Array;
    VHGlobalUsbEntryList::instance().storeList(*array, enabledOnly, nowMs);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::installLogger();
    recordingLink = new test::VhRecordingLink;
    listenOnProxyPort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    test::resetVhSupportState();
    RegisterServerProxy(recordingLink);
    setVHServerParameters(recordingLink, true, "", true, false);
    {
        OrvScopedLock lock(&vhSupportMutex);
        // No request to the proxy itself: its port is not this program's.
        initialClientConnectDone = true;
        vhServerName = "fuzz-server";
    }

    exchangeOnProxyPort(data, size);
    const std::string text = receiveReply(data, size);
    const OrvMessage reply(text);
    if (!text.empty() && reply.valid && !reply.object.isNull()) {
        readFlag(reply, ORV_MSG_VH_SVR_RUNNING);
        readFlag(reply, ORV_MSG_VH_SVR_SERVICE);
        if (processVHDeviceList(reply))
            VHGlobalUsbEntryList::instance().dump();
        processVHDeviceList(reply); // the same list again changes nothing
        storeForPage(true, 1000);
        setVHServerParameters(recordingLink, true, " key, Disk ,,", true, true);
        storeForPage(true, 1000 + VH_REQUEST_STALE_MS + 1);
        storeForPage(false, 2000 + VH_REQUEST_STALE_MS);
        // Every device unplugged: the bound ones are released.
        processVHDeviceList(OrvMessage(R"({"VHDevList":[]})"));
    }

    UnregisterServerProxy(recordingLink);
    recordingLink->clear();
    test::resetVhSupportState();
    return 0;
}
