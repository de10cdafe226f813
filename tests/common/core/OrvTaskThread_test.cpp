#include "common/core/OrvTaskThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <Poco/Condition.h>
#include <Poco/Event.h>
#include <Poco/Mutex.h>

#include "support/CapturingLogger.h"
#include "support/WaitUntil.h"

namespace orv {
namespace {

using test::CapturingLogger;
using test::waitUntil;

// One band of a sum: the worker adds up values[first, last).
struct SumTask {
    const std::vector<int64_t>* values;
    std::size_t first;
    std::size_t last;
};

class SumWorker : public OrvTaskThread {
public:
    SumWorker(Poco::Mutex* countMutex, int* pending, Poco::Condition* batchDone)
        : OrvTaskThread(countMutex, pending, batchDone) {}
    ~SumWorker() override { stopTasks(); }
    void setTaskData(const void* data) override { task_ = *static_cast<const SumTask*>(data); }
    void runTask() override {
        inTask = true;
        if (block) gate.wait();
        if (failNext.exchange(false)) throw std::runtime_error("band rejected");
        int64_t sum = 0;
        for (std::size_t i = task_.first; i < task_.last; ++i) sum += (*task_.values)[i];
        result = sum;
        tasksRun.fetch_add(1);
    }

    std::atomic<int64_t> result{0};
    std::atomic<int> tasksRun{0};
    std::atomic<bool> inTask{false};
    std::atomic<bool> block{false};
    std::atomic<bool> failNext{false};
    Poco::Event gate{Poco::Event::EVENT_MANUALRESET};

private:
    SumTask task_{};
};

// The owner side of the pool, as the colour conversion drives it.
class SumPool {
public:
    explicit SumPool(int workers) {
        for (int i = 0; i < workers; ++i)
            workers_.push_back(std::make_unique<SumWorker>(&countMutex_, &pending_, &batchDone_));
    }
    int64_t run(const std::vector<int64_t>& values) {
        const std::size_t n = workers_.size();
        std::vector<SumTask> tasks(n);
        {
            Poco::Mutex::ScopedLock lock(countMutex_);
            for (std::size_t i = 0; i < n; ++i) {
                tasks[i] = {&values, values.size() * i / n, values.size() * (i + 1) / n};
                workers_[i]->setTaskData(&tasks[i]);
            }
            pending_ = static_cast<int>(n);
        }
        for (auto& w : workers_) w->wakeUp();
        Poco::Mutex::ScopedLock lock(countMutex_);
        while (pending_ > 0) batchDone_.wait(countMutex_);
        int64_t total = 0;
        for (auto& w : workers_) total += w->result.load();
        return total;
    }
    SumWorker& worker(std::size_t i) { return *workers_[i]; }

private:
    Poco::Mutex countMutex_;
    int pending_ = 0;
    Poco::Condition batchDone_;
    std::vector<std::unique_ptr<SumWorker>> workers_;
};

TEST(OrvTaskThread, PoolRunsBatchAfterBatchWithEveryWorker) {
    SumPool pool(4);
    for (int batch = 0; batch < 200; ++batch) {
        std::vector<int64_t> values(1000 + batch);
        int64_t expected = 0;
        for (std::size_t i = 0; i < values.size(); ++i) expected += values[i] = static_cast<int64_t>(i) * (batch + 1);
        ASSERT_EQ(pool.run(values), expected) << "batch " << batch;
    }
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(pool.worker(i).tasksRun.load(), 200);
}

TEST(OrvTaskThread, ConstructorReturnsWithTheWorkerReadyAndStopTasksEndsIt) {
    Poco::Mutex countMutex;
    int pending = 0;
    Poco::Condition batchDone;
    SumWorker w(&countMutex, &pending, &batchDone);
    EXPECT_EQ(w.getState(), OrvThread::THREAD_RUNNING);
    w.stopTasks();
    EXPECT_EQ(w.getState(), OrvThread::THREAD_JOINED);
    EXPECT_EQ(w.tasksRun.load(), 0);
}

TEST(OrvTaskThread, StopTasksLetsARunningTaskFinishFirst) {
    Poco::Mutex countMutex;
    int pending = 1;
    Poco::Condition batchDone;
    SumWorker w(&countMutex, &pending, &batchDone);
    std::vector<int64_t> values{1, 2, 3};
    SumTask task{&values, 0, 3};
    w.block = true;
    w.setTaskData(&task);
    w.wakeUp();
    ASSERT_TRUE(waitUntil([&] { return w.inTask.load(); }));
    std::atomic<bool> stopped{false};
    std::thread owner([&] {
        w.stopTasks();
        stopped = true;
    });
    // Nothing to wait for: the stop must simply not get through while the task runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(stopped.load());
    w.gate.set();
    owner.join();
    EXPECT_EQ(w.tasksRun.load(), 1);
    EXPECT_EQ(w.result.load(), 6);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(w.getState(), OrvThread::THREAD_JOINED);
}

TEST(OrvTaskThread, FailingTaskIsLoggedAndStillCountedOff) {
    CapturingLogger log;
    SumPool pool(3);
    pool.worker(1).failNext = true;
    const std::vector<int64_t> values{1, 1, 1, 1, 1, 1};
    EXPECT_EQ(pool.run(values), 4);  // the failed band adds nothing, the batch still ends
    EXPECT_EQ(log.matching("Task failed: band rejected").size(), 1u);
    EXPECT_EQ(pool.run(values), 6);
}

}  // namespace
}  // namespace orv
