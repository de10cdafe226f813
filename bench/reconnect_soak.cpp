// The reconnect soak: the client's whole connection stack against the tests'
// own server, connected and disconnected again and again, watching what the
// process keeps.
//
//   reconnect_soak [--cycles N] [--report-every K] [--strict] [--rss-growth-mib M]
//
// One cycle: a fresh test server (control script for two screens), a page
// peer and a local echo service; the server connection (NativeClientServerProxy)
// connects with its control socket, both screens get their video socket and
// decode the test stream into a canvas that keeps the frames, the server asks
// for a port tunnel and one connection echoes through it; then the page
// closes its socket, the connection ends and is deleted, and the peers go.
// What lives for the whole run is what lives for the client's whole life:
// the central event thread, the logger, the canvas registry.
//
// After every K cycles (and the last) a table row gives the cycle, the
// threads (/proc/self/task), the descriptors (/proc/self/fd), the resident
// memory (VmRSS) and the disconnect's mean and longest time over those
// cycles (page close until the connection is deleted). The figures are read
// once the cycle's objects are gone.
//
// --strict: the warm-up is the first 10% of the cycles, at least 5; the exit
// status is 1 when, at the end, threads or descriptors are above their
// values after the warm-up, or the resident memory grew by more than M MiB
// (default 32) since then. A cycle that fails (a socket that never came, a
// picture or tunnel byte that never arrived) ends the run with status 2.
#include <dirent.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/NativeClient/core/NativeClient.h"
#include "client/NativeClient/core/NativeClientCanvasRegistry.h"
#include "client/NativeClient/server/NativeClientServerProxy.h"
#include "client/NativeClient/server/ServerConnection.h"
#include "client/NativeClient/video/NativeClientStreamDecoderOpenH264.h"
#include "client/NativeClient/video/NativeClientVideoFrame.h"
#include "common/net/OrvWebSocket.h"
#include "common/virtualhere/VhIntegration.h"
#include "support/CapturingLogger.h"
#include "support/H264TestStream.h"
#include "support/LoopbackTcp.h"
#include "support/RecordingCanvas.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"
#include "support/WebSocketTestPeer.h"

