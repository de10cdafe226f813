// The video path end to end, against the tests' own server: a 1920x1080
// H.264 stream (made once at start) goes from the server's video socket
// through the screen session's receive thread, the decoder thread (handing
// YUV420p over as it is, converting to RGB24 inline, or through the
// colour-conversion thread) to a canvas that only counts and stamps frames.
// Compared in the same run with a bare loop of the same decoder over the same
// units (decode, plus the same conversion for the RGB24 canvases).
//
// Per decoder (OpenH264, and FFmpeg when it loads) and canvas kind:
// - flood: the server sends the next unit as soon as the previous has gone;
//   frames per second against the bare loop, heap allocations and minor page
//   faults per frame on the client's threads, and the most bytes and units
//   that waited in the screen's queue.
// - one in flight: the server sends a unit once the previous reached the
//   canvas; the stages from the receive thread's read (the session's
//   delivery) to renderFrame, and what lies beyond the bare decode of the
//   same unit.
//
// A plain program rather than a Google Benchmark one: every figure is a ratio
// between loops of the same run, read over windows of the threads' steady
// state. Usage: pipeline_bench [seconds per window] [filter] (default 3 s; a
// tiny value is a smoke run; with a filter, only the rows whose "decoder,
// canvas" label contains it run, for profiling one of them).

#include "client/NativeClient/core/NativeClient.h"
#include "client/NativeClient/core/NativeClientCanvasRegistry.h"
#include "client/NativeClient/core/NativeClientEvents.h"
#include "client/NativeClient/core/OrvCanvas.h"
#include "client/NativeClient/server/ServerConnection.h"
#include "client/NativeClient/server/ServerWebSocket.h"
#include "client/NativeClient/session/NativeClientSession.h"
#include "client/NativeClient/video/NativeClientDecoder.h"
#include "client/NativeClient/video/NativeClientStreamDecoder.h"
#include "client/NativeClient/video/NativeClientStreamDecoderLibAVH264.h"
#include "client/NativeClient/video/NativeClientStreamDecoderOpenH264.h"
#include "client/NativeClient/video/NativeClientVideoFrame.h"
#include "common/config/ClientSettings.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvMessage.h"
#include "common/net/OrvWebSocket.h"
#include "support/H264TestStream.h"
#include "support/RecordingSessionOwner.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

// ------------------------------------------------------------ allocations
// Every malloc-family call of the process, counted per thread (operator new
// and FFmpeg's aligned allocations end here too). Not under the sanitizers,
// which bring their own allocator.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ORV_BENCH_COUNT_ALLOCATIONS 1
#endif

