#include "client/NativeClient/usb/NativeClientVhSupport.h"

#include "client/NativeClient/usb/NativeClientVhDeviceList.h"
#include "client/NativeClient/usb/NativeClientVhMessages.h"
#include "client/NativeClient/usb/NativeClientVhProxyControl.h"
#include "client/NativeClient/usb/NativeClientVhThread.h"
#include "common/core/OrvLogComponents.h"
#include "common/system/OrvTime.h"
#include "common/virtualhere/VhIntegration.h"

namespace orv {

OrvMutex vhSupportMutex;
NativeClientVhServerLink* vhServerProxy = nullptr;
NativeClientVHThread* vhSupportThread = nullptr;
std::atomic<bool> vhProxyRunning{false};
std::atomic<int> vhProxyRelaunchCount{0};
std::atomic<uint64_t> vhTickCount{0};
std::atomic<int> vhProxyWarningPeriod{10};
bool vhForceBindDone = false;
std::string vhServerName;
std::string usbAllowListText;
VHAllowList usbAllowList;
bool showAllUsbDevices = false;
bool initialDeviceListPending = true;
bool initialClientConnectDone = false;

void initVHSupport(const std::string& applicationDirectory) {
    initVirtualHereIntegration(false, applicationDirectory);
    if (vhIntegrationEnabled.load()) {
        ORV_LOG_TRACE_C(LOG_VH, "Initialized VH support");
    } else {
        ORV_LOG_CRITICAL_C(LOG_VH, "VirtualHere integration disabled, err: " + vhIntegrationErrorText.get());
    }
}

void startVHSupport() {
    if (!vhIntegrationEnabled.load() || vhSupportThread != nullptr) return;
    ORV_LOG_DEBUG_C(LOG_VH, "Starting VirtualHere Support");
    launchVHProxy();
    vhSupportThread = new NativeClientVHThread;
    vhSupportThread->startTimer();
}

void stopVHSupport() {
    if (vhSupportThread == nullptr) return;
    vhSupportThread->stopTimer();
    delete vhSupportThread;
    vhSupportThread = nullptr;
}

void RegisterServerProxy(NativeClientVhServerLink* proxy) {
    OrvScopedLock lock(&vhSupportMutex);
    if (vhServerProxy != nullptr)
        ORV_LOG_WARNING_C(LOG_VH, "NativeClientVHSupport: RegisterServerProxy, previous instance might not have been "
                                  "unregistered");
    vhForceBindDone = false;
    vhTickCount.store(0);
    // Nothing is offered to a new server before its parameters say what it allows.
    usbAllowListText.clear();
    usbAllowList = VHAllowList();
    showAllUsbDevices = false;
    VHGlobalUsbEntryList::instance().applyAllowList(usbAllowList);
    vhServerProxy = proxy;
}

void UnregisterServerProxy(NativeClientVhServerLink* proxy) {
    OrvScopedLock lock(&vhSupportMutex);
    if (vhServerProxy == proxy) vhServerProxy = nullptr;
}

void setVHServerParameters(NativeClientVhServerLink* proxy, bool hasAllowList, const std::string& allowListText,
                           bool hasShowAll, bool showAll) {
    OrvScopedLock lock(&vhSupportMutex);
    if (proxy == nullptr || proxy != vhServerProxy) return;
    if (hasAllowList) usbAllowListText = allowListText;
    if (hasShowAll) showAllUsbDevices = showAll;
    buildUSBAllowList();
}

bool isVHProxyRunning() {
    if (vhProxyRunning.load()) return true;
    if (!findOrReuseVHProxy()) return false;
    ORV_LOG_DEBUG_C(LOG_VH, "VHProxy process is running");
    vhProxyRunning.store(true);
    return true;
}

bool launchVHProxy() {
    ORV_LOG_DEBUG_C(LOG_VH, "Launching vhproxy");
    const bool started = startVHProxy();
    vhProxyRunning.store(started);
    if (!started) {
        ORV_LOG_WARNING_C(LOG_VH, "Error launching vhproxy");
        return false;
    }
    bool reachable = false;
    for (int i = 0; i < 3 && !reachable; ++i) {
        sleepMs(250);
        bool compatible = false;
        reachable = checkVHProxyReachable(compatible);
    }
    return reachable;
}

void relaunchVHProxy() {
    const int count = vhProxyRelaunchCount.fetch_add(1) + 1;
    if (count == 1 || count == 2) {
        ORV_LOG_WARNING_C(LOG_VH, "Trying to relaunch vhproxy");
        launchVHProxy();
    } else if (count == 3) {
        ORV_LOG_WARNING_C(LOG_VH, "Not restarting vhproxy, tried it 3 times");
        disableVHSupport("Service vhproxy stopped, disabling VirtualHere support.");
        sendVHErrorToWebClient("Internal error occured.  Please restart the client to reenable USB support.");
    }
}

void disableVHSupport(const std::string& reason) {
    ORV_LOG_WARNING_C(LOG_VH, reason);
    vhProxyRunning.store(false);
    disableVirtualHereIntegration(reason);
}

bool hasPendingVHRequests() {
    OrvScopedLock lock(&vhSupportMutex);
    const VHGlobalUsbEntryList& list = VHGlobalUsbEntryList::instance();
    std::string address;
    std::string name;
    return list.getEntryByState(0, VHUsbEntry::BIND_REQUESTED, address, name) ||
           list.getEntryByState(0, VHUsbEntry::RELEASE_REQUESTED, address, name);
}

void runVHSupportTick(uint64_t n) {
    vhTickCount.fetch_add(1);
    if (!isVHProxyRunning()) {
        const int period = vhProxyWarningPeriod.load();
        if (period > 0 && n % static_cast<uint64_t>(period) == 0) {
            ORV_LOG_DEBUG_C(LOG_VH, "VHProxy is currently not connected");
            vhProxyWarningPeriod.fetch_add(20);
        }
        return;
    }
    {
        OrvScopedLock lock(&vhSupportMutex);
        if (vhServerProxy == nullptr) {
            ORV_LOG_DEBUG_C(LOG_VH, "Client not connected to server at the moment");
            return;
        }
    }
    // Unlocked: the pass talks to the proxy and takes the lock for its reply.
    if (!requestDeviceList()) {
        ORV_LOG_DEBUG_C(LOG_VH, "requestDeviceList() unsuccessful");
        return;
    }
    OrvScopedLock lock(&vhSupportMutex);
    if (vhServerProxy == nullptr || vhServerName.empty() || n % 5 != 0 || !hasPendingVHRequests()) return;
    const VHGlobalUsbEntryList& list = VHGlobalUsbEntryList::instance();
    std::string address;
    std::string name;
    for (int i = 0; list.getEntryByState(i, VHUsbEntry::BIND_REQUESTED, address, name); ++i)
        sendVHRequestToServer(VH_MSG_CONNECT_DEVICE, address, name, "Bind request");
    for (int i = 0; list.getEntryByState(i, VHUsbEntry::RELEASE_REQUESTED, address, name); ++i)
        sendVHRequestToServer(VH_MSG_DISCONNECT_DEVICE, address, name, "Release request");
}

}  // namespace orv
