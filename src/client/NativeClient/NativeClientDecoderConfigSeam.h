#pragma once

// TEMPORARY SEAM: stands in for the decoder families' configuration entries
// ("Client.Decoder.<name>.enabled", bool; "Client.Decoder.<name>.priority",
// int, no bounds; flag word 1, component DECODER) until the configuration
// entry types are available. Answers the defaults.

#include <cstdint>
#include <string>

namespace orv {

inline bool decoderSwitchSetting(const std::string& /*key*/, bool defaultValue) { return defaultValue; }
inline int32_t decoderPrioritySetting(const std::string& /*key*/, int32_t defaultValue) {
    return defaultValue;
}

}  // namespace orv
