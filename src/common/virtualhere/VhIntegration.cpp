#include "common/virtualhere/VhIntegration.h"

#include <mutex>

#include "common/core/OrvLogComponents.h"
#include "common/virtualhere/VhStartupChecks.h"

namespace orv {

std::atomic<bool> vhIntegrationEnabled{false};
std::atomic<bool> usbForwardingEnabled{false};
GuardedText vhIntegrationErrorText;

// Created before main; never destroyed, as every setting.
ConfigBoolValue& configVirtualHereEnabled =
    *new ConfigBoolValue("Client.VirtualHere.Enabled", true, CONFIG_FLAG_CARRIED_1, LOG_VH);
ConfigBoolValue& configVirtualHereIgnoreVersionMismatch =
    *new ConfigBoolValue("Client.VirtualHere.IgnoreVersionMismatch", false, CONFIG_FLAG_CARRIED_1, LOG_VH);
ConfigIntValue& configVirtualHereServerPort =
    *new ConfigIntValue("Client.VirtualHere.ServerPort", 17570, 1, 65536, CONFIG_FLAG_CARRIED_1, LOG_VH);
ConfigIntValue& configVirtualHereClientPort =
    *new ConfigIntValue("Client.VirtualHere.ClientPort", 17574, 1, 65536, CONFIG_FLAG_CARRIED_1, LOG_VH);

void initVirtualHereIntegration(bool server, const std::string& applicationDirectory) {
    static std::once_flag once;
    std::call_once(once, [&] {
        vhIntegrationErrorText.clear();
        const bool enabled = configVirtualHereEnabled.get();
        vhIntegrationEnabled.store(enabled);
        usbForwardingEnabled.store(enabled);
        if (!enabled || server) return;
        std::string error;
        if (!checkVirtualHereInstallation(applicationDirectory, error)) disableVirtualHereIntegration(error);
    });
}

void disableVirtualHereIntegration(const std::string& reason) {
    vhIntegrationEnabled.store(false);
    usbForwardingEnabled.store(false);
    if (!reason.empty()) vhIntegrationErrorText = reason;
}

}  // namespace orv
