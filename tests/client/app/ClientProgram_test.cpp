// The client program itself, started as a child under the tests' X display:
// its texts, the root refusal, the quick OpenGL test, the connect dialog,
// and connections from the start-up address (http, "vsl" and through a
// broker) up to the js-bridge WebSocket that the server's page opens with
// the nonce it was handed, and whole connections through the tests' server:
// the screens drawn, a key sent to the server, a screen's window closed.
#include <sys/stat.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ClientProgramRun.h"
#include "support/FramePsnr.h"
#include "support/H264TestStream.h"
#include "support/ServerFront.h"
#include "support/TestServer.h"
#include "support/ServerTestPage.h"
#include "support/FakeBroker.h"
#include "support/TempDir.h"
#include "support/TestPageServer.h"
#include "support/WaitUntil.h"
#include "support/X11Windows.h"

using orv::test::ClientProgramRun;
using orv::test::PageRequest;
using orv::test::PageResponse;
using orv::test::TestPageServer;

namespace {

const std::string kClient = ORV_CLIENT_PROGRAM;
constexpr int kStartMs = 60000;

bool hasDisplay() { return std::getenv("DISPLAY") != nullptr && *std::getenv("DISPLAY") != '\0'; }

std::vector<std::string> directoryEntries(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

PageResponse html(const std::string& body) {
    PageResponse r;
    r.body = body;
    return r;
}

// Waits for a window of the process, asking the X server ten times a second
// (the display is shared by every test of the run).
std::vector<orv::test::X11Window> waitForWindows(pid_t pid, const std::string& titlePart, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::vector<orv::test::X11Window> windows = orv::test::windowsOfProcess(pid, titlePart);
        if (!windows.empty() || std::chrono::steady_clock::now() >= deadline) return windows;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Waits for a text in the child's output, reading it ten times a second.
bool waitForOutput(const ClientProgramRun& run, const std::string& text, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (run.output().find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Whether a window of the process whose title has the part shows the
// picture within the tolerance, grabbing it from the display until it does
// (the last frames may still be on their way, and another program's window
// may lie over it for a while). `best` gets the best PSNR seen.
bool drawsPicture(pid_t pid, const std::string& titlePart, const orv::test::YuvPicture& picture, double& best) {
    constexpr double kMinPsnr = 35.0;
    best = 0;
    return orv::test::waitUntil(
        [&] {
            for (const auto& window : orv::test::windowsOfProcess(pid, titlePart)) {
                orv::test::raiseWindow(window.id);
                const orv::test::X11Picture shown = orv::test::grabWindow(window.id);
                if (shown.rgb.empty()) continue;
                best = std::max(best, orv::test::stretchedRgbPsnr(picture, shown.rgb.data(), shown.width,
                                                                  shown.height));
            }
            return best >= kMinPsnr;
        },
        20000);
}

bool reported(const TestPageServer& server, const std::string& event) {
    for (const PageRequest& request : server.requests()) {
        if (request.path == "/report" && request.target.find("event=" + event) != std::string::npos) return true;
    }
    return false;
}

// What a failed wait for the page shows: what the page's server saw, the
// client's windows, and the client's output.
std::string diagnosis(const std::vector<std::string>& seen, const ClientProgramRun& run) {
    std::string text = "the page's server saw:";
    for (const std::string& s : seen) text += "\n  " + s;
    text += "\nthe client's windows:";
    for (const auto& w : orv::test::windowsOfProcess(run.pid()))
        text += "\n  '" + w.title + "'" + (w.mapped ? "" : " (not mapped)");
    return text + "\nthe client's output:\n" + run.output();
}

std::string diagnosis(const TestPageServer& server, const ClientProgramRun& run) {
    std::vector<std::string> seen;
    for (const PageRequest& r : server.requests()) seen.push_back(r.method + " " + r.target);
    return diagnosis(seen, run);
}

class ClientRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasDisplay()) GTEST_SKIP() << "needs an X display";
    }
    std::unique_ptr<ClientProgramRun> start(const std::vector<std::string>& args) {
        return std::make_unique<ClientProgramRun>(kClient, args, orv::test::clientEnvironment(home.path()),
                                                  out.file("output"));
    }
    // Closes the process's windows whose title has the part, then expects a
    // clean end with nothing of the process group left.
    void closeAndExpectCleanEnd(ClientProgramRun& run, const std::string& titlePart) {
        const std::vector<orv::test::X11Window> windows = waitForWindows(run.pid(), titlePart, kStartMs);
        ASSERT_FALSE(windows.empty()) << run.output();
        for (const auto& w : windows) orv::test::closeWindow(w.id);
        ASSERT_TRUE(run.wait(30000)) << "the client did not end after its window closed\n" << run.output();
        EXPECT_EQ(run.exitCode(), 0) << run.output();
        EXPECT_TRUE(orv::test::waitUntil([&] { return !run.groupAlive(); }, 10000))
            << "a child process outlived the client";
    }

    orv::test::TempDir home;
    orv::test::TempDir out;
};

}  // namespace

TEST(ClientProgramTexts, HelpAndVersion) {
    orv::test::TempDir home;
    orv::test::TempDir out;
    auto env = orv::test::clientEnvironment(home.path());
    env.erase("DISPLAY");
    env["QTWEBENGINE_DISABLE_SANDBOX"] = "1";
    {
        ClientProgramRun run(kClient, {"--help"}, env, out.file("help"));
        ASSERT_TRUE(run.wait(30000));
        EXPECT_EQ(run.exitCode(), 0);
        const std::string text = run.output();
        EXPECT_NE(text.find("vsl-client"), std::string::npos) << text;
        EXPECT_NE(text.find("runOpenGLTest"), std::string::npos) << text;
        EXPECT_NE(text.find("server"), std::string::npos) << text;
    }
    {
        ClientProgramRun run(kClient, {"--version"}, env, out.file("version"));
        ASSERT_TRUE(run.wait(30000));
        EXPECT_EQ(run.exitCode(), 0);
        EXPECT_NE(run.output().find("16.0.0"), std::string::npos) << run.output();
    }
}

TEST(ClientProgramRoot, RefusedWithoutTheSandboxVariableBeforeWritingAnything) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    struct Case {
        const char* value;  // null: not set
    };
    for (const Case c : {Case{nullptr}, Case{"true"}, Case{"01"}, Case{""}, Case{"0"}, Case{"1 "}}) {
        orv::test::TempDir home;
        orv::test::TempDir out;
        auto env = orv::test::clientEnvironment(home.path());
        env.erase("DISPLAY");  // no message box to answer
        env.erase("QTWEBENGINE_DISABLE_SANDBOX");
        if (c.value != nullptr) env["QTWEBENGINE_DISABLE_SANDBOX"] = c.value;
        const std::string label = c.value == nullptr ? "(unset)" : std::string("'") + c.value + "'";
        // Even the help text and a configuration write come after the check.
        ClientProgramRun run(kClient, {"--writeConfig"}, env, out.file("output"));
        ASSERT_TRUE(run.wait(30000)) << label;
        EXPECT_EQ(run.exitCode(), 254) << label << "\n" << run.output();
        EXPECT_NE(run.output().find("CC: Can't run Ubo Skylattice Client as root.  Running as root isn't "
                                    "supported.  Please run as a different user."),
                  std::string::npos)
            << label << "\n" << run.output();
        EXPECT_TRUE(directoryEntries(home.path()).empty()) << label << ": something was written";
    }
    // Exactly "1" lets it go on (the version text ends it).
    orv::test::TempDir home;
    orv::test::TempDir out;
    auto env = orv::test::clientEnvironment(home.path());
    env["QTWEBENGINE_DISABLE_SANDBOX"] = "1";
    ClientProgramRun run(kClient, {"--version"}, env, out.file("output"));
    ASSERT_TRUE(run.wait(30000));
    EXPECT_EQ(run.exitCode(), 0) << run.output();
}

