#pragma once

// The application frame of the client's start-up: the command-line options,
// the server address argument and the help and version texts.
//
// The frame (a Poco::Util::Application) defines the client's named options
// and records each one it receives in `startupOptions`; its first positional
// argument is the server address. An address in the product's own scheme
// "vsl" carries further settings in its query, which act as options, and is
// turned into an http or https address. Because such an address can come
// from a web link, the query cannot set anything that weakens the
// connection's security or touches files: `password`, `logFile`,
// `writeConfig`, `writeFullConfig` and `ignoreSSLError` are refused there.
//
// Threading: start-up only, on the main thread before other threads exist.
// The frame is the process's one Poco::Util::Application; it is created once
// and lives until the process ends.

#include <Poco/Util/Application.h>

#include <string>
#include <vector>

namespace orv {

class DummyPocoApp : public Poco::Util::Application {
public:
    DummyPocoApp();
    ~DummyPocoApp() override;

    // Processes the arguments (argument 0 is the program) with the frame's
    // options, then hands the first positional argument to parseServerUri.
    // A command line that breaks the frame's rules (an unknown or repeated
    // option, a missing value, a server option the URI parser refuses) throws
    // the frame's exception.
    int initAndRun(const std::vector<std::string>& args);

    // Overwrites, in the process's own argument vector, the characters of the
    // value of each `password` option, so that other local users cannot read
    // it from the process's command line. The value stays in `startupOptions`.
    void hidePasswordArguments(int argc, char** argv) const;

    bool helpRequested() const { return helpRequested_; }
    bool versionRequested() const { return versionRequested_; }
    bool extendedVersionRequested() const { return extendedVersionRequested_; }

    // One branch per option name (also the names that only a "vsl" query can
    // give); a second user name, password or server address ends the process
    // with status -2 and a line on standard error.
    void handleOption(const std::string& name, const std::string& value) override;

protected:
    void initialize(Poco::Util::Application& self) override;
    void uninitialize() override;
    void defineOptions(Poco::Util::OptionSet& options) override;
    int main(const std::vector<std::string>& args) override;

private:
    bool helpRequested_ = false;
    bool versionRequested_ = false;
    bool extendedVersionRequested_ = false;
};

// Records the server address in `startupOptions`: any address but a "vsl"
// one unchanged; a "vsl" one with its query items applied (see the class
// note; "secure" chooses https, the default, or http) and the query removed.
// A second address, or a "secure" item other than true or false (any case),
// ends the process with status -2 and a line on standard error. A text the
// URI parser refuses throws Poco::SyntaxException.
void parseServerUri(DummyPocoApp& app, const std::string& address);

// The help text on standard output: the command name, version and build, then
// the option help of the frame's options.
void printVersion(const DummyPocoApp& app);
// The version text ("16.0.0.0") on standard output; extended: with the build
// system and the running system's name.
void printVersionExt(bool extended);

// Step one of the start-up: runs the frame over argv, then hides the password
// arguments. A command line the frame rejects ends the process with status -2
// after a line on standard error.
void runApplicationFrame(DummyPocoApp& app, int argc, char** argv);

}  // namespace orv
