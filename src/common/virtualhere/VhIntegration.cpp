#include "common/virtualhere/VhIntegration.h"

#include "common/config/ConfigIntValue.h"
#include "common/core/OrvLogComponents.h"

namespace orv {

std::atomic<bool> vhIntegrationEnabled{false};

ConfigIntValue& configVhServerPort =
    *new ConfigIntValue("Client.VirtualHere.ServerPort", 17570, 1, 65536, CONFIG_FLAG_CARRIED_1, LOG_VH);
ConfigIntValue& configVhClientPort =
    *new ConfigIntValue("Client.VirtualHere.ClientPort", 17574, 1, 65536, CONFIG_FLAG_CARRIED_1, LOG_VH);

}  // namespace orv