namespace {

struct ThreadSlot {
    std::atomic<long> tid{0};
    std::atomic<uint64_t> allocations{0};
};
constexpr int kSlots = 4096;
ThreadSlot slots[kSlots];
std::atomic<int> slotsUsed{0};
__thread ThreadSlot* ownSlot __attribute__((tls_model("initial-exec"))) = nullptr;

inline void countAllocation() {
    ThreadSlot* slot = ownSlot;
    if (slot == nullptr) {
        const int index = slotsUsed.fetch_add(1, std::memory_order_relaxed);
        if (index >= kSlots) return;
        slot = &slots[index];
        slot->tid.store(static_cast<long>(syscall(SYS_gettid)), std::memory_order_relaxed);
        ownSlot = slot;
    }
    slot->allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

#ifdef ORV_BENCH_COUNT_ALLOCATIONS
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t size) {
    countAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
    countAllocation();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
    countAllocation();
    return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
void* memalign(size_t alignment, size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    countAllocation();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
}
#endif

namespace {

using Clock = std::chrono::steady_clock;
using orv::test::H264TestStream;
using orv::test::TestServerSocket;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long ownTid() { return static_cast<long>(syscall(SYS_gettid)); }

uint64_t ownAllocations() { return ownSlot != nullptr ? ownSlot->allocations.load() : 0; }

// Allocations and minor faults per thread at one moment.
struct ThreadCounts {
    std::map<long, uint64_t> allocations;
    std::map<long, uint64_t> minorFaults;
};

uint64_t minorFaultsOf(long tid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/stat", tid);
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return 0;
    char text[1024] = {0};
    const size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[n] = 0;
    // Field 10 (minflt), counted after the command's closing parenthesis.
    const char* p = std::strrchr(text, ')');
    if (p == nullptr) return 0;
    int field = 2;
    while (*p && field < 10) {
        if (*p == ' ') ++field;
        ++p;
    }
    return std::strtoull(p, nullptr, 10);
}

ThreadCounts takeCounts() {
    ThreadCounts counts;
    const int used = std::min(slotsUsed.load(), kSlots);
    for (int i = 0; i < used; ++i) counts.allocations[slots[i].tid.load()] += slots[i].allocations.load();
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            const long tid = std::atol(entry->d_name);
            counts.minorFaults[tid] = minorFaultsOf(tid);
        }
        closedir(dir);
    }
    return counts;
}

// What the client's threads did between two counts, without the excluded
// threads (the bench's own and the server's).
void clientDelta(const ThreadCounts& before, const ThreadCounts& after, const std::set<long>& excluded,
                 uint64_t& allocations, uint64_t& faults) {
    allocations = 0;
    faults = 0;
    for (const auto& [tid, n] : after.allocations) {
        if (excluded.count(tid)) continue;
        auto it = before.allocations.find(tid);
        allocations += n - (it == before.allocations.end() ? 0 : it->second);
    }
    for (const auto& [tid, n] : after.minorFaults) {
        if (excluded.count(tid)) continue;
        auto it = before.minorFaults.find(tid);
        faults += n - (it == before.minorFaults.end() ? 0 : it->second);
    }
}

void quietLog() {
    static orv::OrvLogger* quiet = [] {
        orv::OrvLogger* logger = orv::OrvLogger::create("pipeline-bench");
        orv::setProcessLogger(logger);
        return logger;
    }();
    (void)quiet;
}

// ------------------------------------------------------------ bare loops

enum class DecoderKind { OpenH264, LibAV };
const char* decoderLabel(DecoderKind kind) { return kind == DecoderKind::OpenH264 ? "OpenH264" : "FFmpeg"; }

std::unique_ptr<orv::StreamDecoder> makeDecoder(DecoderKind kind) {
    std::unique_ptr<orv::StreamDecoder> decoder;
    if (kind == DecoderKind::OpenH264)
        decoder = std::make_unique<orv::StreamDecoderOpenH264>(1920, 1080, orv::COLOR_FORMAT_YUV420P,
                                                               orv::StreamTypeAndFormat{0, 0}, 8);
    else
        decoder = std::make_unique<orv::StreamDecoderLibAVH264>(1920, 1080, orv::COLOR_FORMAT_YUV420P,
                                                                orv::StreamTypeAndFormat{0, 0}, 8);
    if (!decoder->setupEncoder()) return nullptr;
    return decoder;
}

struct BareResult {
    double framesPerSecond = 0;
    double allocationsPerFrame = 0;  // the decoder's own, on this thread
    std::vector<double> unitMs;  // median time per unit of the stream
};

// The decoder on this thread, round and round the stream for `seconds`;
// with `convert`, each picture also converted to RGB24 as the decoder thread
// does for a canvas that draws RGB24 only.
BareResult bareLoop(DecoderKind kind, const H264TestStream& stream, bool convert, double seconds) {
    BareResult result;
    auto decoder = makeDecoder(kind);
    if (!decoder || (convert && !decoder->prepareConversion())) return result;
    std::vector<std::vector<double>> times(stream.accessUnits.size());
    for (auto& unitTimes : times) unitTimes.reserve(4096);  // no allocation of ours inside the loop
    const int32_t format = decoder->getOutColorFormat();
    std::size_t next = 0;
    int64_t frames = 0;
    uint64_t allocationsAtStart = 0;
    const auto began = Clock::now();
    auto now = began;
    // Two rounds at least, so every unit has a time; the first is warm-up.
    for (int64_t i = 0; msBetween(began, now) < seconds * 1000 || i < 2 * static_cast<int64_t>(times.size()); ++i) {
        const auto& unit = stream.accessUnits[next];
        if (i == static_cast<int64_t>(times.size())) allocationsAtStart = ownAllocations();
        const auto t0 = Clock::now();
        orv::VideoFrame* frame = decoder->allocFrame(format);
        const orv::DecodeResult r = decoder->decode(unit.data(), static_cast<int32_t>(unit.size()), frame);
        if (r == orv::DecodeResult::Picture && convert) {
            orv::VideoFrame* converted = decoder->convert(*frame);
            orv::VideoFrame::release(converted);
        }
        orv::VideoFrame::release(frame);
        now = Clock::now();
        if (i >= static_cast<int64_t>(times.size())) {
            if (times[next].size() < times[next].capacity()) times[next].push_back(msBetween(t0, now));
            ++frames;
        }
        next = (next + 1) % stream.accessUnits.size();
    }
    result.allocationsPerFrame = frames ? double(ownAllocations() - allocationsAtStart) / frames : 0;
    double total = 0;
    for (auto& unitTimes : times) {
        result.unitMs.push_back(median(unitTimes));
        for (double t : unitTimes) total += t;
    }
    result.framesPerSecond = frames / (total / 1000);
    return result;
}

// ------------------------------------------------------------ the pipeline

// Counts and stamps every frame handed over, then gives it back.
class CountingCanvas : public orv::OrvCanvas {
public:
    CountingCanvas(int32_t id, int32_t format) : OrvCanvas(1920, 1080), format_(format) { screenId.store(id); }
    bool supportsFormat(int32_t colorFormat) override { return colorFormat == format_; }
    void renderFrame(orv::DecodedVideoFrame* frame) override {
        const auto now = Clock::now();
        const uint64_t n = frames.load(std::memory_order_relaxed);
        stamps[n % kStamps] = now;
        frames.store(n + 1, std::memory_order_release);
        OrvCanvas::renderFrame(frame);
    }
    void clearScreen() override {}
    void refreshScreen() override {}
    void deleteObject() override {}
    void deactivate() override { active.store(false); }

