#pragma once

// Process-wide values that the client's start-up fills in and later parts read.
//
// Threading: start-up writes them on the main thread before other threads
// exist; afterwards `supportedEncodingSpecs` is read-only, and
// `vhIntegrationError` is an atomic word that the server connection may set.

#include "client/NativeClient/video/NativeClientVideoEncodingSpec.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace orv {

// Why USB forwarding was disabled: bit values of `vhIntegrationError`.
constexpr uint32_t VH_ERROR_LIBRARY_MISMATCH = 1;   // the USB module library does not match
constexpr uint32_t VH_ERROR_PROTOCOL_MISMATCH = 2;  // the server's protocol does not allow it

// 0 while USB forwarding has not been disabled for a reason above.
extern std::atomic<uint32_t> vhIntegrationError;

// One element per distinct (stream type, colour format, bits) that the
// registered decoders accept, in registry order; filled once at start-up.
extern std::vector<EncodingSpec> supportedEncodingSpecs;

}  // namespace orv
