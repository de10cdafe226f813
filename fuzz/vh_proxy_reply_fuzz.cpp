// What the USB proxy writes on its connection: the input is the raw bytes of
// its reply (a length in host byte order, then the text), read by the
// client's frame reader over a socket pair, since the proxy's port is fixed
// and shared. A reply that reads as a message then goes through the
// device-list cycle: the list is loaded, changes are told to a recording
// server connection, the page's list is made, the allow list applied, and
// finally every device vanishes again.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <Poco/JSON/Array.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/StreamSocketImpl.h>
#include <Poco/NullChannel.h>

#include "client/NativeClient/usb/NativeClientVhDeviceList.h"
#include "client/NativeClient/usb/NativeClientVhProxyProtocol.h"
#include "client/NativeClient/usb/NativeClientVhSupport.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvFieldNames.h"
#include "common/net/OrvMessage.h"
#include "common/virtualhere/VhGlobalUsbEntryList.h"
#include "support/VhTestProxy.h"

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

void storeForPage(bool enabledOnly, uint64_t nowMs)
{
    Poco::JSON::Array::Ptr array = new Poco::JSON::Array;
    VHGlobalUsbEntryList::instance().storeList(*array, enabledOnly, nowMs);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    OrvLogger* logger = OrvLogger::create("fuzz");
    logger->setChannel(new Poco::NullChannel);
    logger->setLevel("trace");
    setProcessLogger(logger);
    recordingLink = new test::VhRecordingLink;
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
