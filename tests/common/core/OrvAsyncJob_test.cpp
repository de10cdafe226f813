#include "common/core/OrvAsyncJob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Event.h>
#include <Poco/Exception.h>

#include "common/system/OrvTime.h"
#include "support/CapturingLogger.h"
#include "support/ThreadObjects.h"
#include "support/WaitUntil.h"

namespace orv {
namespace {

using test::CapturingLogger;
using test::waitUntil;

// Job functions are plain functions: what they see goes through globals.
std::atomic<bool> ranOnCallerThread{false};
std::thread::id callerThread;
Poco::Event releaseBlocked{Poco::Event::EVENT_MANUALRESET};
std::atomic<uint64_t> returnedAt{0};
void* seen[3];

bool recordThread() {
    ranOnCallerThread = std::this_thread::get_id() == callerThread;
    return true;
}
bool returnAtOnce() { return true; }
bool blockUntilReleased() {
    releaseBlocked.wait();
    return true;
}
bool noteReturnTime() {
    returnedAt = getMonotonicTimeMs();
    return false;
}
bool throwRuntime() { throw std::runtime_error("boom"); }
bool throwPoco() { throw Poco::InvalidArgumentException("bad paste"); }
bool throwOther() { throw 42; }
bool oneArg(void* a) {
    seen[0] = a;
    return true;
}
bool twoArgs(void* a, void* b) {
    seen[0] = a;
    seen[1] = b;
    return true;
}
bool threeArgs(void* a, void* b, void* c) {
    seen[0] = a;
    seen[1] = b;
    seen[2] = c;
    return false;
}

class OrvAsyncJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        callerThread = std::this_thread::get_id();
        releaseBlocked.reset();
        // Jobs of an earlier test in this process are collected first.
        ASSERT_TRUE(test::reapUntilNoThreadObjectIsLeft(log_));
        log_.clear();
    }
    void TearDown() override {
        releaseBlocked.set();
        EXPECT_TRUE(test::reapUntilNoThreadObjectIsLeft(log_)) << "jobs left behind";
    }

    void waitListedAndEnded(OrvAsyncBase* job) {
        ASSERT_TRUE(log_.waitFor("Job on delete list: " + job->getJobLabel()));
        ASSERT_TRUE(waitUntil([job] { return job->getState() == OrvThread::THREAD_TERMINATED; }));
    }

    CapturingLogger log_;
};

TEST_F(OrvAsyncJobTest, JobRunsOnItsOwnThreadAndTheNextStartReapsIt) {
    OrvAsyncJob* first = OrvAsyncJob::startJob("First", recordThread, 0);
    const std::string label = first->getJobLabel();
    EXPECT_TRUE(log_.has("Job created " + label));
    waitListedAndEnded(first);
    EXPECT_TRUE(first->isDone());
    EXPECT_TRUE(first->getResult());
    EXPECT_FALSE(ranOnCallerThread.load());
    const std::string id = first->getIdText();

    OrvAsyncJob* second = OrvAsyncJob::startJob("Second", blockUntilReleased, 0);
    EXPECT_TRUE(log_.has("Deleting jobs, 1 jobs in queue"));
    EXPECT_TRUE(log_.has("Job joined " + label));
    // The reaper's 1 ms attempt: unprefixed (jobs are unnamed), no checkpoint, no "joined" line.
    EXPECT_TRUE(log_.has("DD", "Waiting to join thread (" + id + ") currently at -1/0"));
    EXPECT_FALSE(log_.has("Thread (" + id + ") joined"));
    EXPECT_EQ(test::liveThreadObjects(log_), 1);  // only the second job is left
    releaseBlocked.set();
    waitListedAndEnded(second);
}

TEST_F(OrvAsyncJobTest, OneReapingPassDeletesEveryFinishedJob) {
    // Started while none has ended, so no start reaps another.
    std::vector<OrvAsyncJob*> jobs;
    std::vector<std::string> labels;
    for (int i = 0; i < 3; ++i) {
        jobs.push_back(OrvAsyncJob::startJob("Quick", blockUntilReleased, 0));
        labels.push_back(jobs.back()->getJobLabel());
    }
    releaseBlocked.set();
    for (OrvAsyncJob* job : jobs) waitListedAndEnded(job);
    releaseBlocked.reset();
    log_.clear();
    OrvAsyncJob::startJob("Reaper", blockUntilReleased, 0);
    EXPECT_EQ(log_.matching("Deleting jobs"),
              (std::vector<std::string>{"Deleting jobs, 3 jobs in queue", "Deleting jobs, 2 jobs in queue",
                                        "Deleting jobs, 1 jobs in queue"}));
    for (const std::string& label : labels) EXPECT_TRUE(log_.has("Job joined " + label));
    EXPECT_EQ(test::liveThreadObjects(log_), 1);
}

