// OpenH264 decoding through orv::StreamDecoderOpenH264, one thread: frames
// per second for the 1080p test stream (items_per_second).

#include "client/NativeClient/video/NativeClientStreamDecoderOpenH264.h"

#include "support/H264TestStream.h"
#include "common/core/OrvLogger.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// 60 pictures, an IDR every 30, so the stream can be decoded round and round.
const orv::test::H264TestStream& stream1080p() {
    static const orv::test::H264TestStream stream = orv::test::makeH264TestStream(1920, 1080, 60, 30);
    return stream;
}

void decodeStream(benchmark::State& state, int32_t outFormat) {
    const auto& stream = stream1080p();
    // Keep the fallback console quiet: a logger that lets nothing through.
    static orv::OrvLogger* quiet = [] {
        orv::OrvLogger* logger = orv::OrvLogger::create("decode-bench");
        orv::setProcessLogger(logger);
        return logger;
    }();
    (void)quiet;
    orv::StreamDecoderOpenH264 decoder(1920, 1080, outFormat, {0, 0}, 8);
    if (!decoder.setupEncoder()) {
        state.SkipWithError("decoder set-up failed");
        return;
    }
    std::size_t next = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto& unit = stream.accessUnits[next];
        orv::VideoFrame* frame = decoder.allocFrame(outFormat);
        const orv::DecodeResult result =
            decoder.decode(unit.data(), static_cast<int32_t>(unit.size()), frame);
        if (result != orv::DecodeResult::Picture) {
            state.SkipWithError("a unit did not decode");
            break;
        }
        benchmark::DoNotOptimize(frame->getPlane0());
        orv::VideoFrame::release(frame);
        bytes += unit.size();
        next = (next + 1) % stream.accessUnits.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_OpenH264Decode1080pYuv420p(benchmark::State& state) { decodeStream(state, orv::COLOR_FORMAT_YUV420P); }
BENCHMARK(BM_OpenH264Decode1080pYuv420p)->Unit(benchmark::kMillisecond);

void BM_OpenH264Decode1080pRgb24(benchmark::State& state) { decodeStream(state, orv::COLOR_FORMAT_RGB24); }
BENCHMARK(BM_OpenH264Decode1080pRgb24)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
