// A command line and a "vsl" address through the client's options parser.
// The input is split at NUL bytes into the arguments after the program name.
// The first argument is also given alone as a server address, which must
// never set what a web link may not set (the password, files, the
// certificate check) and must come out as an http or https address.
//
// The frame ends the process on a second user name, password or server
// address and on a bad "secure" item; those lines stop the input here
// instead, so the fuzzer goes on with the next one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/String.h>
#include <Poco/URI.h>

#include "client/NativeClient/core/DummyPocoApp.h"
#include "client/NativeClient/core/StartupOptions.h"
#include "common/core/OrvLogger.h"
#include "FuzzLogger.h"

namespace {

using namespace orv;

// Thrown where the real frame would end the process.
struct WouldExit {};

bool badSecureItem(const std::string& address)
{
    try {
        const Poco::URI uri(address);
        if (uri.getScheme() != "vsl")
            return false;
        for (const auto& item : uri.getQueryParameters())
            if (item.first == "secure" && Poco::icompare(item.second, "true") != 0 &&
                Poco::icompare(item.second, "false") != 0)
                return true;
    } catch (const Poco::Exception&) {
    }
    return false;
}

class FuzzFrame : public DummyPocoApp {
public:
    void handleOption(const std::string& name, const std::string& value) override
    {
        const StartupOptions& o = startupOptions;
        if ((name == "user" && o.userGiven) || (name == "password" && o.passwordGiven) ||
            (name == "server" && (o.serverAddressGiven || badSecureItem(value))))
            throw WouldExit();
        DummyPocoApp::handleOption(name, value);
    }

protected:
    int main(const std::vector<std::string>& args) override
    {
        if (!args.empty() && (startupOptions.serverAddressGiven || badSecureItem(args.front())))
            return 0;
        return DummyPocoApp::main(args);
    }
};

void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

void runCommandLine(const std::vector<std::string>& args)
{
    startupOptions = StartupOptions();
    std::vector<std::string> storage = {"/opt/test/bin/vsl-client"};
    storage.insert(storage.end(), args.begin(), args.end());
    FuzzFrame frame;
    try {
        frame.initAndRun(storage);
    } catch (const Poco::Exception&) {
        return; // the start-up ends with "Invalid command line"
    } catch (const WouldExit&) {
        return;
    }
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    frame.hidePasswordArguments(static_cast<int>(storage.size()), argv.data());
    const std::string& password = startupOptions.password;
    // A password of only "x" looks the same hidden or not.
    if (!startupOptions.passwordGiven || password.find_first_not_of('x') == std::string::npos)
        return;
    // After "--" every argument is positional, and a positional one stays.
    for (std::size_t i = 1; i < storage.size() && storage[i] != "--"; ++i) {
        const std::string arg(argv[i]);
        if (arg == "--password=" + password || arg == "-p" + password)
            fail("password left readable in the command line", arg);
    }
}

void runAddress(const std::string& address)
{
    if (badSecureItem(address))
        return;
    startupOptions = StartupOptions();
    FuzzFrame frame;
    try {
        parseServerUri(frame, address);
    } catch (const Poco::Exception&) {
        return; // the URI parser refused it
    } catch (const WouldExit&) {
        return;
    }
    const StartupOptions& o = startupOptions;
    if (o.passwordGiven || !o.logFile.empty() || o.writeConfigGiven || o.writeFullConfigGiven ||
        o.ignoreSSLErrorGiven)
        fail("an address set what only the command line may set", address);
    if (!o.serverAddressGiven)
        fail("an accepted address was not recorded", address);
    bool isVsl = false;
    try {
        isVsl = Poco::URI(address).getScheme() == "vsl";
    } catch (const Poco::Exception&) {
    }
    // The address goes on to the connection as text: its scheme must be gone.
    const std::string& result = o.serverAddress;
    if (isVsl && result.compare(0, 5, "http:") != 0 && result.compare(0, 6, "https:") != 0)
        fail("a vsl address did not become http or https", address + " -> " + result);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The frame's refusals go to standard error; thousands a second help nobody.
    std::cerr.rdbuf(nullptr);
    std::clog.rdbuf(nullptr);
    fuzz::installLogger();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> args;
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (size > 0)
        args.push_back(current);
    runCommandLine(args);
    if (!args.empty())
        runAddress(args.front());
    startupOptions = StartupOptions();
    return 0;
}
