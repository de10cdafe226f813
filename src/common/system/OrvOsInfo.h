// Facts about the operating system: the distribution and kernel release, the
// availability of a kernel module, and a trace of the NAL units at the start
// of an H.264 access unit.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "common/system/OrvExecutables.h"

namespace orv {

/// The facts of the system below a root directory: "" for the real system,
/// or a fixture tree that holds etc/os-release, sys/module/<name> and the
/// system program directories (for modprobe).
///
/// Threading: osVersion() may be called from any thread (its cache is
/// guarded); isKernelModuleLoaded() blocks its caller until modprobe ends.
class OrvOsInfo {
public:
    explicit OrvOsInfo(std::string root = "");
    OrvOsInfo(const OrvOsInfo&) = delete;
    OrvOsInfo& operator=(const OrvOsInfo&) = delete;

    /// "Linux", or the distribution's pretty name (cut before a parenthesis)
    /// followed by " (", the kernel release and ")". Read once: every later
    /// call returns the first answer. Never fails.
    std::string osVersion();

    /// Asks modprobe to load the module (its result is not looked at), then
    /// reports whether the module's directory below sys/module exists.
    bool isKernelModuleLoaded(const std::string& moduleName);

private:
    std::string root_;
    std::mutex cacheLock_;
    std::string versionCache_;
    ExecutableSearch executables_;
};

/// OrvOsInfo::osVersion of the real system, with one process-wide cache.
std::string getOSVersion();

/// OrvOsInfo::isKernelModuleLoaded of the real system.
bool isKernelModuleLoaded(const std::string& moduleName);

/// Logs (debug lines) the type of the NAL unit at the start of an H.264
/// Annex B buffer and, behind an SEI, SPS or PPS, of the units that follow.
/// A non-IDR slice ends the trace silently unless `includeNonIdrSlices`.
/// Returns 0, -1 for fewer than 8 bytes, -2 when no start code is found.
/// Threading: stateless.
int32_t traceNalUnits(const uint8_t* data, int32_t length, bool includeNonIdrSlices);

}  // namespace orv
