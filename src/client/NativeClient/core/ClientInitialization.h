#pragma once

// The client's initialisation, and the process-wide values it fills in that
// later parts read.
//
// Threading: initializeClient runs once on the main thread before other
// threads exist; afterwards `supportedEncodingSpecs` is read-only, and
// `vhIntegrationError` is an atomic word that the server connection may set.

#include "client/NativeClient/video/NativeClientVideoEncodingSpec.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

// Why USB forwarding was disabled: bit values of `vhIntegrationError`.
constexpr uint32_t VH_ERROR_LIBRARY_MISMATCH = 1;   // the USB module library does not match
constexpr uint32_t VH_ERROR_PROTOCOL_MISMATCH = 2;  // the server's protocol does not allow it

// 0 while USB forwarding has not been disabled for a reason above.
extern std::atomic<uint32_t> vhIntegrationError;

// One element per distinct (stream type, colour format, bits) that the
// registered decoders accept, in registry order; filled once at start-up.
extern std::vector<EncodingSpec> supportedEncodingSpecs;

// Replaces the word (it does not add a bit), after a debug line.
void setVHIntegrationError(uint32_t value);
// True when the word and `bits` have a bit in common.
bool isVHIntegrationError(uint32_t bits);
// True when the word is not 0.
bool hasVHIntegrationError();
uint32_t getVHIntegrationError();

// Runs the application frame over the command line, loads the system and the
// per-user configuration files (creating the per-user file when missing),
// applies the options to their settings, sets up logging, the working
// directory (the executable directory), the USB integration, the decoders,
// the supported encodings and the TLS settings, writes the configuration
// file when asked to, and decides where the first window connects. Returns
// whether native decoding can be used: false when the log file cannot be set
// up, the working directory cannot be changed, or no decoder registers while
// native decoding is on.
//
// Ends the process: 0 after the help or version text and after writing the
// configuration file on request (1 when that write failed); -1 for an
// invalid OpenGL rendering mode; -2 for a command line the frame rejects, a
// second user name, password or server address, and a bad "secure" item.
// Once only per process.
bool initializeClient(const std::string& startLine, const std::string& applicationName,
                      const std::string& executableDirectory, int argc, char** argv);

}  // namespace orv