namespace {

using orv::test::waitUntil;
namespace msg = orv::test::serverMessages;

constexpr int kVideoSetup = 12;
constexpr int kVsParam = 102;
constexpr int kScreens = 2;
constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kPictures = 3;
// How long a step of a cycle may take before the cycle counts as failed.
constexpr int kStepMs = 20000;

// Entries of a /proc directory, without "." and "..", nor the descriptor of the listing itself.
int countEntries(const char* path) {
    DIR* dir = opendir(path);
    if (dir == nullptr) return -1;
    int count = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    const bool listingFd = std::string(path) == "/proc/self/fd";
    closedir(dir);
    return listingFd ? count - 1 : count;
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// What the allocator has handed out and not got back (small blocks and mapped ones).
long heapInUseKiB() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

struct Figures {
    int threads = 0;
    int descriptors = 0;
    long residentKiB = 0;
    long heapKiB = 0;
};

Figures measure() {
    return Figures{countEntries("/proc/self/task"), countEntries("/proc/self/fd"), residentKiB(), heapInUseKiB()};
}

// Threads that were told to end may take a moment to leave /proc: the figures
// once they are down to `limit`, or after a short grace period as they are.
Figures settledFigures(const Figures& limit) {
    Figures now = measure();
    waitUntil(
        [&] {
            now = measure();
            return now.threads <= limit.threads && now.descriptors <= limit.descriptors;
        },
        2000);
    return now;
}

class CycleFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void require(bool condition, const std::string& what) {
    if (!condition) throw CycleFailed(what);
}

// One whole connection: connect, pictures on both screens, a tunnel echo,
// disconnect. Returns the disconnect's duration in milliseconds.
double runCycle(orv::NativeClient& owner, const std::shared_ptr<const orv::test::H264TestStream>& stream) {
    orv::test::TestServer server;
    server.setVideoStream(stream);
    // Not host: the connection makes no USB tunnel of its own.
    server.setControlScript(
        {msg::clientId("soak-id", "5.0", "16.0.0", false, false), msg::serverParameters(kScreens)});
    orv::NativeClient::instance()->setCsrfToken(server.options().csrfToken);
    orv::setServerSessionId(server.options().cookieValue);
    orv::test::LoopbackService service{orv::test::LoopbackService::Mode::Echo};
    // The server tunnel reaches the local service at the integration's server port.
    require(orv::configVirtualHereServerPort.setValue(service.port()), "tunnel port not taken");
    orv::test::WebSocketTestPeer page;

    // Screen 0 draws the decoder's YUV, screen 1 only RGB: both video paths.
    std::vector<std::unique_ptr<orv::test::RecordingCanvas>> canvases;
    canvases.push_back(std::make_unique<orv::test::RecordingCanvas>(
        0, std::set<int32_t>{orv::COLOR_FORMAT_YUV420P}, 2));
    canvases.push_back(std::make_unique<orv::test::RecordingCanvas>(1, std::set<int32_t>{orv::COLOR_FORMAT_RGB24}, 2));
    for (auto& canvas : canvases) require(orv::addCanvas(canvas.get()), "canvas not registered");

    std::shared_ptr<orv::test::PeerConnection> pageEnd;
    auto proxy = std::make_unique<orv::NativeClientServerProxy>(server.url());
    proxy->setOwner(&owner);
    auto bridge = std::make_unique<orv::OrvWebSocket>(orv::test::connectPlainWebSocket(page.port()).release(), false,
                                                      false, "");
    pageEnd = page.accept();
    require(pageEnd != nullptr, "no page connection");
    require(proxy->connect(bridge, "page-id", ""), "connect failed");
    proxy->start(-1);

    std::shared_ptr<orv::test::TestServerSocket> control = server.acceptControl(kStepMs);
    require(control != nullptr, "no control socket");
    require(waitUntil([&] { return proxy->parameters().numScreens.load() == kScreens; }, kStepMs),
            "server parameters not taken");
    for (int screen = 0; screen < kScreens; ++screen) {
        control->sendText(msg::forSession(kVideoSetup, screen));
        control->sendText(msg::forSession(
            kVsParam, screen, {{"SrvVSWth", kWidth}, {"SrvVSHgt", kHeight}, {"SrvVSFr", 30}, {"SrvVSQual", 21}}));
    }
    for (int screen = 0; screen < kScreens; ++screen)
        require(server.acceptVideo(kStepMs) != nullptr, "no video socket");
    for (auto& canvas : canvases)
        require(waitUntil([&] { return canvas->framesReceived() >= kPictures; }, kStepMs), "pictures missing");

    control->sendText(msg::tunnelControl("soak-tunnel", 0));
    std::shared_ptr<orv::test::TestServerSocket> tunnel = server.acceptTunnel(kStepMs);
    require(tunnel != nullptr, "no tunnel socket");
    tunnel->sendTunnelOpen(1);
    require(waitUntil([&] { return service.accepted() == 1; }, kStepMs), "tunnel connection not opened");
    tunnel->sendTunnelData(1, "soak");
    require(tunnel->waitForTunnelBytes(1, 4, kStepMs) && tunnel->tunnelReceived(1) == "soak", "tunnel echo missing");

    // The page goes away: the connection ends everything it started.
    const auto start = std::chrono::steady_clock::now();
    pageEnd->sendClose(1000);
    require(control->waitClientClosed(kStepMs), "control socket not closed");
    proxy.reset();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    pageEnd->release();

    // A canvas the sessions gave back is still filed; the windows' side removes it.
    for (auto& canvas : canvases) orv::retrieveCanvas(canvas->screenId.load(), false);
    return ms;
}

struct Options {
    int cycles = 1000;
    int reportEvery = 100;
    bool strict = false;
    long rssGrowthMiB = 32;
};

bool parseCount(const char* text, long minimum, long& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < minimum || value > 100000000) return false;
    out = value;
    return true;
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        long value = 0;
        if (arg == "--strict") {
            options.strict = true;
        } else if (arg == "--cycles" && i + 1 < argc && parseCount(argv[++i], 1, value)) {
            options.cycles = static_cast<int>(value);
        } else if (arg == "--report-every" && i + 1 < argc && parseCount(argv[++i], 1, value)) {
            options.reportEvery = static_cast<int>(value);
        } else if (arg == "--rss-growth-mib" && i + 1 < argc && parseCount(argv[++i], 0, value)) {
            options.rssGrowthMiB = value;
        } else {
            return false;
        }
    }
    return true;
}

