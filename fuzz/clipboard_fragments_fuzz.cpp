// Clipboard fragments from the server, fed in order into one connection's
// copy-data handling (message type 206 through the dispatcher).
//
// The input is a sequence of fragments, each: one byte of kind, the fragment
// number and the total (signed 32-bit, big-endian), a two-byte big-endian
// length and that many bytes of text. Kind % 6 gives the message: 0 the
// fragment as the server sends it, 1 without its number, 2 without its
// total, 3 with a number in place of the text, 4 with the number as a text,
// 5 the text itself as the whole message. Kind bit 0x80 sends it as the page
// would. The local clipboard is not reachable here (no display), so a whole
// text ends at the clipboard's refusal.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>


#include "client/NativeClient/server/NativeClientServerProxy.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvFieldNames.h"
#include "common/net/OrvMessage.h"
#include "FuzzLogger.h"

namespace {

using namespace orv;

constexpr int COPY_DATA_TYPE = 206;

// What would go to the server is dropped: nothing is connected.
class UnconnectedProxy : public NativeClientServerProxy {
public:
    UnconnectedProxy() : NativeClientServerProxy("http://127.0.0.1:1/") {}
    bool sendToServer(const std::string&, const std::string&, bool) override { return true; }
};

int32_t readInt32(const uint8_t* p)
{
    return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                                (static_cast<uint32_t>(p[2]) << 8) | p[3]);
}

OrvMessage fragmentMessage(int kind, int32_t number, int32_t total, const std::string& text)
{
    if (kind == 5)
        return OrvMessage(text);
    OrvMessage message(COPY_DATA_TYPE);
    if (kind == 4)
        message.setString(ORV_SVR_COPY_FRAG_NUM, std::to_string(number));
    else if (kind != 1)
        message.setInteger(ORV_SVR_COPY_FRAG_NUM, number);
    if (kind != 2)
        message.setInteger(ORV_SVR_COPY_FRAG_TOTAL, total);
    if (kind == 3)
        message.setInteger(ORV_SVR_COPY_DATA, number);
    else
        message.setString(ORV_SVR_COPY_DATA, text);
    return message;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::installLogger();
    // The clipboard of a shared X server is no place for fuzzed text.
    ::unsetenv("DISPLAY");
    NativeClientServerProxy::setDisplayProbe([] { return true; }, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A connection of its own per input: no transfer carries over.
    auto proxy = std::make_unique<UnconnectedProxy>();
    size_t at = 0;
    while (at + 11 <= size) {
        const uint8_t kind = data[at];
        const int32_t number = readInt32(data + at + 1);
        const int32_t total = readInt32(data + at + 5);
        size_t length = (static_cast<size_t>(data[at + 9]) << 8) | data[at + 10];
        at += 11;
        if (length > size - at)
            length = size - at;
        const std::string text(reinterpret_cast<const char*>(data + at), length);
        at += length;
        const MessageSource source = (kind & 0x80) != 0 ? MessageSource::Page : MessageSource::Server;
        const OrvMessage message = fragmentMessage((kind & 0x7f) % 6, number, total, text);
        // As the receive path does: only a message that parsed is dispatched.
        if (message.valid)
            proxy->dispatchMessage(message, source);
    }
    return 0;
}
