// The base of every active object: one POCO thread running the object itself,
// one life cycle (start, stop, join), a name and log prefix, a checkpoint for
// diagnostics, and the process-wide registry of all live thread objects.
//
// Life cycle (the state word, one whole value at a time):
//   0 new -> 1 starting -> 2 running -> 4 stop requested -> 8 terminated -> 16 joined
// A joined object may be started again.
//
// Threading: start, stop, join and the destructor are the owner's calls;
// requestStop and getState may be called from any thread. The state word,
// flags and checkpoint are atomics, so loops may read them while other threads
// write them. A subclass's destructor must stop and join its thread before the
// subclass's own members go away (the base destructor stops and joins too, but
// by then the subclass part is already gone).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include <Poco/Runnable.h>
#include <Poco/Semaphore.h>
#include <Poco/Thread.h>

namespace orv {

class OrvThread : public Poco::Runnable {
public:
    /// Values of the state word.
    enum State : int {
        THREAD_NEW = 0,
        THREAD_STARTING = 1,
        THREAD_RUNNING = 2,
        THREAD_STOP_REQUESTED = 4,
        THREAD_TERMINATED = 8,
        THREAD_JOINED = 16,
    };
    /// Any of these bits means "stop" to a waiting loop.
    static constexpr int THREAD_STOP_MASK = THREAD_STOP_REQUESTED | THREAD_TERMINATED | THREAD_JOINED;

    /// With waitForStart set, start() waits for the body's signalStarted().
    /// Links the object in front of the registry.
    explicit OrvThread(bool waitForStart);
    /// Stops and joins the thread (without a time-out), then leaves the registry.
    ~OrvThread() override;
    OrvThread(const OrvThread&) = delete;
    OrvThread& operator=(const OrvThread&) = delete;

    /// POCO's entry on the new thread: running, threadLoop(), terminated.
    /// A stop requested before the body begins is kept. An exception that
    /// leaves the body is logged as an error line (name, id and the
    /// exception's text) and the thread ends as if the body had returned.
    void run() override;
    /// The thread body. It runs until the state word loses its running bit
    /// (or its work is done).
    virtual void threadLoop() = 0;

    /// Sets starting and starts the thread. Without wait-for-start: true at
    /// once. With it: waits for the started signal, at most timeoutMs when
    /// positive (false when it did not come; the thread runs on), else without
    /// limit. Starting a thread that was started and has not ended throws
    /// Poco::SystemException and changes nothing.
    virtual bool start(int timeoutMs);
    /// When starting or running: requests the stop (with a debug line when
    /// named or alwaysLog). With join: then join(-1, alwaysLog).
    virtual void stop(bool join, bool alwaysLog);
    /// True when the thread is joined (or was never started). A negative
    /// time-out waits without limit (after a quiet 20 ms attempt); otherwise
    /// false when the thread did not end within timeoutMs.
    virtual bool join(int timeoutMs, bool alwaysLog);
    /// stop(false, alwaysLog), then join(timeoutMs, alwaysLog).
    virtual bool stopAndJoin(int timeoutMs, bool alwaysLog);
    /// Stores "stop requested" and nothing else (no line, no wake-up). Any
    /// thread. A terminated or joined state is left as it is.
    virtual void requestStop();
    /// A copy of the name.
    virtual std::string getName() const;
    /// The name and ": ", or "" for an unnamed thread.
    virtual std::string getLogPrefix() const;

    /// The current state word (any thread).
    int getState() const { return state_.load(std::memory_order_acquire); }
    /// True while the state word has its running bit.
    bool isRunning() const { return (getState() & THREAD_RUNNING) != 0; }
    /// The id text of the log lines: "" before the first run, then the POCO thread id.
    std::string getIdText() const;

    /// Sets the OS scheduling priority of this thread under the default policy.
    bool setPriority(int priority);
    /// setPriority with the highest priority of the default policy.
    bool setMaxPriority();

    /// Logs one debug line per registered thread, newest first.
    static void dumpThreads();

protected:
    /// Names the thread; call from the subclass's constructor (before start).
    void setName(const std::string& name) { name_ = name; }
    /// For bodies that end themselves or for stop requests of subclasses.
    void setState(int state) { state_.store(state, std::memory_order_release); }
    /// The body's "ready" signal for a thread built with wait-for-start.
    void signalStarted();
    /// Records that the loop passed a code position (line, unit of source).
    void checkpoint(int line, int unit) {
        checkpointLine_.store(line, std::memory_order_relaxed);
        checkpointUnit_.store(unit, std::memory_order_relaxed);
        checkpointCount_.fetch_add(1, std::memory_order_relaxed);
    }
    /// Quiet joins for owners that expect to wait (one-shot jobs).
    void setLogWaitToJoin(bool on) { logWaitToJoin_.store(on, std::memory_order_relaxed); }
    /// True between a start and the join that follows it.
    bool wasStarted() const { return started_.load(std::memory_order_acquire); }

private:
    /// Stores "stop requested" when the state word holds one of `fromMask`.
    void storeStopFrom(int fromMask);
    std::string positionText() const;

    Poco::Thread thread_;
    Poco::Semaphore startedSignal_{0, 1};
    const bool waitForStart_;
    std::atomic<bool> logWaitToJoin_{true};
    std::atomic<int> threadId_;
    std::atomic<bool> started_{false};
    std::string name_;
    std::atomic<int> checkpointLine_{-1};
    std::atomic<int> checkpointUnit_{0};
    std::atomic<uint64_t> checkpointCount_{0};
    OrvThread* registryNext_ = nullptr;
    std::atomic<int> state_{THREAD_NEW};
    std::mutex joinMutex_;  // one joiner at a time: POCO's join is not reentrant
};

}  // namespace orv

/// Records the current source line as the thread's checkpoint, in a member
/// of an OrvThread subclass. `unit` numbers the source file.
#define ORV_THREAD_CHECKPOINT(unit) checkpoint(__LINE__, (unit))