void printRow(const std::string& cycle, const Figures& figures, double meanMs, double maxMs) {
    char text[200];
    std::snprintf(text, sizeof text, "| %s | %d | %d | %ld | %ld | %.0f | %.0f |", cycle.c_str(), figures.threads,
                  figures.descriptors, figures.residentKiB, figures.heapKiB, meanMs, maxMs);
    std::cout << text << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::cerr << "usage: " << argv[0] << " [--cycles N] [--report-every K] [--strict] [--rss-growth-mib M]\n";
        return 2;
    }
    const int warmup = std::min(options.cycles, std::max(5, options.cycles / 10));

    // Warnings and errors only, dropped after each cycle: the log must not grow with the run.
    orv::test::CapturingLogger log("warning");
    orv::NativeClientServerProxy::setDisplayProbe([] { return true; }, 0);
    orv::StreamDecoder::decoderRegistry.clear();
    orv::StreamDecoderOpenH264::registerDecoder();
    const auto stream = std::make_shared<const orv::test::H264TestStream>(
        orv::test::makeH264TestStream(kWidth, kHeight, kPictures));

    orv::NativeClient owner;
    owner.start(-1);

    std::cout << "| cycle | threads | descriptors | VmRSS KiB | heap in use KiB | disconnect ms (mean) | disconnect ms "
                 "(max) |\n"
              << "|---|---|---|---|---|---|---|" << std::endl;
    const Figures atStart = measure();
    printRow("start", atStart, 0, 0);

    Figures baseline;
    double sumMs = 0;
    double maxMs = 0;
    int inRow = 0;
    int status = 0;
    for (int cycle = 1; cycle <= options.cycles; ++cycle) {
        double ms = 0;
        try {
            ms = runCycle(owner, stream);
        } catch (const std::exception& e) {
            std::cerr << "cycle " << cycle << " failed: " << e.what() << "\n" << log.text();
            status = 2;
            break;
        }
        log.clear();
        sumMs += ms;
        maxMs = std::max(maxMs, ms);
        ++inRow;
        const bool last = cycle == options.cycles;
        if (cycle != warmup && cycle % options.reportEvery != 0 && !last) continue;
        const Figures now = settledFigures(cycle <= warmup ? atStart : baseline);
        if (cycle == warmup) baseline = now;
        printRow(std::to_string(cycle) + (cycle == warmup ? " (warm-up)" : ""), now, sumMs / inRow, maxMs);
        sumMs = maxMs = 0;
        inRow = 0;
        if (last) {
            const long growthKiB = now.residentKiB - baseline.residentKiB;
            const bool grown = now.threads > baseline.threads || now.descriptors > baseline.descriptors ||
                               growthKiB > options.rssGrowthMiB * 1024;
            std::cout << "\nAfter the warm-up (" << warmup << " cycles): threads " << baseline.threads << " -> "
                      << now.threads << ", descriptors " << baseline.descriptors << " -> " << now.descriptors
                      << ", VmRSS " << (growthKiB >= 0 ? "+" : "") << growthKiB << " KiB (bound "
                      << options.rssGrowthMiB << " MiB): " << (grown ? "GROWTH" : "no growth") << std::endl;
            if (grown && options.strict) status = 1;
        }
    }
    owner.stopNativeClient();
    return status;
}
