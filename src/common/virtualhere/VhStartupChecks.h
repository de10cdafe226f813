#pragma once

// The client's checks of the USB-over-IP installation: where its files are,
// that they exist, and the USB module library's version.
//
// The installation keeps its programs in "/opt/ubo-skylattice-client/bin/"
// and its libraries in "/opt/ubo-skylattice-client/lib/"; a file missing
// there is looked for in the application directory.
//
// Threading: checkVirtualHereInstallation runs on the start-up thread;
// getUSBModuleVersion loads the library once under a lock of its own; the
// rest keeps no state.

#include <string>

namespace orv {

/// The privileged proxy program's file name, "vhproxy".
extern const char* const kVHProxyProgramName;
/// The USB module library's file name, "libvhusbmodule.so".
extern const char* const kVHUsbModuleLibraryName;
/// The symbol of the library's version function: `const char* vhUsbModuleVersion(void)`.
extern const char* const kVHUsbModuleVersionSymbol;

/// The installation's "<dir>/<name>" when that is a regular file, else
/// `applicationDirectory` (ending with "/") followed by `name`, whether or
/// not it exists. `dir` is "bin" or "lib".
std::string findVHInstallationFile(const std::string& dir, const std::string& name,
                                   const std::string& applicationDirectory);

/// True when the proxy program and the USB module library both exist as
/// regular files; otherwise false with the reason in `error`. Remembers the
/// library's path for getUSBModuleVersion.
bool checkVirtualHereInstallation(const std::string& applicationDirectory, std::string& error);

/// The version text that the library at `path` reports; false (with the
/// reason in `error`) when it is no regular file, cannot be loaded, lacks the
/// version function or reports nothing printable. The library stays loaded
/// only while this call runs.
bool readUSBModuleVersion(const std::string& path, std::string& version, std::string& error);

/// The version text of the library found by checkVirtualHereInstallation,
/// loaded once and kept loaded; empty when none was found or it cannot be read.
std::string getUSBModuleVersion();

/// The USB module version the client requires, "16.0.0".
std::string vhUsbModuleRequiredVersion();

/// True when `version` is the required one byte for byte, or when
/// `Client.VirtualHere.IgnoreVersionMismatch` is on (with a warning). False
/// disables the integration (both switches cleared, the reason kept).
bool checkUSBModuleVersion(const std::string& version);

}  // namespace orv
