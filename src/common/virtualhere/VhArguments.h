#pragma once

// The check of every text that reaches the USB-over-IP programs or their
// proxy from outside: a command, device fields, ids and names.
//
// Threading: stateless; any thread.

#include <string>

namespace orv {

/// The kinds of text that validateVHArgument knows.
enum VHArgumentKind : int {
    VH_ARG_COMMAND = 1,
    VH_ARG_DEVICE_ADDRESS = 2,
    VH_ARG_PRODUCT_ID = 3,
    VH_ARG_VENDOR_ID = 4,
    VH_ARG_DEVICE_PATH = 5,
    VH_ARG_PRETTY_NAME = 6,
    VH_ARG_CONNECTION_ID = 7,
    VH_ARG_CLIENT_IP = 8,
    VH_ARG_DISCONNECT_REASON = 9,
    VH_ARG_SERVER_NAME = 10,
};

/// The longest text any kind accepts.
inline constexpr size_t VH_ARGUMENT_MAX_LENGTH = 3072;

/// True when `text` fits its kind: at most 3072 characters; a command is 1 to
/// 32 ASCII letters; every other kind (an unknown one too) is printable
/// ASCII, and may be empty. A rejection writes an error line that begins
/// "Rejecting potentially corrupted input, " and names the kind (the text
/// itself only by its length).
bool validateVHArgument(const std::string& text, int kind);

}  // namespace orv