TEST_F(ClientRun, QuickOpenGLTestEndsWithItsVerdict) {
    auto run = start({"--runOpenGLTest"});
    ASSERT_TRUE(run->wait(kStartMs)) << run->output();
    EXPECT_EQ(run->exitCode(), 0) << run->output();
    EXPECT_NE(run->output().find("No OpenGL problems detected"), std::string::npos) << run->output();
    EXPECT_EQ(run->output().find("Starting native client UI"), std::string::npos);
}

TEST_F(ClientRun, WithoutAnAddressTheConnectDialogAsks) {
    auto run = start({});
    // Cancelling the dialog with no page shown ends the program.
    closeAndExpectCleanEnd(*run, "Connect - Ubo Skylattice Client");
}

TEST_F(ClientRun, ServerAddressLoadsThePageWhichOpensTheBridgeWithItsNonce) {
    TestPageServer server;
    server.route("/", html(orv::test::serverTestPage()));
    auto run = start({server.url("/")});
    ASSERT_TRUE(orv::test::waitUntil([&] { return reported(server, "open"); }, kStartMs)) << diagnosis(server, *run);
    EXPECT_FALSE(reported(server, "error"));
    closeAndExpectCleanEnd(*run, server.url("/"));
}

TEST_F(ClientRun, VslAddressConnectsOverItsScheme) {
    TestPageServer server;
    server.route("/", html(orv::test::serverTestPage()));
    auto run = start({"vsl://127.0.0.1:" + std::to_string(server.port()) + "/?secure=false"});
    ASSERT_TRUE(orv::test::waitUntil([&] { return reported(server, "open"); }, kStartMs)) << diagnosis(server, *run);
    closeAndExpectCleanEnd(*run, "127.0.0.1:" + std::to_string(server.port()));
}

