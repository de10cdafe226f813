#include "client/NativeClient/core/DummyPocoApp.h"

#include "client/NativeClient/core/StartupOptions.h"
#include "common/system/OrvOsInfo.h"
#include "common/system/OrvStringUtils.h"
#include "common/system/OrvVersion.h"

#include <Poco/Exception.h>
#include <Poco/String.h>
#include <Poco/URI.h>
#include <Poco/Util/HelpFormatter.h>
#include <Poco/Util/Option.h>
#include <Poco/Util/OptionProcessor.h>
#include <Poco/Util/OptionSet.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace orv {

namespace {

const char* const kProgramVersion = "16.0.0";
const char* const kBuildId = "ae64b968";

[[noreturn]] void abortCommandLine(const std::string& text) {
    std::cerr << text << std::endl;
    std::exit(-2);
}

// Items of a "vsl" query that a web link must not set: files, the password,
// and the certificate check, which only the command line or the settings
// may switch off.
bool isRefusedQueryKey(const std::string& key) {
    return key == "password" || key == "logFile" || key == "writeConfig" || key == "writeFullConfig" ||
           key == "ignoreSSLError";
}

Poco::Util::Option flagOption(const char* name, const char* shortName, const char* help) {
    return Poco::Util::Option(name, shortName, help).required(false).repeatable(false);
}

Poco::Util::Option valueOption(const char* name, const char* shortName, const char* help,
                               const char* argumentName, bool argumentRequired) {
    return flagOption(name, shortName, help).argument(argumentName, argumentRequired);
}

}  // namespace

DummyPocoApp::DummyPocoApp() = default;
DummyPocoApp::~DummyPocoApp() = default;

void DummyPocoApp::initialize(Poco::Util::Application& self) { Poco::Util::Application::initialize(self); }

void DummyPocoApp::uninitialize() { Poco::Util::Application::uninitialize(); }

int DummyPocoApp::initAndRun(const std::vector<std::string>& args) {
    init(args);
    return run();
}

void DummyPocoApp::defineOptions(Poco::Util::OptionSet& options) {
    helpRequested_ = false;
    versionRequested_ = false;
    extendedVersionRequested_ = false;
    options.addOption(flagOption("help", "h", "Display help information on command line arguments"));
    options.addOption(flagOption("version", "v", "Display the version number"));
    options.addOption(flagOption("version-ext", "V", "Display extended version information"));
    options.addOption(valueOption(
        "logLevel", "l",
        "Set the log level (ex: trace, debug, verbose, information, notice, warning, error, critical, none)",
        "level", true));
    options.addOption(valueOption("logFile", "f", "Set the name of the log file", "filename", true));
    options.addOption(valueOption("server", "s", "Set the URI to connect to", "uri", true));
    options.addOption(valueOption("user", "u", "Set the username for server authentication", "username", true));
    options.addOption(flagOption("kiosk", "k", "Run in kiosk mode"));
    options.addOption(flagOption("persistentStorage", "S", "En-/Disable persistent storage"));
    options.addOption(
        valueOption("password", "p", "Set the password for server authentication", "password", true));
    options.addOption(
        valueOption("profile", "P", "Use specified video profile for the server stream", "base|main|high", true));
    options.addOption(valueOption("ignoreSSLError", "i", "Ignore SSL certificate errors", "true|false", false));
    options.addOption(flagOption("runOpenGLTest", "o", "Run a quick test to check OpenGL setup"));
    options.addOption(
        valueOption("runDecoderTest", "d", "Test performance of registered encoders-", "iterations", false));
    options.addOption(valueOption("nativeDecodingEnabled", "n", "Use native client decoding", "true|false", false));
    options.addOption(
        valueOption("hwColorConversion", "H", "Use gpu for color format conversion", "true|false", false));
    options.addOption(valueOption("parallelDecoding", "", "Parallelize decoding", "true|false", false));
    options.addOption(valueOption("useDoubleBuffering", "", "Use swap buffer for decoding", "true|false", false));
    options.addOption(valueOption("openGLRenderMode", "", "Defines if and how the stream is rendered",
                                  "normal|quads|off", true));
    options.addOption(valueOption("js-console", "j", "Enables logging of javascript output", "", false));
    options.addOption(valueOption(
        "components-verbose", "",
        "Generate debugging information (verbose) for specific features (internal only)", "Component(s)", true));
    options.addOption(valueOption(
        "components-debug", "",
        "Generate debugging information (debug) for specific features (internal only)", "Component(s)", true));
    options.addOption(valueOption(
        "components-trace", "",
        "Generate debugging information (trace) for specific features (internal only)", "Component(s)", true));
    options.addOption(valueOption("writeConfig", "w", "Write configuration file", "filename", false));
    options.addOption(valueOption("writeFullConfig", "W", "Write complete configuration file", "filename", false));
}

