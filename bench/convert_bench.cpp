// YUV420p to RGB24 and RGBA at 1920x1080 and 3840x2160: the picture kernels
// on each code path, the kernels spread over the conversion pool's workers
// (1, 2, 4 and 8), the pool's own BGRA conversions, and, where present,
// libyuv and libswscale on the same frames in the same run.
// The time per iteration is the time per frame; bytes_per_second counts the
// bytes written (3 or 4 a pixel).

#include <benchmark/benchmark.h>

#include <Poco/Condition.h>
#include <Poco/Mutex.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "client/NativeClient/video/NativeClientConversionPool.h"
#include "client/NativeClient/video/NativeClientYuvConvert.h"
#include "common/core/OrvLogger.h"

#ifdef ORV_BENCH_LIBYUV
#include <libyuv.h>
#endif
#ifdef ORV_BENCH_SWSCALE
extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}
#endif

namespace {

using orv::detail::YuvKernelPath;
using orv::detail::YuvStoreMode;

// One YUV420p frame of camera-like content (smooth gradients plus noise), so
// that no path profits from uniform data.
struct Frame {
    int width, height;
    std::vector<uint8_t> y, u, v;
    Frame(int w, int h) : width(w), height(h), y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size()) {
        std::mt19937 rng(1234);
        std::uniform_int_distribution<int> noise(-8, 8);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                y[size_t(r) * w + c] = static_cast<uint8_t>(std::clamp(16 + (c + r) * 219 / (w + h) + noise(rng), 0, 255));
        for (int r = 0; r < h / 2; ++r)
            for (int c = 0; c < w / 2; ++c) {
                u[size_t(r) * (w / 2) + c] = static_cast<uint8_t>(std::clamp(64 + c * 128 / (w / 2) + noise(rng), 0, 255));
                v[size_t(r) * (w / 2) + c] = static_cast<uint8_t>(std::clamp(200 - r * 128 / (h / 2) + noise(rng), 0, 255));
            }
    }
};

const Frame& frameOf(int64_t size) {
    static const Frame hd(1920, 1080);
    static const Frame uhd(3840, 2160);
    return size == 1080 ? hd : uhd;
}

void quietLogger() {
    static orv::OrvLogger* quiet = [] {
        orv::OrvLogger* logger = orv::OrvLogger::create("convert-bench");
        orv::setProcessLogger(logger);
        return logger;
    }();
    (void)quiet;
}

