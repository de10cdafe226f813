// One-shot jobs: one plain function with zero to three opaque pointer-sized
// arguments, run once on a thread of its own.
//
// Jobs started through OrvAsyncJob::startJob need no owner: when the function
// has returned (or thrown: the failure is logged and counts as result false),
// the job puts itself on the process-wide delete list, and the next startJob
// joins and deletes the listed jobs that have ended. Jobs still listed when the
// process exits are joined and deleted then.
//
// Threading: the function runs on the job's thread; startJob and the reaping
// run on the caller's thread. The delete list is touched only under its mutex
// (held while a finished job is deleted, which takes the thread registry's
// mutex; never the other way round).
#pragma once

#include <atomic>
#include <string>

#include "common/core/OrvThread.h"

namespace orv {

class OrvAsyncBase : public OrvThread {
public:
    /// Takes the next job number and traces "Job created <label>"; the
    /// thread is not started here (the job classes start it).
    OrvAsyncBase(const std::string& jobName, int delayAfterRunMs);
    ~OrvAsyncBase() override = default;

    /// Appends the job to the delete list ("Job on delete list: <label>").
    /// Called by the job's own thread.
    static void queueForDelete(OrvAsyncBase* job);
    /// Joins (1 ms each) and deletes the listed jobs that have ended.
    static void deleteFinishedJobs();

    /// For an owner that created a job itself: waits quietly (no "Waiting to
    /// join" line) without a time-out for the job's end, returns its result.
    bool stopAndGetResult(bool alwaysLog);

    /// "<job name> (<job number>)".
    std::string getJobLabel() const;
    int getJobNumber() const { return jobNumber_; }
    bool isDone() const { return done_.load(std::memory_order_acquire); }
    bool getResult() const { return result_.load(std::memory_order_acquire); }
    /// True once the job's constructor has returned.
    bool isCreated() const { return created_.load(std::memory_order_acquire); }

protected:
    /// The job classes' common body around the call.
    template <class Call>
    void runJob(Call call) {
        finishJob(callGuarded(call));
    }
    /// Set before the thread starts, so a job that ends at once is reaped too.
    void setAutoDelete() { autoDelete_.store(true, std::memory_order_release); }
    /// For the job classes' destructors: the job's thread ends before the
    /// fields it reads go.
    void joinBeforeDestruction();
    /// For the job classes' constructors, after the start: from now on the
    /// reaper may delete the job (not while its creator is still in it).
    void markCreated() { created_.store(true, std::memory_order_release); }

private:
    template <class Call>
    bool callGuarded(Call& call) {
        try {
            return call();
        } catch (...) {
            logJobFailure();
            return false;
        }
    }
    void logJobFailure();
    void finishJob(bool result);

    std::atomic<bool> autoDelete_{false};
    std::atomic<bool> created_{false};
    const int delayAfterRunMs_;
    std::atomic<bool> done_{false};
    std::atomic<bool> result_{false};
    const std::string jobName_;
    const int jobNumber_;
};

class OrvAsyncParamJob;
class OrvAsyncTwoParamJob;
class OrvAsyncThreeParamJob;

/// A job of a function without arguments.
class OrvAsyncJob final : public OrvAsyncBase {
public:
    using Function = bool (*)();

    /// Creates the job and starts it at once (the caller owns it).
    OrvAsyncJob(const std::string& jobName, Function function, int delayAfterRunMs);
    ~OrvAsyncJob() override;
    void threadLoop() override;

    /// Reaps finished jobs, then starts a job that deletes itself after the
    /// function (see the file comment). The caller must not delete the result,
    /// and may use it only until the next startJob on any thread (which may
    /// reap it).
    static OrvAsyncJob* startJob(const std::string& jobName, Function function, int delayAfterRunMs);
    static OrvAsyncParamJob* startJob(const std::string& jobName, bool (*function)(void*), void* argument,
                                      int delayAfterRunMs);
    static OrvAsyncTwoParamJob* startJob(const std::string& jobName, bool (*function)(void*, void*),
                                         void* argument1, void* argument2, int delayAfterRunMs);
    static OrvAsyncThreeParamJob* startJob(const std::string& jobName, bool (*function)(void*, void*, void*),
                                           void* argument1, void* argument2, void* argument3,
                                           int delayAfterRunMs);

private:
    OrvAsyncJob(const std::string& jobName, Function function, int delayAfterRunMs, bool autoDelete);
    Function function_;
};

/// A job of a function with one argument (passed on unchanged, not owned).
class OrvAsyncParamJob final : public OrvAsyncBase {
public:
    using Function = bool (*)(void*);

    OrvAsyncParamJob(const std::string& jobName, Function function, void* argument, int delayAfterRunMs);
    ~OrvAsyncParamJob() override;
    void threadLoop() override;

private:
    friend class OrvAsyncJob;
    OrvAsyncParamJob(const std::string& jobName, Function function, void* argument, int delayAfterRunMs,
                     bool autoDelete);
    void* argument_;
    Function function_;
};

/// A job of a function with two arguments.
class OrvAsyncTwoParamJob final : public OrvAsyncBase {
public:
    using Function = bool (*)(void*, void*);

    OrvAsyncTwoParamJob(const std::string& jobName, Function function, void* argument1, void* argument2,
                        int delayAfterRunMs);
    ~OrvAsyncTwoParamJob() override;
    void threadLoop() override;

private:
    friend class OrvAsyncJob;
    OrvAsyncTwoParamJob(const std::string& jobName, Function function, void* argument1, void* argument2,
                        int delayAfterRunMs, bool autoDelete);
    void* argument1_;
    void* argument2_;
    Function function_;
};

/// A job of a function with three arguments.
class OrvAsyncThreeParamJob final : public OrvAsyncBase {
public:
    using Function = bool (*)(void*, void*, void*);

    OrvAsyncThreeParamJob(const std::string& jobName, Function function, void* argument1, void* argument2,
                          void* argument3, int delayAfterRunMs);
    ~OrvAsyncThreeParamJob() override;
    void threadLoop() override;

private:
    friend class OrvAsyncJob;
    OrvAsyncThreeParamJob(const std::string& jobName, Function function, void* argument1, void* argument2,
                          void* argument3, int delayAfterRunMs, bool autoDelete);
    void* argument1_;
    void* argument2_;
    void* argument3_;
    Function function_;
};

}  // namespace orv
