// A worker of a small pool: it sleeps on its own condition until the owner
// wakes it, runs one task, counts it off in a counter shared by the pool and
// wakes the owner when the last task of the batch is done.
//
// The owner's protocol: under the count mutex, give every worker its task
// with setTaskData() and set the pending count to the number of workers;
// release the count mutex and wake each worker with wakeUp(); then wait on the
// batch-done condition (with the count mutex) until the count is 0. Start the
// next batch only when this one is done. Locks are always taken in one order,
// a worker's task mutex before the count mutex, so the owner never calls
// wakeUp() while it holds the count mutex.
//
// Threading: the worker holds its task mutex whenever it is not waiting, so
// wakeUp() blocks until the worker waits again and no wake-up is lost.
// wakeUp(), setTaskData() and stopTasks() are the owner's calls. A subclass's
// destructor must call stopTasks() before its own members go.
#pragma once

#include <Poco/Condition.h>
#include <Poco/Mutex.h>

#include "common/core/OrvThread.h"

namespace orv {

class OrvTaskThread : public OrvThread {
public:
    /// Stores the pool's shared count mutex, pending count and batch-done
    /// condition (not owned) and starts the worker; returns once it is ready
    /// for its first task.
    OrvTaskThread(Poco::Mutex* countMutex, int* pendingCount, Poco::Condition* batchDone);
    /// Stops and joins a worker that is still started (as stopTasks does).
    ~OrvTaskThread() override;

    /// The worker loop: one runTask() per wake-up until a stop is seen.
    void threadLoop() override;

    /// start(-1) (the constructor has started the worker already).
    virtual bool startTasks();
    /// Runs the task that setTaskData() stored; on the worker, with its task
    /// mutex held.
    virtual void runTask() = 0;
    /// Copies the next task's parameters (the subclass's record) into the worker.
    virtual void setTaskData(const void* taskData) = 0;
    /// Sets "stop requested" under the task mutex, wakes the worker and joins
    /// it; a running task is finished first.
    virtual void stopTasks();

    /// Wakes the worker for one task.
    void wakeUp();

private:
    Poco::Condition taskCondition_;
    Poco::Mutex taskMutex_;  // recursive
    Poco::Mutex* countMutex_;
    int* pendingCount_;
    Poco::Condition* batchDone_;
};

}  // namespace orv
