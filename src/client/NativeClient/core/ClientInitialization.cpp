#include "client/NativeClient/core/ClientInitialization.h"

#include "client/NativeClient/core/DummyPocoApp.h"
#include "client/NativeClient/core/StartupOptions.h"
#include "client/NativeClient/tunnel/NativeClientTunnels.h"
#include "client/NativeClient/usb/NativeClientVhSupport.h"
#include "client/NativeClient/video/NativeClientStreamDecoder.h"
#include "client/frontend/ConnectFrontEnd.h"
#include "common/config/ClientConfig.h"
#include "common/config/ClientSettings.h"
#include "common/config/ConfigCookies.h"
#include "common/config/ConfigReport.h"
#include "common/config/ConfigWriter.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogSettings.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvTlsSettings.h"
#include "common/system/OrvExecutables.h"
#include "common/system/OrvFileCheck.h"
#include "common/system/OrvNetUtils.h"
#include "common/system/OrvPaths.h"
#include "common/system/OrvStringUtils.h"
#include "common/system/OrvVersion.h"
#include "common/virtualhere/VhIntegration.h"
#include "common/virtualhere/VhStartupChecks.h"

#include <Poco/Exception.h>
#include <Poco/Path.h>
#include <Poco/URI.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace orv {

std::atomic<uint32_t> vhIntegrationError{0};
std::vector<EncodingSpec> supportedEncodingSpecs;

void setVHIntegrationError(uint32_t value) {
    ORV_LOG_DEBUG("Setting error to " + std::to_string(value));
    vhIntegrationError.store(value);
}

bool isVHIntegrationError(uint32_t bits) { return (vhIntegrationError.load() & bits) != 0; }

bool hasVHIntegrationError() { return vhIntegrationError.load() != 0; }

uint32_t getVHIntegrationError() { return vhIntegrationError.load(); }