TEST_F(ClientRun, PageWithoutTheMarkerIsNotConnected) {
    TestPageServer server;
    orv::test::ServerTestPageOptions options;
    options.marker = false;
    server.route("/", html(orv::test::serverTestPage(options)));
    auto run = start({server.url("/")});
    // Not a server page: start-up falls back to the connect dialog, which
    // fetched nothing for the page; the page is never loaded with a nonce.
    ASSERT_FALSE(waitForWindows(run->pid(), "Connect - Ubo Skylattice Client", kStartMs).empty()) << run->output();
    EXPECT_FALSE(reported(server, "nonce"));
    EXPECT_FALSE(reported(server, "open"));
    EXPECT_NE(run->output().find("can't be reached."), std::string::npos) << run->output();
    closeAndExpectCleanEnd(*run, "Connect - Ubo Skylattice Client");
}

TEST_F(ClientRun, BrokerAddressSignsInAndHandsOverToTheServer) {
    TestPageServer server("127.0.0.2");
    TestPageServer broker;
    server.route("/", html(orv::test::serverTestPage()));
    orv::test::serveFakeBroker(broker, server.url("/"));
    auto run = start({broker.url("/")});
    ASSERT_TRUE(orv::test::waitUntil([&] { return reported(server, "open"); }, kStartMs)) << diagnosis(server, *run);
    bool signedIn = false;
    for (const PageRequest& request : broker.requests())
        signedIn = signedIn || request.target.find("user=broker") != std::string::npos;
    EXPECT_TRUE(signedIn);
    EXPECT_NE(run->output().find("Using connection broker, URL '" + broker.url("/") + "'"), std::string::npos);
    closeAndExpectCleanEnd(*run, "127.0.0.2");
}

// --- the whole connection through the tests' server ---

namespace {

namespace msg = orv::test::serverMessages;
constexpr int kKey = 2;
constexpr int kVideoSetup = 12;
constexpr int kVsParam = 102;
constexpr int kFeatures = 960;

}  // namespace

TEST_F(ClientRun, WholeConnectionThroughTheTestServerDrawsTheScreen) {
    orv::test::TestServer server;
    auto stream = std::make_shared<orv::test::H264TestStream>(orv::test::makeH264TestStream(320, 240, 30));
    server.setVideoStream(stream);
    server.setControlScript({msg::clientId("e2e-client"), msg::serverParameters(1)});
    orv::test::ServerFront front(server);

    auto run = start({"--logLevel", "debug", front.url()});
    // The page opened the bridge with the nonce it was handed, and the client
    // connected its control socket with a ticket bought with the page's token
    // and session cookie.
    ASSERT_TRUE(orv::test::waitUntil([&] { return front.reported("open"); }, kStartMs))
        << diagnosis(front.reports(), *run);
    auto control = server.acceptControl(kStartMs);
    ASSERT_TRUE(control) << run->output();
    EXPECT_EQ(control->clientId(), "page-client-1");
    ASSERT_FALSE(server.tickets().empty());
    EXPECT_TRUE(server.tickets().front().csrfOk);
    EXPECT_TRUE(server.tickets().front().cookieOk);
    ASSERT_FALSE(server.handshakes().empty());
    EXPECT_TRUE(server.handshakes().front().ticketOk);
    // The page received the client's feature message over the bridge.
    EXPECT_TRUE(orv::test::waitUntil([&] { return front.reported("message&type=" + std::to_string(kFeatures)); },
                                     20000))
        << run->output();

    control->sendText(msg::forSession(kVideoSetup, 0));
    control->sendText(
        msg::forSession(kVsParam, 0, {{"SrvVSWth", 320}, {"SrvVSHgt", 240}, {"SrvVSFr", 30}, {"SrvVSQual", 21}}));
    ASSERT_TRUE(server.acceptVideo(20000)) << run->output();
    // The first window took the decoded pictures at the stream's size.
    const std::string drawn = "WebView_0: Detected canvas resize from 0, 0 to 320, 240";
    EXPECT_TRUE(waitForOutput(*run, drawn, 20000)) << run->output();
    // What the display shows is the encoder's last picture, stretched over the window.
    double psnr = 0;
    EXPECT_TRUE(drawsPicture(run->pid(), front.url(), stream->pictures.back(), psnr)) << "best PSNR " << psnr;

    // The one key the page never sees goes to the server as key messages,
    // press and release, with the code, key and modifier fields.
    {
        orv::test::ScopedKeysym zenkaku("Zenkaku_Hankaku");
        ASSERT_TRUE(zenkaku.ready());
        const std::vector<orv::test::X11Window> windows = waitForWindows(run->pid(), front.url(), kStartMs);
        ASSERT_FALSE(windows.empty());
        ASSERT_TRUE(orv::test::typeKey(windows.front().id, "Zenkaku_Hankaku"));
        ASSERT_TRUE(control->waitForMessages(kKey, 2, 20000)) << run->output();
    }
    const std::vector<std::string> keys = control->messagesOfType(kKey);
    ASSERT_EQ(keys.size(), 2u);
    for (size_t i = 0; i < keys.size(); ++i) {
        for (const std::string field : {"\"K\":\"ZenkakuHankaku\"", "\"C\":\"Backquote\"", "\"Mods\":0",
                                        i == 0 ? "\"Evt\":\"keydown\"" : "\"Evt\":\"keyup\""})
            EXPECT_NE(keys[i].find(field), std::string::npos) << field << " in " << keys[i];
    }

    // Quitting ends every thread and child: the control socket is closed too.
    closeAndExpectCleanEnd(*run, front.url());
    EXPECT_TRUE(control->waitClientClosed(20000));
}

