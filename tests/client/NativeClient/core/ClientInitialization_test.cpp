// The client's initialisation, run as start-up runs it: each scenario in a
// child process of its own (it sets process-wide state, changes the working
// directory and may end the process), with a temporary home directory and a
// program directory of its own.
#include "client/NativeClient/core/ClientInitialization.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <Poco/DirectoryIterator.h>
#include <Poco/Environment.h>
#include <Poco/File.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/NativeClient/video/NativeClientStreamDecoder.h"
#include "common/config/ClientSettings.h"
#include "common/core/OrvLogComponents.h"
#include "support/ChildScenario.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::readWholeFile;
using test::runInChild;

class ClientInitializationTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = dir_.path() + "/";
        for (const char* sub : {"home", "opt/bin"}) Poco::File(base_ + sub).createDirectories();
        home_ = base_ + "home/";
        binDir_ = base_ + "opt/bin/";
        userFile_ = home_ + ".ubo-skylattice/ubo-skylattice-client.xml";
        logFile_ = base_ + "client.log";
    }

    // In the child: initializeClient over "<bin>/vsl-client -f <log> args...".
    bool initialize(const std::vector<std::string>& args) const {
        Poco::Environment::set("HOME", home_);
        std::vector<std::string> storage = {binDir_ + "vsl-client", "-f", logFile_};
        storage.insert(storage.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        return initializeClient("Ubo Skylattice Client 16.0.0 started with PID 1", "vsl-client", binDir_,
                                static_cast<int>(storage.size()), argv.data());
    }

    // In the child: initialises and then ends the process with 100 + the result,
    // so a status of 100 or 101 means initializeClient returned.
    void initializeAndEnd(const std::vector<std::string>& args) const {
        const bool result = initialize(args);
        std::fflush(nullptr);
        _exit(100 + (result ? 1 : 0));
    }

    bool logHas(const std::string& text) const { return readWholeFile(logFile_).find(text) != std::string::npos; }

    test::TempDir dir_;
    std::string base_;
    std::string home_;
    std::string binDir_;
    std::string userFile_;
    std::string logFile_;
};

std::string check(bool ok, const std::string& what) { return ok ? std::string() : what + "\n"; }

bool sameSpec(const EncodingSpec& a, const EncodingSpec& b) {
    return a.encoding == b.encoding && a.colorFormat == b.colorFormat && a.bits == b.bits;
}

TEST_F(ClientInitializationTest, FirstRunCreatesTheUserFileAndAppliesTheOptions) {
    EXPECT_EQ(runInChild([&] {
                  std::string failures;
                  failures += check(initialize({"-l", "debug", "-u", "alice", "-p", "pw-secret-1", "-P", "MAIN", "-k",
                                                "--components-debug=NET", "--useDoubleBuffering=false",
                                                "vsl://srv:8443/x?secure=true&setEncodingSpec=9,125,8"}),
                                    "initializeClient returned false");
                  failures += check(configUsername.getValue() == "alice", "user name");
                  failures += check(configPassword.getValue() == "pw-secret-1", "password");
                  failures += check(configH264Profile.getValue() == "MAIN", "profile");
                  failures += check(configConnectUrl.getValue() == "https://srv:8443/x", "connect address");
                  failures += check(configEncoding.getValue() == "9,125,8", "encoding");
                  failures += check(configKioskModeEnabled.getValue(), "kiosk");
                  failures += check(!configDoubleBuffering.getValue(), "double buffering");
                  failures += check(debugComponentMask.load() == LOG_NET, "debug components");
                  char cwd[4096];
                  failures += check(getcwd(cwd, sizeof cwd) != nullptr && std::string(cwd) + "/" == binDir_,
                                    "working directory");
                  return failures;
              }),
              "");
    const std::string file = readWholeFile(userFile_);
    EXPECT_NE(file.find("<config>"), std::string::npos) << file;
    EXPECT_EQ(file.find("pw-secret-1"), std::string::npos) << "the password reached the file";
    // Rewritten after the options were applied.
    EXPECT_NE(file.find("MAIN"), std::string::npos) << file;
    EXPECT_TRUE(logHas("Running in kiosk mode"));
    // Without a front end no page can be fetched: the address goes to the connect dialog.
    EXPECT_TRUE(logHas("Can't access server, URL 'https://srv:8443/x'"));
    EXPECT_TRUE(logHas("NativeClient: Initialized"));
}

// A password in the address's user information connects but is never shown:
// not in the setting, so not in the per-user file, and not in a log line.
TEST_F(ClientInitializationTest, PasswordInTheAddressStaysOutOfTheSettingTheFileAndTheLog) {
    EXPECT_EQ(runInChild([&] {
                  std::string failures;
                  failures += check(initialize({"https://alice:pw-leak-2@srv:8443/x"}), "initializeClient returned false");
                  failures += check(configConnectUrl.getValue() == "https://alice@srv:8443/x", "connect address");
                  return failures;
              }),
              "");
    EXPECT_EQ(readWholeFile(userFile_).find("pw-leak-2"), std::string::npos) << "the password reached the file";
    EXPECT_FALSE(logHas("pw-leak-2"));
    EXPECT_TRUE(logHas("Can't access server, URL 'https://alice@srv:8443/x'"));
}

