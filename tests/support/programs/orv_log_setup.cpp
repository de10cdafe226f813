// Sets the logger up the way the client's start-up does, in a process of its
// own (the set-up detaches standard error), and reports what it did.
//
//   orv_log_setup [--file NAME] [--level LEVEL] [--config FILE.xml] [--daemon] [--no-stderr]
//
// --no-stderr starts the set-up with descriptor 2 closed, as when the client
// is started without a standard error.
// HOME and TMPDIR come from the environment. After the set-up it logs one
// information, one warning and one debug line, then prints "RESULT key=value"
// lines on standard output.
#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include <Poco/AutoPtr.h>
#include <Poco/FileChannel.h>
#include <Poco/FormattingChannel.h>
#include <Poco/Logger.h>
#include <Poco/Util/LayeredConfiguration.h>
#include <Poco/Util/MapConfiguration.h>
#include <Poco/Util/SystemConfiguration.h>
#include <Poco/Util/XMLConfiguration.h>

#include "common/config/ClientConfig.h"
#include "common/config/ConfigShellStringValue.h"
#include "common/core/OrvLogSettings.h"
#include "common/core/OrvLogger.h"

int main(int argc, char** argv) {
    std::string file;
    std::string level;
    std::string config;
    bool daemon = false;
    bool noStderr = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--file" && i + 1 < argc) file = argv[++i];
        else if (arg == "--level" && i + 1 < argc) level = argv[++i];
        else if (arg == "--config" && i + 1 < argc) config = argv[++i];
        else if (arg == "--daemon") daemon = true;
        else if (arg == "--no-stderr") noStderr = true;
        else return 2;
    }

    Poco::AutoPtr<Poco::Util::LayeredConfiguration> layered(new Poco::Util::LayeredConfiguration);
    Poco::AutoPtr<Poco::Util::MapConfiguration> application(new Poco::Util::MapConfiguration);
    layered->addWriteable(application, -100);
    if (!config.empty()) layered->add(new Poco::Util::XMLConfiguration(config), 0);
    layered->add(new Poco::Util::SystemConfiguration, 100);
    if (daemon) application->setString("application.runAsDaemon", "true");
    orv::ClientConfig::create(*layered);
    orv::initPathEntries();

    if (noStderr) ::close(STDERR_FILENO);
    if (!level.empty()) orv::setLogLevel(level, false);
    const bool ok = orv::initLogFile("Ubo Skylattice Client 16.0.0 test start", file);
    orv::logInfo("after info");
    orv::logWarning("after warning");
    orv::logDebug("after debug");

    char target[4096] = {};
    const ssize_t n = readlink("/proc/self/fd/2", target, sizeof target - 1);
    orv::OrvLogger* logger = orv::processLogger();
    // Without a console channel the logger's own channel formats straight
    // into the file channel.
    std::string rotation = "?";
    std::string purge = "?";
    auto* formatting =
        logger != nullptr ? dynamic_cast<Poco::FormattingChannel*>(&*logger->pocoLogger().getChannel()) : nullptr;
    if (formatting != nullptr) {
        auto* fileChannel = dynamic_cast<Poco::FileChannel*>(&*formatting->getChannel());
        if (fileChannel != nullptr) {
            rotation = fileChannel->getProperty("rotation");
            purge = fileChannel->getProperty("purgeCount");
        }
    }
    std::cout.flush();
    std::cout << "RESULT ok=" << ok << "\n"
              << "RESULT path=" << orv::logFilePath() << "\n"
              << "RESULT stderr=" << (n > 0 ? std::string(target, static_cast<size_t>(n)) : "?") << "\n"
              << "RESULT stderr_cloexec=" << ((::fcntl(STDERR_FILENO, F_GETFD) & FD_CLOEXEC) != 0) << "\n"
              << "RESULT level=" << (logger != nullptr ? std::to_string(logger->level()) : "-") << "\n"
              << "RESULT keep=" << orv::logFileNameSetting().isKeepStored() << "\n"
              << "RESULT stored=" << orv::logFileNameSetting().storedToString() << "\n"
              << "RESULT rotation=" << rotation << "\n"
              << "RESULT purge=" << purge << "\n";
    std::cout.flush();
    return 0;
}
