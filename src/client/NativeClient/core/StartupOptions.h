#pragma once

// The values of the command-line options and of the server address argument,
// each with a flag that tells whether it was given.
//
// Threading: filled once by the application frame during the client's
// initialisation, on the main thread before any other thread exists; only
// read afterwards.

#include <string>

namespace orv {

struct StartupOptions {
    bool runOpenGLTest = false;
    std::string openGLTestColourFormat = "0";
    bool logLevelGiven = false;
    std::string logLevel = "information";
    std::string logFile;
    bool serverAddressGiven = false;
    std::string serverAddress;
    bool userGiven = false;
    std::string user;
    // Never written to a file; the argument it came from is overwritten once read.
    bool passwordGiven = false;
    std::string password;
    bool kioskGiven = false;
    bool kiosk = false;
    bool persistentStorageGiven = false;
    bool persistentStorage = true;
    bool profileGiven = false;
    std::string profile = "BASE";
    bool openGLRenderModeGiven = false;
    std::string openGLRenderMode = "quads";
    bool jsConsole = false;
    bool ignoreSSLErrorGiven = false;
    bool ignoreSSLError = false;
    bool encodingSpecGiven = false;
    std::string encodingSpec = "0,0,8";
    bool hwColorConversionGiven = false;
    bool hwColorConversion = true;
    bool nativeDecodingGiven = false;
    bool nativeDecoding = true;
    bool parallelDecodingGiven = false;
    bool parallelDecoding = true;
    bool doubleBufferingGiven = false;
    bool doubleBuffering = true;
    bool componentsVerboseGiven = false;
    std::string componentsVerbose;
    bool componentsDebugGiven = false;
    std::string componentsDebug;
    bool componentsTraceGiven = false;
    std::string componentsTrace;
    bool writeConfigGiven = false;
    bool writeFullConfigGiven = false;
    std::string writeConfigFile;
};

// The process's values (see the threading note above).
extern StartupOptions startupOptions;

}  // namespace orv
