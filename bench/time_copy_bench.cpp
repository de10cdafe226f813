// The per-frame helpers: the monotonic clock read and the bounded copy
// against a plain memcpy of the same plane.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "common/system/OrvTime.h"

namespace {

void BM_GetMonotonicTimeMs(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(orv::getMonotonicTimeMs());
}
BENCHMARK(BM_GetMonotonicTimeMs);

// One 1920x1080 luma plane per iteration.
constexpr size_t kPlane = 1920 * 1080;

void BM_SafeMemcpyPlane(benchmark::State& state) {
    std::vector<unsigned char> source(kPlane, 7);
    std::vector<unsigned char> destination(kPlane);
    for (auto _ : state) {
        benchmark::DoNotOptimize(orv::safeMemcpy(destination.data(), destination.size(), source.data(), kPlane));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPlane));
}
BENCHMARK(BM_SafeMemcpyPlane);

void BM_MemcpyPlane(benchmark::State& state) {
    std::vector<unsigned char> source(kPlane, 7);
    std::vector<unsigned char> destination(kPlane);
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::memcpy(destination.data(), source.data(), kPlane));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPlane));
}
BENCHMARK(BM_MemcpyPlane);

}  // namespace

BENCHMARK_MAIN();