TEST_F(OrvAsyncJobTest, ThrowingJobStillEndsIsLoggedAndReaped) {
    const struct {
        bool (*function)();
        const char* reason;
    } cases[] = {
        {throwRuntime, "boom"},
        {throwPoco, "Invalid argument: bad paste"},
        {throwOther, "unknown exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        OrvAsyncJob* job = OrvAsyncJob::startJob("Failing", c.function, 0);
        const std::string label = job->getJobLabel();
        waitListedAndEnded(job);
        EXPECT_TRUE(log_.has("Job failed " + label + ": " + c.reason));
        EXPECT_TRUE(job->isDone());
        EXPECT_FALSE(job->getResult());
        OrvAsyncJob* next = OrvAsyncJob::startJob("Next", returnAtOnce, 0);
        EXPECT_TRUE(log_.has("Job joined " + label));
        waitListedAndEnded(next);
    }
}

TEST_F(OrvAsyncJobTest, JobsThatEndAtOnceAreStillReaped) {
    std::vector<OrvAsyncJob*> jobs;
    for (int i = 0; i < 20; ++i) jobs.push_back(new OrvAsyncJob("Owned", returnAtOnce, 0));
    for (OrvAsyncJob* job : jobs) delete job;  // owned jobs are the owner's to delete

    // Auto-delete is set before the thread starts, so even a function that
    // returns at once puts its job on the list.
    for (int i = 0; i < 20; ++i) {
        OrvAsyncJob* job = OrvAsyncJob::startJob("Instant", returnAtOnce, 0);
        waitListedAndEnded(job);
    }
}

TEST_F(OrvAsyncJobTest, JobsStartedFromManyThreadsAreAllReaped) {
    constexpr int starters = 4;
    constexpr int perStarter = 15;
    std::vector<std::thread> threads;
    for (int s = 0; s < starters; ++s)
        threads.emplace_back([] {
            for (int i = 0; i < perStarter; ++i) OrvAsyncJob::startJob("Parallel", returnAtOnce, 0);
        });
    for (std::thread& t : threads) t.join();
    ASSERT_TRUE(waitUntil([this] { return log_.matching("Job on delete list: Parallel").size() == 60u; }));
    std::set<std::string> labels;
    for (const std::string& line : log_.matching("Job created Parallel")) labels.insert(line);
    EXPECT_EQ(labels.size(), 60u);  // every job has its own number
    // TearDown checks that every one of them is deleted.
}

TEST_F(OrvAsyncJobTest, JobNumbersRiseByOne) {
    OrvAsyncJob* a = OrvAsyncJob::startJob("A", blockUntilReleased, 0);
    OrvAsyncJob* b = OrvAsyncJob::startJob("B", blockUntilReleased, 0);
    EXPECT_EQ(b->getJobNumber(), a->getJobNumber() + 1);
    EXPECT_EQ(a->getJobLabel(), "A (" + std::to_string(a->getJobNumber()) + ")");
    EXPECT_GE(a->getJobNumber(), 1);
    releaseBlocked.set();
    waitListedAndEnded(a);
    waitListedAndEnded(b);
}

TEST_F(OrvAsyncJobTest, DelayAfterRunPostponesTheDeleteList) {
    OrvAsyncJob* job = OrvAsyncJob::startJob("Delayed", noteReturnTime, 300);
    waitListedAndEnded(job);
    EXPECT_GE(getMonotonicTimeMs() - returnedAt.load(), 290u);
}

TEST_F(OrvAsyncJobTest, ParameterJobsPassTheirArgumentsUnchanged) {
    int x = 0, y = 0, z = 0;
    OrvAsyncParamJob* one = OrvAsyncJob::startJob("One", oneArg, &x, 0);
    waitListedAndEnded(one);
    EXPECT_EQ(seen[0], &x);
    OrvAsyncTwoParamJob* two = OrvAsyncJob::startJob("Two", twoArgs, &y, &x, 0);
    waitListedAndEnded(two);
    EXPECT_EQ(seen[0], &y);
    EXPECT_EQ(seen[1], &x);
    OrvAsyncThreeParamJob* three = OrvAsyncJob::startJob("Three", threeArgs, &z, &y, &x, 0);
    waitListedAndEnded(three);
    EXPECT_EQ(seen[0], &z);
    EXPECT_EQ(seen[1], &y);
    EXPECT_EQ(seen[2], &x);
    EXPECT_FALSE(three->getResult());
}

TEST_F(OrvAsyncJobTest, OwnerWaitsQuietlyForTheResultOfItsOwnJob) {
    auto* owned = new OrvAsyncTwoParamJob("Owned", twoArgs, nullptr, nullptr, 0);
    EXPECT_TRUE(owned->stopAndGetResult(false));
    EXPECT_EQ(owned->getState(), OrvThread::THREAD_JOINED);
    EXPECT_TRUE(log_.matching("Waiting to join").empty());
    delete owned;
    auto* failing = new OrvAsyncThreeParamJob("Owned3", threeArgs, nullptr, nullptr, nullptr, 0);
    EXPECT_FALSE(failing->stopAndGetResult(true));
    delete failing;
    // Not auto-deleted: never on the list.
    EXPECT_TRUE(log_.matching("Job on delete list: Owned").empty());
}

TEST_F(OrvAsyncJobTest, RunningJobsAreNotListedAndReapingLeavesThem) {
    OrvAsyncJob* blocked = OrvAsyncJob::startJob("Blocked", blockUntilReleased, 0);
    log_.clear();
    OrvAsyncBase::deleteFinishedJobs();  // nothing listed yet: nothing happens
    EXPECT_TRUE(log_.lines().empty());
    EXPECT_FALSE(blocked->isDone());
    releaseBlocked.set();
    waitListedAndEnded(blocked);
}

}  // namespace
}  // namespace orv
