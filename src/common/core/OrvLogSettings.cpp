#include "common/core/OrvLogSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include <Poco/DateTime.h>
#include <Poco/Exception.h>
#include <Poco/Path.h>

#include "common/config/ClientConfig.h"
#include "common/config/ConfigIntValue.h"
#include "common/config/ConfigShellStringValue.h"
#include "common/config/ConfigStringValue.h"
#include "common/system/OrvFileCheck.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"

namespace orv {

namespace {

// Built before main, in this order, like every static setting.
ConfigStringValue levelSetting("Server.Log.Level", "information",
                               {"trace", "debug", "verbose", "information", "notice", "warning",
                                "error", "critical", "fatal", "none"},
                               CONFIG_FLAG_ALWAYS_WRITE | CONFIG_FLAG_EXPOSED, LOG_OTHER);
ConfigStringValue formatSetting("Client.Log.Format", "%Y-%m-%d %H:%M:%S.%i:%q%q:(%I):%t", {},
                                CONFIG_FLAG_CARRIED_100 | CONFIG_FLAG_GUEST_SHADOW | CONFIG_FLAG_EXPOSED, LOG_OTHER);
ConfigIntValue fileSizeSetting("Client.Log.FileSize", 24576, 16384, 33554432,
                               CONFIG_FLAG_CARRIED_100 | CONFIG_FLAG_EXPOSED, LOG_OTHER);
ConfigIntValue fileNumberSetting("Client.Log.FileNumber", 4, 1, 32,
                                 CONFIG_FLAG_CARRIED_100 | CONFIG_FLAG_GUEST_SHADOW | CONFIG_FLAG_EXPOSED, LOG_OTHER);

// Created on first need, never deleted: the configuration registry keeps a pointer.
ConfigShellStringValue* fileNameSetting = nullptr;

std::string logDirectoryText;
std::string logFilePathText;
bool loggingActive = false;
bool consoleLoggingDisabled = false;

const char* const kDefaultLogFileName = "ubo-skylattice-client.log";

ConfigShellStringValue& fileNameEntry(const std::string& defaultName) {
    if (fileNameSetting == nullptr) {
        fileNameSetting = new ConfigShellStringValue("Server.Log.FileName", defaultName,
                                                     CONFIG_FLAG_CARRIED_100 | CONFIG_FLAG_EXPOSED, LOG_OTHER);
    }
    fileNameSetting->firstUse();
    return *fileNameSetting;
}

void useLevelSetting() { levelSetting.firstUse(&onLogLevelChanged); }

std::string twoDigits(int value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// YYYY-MM-DD-HHMMSS in UTC.
std::string fallbackDateText() {
    const Poco::DateTime now;
    return std::to_string(now.year()) + "-" + twoDigits(now.month()) + "-" + twoDigits(now.day()) + "-" +
           twoDigits(now.hour()) + twoDigits(now.minute()) + twoDigits(now.second());
}

// Standard error stays a valid descriptor, so that the next file or socket
// opened never becomes descriptor 2 and receives stray library output.
void detachStandardError() {
    std::fflush(stderr);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull < 0) return;
    if (devNull != STDERR_FILENO) {
        ::dup2(devNull, STDERR_FILENO);
        ::close(devNull);
    } else {
        // Descriptor 2 was free: it must stay open in programs we start, too.
        ::fcntl(STDERR_FILENO, F_SETFD, 0);
    }
}

}  // namespace

ConfigStringValue& logLevelSetting() { return levelSetting; }
ConfigStringValue& logFormatSetting() { return formatSetting; }
ConfigIntValue& logFileSizeSetting() { return fileSizeSetting; }
ConfigIntValue& logFileNumberSetting() { return fileNumberSetting; }
ConfigShellStringValue& logFileNameSetting() { return fileNameEntry(kDefaultLogFileName); }

const std::string& logDirectory() { return logDirectoryText; }
const std::string& logFilePath() { return logFilePathText; }

void disableConsoleLogging() { consoleLoggingDisabled = true; }
bool isConsoleLoggingDisabled() { return consoleLoggingDisabled; }

bool registerLogSettings(const std::string& fileName) {
    useLevelSetting();
    formatSetting.firstUse();
    fileSizeSetting.firstUse();
    fileNumberSetting.firstUse();

    ConfigShellStringValue& name = fileNameEntry(kDefaultLogFileName);
    if (!fileName.empty()) name.setValue(fileName);

    logDirectoryText = getLogPath();
    const std::string effective = name.getValueString();
    const Poco::Path effectivePath(effective);
    if (effectivePath.isAbsolute()) {
        name.setFromString(effectivePath.toString());
    } else {
        name.setFromString(logDirectoryText + effective);
    }

    // The file keeps the short default name when this run uses the default file.
    const std::string defaultPath =
        Poco::Path(logDirectoryText + "/" + name.storedToString()).toString();
    if (name.getValueString() == defaultPath) name.setKeepStored(true);

    logFilePathText = name.getValueString();
    return true;
}

bool canWriteLogFile(const std::string& path) {
    if (checkFileAttributes(path, IS_EXISTING) == CHECK_OK) {
        return checkFileAttributes(path, IS_WRITABLE) == CHECK_OK;
    }
    FILE* file = safeFopen(path, OPEN_APPEND, true, false, false);
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

bool canWriteSharedLogFile(const std::string& path) {
    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) {
        fd = ::open(path.c_str(), flags);
        if (fd >= 0) {
            struct stat st;
            const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                              st.st_nlink == 1;
            if (!ours) {
                logError("Refusing log file " + path + ": not a regular file of this user");
                ::close(fd);
                return false;
            }
        }
    }
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool logFirstLine(const std::string& text) {
    if (text.empty()) return true;
    try {
        logInfo(text);
    } catch (...) {
        return false;
    }
    return true;
}

bool initLogging(const std::string& firstLine, const std::string& path, bool sharedDirectory) {
    if (!(sharedDirectory ? canWriteSharedLogFile(path) : canWriteLogFile(path))) {
        std::printf("Can't log to %s\n", path.c_str());
        return false;
    }
    try {
        retireProcessLogger();  // one left by an earlier attempt
        setProcessLogger(OrvLogger::create("Orv"));
        OrvLogger& logger = *processLogger();
        if (!isRunAsDaemon() && !isRunningAsService() && !isConsoleLoggingDisabled()) {
            logger.setConsoleChannel();
        }
        logger.setFileChannel(path, std::to_string(fileSizeSetting.get()),
                              std::to_string(fileNumberSetting.get()), formatSetting.get());
        useLevelSetting();
        logger.setLevel(levelSetting.getValue());
        loggingActive = logFirstLine(firstLine);
        if (loggingActive) logPaths();
        return loggingActive;
    } catch (const Poco::Exception& e) {
        std::cerr << e.displayText() << std::endl;
        retireProcessLogger();
        return false;
    }
}

bool initLogFile(const std::string& firstLine, const std::string& fileName) {
    registerLogSettings(fileName);
    if (!isConsoleLoggingDisabled()) detachStandardError();

    loggingActive = initLogging(firstLine, logFilePathText);
    if (loggingActive) return true;

    // The temporary directory is shared with other users: see initLogging.
    logFilePathText = Poco::Path::temp() + Poco::Path(logFilePathText).getBaseName() + "-" +
                      fallbackDateText() + ".log";
    loggingActive = initLogging(firstLine, logFilePathText, true);
    if (loggingActive) logInfo("Logfile is " + logFilePathText);
    return loggingActive;
}

void setLogLevel(const std::string& levelName, bool quiet) {
    useLevelSetting();
    if (quiet) {
        levelSetting.setFromStringGuarded(levelName);
    } else {
        levelSetting.setFromString(levelName);
    }
    OrvLogger* logger = processLogger();
    if (logger == nullptr) return;
    try {
        logger->setLevel(levelName);
    } catch (const Poco::InvalidArgumentException&) {
        // The setting has already rejected the name with its warning; the level stays.
    }
}

bool onLogLevelChanged(const std::string&, const std::string& newValue, bool&, bool&) {
    levelSetting.setFromString(newValue);
    const std::string level = levelSetting.getValue();  // loads when not loaded yet
    if (OrvLogger* logger = processLogger()) logger->setLevel(level);
    return true;
}

bool initLogger(const std::string& firstLine) {
    useLevelSetting();
    retireProcessLogger();
    setProcessLogger(OrvLogger::create("ORV"));
    OrvLogger& logger = *processLogger();
    logger.setLevel(levelSetting.getValue());
    logger.setConsoleChannel();
    logger.setConsoleFormatter();
    return logFirstLine(firstLine);
}

bool shutdownLogger(const std::string& lastLine) {
    try {
        logInfo(lastLine);
    } catch (...) {
    }
    if (OrvLogger* logger = processLogger()) {
        logger->close();
        retireProcessLogger();
    }
    return true;
}

bool shutdownLogging() { return shutdownLogger("Shutting down"); }

std::string getLogLevelText() { return levelSetting.getCurrentValue(); }

void setLogFileName(const std::string& name) { fileNameEntry(name).setFromString(name); }

}  // namespace orv