    static constexpr std::size_t kStamps = 1 << 16;
    std::atomic<uint64_t> frames{0};
    std::vector<Clock::time_point> stamps = std::vector<Clock::time_point>(kStamps);

private:
    const int32_t format_;
};

// The real session; each delivery (right after the receive thread's read) is
// stamped before and after the session's own handling.
class StampedSession : public orv::NativeClientSession {
public:
    using NativeClientSession::NativeClientSession;
    bool deliverAccessUnit(const uint8_t* data, int length) override {
        const auto arrived = Clock::now();
        const bool taken = NativeClientSession::deliverAccessUnit(data, length);
        const uint64_t n = units.load(std::memory_order_relaxed);
        arrivals[n % kStamps] = arrived;
        posted[n % kStamps] = Clock::now();
        units.store(n + 1, std::memory_order_release);
        if (!taken) refused.fetch_add(1);
        return taken;
    }
    static constexpr std::size_t kStamps = CountingCanvas::kStamps;
    std::atomic<uint64_t> units{0};
    std::atomic<uint64_t> refused{0};
    std::vector<Clock::time_point> arrivals = std::vector<Clock::time_point>(kStamps);
    std::vector<Clock::time_point> posted = std::vector<Clock::time_point>(kStamps);
};

enum class CanvasKind { Yuv, RgbInline, RgbThread };
const char* canvasLabel(CanvasKind kind) {
    switch (kind) {
        case CanvasKind::Yuv: return "YUV420p canvas";
        case CanvasKind::RgbInline: return "RGB24 canvas, inline conversion";
        case CanvasKind::RgbThread: return "RGB24 canvas, conversion thread";
    }
    return "";
}

void registerDecoder(DecoderKind kind) {
    orv::StreamDecoder::decoderRegistry.clear();
    orv::StreamDecoder::selectionCache.clear();
    orv::DecoderRegistryEntry row;
    row.decoderName = kind == DecoderKind::OpenH264 ? "OpenH264" : "LibAVH264";
    row.spec = orv::EncodingSpec{0, orv::COLOR_FORMAT_YUV420P, 8};
    row.outColorFormat = orv::COLOR_FORMAT_YUV420P;
    row.nativeColor = true;
    row.externalConversion = true;
    row.priority = 3;
    orv::StreamDecoder::decoderRegistry.push_back(row);
}

struct PipelineResult {
    bool ok = false;
    double framesPerSecond = 0;
    double allocationsPerFrame = 0;
    double faultsPerFrame = 0;
    std::size_t maxQueuedBytes = 0;
    std::size_t maxQueuedUnits = 0;
    uint64_t refused = 0;
    int64_t dropped = 0;
    // One in flight: medians in ms.
    double readToPosted = 0;
    double postedToRender = 0;
    double readToRender = 0;
    double beyondDecode = 0;
    double pacedAllocationsPerFrame = 0;
    double pacedFaultsPerFrame = 0;
};

// One session with its server, decoder and canvas, run flooded, then paced.
PipelineResult runPipeline(DecoderKind decoderKind, CanvasKind canvasKind, const H264TestStream& stream,
                           const BareResult& bare, double seconds) {
    PipelineResult result;
    registerDecoder(decoderKind);
    orv::configParallelDecoding.setValue(canvasKind == CanvasKind::RgbThread);

    orv::test::TestServer server;
    orv::NativeClient::instance()->setCsrfToken(server.options().csrfToken);
    orv::setServerSessionId(server.options().cookieValue);
    orv::ServerConnection record("127.0.0.1", false, server.port());

    CountingCanvas canvas(0, canvasKind == CanvasKind::Yuv ? orv::COLOR_FORMAT_YUV420P : orv::COLOR_FORMAT_RGB24);
    if (!orv::addCanvas(&canvas)) return result;
    orv::test::RecordingSessionOwner owner;
    auto session = std::make_unique<StampedSession>(&owner, 0);
    session->start(-1);
    session->postEvent(new orv::NativeClientJSONDataFrameEvent(orv::OrvMessage(R"({"type":12,"session":0})"),
                                                               "Session id"));
    session->setVideoSocket(orv::connectVideoWebSocket(&record, "bench", 0));
    std::shared_ptr<TestServerSocket> video = server.acceptVideo();
    if (!video) return result;
    session->postEvent(new orv::NativeClientJSONDataFrameEvent(
        orv::OrvMessage(R"({"type":102,"session":0,"SrvVSWth":1920,"SrvVSHgt":1080,"SrvVSFr":60})"),
        "VS parameter"));
    if (!owner.waitForMessages(14)) return result;

    // The server's source: round and round the stream. Paced, it sends once
    // the canvas has a frame for every unit sent but `lost` (units that gave
    // none: skipped after a drop); a unit that shows no frame in 200 ms is
    // counted lost.
    std::atomic<bool> paced{false};
    std::atomic<bool> hold{false};  // sends nothing while the queue drains
    std::atomic<bool> stop{false};
    std::atomic<long> serverTid{0};
    std::atomic<uint64_t> sent{0};
    std::atomic<uint64_t> lost{0};
    Clock::time_point lastSent = Clock::now();
    std::size_t next = 0;
    video->setUnitSource([&](const uint8_t*& data, std::size_t& size) {
        serverTid.store(ownTid());
        if (stop.load()) return TestServerSocket::SourceAnswer::Done;
        if (hold.load()) return TestServerSocket::SourceAnswer::NotYet;
        if (paced.load() && canvas.frames.load(std::memory_order_acquire) + lost.load() < sent.load()) {
            if (msBetween(lastSent, Clock::now()) < 200) return TestServerSocket::SourceAnswer::NotYet;
            lost.fetch_add(1);
        }
        const auto& unit = stream.accessUnits[next];
        next = (next + 1) % stream.accessUnits.size();
        data = unit.data();
        size = unit.size();
        lastSent = Clock::now();
        sent.fetch_add(1);
        return TestServerSocket::SourceAnswer::Unit;
    });

    auto decoderQueue = [&](std::size_t& bytes, std::size_t& units) {
        orv::OrvScopedLock lock(&session->decoderLock());
        auto* decoder = dynamic_cast<orv::NativeDecoder*>(session->decoderThread());
        if (decoder == nullptr) return;
        bytes = decoder->getQueuedBytes();
        units = decoder->backlog();
        result.dropped = decoder->getDroppedUnits();
    };

    // Flood: warm up, then a window.
    const double warmUp = std::min(1.0, std::max(0.1, seconds / 3));
    std::this_thread::sleep_for(std::chrono::duration<double>(warmUp));
    const std::set<long> excludedBase{ownTid()};
    ThreadCounts before = takeCounts();
    uint64_t framesBefore = canvas.frames.load();
    auto began = Clock::now();
    while (msBetween(began, Clock::now()) < seconds * 1000) {
        std::size_t bytes = 0;
        std::size_t units = 0;
        decoderQueue(bytes, units);
        result.maxQueuedBytes = std::max(result.maxQueuedBytes, bytes);
        result.maxQueuedUnits = std::max(result.maxQueuedUnits, units);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ThreadCounts after = takeCounts();
    const uint64_t floodFrames = canvas.frames.load() - framesBefore;
    const double floodMs = msBetween(began, Clock::now());
    std::set<long> excluded = excludedBase;
    excluded.insert(serverTid.load());
    uint64_t allocations = 0;
    uint64_t faults = 0;
    clientDelta(before, after, excluded, allocations, faults);
    if (std::getenv("ORV_BENCH_DEBUG")) {
        for (const auto& [tid, n] : after.minorFaults) {
            const uint64_t was = before.minorFaults.count(tid) ? before.minorFaults.at(tid) : 0;
            const uint64_t a = after.allocations.count(tid) ? after.allocations.at(tid) : 0;
            const uint64_t aw = before.allocations.count(tid) ? before.allocations.at(tid) : 0;
            if (n != was || a != aw)
                std::printf("  thread %ld%s: %llu faults, %llu allocations\n", tid, excluded.count(tid) ? " (excluded)" : "",
                            (unsigned long long)(n - was), (unsigned long long)(a - aw));
        }
    }
    result.framesPerSecond = floodFrames / (floodMs / 1000);
    result.allocationsPerFrame = floodFrames ? double(allocations) / floodFrames : 0;
    result.faultsPerFrame = floodFrames ? double(faults) / floodFrames : 0;
    result.refused = session->refused.load();

    // Paced: let the queue drain, then one unit in flight at a time.
    hold.store(true);
    orv::test::waitUntil([&] { return session->units.load() >= sent.load(); }, 30000);
    orv::test::waitUntil([&] {
        std::size_t bytes = 0, units = 0;
        decoderQueue(bytes, units);
        return units == 0;
    }, 30000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    lost.store(sent.load() - canvas.frames.load());
    paced.store(true);
    hold.store(false);
    std::this_thread::sleep_for(std::chrono::duration<double>(warmUp));
    before = takeCounts();
    framesBefore = canvas.frames.load();
    const uint64_t lostBefore = lost.load();
    began = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    after = takeCounts();
    const uint64_t framesAfter = canvas.frames.load();
    const uint64_t lostAfter = lost.load();
    stop.store(true);
    const uint64_t pacedFrames = framesAfter - framesBefore;
    clientDelta(before, after, excluded, allocations, faults);
    result.pacedAllocationsPerFrame = pacedFrames ? double(allocations) / pacedFrames : 0;
    result.pacedFaultsPerFrame = pacedFrames ? double(faults) / pacedFrames : 0;

    // With one unit in flight and none lost in the window, frame f of the
    // canvas is unit f + lost of the session, which is unit (f + lost) mod 60
    // of the stream (the source started at the first).
    std::vector<double> readToPosted, postedToRender, readToRender, beyond;
    for (uint64_t f = framesBefore; f + 1 < framesAfter && f - framesBefore < CountingCanvas::kStamps; ++f) {
        const uint64_t u = f + lostBefore;
        const auto& arrived = session->arrivals[u % StampedSession::kStamps];
        const auto& posted = session->posted[u % StampedSession::kStamps];
        const auto& rendered = canvas.stamps[f % CountingCanvas::kStamps];
        readToPosted.push_back(msBetween(arrived, posted));
        postedToRender.push_back(msBetween(posted, rendered));
        readToRender.push_back(msBetween(arrived, rendered));
        beyond.push_back(msBetween(arrived, rendered) - bare.unitMs[u % stream.accessUnits.size()]);
    }
    result.readToPosted = median(readToPosted);
    result.postedToRender = median(postedToRender);
    result.readToRender = median(readToRender);
    result.beyondDecode = median(beyond);
    result.ok = lostAfter == lostBefore && pacedFrames > 0;
    if (std::getenv("ORV_BENCH_DEBUG"))
        std::printf("  frames %llu..%llu lost %llu units %llu sent %llu\n", (unsigned long long)framesBefore,
                    (unsigned long long)framesAfter, (unsigned long long)lostBefore,
                    (unsigned long long)session->units.load(), (unsigned long long)sent.load());
    if (lostAfter != lostBefore) std::printf("  (paced window: %llu units without a frame)\n",
                                             (unsigned long long)(lostAfter - lostBefore));

    session->triggerLoop();
    session.reset();
    orv::retrieveCanvas(0, false);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::max(0.05, std::atof(argv[1])) : 3.0;
    const std::string filter = argc > 2 ? argv[2] : "";
    quietLog();
    std::printf("making the 1920x1080 stream (60 pictures, an IDR every 30)...\n");
    const H264TestStream stream = orv::test::makeH264TestStream(1920, 1080, 60, 30);
#ifndef ORV_BENCH_COUNT_ALLOCATIONS
    std::printf("(sanitizer build: allocations are not counted)\n");
#endif

    bool allOk = true;
    for (DecoderKind decoderKind : {DecoderKind::OpenH264, DecoderKind::LibAV}) {
        if (!makeDecoder(decoderKind)) {
            std::printf("\n%s: not available, skipped\n", decoderLabel(decoderKind));
            continue;
        }
        std::printf("\n%s\n", decoderLabel(decoderKind));
        std::printf("| canvas | bare frames/s | bare ms/unit | bare allocs/frame | frames/s | ratio to bare | allocs/frame | faults/frame | max queued MiB "
                    "| max units | refused | paced: read->posted ms | posted->render ms | read->render ms "
                    "| beyond decode ms | allocs/frame | faults/frame |\n");
        for (CanvasKind canvasKind : {CanvasKind::Yuv, CanvasKind::RgbInline, CanvasKind::RgbThread}) {
            const std::string label = std::string(decoderLabel(decoderKind)) + ", " + canvasLabel(canvasKind);
            if (label.find(filter) == std::string::npos) continue;
            // The bare loop again right before and after the row, since the
            // machine's load moves: the row is compared with their mean.
            const bool convert = canvasKind != CanvasKind::Yuv;
            const BareResult bareBefore = bareLoop(decoderKind, stream, convert, seconds);
            BareResult bare = bareBefore;
            const PipelineResult r = runPipeline(decoderKind, canvasKind, stream, bareBefore, seconds);
            const BareResult bareAfter = bareLoop(decoderKind, stream, convert, seconds);
            bare.framesPerSecond = (bareBefore.framesPerSecond + bareAfter.framesPerSecond) / 2;
            allOk = allOk && r.ok;
            std::printf("| %s | %.1f | %.2f | %.2f | %.1f | %.3f | %.3f | %.3f | %.1f | %zu | %llu | %.3f | %.3f | %.3f | %.3f | %.3f | "
                        "%.3f |%s\n",
                        canvasLabel(canvasKind), bare.framesPerSecond, median(bare.unitMs),
                        bare.allocationsPerFrame, r.framesPerSecond,
                        bare.framesPerSecond > 0 ? r.framesPerSecond / bare.framesPerSecond : 0,
                        r.allocationsPerFrame, r.faultsPerFrame, r.maxQueuedBytes / 1048576.0, r.maxQueuedUnits,
                        (unsigned long long)(r.refused), r.readToPosted, r.postedToRender, r.readToRender,
                        r.beyondDecode, r.pacedAllocationsPerFrame, r.pacedFaultsPerFrame, r.ok ? "" : " (failed)");
            std::fflush(stdout);
        }
    }
    return allOk ? 0 : 1;
}