void finish(benchmark::State& state, const Frame& f, int bpp) {
    state.SetBytesProcessed(int64_t(state.iterations()) * f.width * f.height * bpp);
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// ---------------------------------------------------------------------------
// The kernels, one thread

void kernel(benchmark::State& state, YuvKernelPath path, bool rgba,
            YuvStoreMode stores = YuvStoreMode::BySize) {
    if (!orv::detail::yuvKernelPathSupported(path)) {
        state.SkipWithError("path not supported by this processor");
        return;
    }
    const Frame& f = frameOf(state.range(0));
    const int bpp = rgba ? 4 : 3;
    std::vector<uint8_t> out(size_t(f.width) * f.height * bpp);
    for (auto _ : state) {
        if (rgba)
            orv::detail::convertYuv420pToRgbaOn(path, f.y.data(), f.u.data(), f.v.data(), f.width, f.width / 2,
                                                f.width, f.height, out.data(), f.width, stores);
        else
            orv::detail::convertYuv420pToRgb24On(path, f.y.data(), f.u.data(), f.v.data(), f.width, f.width / 2,
                                                 f.width, f.height, out.data(), stores);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    finish(state, f, bpp);
}

void BM_Rgb24_Scalar(benchmark::State& s) { kernel(s, YuvKernelPath::Scalar, false); }
void BM_Rgb24_Sse41(benchmark::State& s) { kernel(s, YuvKernelPath::Sse41, false); }
void BM_Rgb24_Avx2(benchmark::State& s) { kernel(s, YuvKernelPath::Avx2, false); }
void BM_Rgba_Scalar(benchmark::State& s) { kernel(s, YuvKernelPath::Scalar, true); }
void BM_Rgba_Sse41(benchmark::State& s) { kernel(s, YuvKernelPath::Sse41, true); }
void BM_Rgba_Avx2(benchmark::State& s) { kernel(s, YuvKernelPath::Avx2, true); }
// The AVX2 path with each kind of store, whatever the size (the rows above
// choose by size, as the public kernels do).
void BM_Rgb24_Avx2Cached(benchmark::State& s) { kernel(s, YuvKernelPath::Avx2, false, YuvStoreMode::Cached); }
void BM_Rgb24_Avx2Streaming(benchmark::State& s) { kernel(s, YuvKernelPath::Avx2, false, YuvStoreMode::Streaming); }
void BM_Rgba_Avx2Cached(benchmark::State& s) { kernel(s, YuvKernelPath::Avx2, true, YuvStoreMode::Cached); }
void BM_Rgba_Avx2Streaming(benchmark::State& s) { kernel(s, YuvKernelPath::Avx2, true, YuvStoreMode::Streaming); }
BENCHMARK(BM_Rgb24_Scalar)->Arg(1080)->Arg(2160);
BENCHMARK(BM_Rgb24_Sse41)->Arg(1080)->Arg(2160);
BENCHMARK(BM_Rgb24_Avx2)->Arg(1080)->Arg(2160);
BENCHMARK(BM_Rgba_Scalar)->Arg(1080)->Arg(2160);
BENCHMARK(BM_Rgba_Sse41)->Arg(1080)->Arg(2160);
BENCHMARK(BM_Rgba_Avx2)->Arg(1080)->Arg(2160);
BENCHMARK(BM_Rgb24_Avx2Cached)->Arg(1080)->Arg(2160);
BENCHMARK(BM_Rgb24_Avx2Streaming)->Arg(1080)->Arg(2160);
BENCHMARK(BM_Rgba_Avx2Cached)->Arg(1080)->Arg(2160);
BENCHMARK(BM_Rgba_Avx2Streaming)->Arg(1080)->Arg(2160);

// The yardstick for the kernels: a plain copy of a frame of the output's
// size (read and write), in the same run.
void copyFrame(benchmark::State& state, int bpp) {
    const Frame& f = frameOf(state.range(0));
    std::vector<uint8_t> in(size_t(f.width) * f.height * bpp, 0x5a), out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    finish(state, f, bpp);
}

void BM_Rgb24_Memcpy(benchmark::State& s) { copyFrame(s, 3); }
void BM_Rgba_Memcpy(benchmark::State& s) { copyFrame(s, 4); }
BENCHMARK(BM_Rgb24_Memcpy)->Arg(1080)->Arg(2160);
BENCHMARK(BM_Rgba_Memcpy)->Arg(1080)->Arg(2160);

// ---------------------------------------------------------------------------
// The kernels through the pool's workers: OrvConversionTaskThread workers and
// the pool's band split, run with the protocol of ConversionPool::runTasks
// (hand every worker its band, wake it, wait for the last). The pool itself
// only converts from BGRA, so its band converters are replaced by adapters
// that run the public kernel on one band of rows. Band parameters: plane0..2
// are the Y, U, V source, `packed` the packed destination.

template <bool Rgba>
void kernelBand(uint64_t width, uint64_t, const uint8_t* packed, uint64_t packedLineSize, uint8_t* plane0,
                uint64_t plane0LineSize, uint8_t* plane1, uint8_t* plane2, uint64_t chromaLineSize,
                uint64_t firstRow, uint64_t endRow) {
    if (firstRow >= endRow) return;
    uint8_t* dst = const_cast<uint8_t*>(packed) + firstRow * packedLineSize;
    const uint8_t* y = plane0 + firstRow * plane0LineSize;
    const uint8_t* u = plane1 + firstRow / 2 * chromaLineSize;
    const uint8_t* v = plane2 + firstRow / 2 * chromaLineSize;
    const auto w = static_cast<int32_t>(width);
    const auto h = static_cast<int32_t>(endRow - firstRow);
    if (Rgba)
        orv::convertYuv420pToRgba(y, u, v, uint32_t(plane0LineSize), uint32_t(chromaLineSize), w, h, dst,
                                  uint32_t(packedLineSize / 4));
    else
        orv::convertYuv420pToRgb24(y, u, v, uint32_t(plane0LineSize), uint32_t(chromaLineSize), w, h, dst);
}

class KernelPool {
public:
    KernelPool(int workers, const Frame& f, bool rgba) {
        // The pool's band split for this picture (4:2:0 target: even starts).
        orv::ConversionPool split;
        split.setup(workers, orv::ConversionPool::MODE_INTRINSICS, 146, 0, f.width, f.height, f.width, f.height);
        for (int i = 0; i < workers; ++i) bands_.push_back({split.getSourceFirstRow(i), split.getSourceEndRow(i)});
        for (int i = 0; i < workers; ++i)
            workers_.emplace_back(new orv::OrvConversionTaskThread(
                &mutex_, &outstanding_, &done_, rgba ? &kernelBand<true> : &kernelBand<false>, 0, rgba ? 147 : 125));
    }
    void run(orv::ConversionTaskData& task) {
        {
            Poco::Mutex::ScopedLock lock(mutex_);
            outstanding_ = int(workers_.size());
        }
        for (size_t i = 0; i < workers_.size(); ++i) {
            task.sourceFirstRow = uint64_t(bands_[i].first);
            task.sourceEndRow = uint64_t(bands_[i].second);
            workers_[i]->setTaskData(&task);
            workers_[i]->wakeUp();
        }
        Poco::Mutex::ScopedLock lock(mutex_);
        while (outstanding_ > 0) done_.tryWait(mutex_, 480);
    }

private:
    Poco::Mutex mutex_;
    Poco::Condition done_;
    int outstanding_ = 0;
    std::vector<std::pair<int64_t, int64_t>> bands_;
    std::vector<std::unique_ptr<orv::OrvConversionTaskThread>> workers_;
};

void kernelPool(benchmark::State& state, bool rgba) {
    quietLogger();
    const Frame& f = frameOf(state.range(0));
    const int bpp = rgba ? 4 : 3;
    std::vector<uint8_t> out(size_t(f.width) * f.height * bpp);
    KernelPool pool(int(state.range(1)), f, rgba);
    orv::ConversionTaskData task;
    task.sourceWidth = uint64_t(f.width);
    task.sourceHeight = uint64_t(f.height);
    task.sourceData = out.data();  // the packed destination
    task.sourceLineSize = uint64_t(f.width) * bpp;
    task.targetPlane0 = const_cast<uint8_t*>(f.y.data());
    task.targetLineSize0 = uint64_t(f.width);
    task.targetPlane1 = const_cast<uint8_t*>(f.u.data());
    task.targetPlane2 = const_cast<uint8_t*>(f.v.data());
    task.targetLineSize12 = uint64_t(f.width / 2);
    for (auto _ : state) {
        pool.run(task);
        benchmark::ClobberMemory();
    }
    finish(state, f, bpp);
}

void BM_Rgb24_Pool(benchmark::State& s) { kernelPool(s, false); }
void BM_Rgba_Pool(benchmark::State& s) { kernelPool(s, true); }
BENCHMARK(BM_Rgb24_Pool)->ArgsProduct({{1080, 2160}, {1, 2, 4, 8}})->UseRealTime();
BENCHMARK(BM_Rgba_Pool)->ArgsProduct({{1080, 2160}, {1, 2, 4, 8}})->UseRealTime();

// ---------------------------------------------------------------------------
// The pool's own conversion: BGRA to YUV420p (SIMD band converter)

void BM_PoolBgraToYuv420p(benchmark::State& state) {
    quietLogger();
    const int64_t rows = state.range(0);
    const uint64_t w = rows == 1080 ? 1920 : 3840, h = uint64_t(rows);
    std::vector<uint8_t> source(w * h * 4, 0x80), y(w * h), u(w * h / 4), v(w * h / 4);
    orv::ConversionPool pool;
    if (!pool.setup(int32_t(state.range(1)), orv::ConversionPool::MODE_INTRINSICS, 146, 0, w, h, w, h)) {
        state.SkipWithError("set-up failed");
        return;
    }
    orv::ConversionTaskData task;
    task.sourceWidth = w;
    task.sourceHeight = h;
    task.sourceData = source.data();
    task.sourceLineSize = 4 * w;
    task.targetWidth = w;
    task.targetHeight = h;
    task.targetPlane0 = y.data();
    task.targetLineSize0 = w;
    task.targetPlane1 = u.data();
    task.targetPlane2 = v.data();
    task.targetLineSize12 = w / 2;
    for (auto _ : state) {
        pool.runTasks(task);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w * h * 3 / 2));
}
BENCHMARK(BM_PoolBgraToYuv420p)->ArgsProduct({{1080, 2160}, {1, 2, 4, 8}})->UseRealTime();

// ---------------------------------------------------------------------------
// Other libraries on the same frames

#ifdef ORV_BENCH_LIBYUV
// libyuv names formats by word order: "RAW" is R, G, B in memory and "ABGR"
// R, G, B, A, the byte orders of RGB24 and RGBA here.
void libyuv(benchmark::State& state, bool rgba) {
    const Frame& f = frameOf(state.range(0));
    const int bpp = rgba ? 4 : 3;
    std::vector<uint8_t> out(size_t(f.width) * f.height * bpp);
    for (auto _ : state) {
        if (rgba)
            libyuv::I420ToABGR(f.y.data(), f.width, f.u.data(), f.width / 2, f.v.data(), f.width / 2, out.data(),
                               f.width * 4, f.width, f.height);
        else
            libyuv::I420ToRAW(f.y.data(), f.width, f.u.data(), f.width / 2, f.v.data(), f.width / 2, out.data(),
                              f.width * 3, f.width, f.height);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    finish(state, f, bpp);
}
void BM_Rgb24_Libyuv(benchmark::State& s) { libyuv(s, false); }
void BM_Rgba_Libyuv(benchmark::State& s) { libyuv(s, true); }
BENCHMARK(BM_Rgb24_Libyuv)->Arg(1080)->Arg(2160);
BENCHMARK(BM_Rgba_Libyuv)->Arg(1080)->Arg(2160);
#endif

#ifdef ORV_BENCH_SWSCALE
void swscale(benchmark::State& state, bool rgba) {
    const Frame& f = frameOf(state.range(0));
    const int bpp = rgba ? 4 : 3;
    std::vector<uint8_t> out(size_t(f.width) * f.height * bpp);
    SwsContext* ctx = sws_getContext(f.width, f.height, AV_PIX_FMT_YUV420P, f.width, f.height,
                                     rgba ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr,
                                     nullptr);
    if (ctx == nullptr) {
        state.SkipWithError("no swscale context");
        return;
    }
    const uint8_t* src[3] = {f.y.data(), f.u.data(), f.v.data()};
    const int srcStride[3] = {f.width, f.width / 2, f.width / 2};
    uint8_t* dst[1] = {out.data()};
    const int dstStride[1] = {f.width * bpp};
    for (auto _ : state) {
        sws_scale(ctx, src, srcStride, 0, f.height, dst, dstStride);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    sws_freeContext(ctx);
    finish(state, f, bpp);
}
void BM_Rgb24_Swscale(benchmark::State& s) { swscale(s, false); }
void BM_Rgba_Swscale(benchmark::State& s) { swscale(s, true); }
BENCHMARK(BM_Rgb24_Swscale)->Arg(1080)->Arg(2160);
BENCHMARK(BM_Rgba_Swscale)->Arg(1080)->Arg(2160);
#endif

}  // namespace

BENCHMARK_MAIN();