TEST_F(ClientInitializationTest, SupportedEncodingsListEachRegisteredTripleOnceInRegistryOrder) {
    EXPECT_EQ(runInChild([&] {
                  if (!initialize({})) return std::string("initializeClient returned false");
                  std::vector<EncodingSpec> expected;
                  for (const DecoderRegistryEntry& entry : StreamDecoder::decoderRegistry) {
                      bool seen = false;
                      for (const EncodingSpec& s : expected) seen = seen || sameSpec(s, entry.spec);
                      if (!seen) expected.push_back(entry.spec);
                  }
                  std::string failures = check(!expected.empty(), "no decoder registered");
                  failures += check(StreamDecoder::decoderRegistry.size() > expected.size(),
                                    "the registry has no repeated triple to fold");
                  failures += check(supportedEncodingSpecs.size() == expected.size(), "count");
                  for (std::size_t i = 0; i < expected.size() && i < supportedEncodingSpecs.size(); ++i)
                      failures += check(sameSpec(supportedEncodingSpecs[i], expected[i]),
                                        "element " + std::to_string(i));
                  return failures;
              }),
              "");
}

TEST_F(ClientInitializationTest, WriteConfigWritesTheFileAndEnds) {
    // A first run creates the user file; the next one rewrites it on request.
    ASSERT_EQ(runInChild([&] { return check(initialize({}), "first run"); }), "");
    EXPECT_EXIT(initializeAndEnd({"-P", "HIGH", "--writeConfig"}), ::testing::ExitedWithCode(0), "");
    EXPECT_NE(readWholeFile(userFile_).find("HIGH"), std::string::npos) << readWholeFile(userFile_);

    const std::string other = base_ + "other.xml";
    EXPECT_EXIT(initializeAndEnd({"-P", "HIGH", "--writeConfig=" + other}), ::testing::ExitedWithCode(0), "");
    EXPECT_NE(readWholeFile(other).find("HIGH"), std::string::npos);

    // A file that cannot be written is not reported as written.
    ASSERT_TRUE(test::writeWholeFile(base_ + "plain", "x"));
    EXPECT_EXIT(initializeAndEnd({"--writeFullConfig=" + base_ + "plain/c.xml"}), ::testing::ExitedWithCode(1), "");
}

TEST_F(ClientInitializationTest, HelpWinsOverVersionAndEndsBeforeLogging) {
    const std::string out = base_ + "stdout.txt";
    EXPECT_EXIT(
        {
            if (std::freopen(out.c_str(), "w", stdout) == nullptr) _exit(90);
            initializeAndEnd({"-v", "-h"});
        },
        ::testing::ExitedWithCode(0), "");
    const std::string text = readWholeFile(out);
    EXPECT_NE(text.find("vsl-client (x64), version 16.0.0-ae64b968\n\nusage: vsl-client [OPTIONS] [URI]\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("--server=uri"), std::string::npos) << text;
    EXPECT_EQ(text.find("16.0.0.0"), std::string::npos);
    EXPECT_FALSE(Poco::File(logFile_).exists());
}

TEST_F(ClientInitializationTest, RenderModeIsCheckedCaseSensitively) {
    EXPECT_EXIT(initializeAndEnd({"--openGLRenderMode=QUADS"}), ::testing::ExitedWithCode(255), "");
    EXPECT_TRUE(logHas("Invalid value for OpenGL rendering: 'QUADS', please use 'normal','quads', 'off'"));

    EXPECT_EQ(runInChild([&] {
                  std::string failures = check(initialize({"--openGLRenderMode=normal"}), "normal");
                  failures += check(configOpenGLRenderMode.getValue() == "normal", "mode normal");
                  return failures;
              }),
              "");
    EXPECT_EQ(runInChild([&] {
                  std::string failures = check(initialize({"--openGLRenderMode=off"}), "off");
                  failures += check(!configNativeDecoding.getValue(), "native decoding still on with rendering off");
                  return failures;
              }),
              "");
    EXPECT_TRUE(logHas("Turning OpenGL rendering off"));
}

TEST_F(ClientInitializationTest, NoDecoderFailsOnlyWhileNativeDecodingIsOn) {
    Poco::File(home_ + ".ubo-skylattice").createDirectories();
    ASSERT_TRUE(test::writeWholeFile(userFile_,
                                     "<config><Client><Decoder>"
                                     "<OpenH264><enabled>false</enabled></OpenH264>"
                                     "<LibAVH264><enabled>false</enabled></LibAVH264>"
                                     "</Decoder></Client></config>\n"));
    EXPECT_EXIT(initializeAndEnd({"-l", "debug"}), ::testing::ExitedWithCode(100), "");
    EXPECT_TRUE(logHas("NativeClient: Can't register a single decoder, giving up"));
    EXPECT_EXIT(initializeAndEnd({"--nativeDecodingEnabled=false"}), ::testing::ExitedWithCode(101), "");
}

}  // namespace
}  // namespace orv
