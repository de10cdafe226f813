#include "common/core/OrvTaskThread.h"

#include <exception>

#include <Poco/Exception.h>

#include "common/core/OrvLogger.h"

namespace orv {

OrvTaskThread::OrvTaskThread(Poco::Mutex* countMutex, int* pendingCount, Poco::Condition* batchDone)
    : OrvThread(true), countMutex_(countMutex), pendingCount_(pendingCount), batchDone_(batchDone) {
    start(-1);
}

OrvTaskThread::~OrvTaskThread() {
    try {
        if (wasStarted()) OrvTaskThread::stopTasks();
    } catch (...) {
        std::terminate();
    }
}

void OrvTaskThread::threadLoop() {
    Poco::Mutex::ScopedLock lock(taskMutex_);
    signalStarted();
    for (;;) {
        taskCondition_.wait(taskMutex_);
        if ((getState() & THREAD_STOP_MASK) != 0) return;
        // A failed task still counts off, or the owner would wait for the batch forever.
        try {
            runTask();
        } catch (const Poco::Exception& e) {
            logError(getLogPrefix() + "Task failed: " + e.displayText());
        } catch (const std::exception& e) {
            logError(getLogPrefix() + "Task failed: " + e.what());
        } catch (...) {
            logError(getLogPrefix() + "Task failed");
        }
        bool batchDone;
        {
            Poco::Mutex::ScopedLock countLock(*countMutex_);
            batchDone = --*pendingCount_ == 0;
        }
        if (batchDone) batchDone_->broadcast();
    }
}

bool OrvTaskThread::startTasks() { return start(-1); }

void OrvTaskThread::stopTasks() {
    {
        Poco::Mutex::ScopedLock lock(taskMutex_);
        OrvThread::requestStop();
        taskCondition_.broadcast();
    }
    stop(true, false);
}

void OrvTaskThread::wakeUp() {
    Poco::Mutex::ScopedLock lock(taskMutex_);
    taskCondition_.broadcast();
}

}  // namespace orv
