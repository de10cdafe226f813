#pragma once

// Stands in for the USB-over-IP integration's start-up checks until they
// exist: as on a machine without the integration, it stays disabled.
//
// Threading: start-up thread.

#include <string>

namespace orv {

// Runs the integration's start-up checks and sets vhIntegrationEnabled;
// here it stays false.
void initVHSupport(const std::string& applicationDirectory);
// The loaded USB module library's version text; empty: none is loaded.
std::string getUSBModuleVersion();
// False when the library's version does not match the one required; with no
// library there is nothing that matches.
bool checkUSBModuleVersion(const std::string& version);

}  // namespace orv