namespace {

bool isAccessibleFile(const std::string& path) { return checkFileAttributes(path, IS_EXISTING) == CHECK_OK; }

void loadFileIntoFrame(DummyPocoApp& app, const std::string& path, int priority) {
    try {
        app.loadConfiguration(path, priority);
        recordConfigFile(path, true);
    } catch (const Poco::Exception& e) {
        // Before logging exists; the file is left as it is and not rewritten.
        std::cerr << "Can't read config file '" << path << "': " << e.displayText() << std::endl;
        recordConfigFile(path, false);
    }
}

// Steps 1 to 5: the frame, the configuration files. Answers whether the
// per-user file was created, and the user file's path.
bool loadConfigurationFiles(DummyPocoApp& app, const std::string& applicationName,
                            const std::string& executableDirectory, std::string& userFile) {
    int found = 0;
    try {
        found = app.loadConfiguration();
    } catch (const Poco::Exception& e) {
        std::cerr << "Can't read system config file: " << e.displayText() << std::endl;
    }
    setSystemConfigFileLoaded(found > 0);
    if (found > 0) {
        std::string dir = app.config().getString("application.configDir", "");
        if (!dir.empty() && dir.back() != '/') dir += "/";
        recordConfigFile(dir + applicationName + ".xml", true);
    }

    app.config().setString("application.dir", executableDirectory);
    app.config().setString("application.baseName", applicationName);
    app.config().setString("application.name", applicationName);

    ClientConfig::create(app.config());
    initPathEntries();

    const std::string home = Poco::Path::home();
    userFile = configUserConfigFile.get();
    bool created = false;
    if (!userFile.empty()) {
        userFile = expandHomeDirectory(userFile);
        createUserDirectory(userFile, home);
    }
    if (userFile.empty()) {
        std::string name;
        userFile = defaultConfigFilePath(name);
        ORV_LOG_DEBUG("Defaulting config file name '" + userFile + "'");
    } else if (!isAccessibleFile(userFile)) {
        logInfo("Creating initial config file '" + userFile + "'");
        writeClientConfigFile(userFile, false);
        if (startupOptions.writeConfigFile.empty()) startupOptions.writeConfigFile = userFile;
        created = true;
    }
    if (isAccessibleFile(userFile))
        loadFileIntoFrame(app, userFile, 0);
    else
        recordConfigFile(userFile, false);
    return created;
}

void registerCentralSettings() {
    configH264Profile.firstUse();
    configParallelDecoding.firstUse();
    configDoubleBuffering.firstUse();
    configConnectUrl.firstUse();
    configUsername.firstUse();
    configPassword.firstUse();
    configBrokerUsername.firstUse();
    configBrokerPassword.firstUse();
    configKioskModeEnabled.firstUse();
    configPersistentStorage.firstUse();
    configEncoding.firstUse();
    configIgnoreCertificateError.firstUse();
    configVShaderYUV420p.firstUse();
    configFShaderYUV420p.firstUse();
    configVShaderNV12.firstUse();
    configFShaderNV12.firstUse();
    initTunnels();
    configNativeDecoding.firstUse();
    configHwColorConversion.firstUse();
    configOpenGLRenderMode.firstUse();
}

// A component mask from its option, else from its setting. The setting is
// read without registering it here, so that it keeps the change callback its
// own unit gives it on registration.
uint64_t componentMask(bool given, const std::string& optionText, ConfigStringValue& setting) {
    return parseLogTopics(given ? optionText : setting.getValue());
}

void applyOptionsToSettings() {
    const StartupOptions& o = startupOptions;
    if (o.logLevelGiven) setLogLevel(o.logLevel, false);
    // The setting is written to the per-user file: it never holds a password.
    if (o.serverAddressGiven) configConnectUrl.setFromString(urlWithoutPassword(o.serverAddress));
    if (o.userGiven) configUsername.setFromString(o.user);
    if (o.passwordGiven) configPassword.setFromString(o.password);
    verboseComponentMask.store(
        componentMask(o.componentsVerboseGiven, o.componentsVerbose, configDebugComponentsVerbose));
    debugComponentMask.store(componentMask(o.componentsDebugGiven, o.componentsDebug, configDebugComponentsDebug));
    traceComponentMask.store(componentMask(o.componentsTraceGiven, o.componentsTrace, configDebugComponentsTrace));
    if (o.kioskGiven) configKioskModeEnabled.setFromString("true");
    if (o.persistentStorageGiven) configPersistentStorage.setFromString(o.persistentStorage ? "true" : "false");
    if (o.encodingSpecGiven) configEncoding.setFromString(o.encodingSpec);
    if (o.profileGiven) configH264Profile.setFromString(o.profile);
}

void handleHelpAndVersion(const DummyPocoApp& app) {
    if (app.helpRequested()) {
        printVersion(app);
        std::exit(0);
    }
    if (app.versionRequested()) {
        printVersionExt(false);
        std::exit(0);
    }
    if (app.extendedVersionRequested()) {
        printVersionExt(true);
        std::exit(0);
    }
}

void checkUsbIntegration(DummyPocoApp& app) {
    initVHSupport(app.config().getString("application.dir", ""));
    if (!vhIntegrationEnabled.load()) {
        ORV_LOG_DEBUG_C(LOG_VH, "VirtualHere USB integration not enabled");
        return;
    }
    // The version check registers and reads Client.VirtualHere.IgnoreVersionMismatch.
    if (!checkUSBModuleVersion(getUSBModuleVersion())) {
        ORV_LOG_WARNING_C(LOG_VH, "Library mismatch: Disabling VirtualHere integration");
        setVHIntegrationError(VH_ERROR_LIBRARY_MISMATCH);
        return;
    }
    ORV_LOG_DEBUG_C(LOG_VH, "VirtualHere USB integration enabled");
    // Launches the proxy too.
    startVHSupport();
}

void applyDecodingOptions() {
    const StartupOptions& o = startupOptions;
    if (o.ignoreSSLErrorGiven) configIgnoreCertificateError.setFromString(o.ignoreSSLError ? "true" : "false");
    if (configIgnoreCertificateError.get())
        logWarning("Warning: Client is ignoring SSL Certificate errors.  The connection may be insecure.");

    if (o.nativeDecodingGiven) {
        configNativeDecoding.setValue(o.nativeDecoding);
        if (!o.nativeDecoding) logWarning("Disabling native decoding on command line");
    }
    if (o.hwColorConversionGiven) {
        configHwColorConversion.setValue(o.hwColorConversion);
        if (!o.hwColorConversion) logWarning("Disabling hardware color conversion on command line");
    }
    if (o.parallelDecodingGiven) {
        configParallelDecoding.setValue(o.parallelDecoding);
        if (!o.parallelDecoding) logWarning("Disabling parallel color conversion on command line");
    }
    if (o.doubleBufferingGiven) {
        configDoubleBuffering.setValue(o.doubleBuffering);
        if (o.doubleBuffering)
            logInfo("Using double buffering (defined by command line)");
        else
            ORV_LOG_DEBUG("Using single buffering (defined by command line)");
    }
    if (o.openGLRenderModeGiven) {
        const std::string& mode = o.openGLRenderMode;
        if (mode != "normal" && mode != "quads" && mode != "off") {
            logCritical("Invalid value for OpenGL rendering: '" + mode + "', please use 'normal','quads', 'off'");
            std::exit(-1);
        }
        if (mode != configOpenGLRenderMode.getValue()) {
            if (mode == "off")
                logNotice("Turning OpenGL rendering off");
            else
                logNotice("Setting OpenGL rendering mode to '" + mode + "'");
        }
        // The setting holds only the two drawing modes; "off" means no native
        // video at all, which is what the windows do for a mode they cannot draw.
        if (!configOpenGLRenderMode.setFromString(mode) && mode == "off") configNativeDecoding.setValue(false);
    }
}

void collectSupportedEncodings() {
    for (const DecoderRegistryEntry& entry : StreamDecoder::decoderRegistry) {
        const EncodingSpec& spec = entry.spec;
        const bool known = std::any_of(supportedEncodingSpecs.begin(), supportedEncodingSpecs.end(),
                                       [&spec](const EncodingSpec& s) {
                                           return s.encoding == spec.encoding && s.colorFormat == spec.colorFormat &&
                                                  s.bits == spec.bits;
                                       });
        if (!known) supportedEncodingSpecs.push_back(spec);
    }
    StreamDecoder::supportedEncodings = supportedEncodingSpecs;
}

void writeConfigurationFile(bool userFileCreated, const std::string& userFile) {
    StartupOptions& o = startupOptions;
    const bool asked = o.writeConfigGiven || o.writeFullConfigGiven;
    if (!asked && !userFileCreated) return;
    ORV_LOG_DEBUG("Writing config file");
    if (o.writeFullConfigGiven) setConfigWriteAll();
    if (o.writeConfigFile.empty()) {
        const std::string configured = configUserConfigFile.getValue();
        if (configured.empty()) {
            std::string name;
            o.writeConfigFile = defaultConfigFilePath(name);
        } else {
            o.writeConfigFile = expandHomeDirectory(configured);
        }
        createUserDirectory(userFile, Poco::Path::home());
        ORV_LOG_DEBUG("Defaulting config file name '" + o.writeConfigFile + "'");
    }
    if (asked) {
        // Asked for on the command line: the status tells whether it was written.
        std::exit(writeClientConfigFile(o.writeConfigFile, true) ? 0 : 1);
    }
    writeClientConfigFile(o.writeConfigFile, false);
}

void chooseFirstPage() {
    if (configKioskModeEnabled.get()) {
        logNotice("Running in kiosk mode");
        if (configConnectUrl.getValue().empty())
            ORV_LOG_DEBUG_C(LOG_NET, "No URL defined, using connect dialog.  Please specify server URL or broker URL.");
    }
    // The address as given connects; the setting and every line show it
    // without its password.
    const std::string shown = configConnectUrl.getValue();
    const bool given = startupOptions.serverAddressGiven && urlWithoutPassword(startupOptions.serverAddress) == shown;
    const std::string url = given ? startupOptions.serverAddress : shown;
    if (url.empty()) return;
    std::string page;
    if (!fetchPage(url, page)) {
        const std::string text = "Can't access server, URL '" + shown + "'";
        ORV_LOG_ERROR_C(LOG_NET, text);
        setConnectDialogError(text);
        return;
    }
    if (isServerUrl(url, page)) {
        std::string error;
        if (setConnectUrl(url, error)) {
            ORV_LOG_NOTICE_C(LOG_NET, "Using URL '" + shown + "' to connect to remote server");
        } else {
            const std::string text = "Malformed server URL '" + shown + "'.  Error: " + error;
            ORV_LOG_ERROR_C(LOG_NET, text);
            setConnectDialogError(text);
        }
        return;
    }
    if (probeBrokerUrl(url, page)) {
        if (initBrokerUrl(url)) {
            ORV_LOG_NOTICE_C(LOG_NET, "Using connection broker, URL '" + shown + "'");
        } else {
            const std::string text = "Malformed broker URL '" + shown + "'";
            ORV_LOG_ERROR_C(LOG_NET, text);
            setConnectDialogError(text);
        }
        return;
    }
    const std::string text = "URL '" + shown + "' can't be reached.";
    logError(text);
    setConnectDialogError(text);
}

}  // namespace

