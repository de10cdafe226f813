#include "common/core/OrvAsyncJob.h"

#include <exception>
#include <list>

#include <Poco/Exception.h>

#include "common/core/OrvLogger.h"
#include "common/core/OrvMutex.h"
#include "common/system/OrvTime.h"

namespace orv {

namespace {

std::atomic<int> jobCounter{0};

// The finished jobs waiting to be joined and deleted, oldest first. Never
// destroyed: job threads may still append while the process exits.
struct DeleteList {
    OrvMutex mutex;
    std::list<OrvAsyncBase*> jobs;
};

DeleteList& deleteList() {
    static DeleteList* instance = new DeleteList;
    return *instance;
}

// At exit, the jobs still listed have returned from their function; collect them.
struct ExitReaper {
    ~ExitReaper() {
        try {
            DeleteList& list = deleteList();
            OrvScopedLock lock(&list.mutex);
            for (OrvAsyncBase* job : list.jobs)
                if (job->isCreated()) delete job;
            list.jobs.clear();
        } catch (...) {
        }
    }
} exitReaper;

}  // namespace

OrvAsyncBase::OrvAsyncBase(const std::string& jobName, int delayAfterRunMs)
    : OrvThread(false), delayAfterRunMs_(delayAfterRunMs), jobName_(jobName), jobNumber_(++jobCounter) {
    ORV_LOG_TRACE("Job created " + getJobLabel());
}

std::string OrvAsyncBase::getJobLabel() const { return jobName_ + " (" + std::to_string(jobNumber_) + ")"; }

void OrvAsyncBase::logJobFailure() {
    std::string reason;
    try {
        throw;
    } catch (const Poco::Exception& e) {
        reason = e.displayText();
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
        reason = "unknown exception";
    }
    logError("Job failed " + getJobLabel() + ": " + reason);
}

void OrvAsyncBase::finishJob(bool result) {
    result_.store(result, std::memory_order_release);
    done_.store(true, std::memory_order_release);
    setState(THREAD_STOP_REQUESTED);
    if (delayAfterRunMs_ != 0) sleepMs(delayAfterRunMs_);
    if (autoDelete_.load(std::memory_order_acquire)) queueForDelete(this);
}

void OrvAsyncBase::joinBeforeDestruction() {
    try {
        OrvThread::stop(true, false);
    } catch (...) {
    }
}

void OrvAsyncBase::queueForDelete(OrvAsyncBase* job) {
    DeleteList& list = deleteList();
    OrvScopedLock lock(&list.mutex);
    ORV_LOG_TRACE("Job on delete list: " + job->getJobLabel());
    list.jobs.push_back(job);
}

void OrvAsyncBase::deleteFinishedJobs() {
    DeleteList& list = deleteList();
    OrvScopedLock lock(&list.mutex);
    for (;;) {
        const std::size_t n = list.jobs.size();
        if (n < 1) return;
        ORV_LOG_TRACE("Deleting jobs, " + std::to_string(n) + " jobs in queue");
        auto it = list.jobs.begin();
        // A job whose creator (another thread) is still in its constructor waits for a later pass.
        while (it != list.jobs.end() &&
               !((*it)->isCreated() && (*it)->join(1, false)))
            ++it;
        if (it == list.jobs.end()) return;
        OrvAsyncBase* job = *it;
        ORV_LOG_TRACE("Job joined " + job->getJobLabel());
        list.jobs.erase(it);
        delete job;
        if (n == 1) return;
    }
}

bool OrvAsyncBase::stopAndGetResult(bool alwaysLog) {
    setLogWaitToJoin(false);
    stop(true, alwaysLog);
    return getResult();
}

// --- OrvAsyncJob

OrvAsyncJob::OrvAsyncJob(const std::string& jobName, Function function, int delayAfterRunMs)
    : OrvAsyncJob(jobName, function, delayAfterRunMs, false) {}

OrvAsyncJob::OrvAsyncJob(const std::string& jobName, Function function, int delayAfterRunMs, bool autoDelete)
    : OrvAsyncBase(jobName, delayAfterRunMs), function_(function) {
    if (autoDelete) setAutoDelete();
    start(-1);
    markCreated();
}

OrvAsyncJob::~OrvAsyncJob() { joinBeforeDestruction(); }

void OrvAsyncJob::threadLoop() {
    runJob([this] { return function_(); });
}

OrvAsyncJob* OrvAsyncJob::startJob(const std::string& jobName, Function function, int delayAfterRunMs) {
    // Reaping first: a job that ends at once cannot be deleted before the
    // caller has its pointer.
    deleteFinishedJobs();
    return new OrvAsyncJob(jobName, function, delayAfterRunMs, true);
}

OrvAsyncParamJob* OrvAsyncJob::startJob(const std::string& jobName, bool (*function)(void*), void* argument,
                                        int delayAfterRunMs) {
    deleteFinishedJobs();
    return new OrvAsyncParamJob(jobName, function, argument, delayAfterRunMs, true);
}

OrvAsyncTwoParamJob* OrvAsyncJob::startJob(const std::string& jobName, bool (*function)(void*, void*),
                                           void* argument1, void* argument2, int delayAfterRunMs) {
    deleteFinishedJobs();
    return new OrvAsyncTwoParamJob(jobName, function, argument1, argument2, delayAfterRunMs, true);
}

OrvAsyncThreeParamJob* OrvAsyncJob::startJob(const std::string& jobName, bool (*function)(void*, void*, void*),
                                             void* argument1, void* argument2, void* argument3,
                                             int delayAfterRunMs) {
    deleteFinishedJobs();
    return new OrvAsyncThreeParamJob(jobName, function, argument1, argument2, argument3, delayAfterRunMs, true);
}

// --- OrvAsyncParamJob

OrvAsyncParamJob::OrvAsyncParamJob(const std::string& jobName, Function function, void* argument,
                                   int delayAfterRunMs)
    : OrvAsyncParamJob(jobName, function, argument, delayAfterRunMs, false) {}

OrvAsyncParamJob::OrvAsyncParamJob(const std::string& jobName, Function function, void* argument,
                                   int delayAfterRunMs, bool autoDelete)
    : OrvAsyncBase(jobName, delayAfterRunMs), argument_(argument), function_(function) {
    if (autoDelete) setAutoDelete();
    start(-1);
    markCreated();
}

OrvAsyncParamJob::~OrvAsyncParamJob() { joinBeforeDestruction(); }

void OrvAsyncParamJob::threadLoop() {
    runJob([this] { return function_(argument_); });
}

// --- OrvAsyncTwoParamJob

OrvAsyncTwoParamJob::OrvAsyncTwoParamJob(const std::string& jobName, Function function, void* argument1,
                                         void* argument2, int delayAfterRunMs)
    : OrvAsyncTwoParamJob(jobName, function, argument1, argument2, delayAfterRunMs, false) {}

OrvAsyncTwoParamJob::OrvAsyncTwoParamJob(const std::string& jobName, Function function, void* argument1,
                                         void* argument2, int delayAfterRunMs, bool autoDelete)
    : OrvAsyncBase(jobName, delayAfterRunMs), argument1_(argument1), argument2_(argument2), function_(function) {
    if (autoDelete) setAutoDelete();
    start(-1);
    markCreated();
}

OrvAsyncTwoParamJob::~OrvAsyncTwoParamJob() { joinBeforeDestruction(); }

void OrvAsyncTwoParamJob::threadLoop() {
    runJob([this] { return function_(argument1_, argument2_); });
}

// --- OrvAsyncThreeParamJob

OrvAsyncThreeParamJob::OrvAsyncThreeParamJob(const std::string& jobName, Function function, void* argument1,
                                             void* argument2, void* argument3, int delayAfterRunMs)
    : OrvAsyncThreeParamJob(jobName, function, argument1, argument2, argument3, delayAfterRunMs, false) {}

OrvAsyncThreeParamJob::OrvAsyncThreeParamJob(const std::string& jobName, Function function, void* argument1,
                                             void* argument2, void* argument3, int delayAfterRunMs,
                                             bool autoDelete)
    : OrvAsyncBase(jobName, delayAfterRunMs),
      argument1_(argument1),
      argument2_(argument2),
      argument3_(argument3),
      function_(function) {
    if (autoDelete) setAutoDelete();
    start(-1);
    markCreated();
}

OrvAsyncThreeParamJob::~OrvAsyncThreeParamJob() { joinBeforeDestruction(); }

void OrvAsyncThreeParamJob::threadLoop() {
    runJob([this] { return function_(argument1_, argument2_, argument3_); });
}

}  // namespace orv
