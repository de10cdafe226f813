// Cost of reading a configuration entry after its first use, the way decoder and
// session threads read their settings.
#include <benchmark/benchmark.h>

#include "common/config/ConfigBoolValue.h"
#include "common/config/ConfigIntValue.h"
#include "common/config/ConfigStringValue.h"
#include "support/ConfigTestLayers.h"
#include "common/core/OrvLogComponents.h"

namespace {

orv::ConfigIntValue& intEntry()
{
    static orv::ConfigIntValue entry("Client.Bench.Number", 4, 1, 32, 0x1, orv::LOG_OTHER);
    return entry;
}

orv::ConfigBoolValue& boolEntry()
{
    static orv::ConfigBoolValue entry("Client.Bench.Flag", true, 0x1, orv::LOG_OTHER);
    return entry;
}

orv::ConfigStringValue& stringEntry()
{
    static orv::ConfigStringValue entry("Client.Bench.Mode", "quads", {"normal", "quads"}, 0x1,
                                        orv::LOG_OTHER);
    return entry;
}

void setUp()
{
    orv::test::clientLayers();
    intEntry().firstUse();
    boolEntry().firstUse();
    stringEntry().firstUse();
}

void BM_ReadIntEntry(benchmark::State& state)
{
    if (state.thread_index() == 0)
        setUp();
    for (auto _ : state)
        benchmark::DoNotOptimize(intEntry().get());
}
BENCHMARK(BM_ReadIntEntry)->Threads(1)->Threads(4);

void BM_ReadBoolEntry(benchmark::State& state)
{
    if (state.thread_index() == 0)
        setUp();
    for (auto _ : state)
        benchmark::DoNotOptimize(boolEntry().get());
}
BENCHMARK(BM_ReadBoolEntry)->Threads(1)->Threads(4);

void BM_ReadStringEntry(benchmark::State& state)
{
    if (state.thread_index() == 0)
        setUp();
    for (auto _ : state)
        benchmark::DoNotOptimize(stringEntry().get());
}
BENCHMARK(BM_ReadStringEntry)->Threads(1)->Threads(4);

} // namespace

BENCHMARK_MAIN();
