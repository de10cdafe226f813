#include "common/virtualhere/VhIntegration.h"

namespace orv {

std::atomic<bool> vhIntegrationEnabled{false};

}  // namespace orv
