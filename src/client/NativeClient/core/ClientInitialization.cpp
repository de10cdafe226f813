#include "client/NativeClient/core/ClientInitialization.h"

namespace orv {

std::atomic<uint32_t> vhIntegrationError{0};
std::vector<EncodingSpec> supportedEncodingSpecs;

}  // namespace orv
