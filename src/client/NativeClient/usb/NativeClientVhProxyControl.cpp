#include "client/NativeClient/usb/NativeClientVhProxyControl.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <Poco/Path.h>

#include "client/NativeClient/usb/NativeClientVhProxyProtocol.h"
#include "common/core/OrvArgumentQuoting.h"
#include "common/core/OrvLogComponents.h"
#include "common/system/ChildProcess.h"
#include "common/system/OrvExecutables.h"
#include "common/system/OrvFileCheck.h"
#include "common/system/OrvProcessLaunch.h"
#include "common/system/OrvProcessStream.h"
#include "common/system/OrvStringUtils.h"
#include "common/virtualhere/VhStartupChecks.h"

namespace orv {

namespace {

std::atomic<int> startedProxyPid{0};

// The proxy runs as root: it gets none of the client's environment.
char* const* minimalEnvironment() {
    static char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    static char* const environment[] = {path, nullptr};
    return environment;
}

}  // namespace

std::string getVHProxyPath() {
    const std::string path = findVHInstallationFile("bin", kVHProxyProgramName, applicationPath.get());
    return Poco::Path(path).toString();
}

bool isVHProxyFileTrusted(const std::string& path, bool log) {
    if (checkFileAttributes(path, IS_SETUID_ROOT) == CHECK_OK) return true;
    if (log)
        logCritical("File: " + path +
                    " is either not setup to be executable by root or is missing the setuid permission setting.  "
                    "Ask your system administrator to set these permissions for root.");
    return false;
}

bool isVHProxyProcessRunning(bool log) {
    const std::string path = getVHProxyPath();
    const bool running = isVHProxyFileTrusted(path, false) && getProgramPid(path) > 0;
    if (log)
        ORV_LOG_DEBUG_C(LOG_VH, running ? "vhProxySupport: vhproxy is running" : "vhProxySupport: vhproxy is not running");
    return running;
}

bool checkVHProxyReachable(bool& compatible) {
    bool answer = false;
    if (!checkVHProxyVersion(nullptr, nullptr, &answer)) {
        ORV_LOG_ERROR_C(LOG_VH, "vhProxySupport: Can't reach vhproxy");
        return false;
    }
    compatible = answer;
    return true;
}

bool runVHProxyCommandWithOption(const std::vector<std::string>& args) {
    const std::string path = getVHProxyPath();
    ORV_LOG_DEBUG_C(LOG_VH, "Running " + path + ", args " + quoteArgument(args));
    if (!isVHProxyFileTrusted(path, true)) return false;
    ChildProcess child;
    if (!child.run("runVHProxyCommandWithOption", path, args, true, false, -1, 0, nullptr, minimalEnvironment())) {
        ORV_LOG_ERROR_C(LOG_VH, "vhProxySupport: Can't execute '" + path + "', err '" + systemErrorText(errno) + "'");
        return false;
    }
    return true;
}

bool stopService() {
    if (!isVHProxyProcessRunning(false)) {
        ORV_LOG_DEBUG("vhProxySupport: vhproxy stopped");
        return true;
    }
    ORV_LOG_DEBUG("vhProxySupport: Stopping vhproxy");
    const bool result = runVHProxyCommandWithOption({"--stopService"});
    reapVHProxyChild();
    return result;
}

bool findOrReuseVHProxy() {
    reapVHProxyChild();
    if (!isVHProxyProcessRunning(false)) return false;
    ORV_LOG_DEBUG_C(LOG_VH, "vhProxySupport: Found running vhproxy");
    bool compatible = false;
    if (checkVHProxyReachable(compatible)) {
        if (compatible) {
            ORV_LOG_DEBUG_C(LOG_VH, "vhProxySupport: vhproxy currently running, not starting again");
            return true;
        }
        ORV_LOG_WARNING_C(LOG_VH, "vhProxySupport: vhproxy shutting down incompatible running instance and starting again");
    } else {
        ORV_LOG_WARNING_C(LOG_VH, "vhProxySupport: vhproxy is not responding, trying to shut it down");
    }
    stopService();
    return false;
}

bool startVHProxy() {
    if (findOrReuseVHProxy()) return true;
    const std::string path = getVHProxyPath();
    if (!isVHProxyFileTrusted(path, true)) return false;

    // Everything the new process needs is made here: after the fork it only
    // starts its session and replaces itself.
    ArgumentVector argv(path, {"--runService"});
    ProgramLaunch launch;
    if (!launch.prepare("startVHProxy", argv.data(), -1, minimalEnvironment())) return false;
    launch.keepIgnored(SIGHUP);
    int reportFds[2];
    if (!ProgramLaunch::openReportPipe(reportFds)) {
        logError("startVHProxy: pipe failed '" + systemErrorText(errno) + "'");
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        logError("startVHProxy: fork failed '" + systemErrorText(errno) + "'");
        ::close(reportFds[0]);
        ::close(reportFds[1]);
        return false;
    }
    if (pid == 0) {
        int reportFd = reportFds[1];
        ::close(reportFds[0]);
        if (::setsid() < 0) ProgramLaunch::writeReport(reportFd, LAUNCH_SESSION, errno);
        const LaunchReport report = launch.execOrReport(true, 0, 0, &reportFd);
        ProgramLaunch::writeReport(reportFd, report.stage, report.error);
        ::_exit(255);
    }
    ::close(reportFds[1]);
    // Ends at the exec (the pipe closes) or with the failure's report.
    const std::vector<LaunchReport> reports = ProgramLaunch::readReports(reportFds[0]);
    ::close(reportFds[0]);
    bool started = true;
    for (const LaunchReport& report : reports) {
        if (report.stage == LAUNCH_SESSION) {
            logError("startVHProxy: Can't change session leader '" + systemErrorText(report.error) + "'");
            continue;
        }
        ProgramLaunch::logReport("startVHProxy", path, -1, report);
        started = false;
    }
    if (!started) {
        int status = 0;
        reapProcess(pid, status);
        logError("startVHProxy: Failed running " + path);
        return false;
    }
    startedProxyPid.store(pid);
    ORV_LOG_DEBUG("Started vhproxy, pid " + std::to_string(pid));
    return true;
}

void reapVHProxyChild() {
    const int pid = startedProxyPid.load();
    if (pid <= 0) return;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
        int expected = pid;
        startedProxyPid.compare_exchange_strong(expected, 0);
    }
}

}  // namespace orv