bool initializeClient(const std::string& startLine, const std::string& applicationName,
                      const std::string& executableDirectory, int argc, char** argv) {
    // The frame lives until the process ends: the configuration wraps its layers.
    DummyPocoApp& app = *new DummyPocoApp;
    runApplicationFrame(app, argc, argv);

    std::string userFile;
    const bool userFileCreated = loadConfigurationFiles(app, applicationName, executableDirectory, userFile);
    registerCentralSettings();
    applyOptionsToSettings();
    handleHelpAndVersion(app);

    if (!initLogFile(startLine, startupOptions.logFile)) return false;

    applicationPath = executableDirectory;
    if (!changeDirectory(executableDirectory)) {
        const int error = errno;
        logError("Can't change current directory to " + executableDirectory + ", err '" + systemErrorText(error) +
                 "'");
        return false;
    }

    checkUsbIntegration(app);
    logConfigFiles();
    applyDecodingOptions();

    if (!StreamDecoder::registerDecoders() && configNativeDecoding.get()) {
        ORV_LOG_DEBUG("NativeClient: Can't register a single decoder, giving up");
        return false;
    }
    collectSupportedEncodings();

    writeConfigurationFile(userFileCreated, userFile);

    logStartBanner();
    setupSSLConfiguration(ClientConfig::instance());
    ORV_LOG_DEBUG("NativeClient: Initialized");

    chooseFirstPage();
    resetSession();
    return true;
}

}  // namespace orv
