#include "common/virtualhere/VhStartupChecks.h"

#include "common/virtualhere/VhIntegration.h"

namespace orv {

void initVHSupport(const std::string&) { vhIntegrationEnabled.store(false); }

std::string getUSBModuleVersion() { return std::string(); }

bool checkUSBModuleVersion(const std::string&) { return false; }

}  // namespace orv
