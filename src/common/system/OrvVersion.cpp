#include "common/system/OrvVersion.h"

#include <features.h>

#include <cstdio>

#include "common/system/OrvBuildInfo.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/system/OrvOsInfo.h"
#include "common/system/OrvStringUtils.h"

namespace orv {

namespace {

constexpr const char* kVersion = "16.0.0";

struct BuildTool {
    const char* name;
    const char* line;
};

// The build tools of the detailed banner, in this order.
constexpr BuildTool kBuildTools[] = {
    {"cmake", ORV_TOOL_LINE_CMAKE}, {"git", ORV_TOOL_LINE_GIT},           {"as", ORV_TOOL_LINE_AS},
    {"nasm", ORV_TOOL_LINE_NASM},   {"python3", ORV_TOOL_LINE_PYTHON},
};

}  // namespace

namespace detail {
std::string composeVersion(const std::string& version, const std::string& info1, const std::string& info2) {
    if (info1.empty() && info2.empty()) return version;
    if (info1.empty() || info2.empty()) return version + " (" + (info1.empty() ? info2 : info1) + ")";
    return version + " (" + info1 + ", " + info2 + ")";
}
}  // namespace detail

std::string getVersionString() { return detail::composeVersion(kVersion, ORV_BUILD_INFO_1, ORV_BUILD_INFO_2); }

std::string getClientVersion() { return getVersionString(); }

std::string getBuildOS() { return ORV_BUILD_OS; }

std::string buildBanner(bool details) {
    const unsigned poco = ORV_POCO_VERSION_NUMBER;
    char pocoText[32];
    std::snprintf(pocoText, sizeof pocoText, "%d.%d.%d", static_cast<int>((poco >> 24) & 0xff),
                  static_cast<int>((poco >> 16) & 0xff), static_cast<int>((poco >> 8) & 0xff));
    std::string banner = std::string(ORV_COMPILER_NAME) + " " + std::to_string(ORV_COMPILER_MAJOR) + "." +
                         std::to_string(ORV_COMPILER_MINOR) + ", std=c++" + ORV_CXX_STANDARD + ", poco " + pocoText +
                         ", openssl " + toHexString(ORV_OPENSSL_VERSION_NUMBER) + ", build " + __DATE__ + __TIME__;
    if (!details) return banner;
    for (const BuildTool& tool : kBuildTools) {
        if (tool.line[0] != '\0') banner += std::string("\n") + tool.name + ": " + tool.line;
    }
    banner += "\nglibc version " + std::to_string(__GLIBC__) + "." + std::to_string(__GLIBC_MINOR__);
    return banner;
}

void logStartBanner() {
    ORV_LOG_TRACE_C(LOG_CONF, buildBanner(false));
    ORV_LOG_DEBUG_C(LOG_CONF, "Started on '" + getOSVersion() + "'");
}

}  // namespace orv
