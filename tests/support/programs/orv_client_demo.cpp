// The demo behind ./scripts/run-client.sh: the tests' server with the
// server's page in front of it, showing a moving test picture on each screen.
//
//   orv_client_demo [--screens N] [--size WxH] [--still]
//
// Serves plain HTTP on 127.0.0.1 with a port the system picks and prints
// "URL <address>" for the client. Each control connection receives the
// client id, the server parameters, and a video set-up and stream parameters
// per screen; each video connection receives the test stream over and over,
// or with --still only its first picture, once (the screen then stays still
// and the connection open).
// Runs until standard input ends or the process gets SIGINT or SIGTERM.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/H264TestStream.h"
#include "support/ServerFront.h"
#include "support/TestServer.h"

namespace {

std::atomic<bool> stopRequested{false};

void onSignal(int) { stopRequested = true; }

constexpr int kVideoSetup = 12;
constexpr int kVsParam = 102;

}  // namespace

int main(int argc, char** argv) {
    int screens = 1;
    int width = 640;
    int height = 360;
    bool still = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--screens" && i + 1 < argc) {
            screens = std::atoi(argv[++i]);
        } else if (arg == "--size" && i + 1 < argc && std::sscanf(argv[++i], "%dx%d", &width, &height) == 2) {
        } else if (arg == "--still") {
            still = true;
        } else {
            std::cerr << "usage: " << argv[0] << " [--screens N] [--size WxH] [--still]\n";
            return 2;
        }
    }
    if (screens < 1 || screens > 2 || width < 16 || height < 16 || width > 4096 || height > 4096) {
        std::cerr << "orv_client_demo: 1 or 2 screens, sizes from 16 to 4096\n";
        return 2;
    }

    namespace msg = orv::test::serverMessages;
    // Two seconds of the moving picture, sent again and again.
    const auto stream = std::make_shared<const orv::test::H264TestStream>(
        orv::test::makeH264TestStream(width, height, 60, 30));
    orv::test::TestServer server;
    server.setControlScript({msg::clientId("demo-client"), msg::serverParameters(screens)});
    orv::test::ServerTestPageOptions page;
    page.screens = screens;
    page.csrfToken = server.options().csrfToken;
    orv::test::ServerFront front(server, page);
    std::cout << "URL " << front.url() << std::endl;

    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    std::vector<std::thread> streams;
    std::thread controls([&] {
        while (!stopRequested) {
            auto control = server.acceptControl(200);
            if (!control) continue;
            for (int screen = 0; screen < screens; ++screen) {
                control->sendText(msg::forSession(kVideoSetup, screen));
                control->sendText(msg::forSession(
                    kVsParam, screen, {{"SrvVSWth", width}, {"SrvVSHgt", height}, {"SrvVSFr", 30}, {"SrvVSQual", 21}}));
            }
        }
    });
    std::thread videos([&] {
        while (!stopRequested) {
            auto video = server.acceptVideo(200);
            if (!video) continue;
            streams.emplace_back([video, stream, still] {
                if (still) {
                    // The first unit is the IDR picture with its parameter sets.
                    video->sendBinary(std::string(stream->accessUnits.front().begin(),
                                                  stream->accessUnits.front().end()));
                    while (!stopRequested && !video->clientClosed() && !video->ended())
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    return;
                }
                // 30 pictures a second; the stream starts with an IDR picture
                // and has another every 30, so it can start over.
                while (!stopRequested && !video->clientClosed() && !video->ended()) {
                    for (const auto& unit : stream->accessUnits) {
                        if (stopRequested || video->clientClosed() || video->ended()) break;
                        video->sendBinary(std::string(unit.begin(), unit.end()));
                        std::this_thread::sleep_for(std::chrono::milliseconds(33));
                    }
                }
            });
        }
    });
    while (!stopRequested) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (poll(&in, 1, 200) > 0) {
            char buffer[256];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
        }
    }
    stopRequested = true;
    controls.join();
    videos.join();
    for (std::thread& t : streams) t.join();
    return 0;
}
