// The client's version text, the build description and the start banner.
//
// Everything here is fixed when the program is built, except the name of the
// running operating system in the start banner.
// Threading: all functions may be called from any thread.
#pragma once

#include <string>

namespace orv {

/// The version: "16.0.0", followed by the build-information texts in
/// parentheses when the build set any (" (a)" or " (a, b)").
std::string getVersionString();

/// The same text as getVersionString; what the application object, the
/// window title and the connect dialog show.
std::string getClientVersion();

/// The description of the system that built the program.
std::string getBuildOS();

/// The build description: compiler, standard level, POCO and OpenSSL
/// versions and the build date and time on one line; with `details`, one
/// further line per build tool whose version text is known, and the glibc
/// version.
std::string buildBanner(bool details);

/// Writes the two start-up lines under the component CONF: the build
/// description (a trace line) and "Started on '<system>'" (a debug line).
/// Called once, after the logger is set up.
void logStartBanner();

namespace detail {
/// The version text built from a version and two build-information texts.
std::string composeVersion(const std::string& version, const std::string& info1, const std::string& info2);
}  // namespace detail

}  // namespace orv
