// The command line and the server address: each case runs the application
// frame over an argument list in a child process of its own (the frame is
// once per process, and some command lines end the process), and compares
// the exit status, standard error and the recorded options.
#include "client/NativeClient/core/DummyPocoApp.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "client/NativeClient/core/StartupOptions.h"
#include "support/ProcessTestSupport.h"

namespace orv {
namespace {

struct FrameOutcome {
    int status = -1000;  // exit status as the program passed it (-2, 0, ...)
    std::string errorText;
    std::string options;  // the recorded options, one "name=value" per line
};

std::string describeOptions() {
    const StartupOptions& o = startupOptions;
    auto flag = [](bool b) { return b ? "1" : "0"; };
    std::string text;
    auto add = [&text](const std::string& name, const std::string& value) { text += name + "=" + value + "\n"; };
    if (o.serverAddressGiven) add("server", o.serverAddress);
    if (o.userGiven) add("user", o.user);
    if (o.passwordGiven) add("password", o.password);
    if (o.logLevelGiven) add("logLevel", o.logLevel);
    if (!o.logFile.empty()) add("logFile", o.logFile);
    if (o.kioskGiven) add("kiosk", flag(o.kiosk));
    if (o.persistentStorageGiven) add("persistentStorage", flag(o.persistentStorage));
    if (o.ignoreSSLErrorGiven) add("ignoreSSLError", flag(o.ignoreSSLError));
    if (o.encodingSpecGiven) add("encodingSpec", o.encodingSpec);
    if (o.openGLTestColourFormat != "0") add("openGLTestCF", o.openGLTestColourFormat);
    if (o.nativeDecodingGiven) add("nativeDecoding", flag(o.nativeDecoding));
    if (o.componentsTraceGiven) add("componentsTrace", o.componentsTrace);
    if (o.jsConsole) add("jsConsole", "1");
    if (o.writeConfigGiven) add("writeConfig", o.writeConfigFile);
    if (o.writeFullConfigGiven) add("writeFullConfig", o.writeConfigFile);
    return text;
}

// Runs the frame over "vsl-client" + args in a child process.
FrameOutcome runFrame(const std::vector<std::string>& args) {
    int errPipe[2];
    int outPipe[2];
    if (pipe(errPipe) != 0 || pipe(outPipe) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(errPipe[0]);
        close(outPipe[0]);
        dup2(errPipe[1], 2);
        std::vector<std::string> storage = {"/opt/test/bin/vsl-client"};
        storage.insert(storage.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        runApplicationFrame(*new DummyPocoApp, static_cast<int>(storage.size()), argv.data());
        const std::string text = describeOptions();
        (void)!write(outPipe[1], text.data(), text.size());
        std::fflush(nullptr);
        _exit(0);
    }
    close(errPipe[1]);
    close(outPipe[1]);
    FrameOutcome outcome;
    outcome.errorText = test::readToEnd(errPipe[0]);
    outcome.options = test::readToEnd(outPipe[0]);
    close(errPipe[0]);
    close(outPipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) outcome.status = static_cast<signed char>(WEXITSTATUS(status));
    return outcome;
}

struct FrameCase {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string options;    // exactly these recorded options (ignored when the process aborts)
    std::string errorPart;  // standard error contains this ("" : standard error is empty)
};

const std::string kUnsupported = "' with the URI is not currently supported.  Ignoring.";

TEST(DummyPocoApp, CommandLinesAndAddressesGiveTheirOptionsOrTheirExit) {
    const FrameCase cases[] = {
        {"vsl with host, path, secure=false and a log level",
         {"vsl://host:8080/path/x?secure=false&logLevel=debug"}, 0,
         "server=http://host:8080/path/x\nlogLevel=debug\n", ""},
        {"vsl without a query, scheme in capitals", {"VSL://host"}, 0, "server=https://host\n", ""},
        {"vsl keeps user information and fragment", {"vsl://me@h:9/p?secure=false#frag"}, 0,
         "server=http://me@h:9/p#frag\n", ""},
        {"https is taken unchanged, query included", {"https://h/x?secure=false&a=b"}, 0,
         "server=https://h/x?secure=false&a=b\n", ""},
        {"secure in capitals", {"vsl://h?secure=TRUE"}, 0, "server=https://h\n", ""},
        {"secure neither true nor false", {"vsl://h?secure=yes"}, -2, "",
         "Aborting.  URI's 'secure' argument must be 'true' or 'false'."},
        {"password through the address is refused", {"vsl://h?password=pw&user=bob"}, 0,
         "server=https://h\nuser=bob\n", "Setting 'password" + kUnsupported},
        {"certificate checks cannot be switched off by an address", {"vsl://h?ignoreSSLError=true"}, 0,
         "server=https://h\n", "Setting 'ignoreSSLError" + kUnsupported},
        {"files cannot be named by an address", {"vsl://h?logFile=/tmp/l&writeConfig=/tmp/c&writeFullConfig=/tmp/f"},
         0, "server=https://h\n", "Setting 'writeFullConfig" + kUnsupported},
        {"query items are decoded, plus as blank", {"vsl://h?user=a%20b+c"}, 0, "server=https://h\nuser=a b c\n", ""},
        {"query-only items and an unknown one",
         {"vsl://h?setEncodingSpec=9,125,8&OpenGLTestCF=125&vhProxy=1&bogus=1"}, 0,
         "server=https://h\nencodingSpec=9,125,8\nopenGLTestCF=125\n", "Ignoring unrecognized 'bogus' argument."},
        {"user option and user query item", {"-u", "alice", "vsl://h?user=bob"}, -2, "",
         "Aborting.  Only one username argument is allowed at a time"},
        {"user option twice", {"-u", "alice", "--user=bob"}, -2, "", "Aborting.  Invalid command line"},
        {"password option twice", {"-p", "one", "--password=two"}, -2, "", "Aborting.  Invalid command line"},
        {"server option and positional address", {"-s", "http://a", "http://b"}, -2, "",
         "Aborting.  Only one server URI argument is allowed at a time"},
        {"server option and a positional vsl address", {"-s", "http://a", "vsl://h?secure=false"}, -2, "",
         "Aborting.  Only one server URI argument is allowed at a time"},
        {"two positional addresses: the first counts", {"http://a", "http://b"}, 0, "server=http://a\n", ""},
        {"persistentStorage without a value", {"--persistentStorage"}, 0, "persistentStorage=1\n", ""},
        {"persistentStorage false only through the address", {"vsl://h?persistentStorage=false"}, 0,
         "server=https://h\npersistentStorage=0\n", ""},
        {"ignoreSSLError without and with a value", {"--ignoreSSLError", "-nfalse"}, 0,
         "ignoreSSLError=1\nnativeDecoding=0\n", ""},
        {"ignoreSSLError false", {"-ifalse"}, 0, "ignoreSSLError=0\n", ""},
        {"runDecoderTest has no branch", {"--runDecoderTest"}, 0, "", "Ignoring unrecognized 'runDecoderTest' argument."},
        {"write options with and without a file", {"--writeConfig", "-Wfull.xml"}, 0,
         "writeConfig=full.xml\nwriteFullConfig=full.xml\n", ""},
        {"writeFullConfig without a file keeps the writeConfig file", {"-wmine.xml", "--writeFullConfig"}, 0,
         "writeConfig=mine.xml\nwriteFullConfig=mine.xml\n", ""},
        {"long names, short names and a value after the option",
         {"--logFile=/tmp/a.log", "-k", "--components-trace", "NET,AUTH", "-j", "-l", "trace"}, 0,
         "logLevel=trace\nlogFile=/tmp/a.log\nkiosk=1\ncomponentsTrace=NET,AUTH\njsConsole=1\n", ""},
        {"unknown option", {"--nope"}, -2, "", "Aborting.  Invalid command line"},
        {"missing required value", {"-l"}, -2, "", "Aborting.  Invalid command line"},
        {"server option the URI parser refuses", {"-s", "http://h:99999"}, -2, "", "Aborting.  Invalid command line"},
        {"positional address the URI parser refuses: start-up goes on without it", {"http://h:99999"}, 0, "",
         "port"},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        const FrameOutcome outcome = runFrame(c.args);
        EXPECT_EQ(outcome.status, c.status) << outcome.errorText;
        if (c.status == 0) {
            EXPECT_EQ(outcome.options, c.options);
        }
        if (c.errorPart.empty()) {
            EXPECT_EQ(outcome.errorText, "");
        } else {
            EXPECT_NE(outcome.errorText.find(c.errorPart), std::string::npos) << outcome.errorText;
        }
    }
}

// The password's characters are gone from the process's command line, in
// every form the option takes, while the frame still has the value.
TEST(DummyPocoApp, PasswordArgumentIsOverwrittenInTheProcessCommandLine) {
    const struct {
        std::vector<std::string> args;
        std::string cmdline;
    } cases[] = {
        {{"--password=s3cret", "http://h/s3cret"}, "--password=xxxxxx|http://h/s3cret|"},
        {{"-ps3cret"}, "-pxxxxxx|"},
        {{"-u", "s3cret", "-p", "s3cret"}, "-u|s3cret|-p|xxxxxx|"},
        {{"--pass=s3cret"}, "--pass=xxxxxx|"},
    };
    for (const auto& c : cases) {
        std::string command = test::childProgram();
        command.replace(command.rfind('/') + 1, std::string::npos, "orv_client_frame");
        std::vector<std::string> storage = {command};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(storage[1]);
        int outPipe[2];
        ASSERT_EQ(pipe(outPipe), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(outPipe[1], 1);
            close(outPipe[0]);
            close(outPipe[1]);
            std::vector<char*> argv;
            for (std::string& s : storage) argv.push_back(s.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(outPipe[1]);
        const std::string output = test::readToEnd(outPipe[0]);
        close(outPipe[0]);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
        EXPECT_EQ(output, "password=s3cret\ncmdline=" + command + "|" + c.cmdline + "\n");
    }
}

}  // namespace
}  // namespace orv