TEST_F(ClientRun, TwoScreensAreDrawnInTwoPageOpenedWindows) {
    orv::test::TestServer server;
    auto stream = std::make_shared<orv::test::H264TestStream>(orv::test::makeH264TestStream(320, 240, 30));
    server.setVideoStream(stream);
    server.setControlScript({msg::clientId("e2e-client"), msg::serverParameters(2)});
    orv::test::ServerTestPageOptions page;
    page.screens = 2;
    orv::test::ServerFront front(server, page);

    auto run = start({"--logLevel", "debug", front.url()});
    ASSERT_TRUE(orv::test::waitUntil([&] { return front.reported("open"); }, kStartMs))
        << diagnosis(front.reports(), *run);
    auto control = server.acceptControl(kStartMs);
    ASSERT_TRUE(control) << run->output();
    // Each screen's window registers under its screen id from its URL.
    for (int screen : {0, 1}) {
        EXPECT_FALSE(waitForWindows(run->pid(), "Screen " + std::to_string(screen) + " - ", kStartMs).empty())
            << "screen " << screen << "\n"
            << run->output();
    }
    for (int screen : {0, 1}) {
        control->sendText(msg::forSession(kVideoSetup, screen));
        control->sendText(msg::forSession(
            kVsParam, screen, {{"SrvVSWth", 320}, {"SrvVSHgt", 240}, {"SrvVSFr", 30}, {"SrvVSQual", 21}}));
    }
    std::shared_ptr<orv::test::TestServerSocket> video[2];
    for (auto& socket : video) {
        socket = server.acceptVideo(20000);
        ASSERT_TRUE(socket) << run->output();
        ASSERT_EQ(socket->segments().size(), 4u);
    }
    // Both decoders found their canvas, and two windows took the pictures.
    const std::string drawn = "Detected canvas resize from 0, 0 to 320, 240";
    auto drawnCount = [&] {
        const std::string text = run->output();
        int count = 0;
        for (size_t at = text.find(drawn); at != std::string::npos; at = text.find(drawn, at + 1)) ++count;
        return count;
    };
    EXPECT_TRUE(orv::test::waitUntil([&] { return drawnCount() >= 2; }, 20000)) << run->output();
    EXPECT_EQ(run->output().find("Timed out during retrieval of canvas"), std::string::npos) << run->output();
    for (int screen : {0, 1}) {
        double psnr = 0;
        const std::string title = "Screen " + std::to_string(screen) + " - ";
        EXPECT_TRUE(drawsPicture(run->pid(), title, stream->pictures.back(), psnr))
            << "screen " << screen << ": best PSNR " << psnr;
    }

    // Closing one screen's window ends that screen alone: its video socket
    // closes, the other screen's stays, and the program goes on.
    const std::vector<orv::test::X11Window> screenOne = waitForWindows(run->pid(), "Screen 1 - ", kStartMs);
    ASSERT_FALSE(screenOne.empty());
    ASSERT_TRUE(orv::test::closeWindow(screenOne.front().id));
    const int one = video[0]->segments()[3] == "1" ? 0 : 1;
    ASSERT_EQ(video[one]->segments()[3], "1");
    EXPECT_TRUE(video[one]->waitClientClosed(20000)) << run->output();
    EXPECT_FALSE(video[1 - one]->clientClosed()) << run->output();
    EXPECT_FALSE(control->clientClosed());
    EXPECT_FALSE(run->ended());
    EXPECT_FALSE(waitForWindows(run->pid(), "Screen 0 - ", kStartMs).empty());
    double psnr = 0;
    EXPECT_TRUE(drawsPicture(run->pid(), "Screen 0 - ", stream->pictures.back(), psnr)) << "best PSNR " << psnr;

    closeAndExpectCleanEnd(*run, "Ubo Skylattice Client");
    EXPECT_TRUE(control->waitClientClosed(20000));
}