void DummyPocoApp::handleOption(const std::string& name, const std::string& value) {
    StartupOptions& o = startupOptions;
    auto boolOf = [&value] { return parseBoolWithDefault(value, true); };
    if (name == "help") {
        helpRequested_ = true;
    } else if (name == "version") {
        versionRequested_ = true;
    } else if (name == "version-ext") {
        extendedVersionRequested_ = true;
    } else if (name == "runOpenGLTest") {
        o.runOpenGLTest = true;
    } else if (name == "OpenGLTestCF") {
        o.openGLTestColourFormat = value;
    } else if (name == "logLevel") {
        o.logLevelGiven = true;
        o.logLevel = value;
    } else if (name == "logFile") {
        o.logFile = value;
    } else if (name == "server") {
        parseServerUri(*this, value);
    } else if (name == "user") {
        if (o.userGiven) abortCommandLine("Aborting.  Only one username argument is allowed at a time");
        o.userGiven = true;
        o.user = value;
    } else if (name == "password") {
        if (o.passwordGiven) abortCommandLine("Aborting.  Only one password argument is allowed at a time");
        o.passwordGiven = true;
        o.password = value;
    } else if (name == "kiosk") {
        o.kioskGiven = true;
        o.kiosk = true;
    } else if (name == "persistentStorage") {
        o.persistentStorageGiven = true;
        o.persistentStorage = boolOf();
    } else if (name == "profile") {
        o.profileGiven = true;
        o.profile = value;
    } else if (name == "openGLRenderMode") {
        o.openGLRenderModeGiven = true;
        o.openGLRenderMode = value;
    } else if (name == "js-console") {
        o.jsConsole = true;
    } else if (name == "ignoreSSLError") {
        o.ignoreSSLError = boolOf();
        o.ignoreSSLErrorGiven = true;
    } else if (name == "setEncodingSpec") {
        o.encodingSpecGiven = true;
        o.encodingSpec = value;
    } else if (name == "hwColorConversion") {
        o.hwColorConversion = boolOf();
        o.hwColorConversionGiven = true;
    } else if (name == "nativeDecodingEnabled") {
        o.nativeDecoding = boolOf();
        o.nativeDecodingGiven = true;
    } else if (name == "parallelDecoding") {
        o.parallelDecoding = boolOf();
        o.parallelDecodingGiven = true;
    } else if (name == "useDoubleBuffering") {
        o.doubleBuffering = boolOf();
        o.doubleBufferingGiven = true;
    } else if (name == "components-verbose") {
        o.componentsVerbose = value;
        o.componentsVerboseGiven = true;
    } else if (name == "components-debug") {
        o.componentsDebug = value;
        o.componentsDebugGiven = true;
    } else if (name == "components-trace") {
        o.componentsTrace = value;
        o.componentsTraceGiven = true;
    } else if (name == "writeConfig") {
        o.writeConfigGiven = true;
        o.writeConfigFile = value;
    } else if (name == "writeFullConfig") {
        o.writeFullConfigGiven = true;
        if (!value.empty()) o.writeConfigFile = value;
    } else if (name == "vhProxy") {
        // Accepted from an address; nothing uses it.
    } else {
        std::cerr << "Ignoring unrecognized '" << name << "' argument." << std::endl;
    }
}

