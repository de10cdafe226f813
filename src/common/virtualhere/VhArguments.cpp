#include "common/virtualhere/VhArguments.h"

#include "common/core/OrvLogger.h"

namespace orv {

namespace {

const char* kindName(int kind) {
    switch (kind) {
        case VH_ARG_COMMAND: return "command";
        case VH_ARG_DEVICE_ADDRESS: return "device address";
        case VH_ARG_PRODUCT_ID: return "product id";
        case VH_ARG_VENDOR_ID: return "vendor id";
        case VH_ARG_DEVICE_PATH: return "device path";
        case VH_ARG_PRETTY_NAME: return "USB pretty name";
        case VH_ARG_CONNECTION_ID: return "connection id";
        case VH_ARG_CLIENT_IP: return "client IP";
        case VH_ARG_DISCONNECT_REASON: return "disconnect reason";
        case VH_ARG_SERVER_NAME: return "server name";
        default: return "argument";
    }
}

bool reject(int kind, const std::string& text, const std::string& why) {
    // The text stays out of the line: it is what failed the check.
    logError("Rejecting potentially corrupted input, " + std::string(kindName(kind)) + " of " +
             std::to_string(text.size()) + " characters " + why);
    return false;
}

}  // namespace

bool validateVHArgument(const std::string& text, int kind) {
    if (text.size() > VH_ARGUMENT_MAX_LENGTH) return reject(kind, text, "is too long");
    if (kind == VH_ARG_COMMAND) {
        if (text.empty() || text.size() > 32) return reject(kind, text, "is not 1 to 32 letters");
        for (unsigned char c : text)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return reject(kind, text, "holds a non-letter");
        return true;
    }
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7e) return reject(kind, text, "holds a character that is not printable");
    return true;
}

}  // namespace orv
