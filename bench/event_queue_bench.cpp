// The cost of handing an event from one thread to another through an event
// thread's queue: one post (a list insertion under the queue mutex and one
// semaphore signal) and one take by the loop.
#include <benchmark/benchmark.h>

#include <atomic>

#include "common/core/OrvEventThread.h"
#include "common/core/OrvLogger.h"

namespace {

class BenchEvent : public orv::BaseEvent {
public:
    int type() const override { return 1; }
};

// Exposes the loop's take to the benchmark thread itself.
class InlineQueue : public orv::OrvEventThread {
public:
    InlineQueue() : OrvEventThread(false) {}
    void threadLoop() override {}
    orv::BaseEvent* take() { return waitForEvent(); }
};

// A loop that only releases what it takes.
class DrainingThread : public orv::OrvEventThread {
public:
    DrainingThread() : OrvEventThread(false) { setName("Drain"); }
    ~DrainingThread() override { triggerLoop(); }
    void threadLoop() override {
        while (isRunning()) {
            orv::BaseEvent* event = waitForEvent();
            if (event == nullptr) continue;
            taken.fetch_add(1, std::memory_order_relaxed);
            event->release();
        }
    }
    std::atomic<long> taken{0};
};

void BM_PostAndTakeOnOneThread(benchmark::State& state) {
    InlineQueue queue;
    for (auto _ : state) {
        queue.postEvent(new BenchEvent);
        queue.take()->release();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostAndTakeOnOneThread);

DrainingThread* drain = nullptr;

void BM_PostToARunningLoop(benchmark::State& state) {
    if (state.thread_index() == 0) {
        drain = new DrainingThread;
        drain->start(-1);
    }
    long local = 0;
    for (auto _ : state)
        if (!drain->postEvent(new BenchEvent)) ++local;
    state.SetItemsProcessed(state.iterations());
    // The share of posts that found 728 events waiting.
    state.counters["refused"] = benchmark::Counter(static_cast<double>(local), benchmark::Counter::kAvgIterations);
    if (state.thread_index() == 0) {
        delete drain;  // every producer has left its loop at this point
        drain = nullptr;
    }
}
BENCHMARK(BM_PostToARunningLoop)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // A logger at level none keeps the threads' lines off the results.
    orv::setProcessLogger(orv::OrvLogger::create("event-queue-bench"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
