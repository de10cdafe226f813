#include "support/VhTestProxy.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "client/NativeClient/usb/NativeClientVhProxyProtocol.h"
#include "client/NativeClient/usb/NativeClientVhSupport.h"
#include "common/net/OrvMessage.h"
#include "common/system/ChildProcess.h"
#include "common/system/OrvExecutables.h"
#include "common/system/OrvProcessStream.h"
#include "common/virtualhere/VhIntegration.h"
#include "support/WaitUntil.h"

namespace orv::test {

namespace {

bool somethingListens() {
    bool any = false;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"})
        vhListenersOwnedByRoot(readWholeFile(table), VH_PROXY_PORT, any);
    return any;
}

int typeOf(const std::string& text) {
    OrvMessage message(text);
    if (!message.valid) return -1;
    try {
        return message.getType();
    } catch (...) {
        return -1;
    }
}

}  // namespace

bool waitForVhPort(bool listening, int timeoutMs) {
    return waitUntil([&] { return somethingListens() == listening; }, timeoutMs);
}

VhTestProxy::VhTestProxy(mode_t mode, uid_t owner) : savedApplicationPath_(applicationPath.get()) {
    EXPECT_TRUE(waitForVhPort(false)) << "another process listens on the proxy port";
    const std::string program = std::string(ORV_TEST_PROGRAM_DIR) + "/vhproxy";
    const std::string copy = path();
    EXPECT_TRUE(writeWholeFile(copy, readWholeFile(program)));
    EXPECT_EQ(0, ::chown(copy.c_str(), owner, 0));
    EXPECT_EQ(0, ::chmod(copy.c_str(), mode));
    setScript("{}");
    applicationPath = dir_.path() + "/";
}

VhTestProxy::~VhTestProxy() {
    stopService();
    applicationPath = savedApplicationPath_;
}

void VhTestProxy::setScript(const std::string& json) { writeWholeFile(dir_.file("vhproxy.script"), json); }

bool VhTestProxy::startService() {
    ChildProcess child;
    child.keepAfterParentExit = true;
    if (!child.run("testproxy", path(), {"--runService"}, false, false, -1, 0, nullptr, nullptr)) return false;
    child.pid = 0;  // the service outlives the handle; stopService ends it
    return waitForVhPort(true) && waitUntil([&] { return servicePid() > 0; }, 10000);
}

int VhTestProxy::servicePid() const { return std::atoi(readWholeFile(dir_.file("vhproxy.pid")).c_str()); }

void VhTestProxy::stopService() {
    // The pid file names the service; a copy of the program running without
    // it (its file not written yet, or overwritten by a second start) is
    // found by its path, so that no service outlives the test and holds the
    // fixed port for the next one.
    for (int round = 0; round < 5; ++round) {
        int pid = servicePid();
        if (pid <= 0 || ::kill(pid, 0) != 0) pid = getProgramPid(path());
        if (pid <= 0) break;
        auto ended = [pid] {
            int status = 0;
            // Our child when this process started it; otherwise it just ends.
            return ::waitpid(pid, &status, WNOHANG) == pid || ::kill(pid, 0) != 0;
        };
        ::kill(pid, SIGTERM);
        if (!waitUntil(ended, 10000)) {
            ::kill(pid, SIGKILL);
            waitUntil(ended, 10000);
        }
        std::remove(dir_.file("vhproxy.pid").c_str());
    }
    std::remove(dir_.file("vhproxy.pid").c_str());
    waitForVhPort(false);
}

std::vector<std::string> VhTestProxy::requests() const {
    std::vector<std::string> lines;
    std::istringstream in(readWholeFile(dir_.file("vhproxy.requests")));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

void VhTestProxy::clearRequests() { std::remove(dir_.file("vhproxy.requests").c_str()); }

void VhRecordingLink::sendVHTextToServer(const std::string& text, const std::string& label, bool) {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.push_back({true, text, label});
}

void VhRecordingLink::sendVHTextToPage(const std::string& text, bool) {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.push_back({false, text, std::string()});
}

std::vector<VhSent> VhRecordingLink::sent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

std::vector<int> VhRecordingLink::serverTypes() const {
    std::vector<int> types;
    for (const VhSent& s : sent())
        if (s.toServer) types.push_back(typeOf(s.text));
    return types;
}

std::vector<int> VhRecordingLink::pageTypes() const {
    std::vector<int> types;
    for (const VhSent& s : sent())
        if (!s.toServer) types.push_back(typeOf(s.text));
    return types;
}

std::vector<std::string> VhRecordingLink::pageTexts() const {
    std::vector<std::string> texts;
    for (const VhSent& s : sent())
        if (!s.toServer) texts.push_back(s.text);
    return texts;
}

std::vector<std::string> VhRecordingLink::serverTexts() const {
    std::vector<std::string> texts;
    for (const VhSent& s : sent())
        if (s.toServer) texts.push_back(s.text);
    return texts;
}

void VhRecordingLink::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.clear();
}

void resetVhSupportState() {
    OrvScopedLock lock(&vhSupportMutex);
    vhServerProxy = nullptr;
    vhProxyRunning.store(false);
    vhProxyRelaunchCount.store(0);
    vhTickCount.store(0);
    vhProxyWarningPeriod.store(10);
    vhForceBindDone = false;
    vhServerName.clear();
    usbAllowListText.clear();
    usbAllowList = VHAllowList();
    showAllUsbDevices = false;
    initialDeviceListPending = true;
    initialClientConnectDone = false;
    VHGlobalUsbEntryList::instance().clear();
    vhIntegrationEnabled.store(true);
    usbForwardingEnabled.store(true);
}

}  // namespace orv::test
