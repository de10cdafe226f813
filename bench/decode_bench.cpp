// H.264 decoding of the 1080p test stream, frames per second
// (items_per_second): OpenH264 through orv::StreamDecoderOpenH264 on one
// thread, and FFmpeg through orv::StreamDecoderLibAVH264 with one and four
// slice threads, on the same streams in the same run (one slice a picture,
// and four, which slice threads can share out).

#include "client/NativeClient/video/NativeClientStreamDecoderLibAVH264.h"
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

// The same pictures in four slices each.
const orv::test::H264TestStream& stream1080pFourSlices() {
    static const orv::test::H264TestStream stream = orv::test::makeH264TestStream(1920, 1080, 60, 30, 4);
    return stream;
}

// Keeps the fallback console quiet: a logger that lets nothing through.
void quietLog() {
    static orv::OrvLogger* quiet = [] {
        orv::OrvLogger* logger = orv::OrvLogger::create("decode-bench");
        orv::setProcessLogger(logger);
        return logger;
    }();
    (void)quiet;
}

// Slices in the stream's first picture (NAL units of types 1 and 5).
int slicesOfFirstPicture(const orv::test::H264TestStream& stream) {
    const auto& unit = stream.accessUnits.front();
    int slices = 0;
    for (std::size_t i = 0; i + 3 < unit.size(); ++i) {
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1) {
            const int type = unit[i + 3] & 0x1f;
            slices += type == 1 || type == 5;
        }
    }
    return slices;
}

// Decodes the stream round and round, one access unit per iteration.
void runDecoder(benchmark::State& state, orv::StreamDecoder& decoder, const orv::test::H264TestStream& stream) {
    const int32_t outFormat = decoder.getOutColorFormat();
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
    state.counters["slices"] = slicesOfFirstPicture(stream);
}

// Arguments: slices per picture (1 or 4).
void BM_OpenH264Decode1080p(benchmark::State& state) {
    quietLog();
    const auto& stream = state.range(0) == 4 ? stream1080pFourSlices() : stream1080p();
    orv::StreamDecoderOpenH264 decoder(1920, 1080, orv::COLOR_FORMAT_YUV420P, {0, 0}, 8);
    if (!decoder.setupEncoder()) {
        state.SkipWithError("decoder set-up failed");
        return;
    }
    runDecoder(state, decoder, stream);
}
BENCHMARK(BM_OpenH264Decode1080p)->ArgName("slices")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// Arguments: slices per picture (1 or 4), FFmpeg's threads (1 or 4). The
// picture is FFmpeg's own (YUV420p planes in its buffers), not copied.
void BM_LibAVH264Decode1080p(benchmark::State& state) {
    quietLog();
    const auto& stream = state.range(0) == 4 ? stream1080pFourSlices() : stream1080p();
    orv::StreamDecoderLibAVH264 decoder(1920, 1080, orv::COLOR_FORMAT_YUV420P, {0, 0}, 8);
    decoder.setThreadCount(static_cast<int>(state.range(1)));
    if (!decoder.setupEncoder()) {
        state.SkipWithError("FFmpeg's decoder is not available");
        return;
    }
    runDecoder(state, decoder, stream);
}
BENCHMARK(BM_LibAVH264Decode1080p)
    ->ArgNames({"slices", "threads"})
    ->Args({1, 1})
    ->Args({1, 4})
    ->Args({4, 1})
    ->Args({4, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void decodeStream(benchmark::State& state, int32_t outFormat) {
    quietLog();
    orv::StreamDecoderOpenH264 decoder(1920, 1080, outFormat, {0, 0}, 8);
    if (!decoder.setupEncoder()) {
        state.SkipWithError("decoder set-up failed");
        return;
    }
    runDecoder(state, decoder, stream1080p());
}

void BM_OpenH264Decode1080pYuv420p(benchmark::State& state) { decodeStream(state, orv::COLOR_FORMAT_YUV420P); }
BENCHMARK(BM_OpenH264Decode1080pYuv420p)->Unit(benchmark::kMillisecond);

void BM_OpenH264Decode1080pRgb24(benchmark::State& state) { decodeStream(state, orv::COLOR_FORMAT_RGB24); }
BENCHMARK(BM_OpenH264Decode1080pRgb24)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