int DummyPocoApp::main(const std::vector<std::string>& args) {
    if (!args.empty()) parseServerUri(*this, args.front());
    return 0;
}

void DummyPocoApp::hidePasswordArguments(int argc, char** argv) const {
    // The same pass the frame made, to learn which argument held the value.
    Poco::Util::OptionProcessor processor(options());
    processor.setUnixStyle(true);
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        std::string name;
        std::string value;
        try {
            if (!processor.process(argv[i], name, value)) continue;
        } catch (const Poco::Exception&) {
            return;  // the frame accepted this command line; nothing more to learn
        }
        if (name != "password" || value.empty()) continue;
        // The value is the argument's tail: "--password=v", "-pv" or a whole "v".
        const std::size_t length = std::strlen(argv[i]);
        if (length >= value.size() && std::memcmp(argv[i] + length - value.size(), value.data(), value.size()) == 0)
            std::memset(argv[i] + length - value.size(), 'x', value.size());
    }
}

void parseServerUri(DummyPocoApp& app, const std::string& address) {
    StartupOptions& o = startupOptions;
    if (o.serverAddressGiven) abortCommandLine("Aborting.  Only one server URI argument is allowed at a time");
    Poco::URI uri(address);
    if (uri.getScheme() != "vsl") {
        o.serverAddress = address;
        o.serverAddressGiven = true;
        return;
    }
    bool secure = true;
    for (const auto& item : uri.getQueryParameters()) {
        const std::string& key = item.first;
        const std::string& value = item.second;
        if (key == "secure") {
            if (Poco::icompare(value, "true") == 0)
                secure = true;
            else if (Poco::icompare(value, "false") == 0)
                secure = false;
            else
                abortCommandLine("Aborting.  URI's 'secure' argument must be 'true' or 'false'.");
        } else if (isRefusedQueryKey(key)) {
            std::cerr << "Setting '" << key << "' with the URI is not currently supported.  Ignoring." << std::endl;
        } else {
            app.handleOption(key, value);
        }
    }
    uri.setScheme(secure ? "https" : "http");
    uri.setRawQuery("");
    std::string text = uri.toString();
    if (text == "http:" || text == "https:") text += "//";
    o.serverAddress = text;
    o.serverAddressGiven = true;
}

void printVersion(const DummyPocoApp& app) {
    const std::string command = app.config().getString("application.baseName", "vsl-client");
    std::cout << command << " (x64), version " << kProgramVersion << "-" << kBuildId << "\n\n";
    Poco::Util::HelpFormatter formatter(app.options());
    formatter.setCommand(command);
    formatter.setUsage("[OPTIONS] [URI]");
    formatter.setWidth(120);
    formatter.setUnixStyle(true);
    formatter.setAutoIndent();
    formatter.format(std::cout);
    std::cout.flush();
}

void printVersionExt(bool extended) {
    const std::string version = std::string(kProgramVersion) + "." + "0";
    if (!extended) {
        std::cout << version << std::endl;
        return;
    }
    std::cout << "Version: " << version << ", build on '" << getBuildOS() << "'" << std::endl;
    std::cout << "OS: " << getOSVersion() << std::endl;
}

void runApplicationFrame(DummyPocoApp& app, int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) args.emplace_back(argv[i]);
    try {
        app.initAndRun(args);
    } catch (const Poco::Exception& e) {
        // Before logging exists: the message goes to standard error, and the
        // start-up stops before anything else runs.
        std::cerr << "Aborting.  Invalid command line: " << e.displayText() << std::endl;
        std::exit(-2);
    }
    app.hidePasswordArguments(argc, argv);
}

}  // namespace orv
