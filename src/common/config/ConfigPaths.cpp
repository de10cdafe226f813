// The four directory entries: configuration, program, log and run directory.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <Poco/Exception.h>
#include <Poco/Path.h>

#include "common/config/ClientConfig.h"
#include "common/config/ConfigShellStringValue.h"
#include "common/system/OrvFileCheck.h"
#include "common/core/OrvLogComponents.h"
#include "common/system/OrvPaths.h"
#include "common/system/OrvStringUtils.h"

namespace orv {

namespace {

std::atomic<bool> systemFileLoaded{false};

// Created once by initPathEntries and never destroyed.
std::atomic<ConfigShellPathValue*> confPathEntry{nullptr};
std::atomic<ConfigShellPathValue*> binPathEntry{nullptr};
std::atomic<ConfigShellPathValue*> logPathEntry{nullptr};
std::atomic<ConfigShellPathValue*> runPathEntry{nullptr};

std::string withFinalSlash(std::string text) {
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

std::string effectiveText(const std::atomic<ConfigShellPathValue*>& entry) {
    const ConfigShellPathValue* path = entry.load(std::memory_order_acquire);
    return path != nullptr ? path->getValueString() : std::string();
}

// The text as an absolute directory: a relative one is taken against `base`
// (a directory text), or the working directory when `base` is empty.
std::string absoluteDirectory(const std::string& text, const std::string& base) {
    try {
        Poco::Path path(text);
        if (path.isRelative()) {
            if (base.empty())
                path.makeAbsolute();
            else
                path.makeAbsolute(Poco::Path(withFinalSlash(base)));
        }
        return withFinalSlash(path.toString());
    } catch (const Poco::Exception&) {
        return withFinalSlash(text);
    }
}

std::string parentDirectory(const std::string& dir) {
    try {
        Poco::Path path(withFinalSlash(dir));
        path.makeDirectory();
        if (path.depth() > 0) path.popDirectory();
        return path.toString();
    } catch (const Poco::Exception&) {
        return dir;
    }
}

}  // namespace

void setSystemConfigFileLoaded(bool loaded) { systemFileLoaded.store(loaded); }

bool systemConfigFileLoaded() { return systemFileLoaded.load(); }

void initPathEntries() {
    ClientConfig* config = ClientConfig::instance();
    if (config == nullptr || confPathEntry.load() != nullptr) return;
    const bool daemon = isRunAsDaemon();
    const std::string appDir = config->getString("application.dir", "");

    if (daemon && !changeDirectory(appDir)) {
        const std::string reason = "'" + systemErrorText(errno) + "'";
        std::fprintf(stderr, "ERROR: Can't change directory to %s.  %s\n", appDir.c_str(), reason.c_str());
    }

    const std::string confDefault =
        systemConfigFileLoaded() ? config->getString("application.configDir", "") : parentDirectory(appDir);
    auto* conf = new ConfigShellPathValue("Client.Paths.CnfPath", confDefault,
                                          CONFIG_FLAG_NEVER_WRITE_A | CONFIG_FLAG_CARRIED_1, LOG_OTHER);
    ConfigEntry::setAndRemember(*conf, absoluteDirectory(conf->getValueString(), ""));
    confPathEntry.store(conf, std::memory_order_release);
    const std::string confDir = conf->getValueString();

    auto* bin = new ConfigShellPathValue("Client.Paths.BinPath", appDir,
                                         CONFIG_FLAG_NEVER_WRITE_A | CONFIG_FLAG_CARRIED_1, LOG_OTHER);
    ConfigEntry::setAndRemember(*bin, withFinalSlash(bin->getValueString()));
    binPathEntry.store(bin, std::memory_order_release);

    auto* log = new ConfigShellPathValue("Client.Paths.LogPath", "${HOME}",
                                         CONFIG_FLAG_NEVER_WRITE_A | CONFIG_FLAG_CARRIED_1, LOG_OTHER);
    log->firstUse();
    const std::string logDir = absoluteDirectory(log->getValueString(), confDir);
    // A log directory that is not there falls back to the program directory.
    ConfigEntry::setAndRemember(*log, checkFileAttributes(logDir, IS_DIRECTORY) == CHECK_OK ? logDir : bin->getValueString());
    logPathEntry.store(log, std::memory_order_release);

    auto* run = new ConfigShellPathValue("Client.Paths.RunPath", "", CONFIG_FLAG_NEVER_WRITE_A | CONFIG_FLAG_CARRIED_1,
                                         LOG_OTHER);
    ConfigEntry::setAndRemember(*run, absoluteDirectory(run->getValueString(), confDir));
    runPathEntry.store(run, std::memory_order_release);

    if (!daemon) {
        // They were set at run time above, so their first use keeps these
        // directories whatever a file says; registering applies the same
        // remembered text once more.
        conf->firstUse();
        bin->firstUse();
        run->firstUse();
    }
}

std::string getConfPath() { return effectiveText(confPathEntry); }

std::string getBinPath() { return effectiveText(binPathEntry); }

std::string getRunPath() { return effectiveText(runPathEntry); }

std::string getLogPath() { return effectiveText(logPathEntry); }

void changeToBinPath() {
    // Nothing depends on it: a failure leaves the working directory as it was.
    (void)changeDirectory(getBinPath());
}

std::string getApplicationName() {
    ClientConfig* config = ClientConfig::instance();
    return config != nullptr ? config->getString("application.name", "") : std::string();
}

std::string getApplicationBaseName() {
    ClientConfig* config = ClientConfig::instance();
    return config != nullptr ? config->getString("application.baseName", "") : std::string();
}

void logPaths() {
    if (!systemConfigFileLoaded()) logInfo("Started without configuration file");
    if (!logLevelAbove(8)) return;
    logTrace("Conf path : " + getConfPath());
    logTrace("Bin path  : " + getBinPath());
    logTrace("Run path  : " + getRunPath());
    logTrace("Log path  : " + getLogPath());
    std::string current;
    try {
        current = Poco::Path::current();
    } catch (const Poco::Exception& e) {
        current = e.displayText();
    }
    logTrace("Current working directory: " + current);
}

}  // namespace orv
