#include "common/core/OrvThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <Poco/Event.h>
#include <Poco/Exception.h>

#include "support/CapturingLogger.h"
#include "support/WaitUntil.h"

namespace orv {
namespace {

using test::CapturingLogger;
using test::waitUntil;
using Clock = std::chrono::steady_clock;

// Runs until its running bit goes. A generous deadline turns a lost stop into
// a failure instead of a hang.
class PollingThread : public OrvThread {
public:
    explicit PollingThread(const std::string& name = "", bool waitForStart = false) : OrvThread(waitForStart) {
        setName(name);
    }
    ~PollingThread() override { stop(true, false); }
    void threadLoop() override {
        runs.fetch_add(1);
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (isRunning()) {
            if (Clock::now() > deadline) {
                gaveUp = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::atomic<int> runs{0};
    std::atomic<bool> gaveUp{false};
};

// Passes an optional checkpoint and then blocks until the test opens the gate.
class GateThread : public OrvThread {
public:
    GateThread(const std::string& name, bool passCheckpoint) : OrvThread(false), passCheckpoint_(passCheckpoint) {
        setName(name);
    }
    ~GateThread() override {
        gate.set();
        stop(true, false);
    }
    void threadLoop() override {
        if (passCheckpoint_) checkpoint(60, 42);
        reached = true;
        gate.wait();
    }
    Poco::Event gate{Poco::Event::EVENT_MANUALRESET};
    std::atomic<bool> reached{false};

private:
    const bool passCheckpoint_;
};

TEST(OrvThreadLifeCycle, NeverStartedObjectJoinsAtOnceWithoutLines) {
    CapturingLogger log;
    PollingThread t("never");
    t.stop(false, true);
    EXPECT_EQ(t.getState(), OrvThread::THREAD_NEW);
    EXPECT_TRUE(t.join(-1, true));
    EXPECT_EQ(t.getState(), OrvThread::THREAD_JOINED);
    EXPECT_TRUE(t.join(0, true));
    t.stop(true, true);
    EXPECT_EQ(t.getState(), OrvThread::THREAD_JOINED);
    EXPECT_TRUE(log.lines().empty());
}

TEST(OrvThreadLifeCycle, NamedThreadRunsStopsAndJoinsWithItsLines) {
    CapturingLogger log;
    PollingThread t("Worker");
    EXPECT_EQ(t.getIdText(), "");
    ASSERT_TRUE(t.start(-1));
    ASSERT_TRUE(waitUntil([&] { return t.getState() == OrvThread::THREAD_RUNNING; }));
    const std::string id = t.getIdText();
    ASSERT_FALSE(id.empty());
    EXPECT_NE(id, "-1");

    t.stop(true, false);
    EXPECT_EQ(t.getState(), OrvThread::THREAD_JOINED);
    EXPECT_EQ(t.runs.load(), 1);
    EXPECT_FALSE(t.gaveUp.load());
    EXPECT_EQ(log.count("Worker: Stopping and joining thread (" + id + ")"), 1);
    EXPECT_EQ(log.count("Worker: Thread terminated"), 1);
    EXPECT_EQ(log.count("Worker: Thread (" + id + ") joined"), 1);
}

TEST(OrvThreadLifeCycle, UnnamedQuietStopWritesNothingButStillStops) {
    CapturingLogger log;
    PollingThread t;
    ASSERT_TRUE(t.start(-1));
    ASSERT_TRUE(waitUntil([&] { return t.isRunning(); }));
    t.stop(false, false);
    EXPECT_TRUE(t.join(-1, false));
    EXPECT_FALSE(t.gaveUp.load());
    EXPECT_TRUE(log.lines().empty());

    // Unnamed, but asked to log: the lines come without a prefix.
    PollingThread loud;
    ASSERT_TRUE(loud.start(-1));
    ASSERT_TRUE(waitUntil([&] { return loud.isRunning(); }));
    loud.stop(true, true);
    const std::string id = loud.getIdText();
    EXPECT_EQ(log.count("Stopping and joining thread (" + id + ")"), 1);
    EXPECT_EQ(log.count("Thread (" + id + ") joined"), 1);
    EXPECT_EQ(log.count("Thread terminated"), 0);
}

TEST(OrvThreadLifeCycle, StopWithoutJoinOnlyRequestsAndLogsWhenNamedOrAsked) {
    struct Case {
        const char* name;
        bool alwaysLog;
        const char* line;  // empty: no line at all
    };
    const Case cases[] = {
        {"", false, ""},
        {"", true, "Stopping and joining thread ("},
        {"Named", false, "Named: Stopping and joining thread ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.alwaysLog ? " always" : ""));
        CapturingLogger log;
        // The body ignores the stop request, so the state stays as stop left it.
        GateThread t(c.name, false);
        ASSERT_TRUE(t.start(-1));
        ASSERT_TRUE(waitUntil([&] { return t.reached.load(); }));
        log.clear();
        t.stop(false, c.alwaysLog);
        EXPECT_EQ(t.getState(), OrvThread::THREAD_STOP_REQUESTED);
        if (*c.line == 0) {
            EXPECT_TRUE(log.lines().empty()) << log.text();
        } else {
            EXPECT_EQ(log.lines().size(), 1u) << log.text();
            EXPECT_TRUE(log.has("DD", c.line + t.getIdText() + ")")) << log.text();
        }
        t.gate.set();
        EXPECT_TRUE(t.join(-1, false));
    }
}

TEST(OrvThreadLifeCycle, StopBeforeStartIsIgnoredAndTheThreadRunsNormally) {
    PollingThread t("early");
    t.stop(false, false);
    ASSERT_TRUE(t.start(-1));
    ASSERT_TRUE(waitUntil([&] { return t.isRunning(); }));
    t.stop(true, false);
    EXPECT_EQ(t.getState(), OrvThread::THREAD_JOINED);
    EXPECT_EQ(t.runs.load(), 1);
    EXPECT_FALSE(t.gaveUp.load());
}

TEST(OrvThreadLifeCycle, StopRequestedRightAfterStartIsNeverLost) {
    // The stop usually lands while the new thread is still starting.
    for (int i = 0; i < 100; ++i) {
        PollingThread t;
        ASSERT_TRUE(t.start(-1));
        if (i % 2 == 0)
            t.stop(false, false);
        else
            t.requestStop();
        ASSERT_TRUE(t.join(-1, false));
        ASSERT_FALSE(t.gaveUp.load()) << "stop lost in round " << i;
    }
}

TEST(OrvThreadLifeCycle, BodyStartDoesNotLowerAStopRequest) {
    PollingThread t;
    t.requestStop();
    ASSERT_EQ(t.getState(), OrvThread::THREAD_STOP_REQUESTED);
    t.run();  // the body begins with the stop already requested
    EXPECT_EQ(t.getState(), OrvThread::THREAD_TERMINATED);
    EXPECT_EQ(t.getIdText(), "-1");  // not a POCO thread
    EXPECT_FALSE(t.gaveUp.load());
    EXPECT_EQ(t.runs.load(), 1);
}

TEST(OrvThreadLifeCycle, JoinTimeOutsReportAndLeaveTheThreadAsItWas) {
    CapturingLogger log;
    GateThread t("Slow", false);
    ASSERT_TRUE(t.start(-1));
    ASSERT_TRUE(waitUntil([&] { return t.reached.load(); }));
    const std::string id = t.getIdText();

    EXPECT_FALSE(t.join(0, false));
    EXPECT_EQ(log.count("Slow: Waiting to join thread (" + id + ") currently at -1/0"), 1);
    EXPECT_EQ(log.count("Slow: Thread (" + id + ") not joined, currently at -1/0"), 1);
    EXPECT_TRUE(t.stopAndJoin(30, false) == false);
    EXPECT_EQ(t.getState(), OrvThread::THREAD_STOP_REQUESTED);
    EXPECT_EQ(log.count("Slow: Thread (" + id + ") not joined, currently at -1/0"), 2);

    t.gate.set();
    EXPECT_TRUE(t.join(10000, false));
    EXPECT_EQ(t.getState(), OrvThread::THREAD_JOINED);
    EXPECT_EQ(log.count("Slow: Thread (" + id + ") joined"), 1);
}

TEST(OrvThreadLifeCycle, JoinWithoutTimeOutLogsOnlyWhenTheThreadIsSlow) {
    struct Case {
        bool checkpoint;
        const char* suffix;
    };
    for (const Case& c : {Case{true, " currently at 60/42"}, Case{false, ""}}) {
        SCOPED_TRACE(c.suffix);
        CapturingLogger log;
        GateThread t("Blocked", c.checkpoint);
        ASSERT_TRUE(t.start(-1));
        ASSERT_TRUE(waitUntil([&] { return t.reached.load(); }));
        const std::string line = "Blocked: Joining thread (" + t.getIdText() + ")" + c.suffix;
        std::thread joiner([&] { EXPECT_TRUE(t.join(-1, false)); });
        EXPECT_TRUE(log.waitFor(line));
        t.gate.set();
        joiner.join();
        EXPECT_EQ(log.count(line), 1);
        EXPECT_EQ(t.getState(), OrvThread::THREAD_JOINED);
    }

    // A thread that has ended already is joined within the quiet attempt.
    CapturingLogger log;
    GateThread done("Done", true);
    done.gate.set();
    ASSERT_TRUE(done.start(-1));
    ASSERT_TRUE(waitUntil([&] { return done.getState() == OrvThread::THREAD_TERMINATED; }));
    EXPECT_TRUE(done.join(-1, false));
    EXPECT_TRUE(log.matching("Joining thread").empty());
}

// Signals its start only when the test allows it.
class HandshakeThread : public OrvThread {
public:
    HandshakeThread() : OrvThread(true) {}
    ~HandshakeThread() override {
        allow.set();
        stop(true, false);
    }
    void threadLoop() override {
        allow.wait();
        signalled = true;
        signalStarted();
        while (isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Poco::Event allow{Poco::Event::EVENT_MANUALRESET};
    std::atomic<bool> signalled{false};
};

TEST(OrvThreadLifeCycle, StartWaitsForTheStartedSignal) {
    {
        HandshakeThread t;
        const auto before = Clock::now();
        EXPECT_FALSE(t.start(100));
        EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(90));
        EXPECT_FALSE(t.signalled.load());
        t.allow.set();  // the thread still signals and runs
        ASSERT_TRUE(waitUntil([&] { return t.signalled.load(); }));
        t.stop(true, false);
        EXPECT_EQ(t.getState(), OrvThread::THREAD_JOINED);
    }
    for (int timeout : {-1, 0}) {
        HandshakeThread t;
        std::thread opener([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            t.allow.set();
        });
        EXPECT_TRUE(t.start(timeout));
        EXPECT_TRUE(t.signalled.load());
        opener.join();
        t.stop(true, false);
    }
}

TEST(OrvThreadLifeCycle, JoinedThreadStartsAgainButARunningOneRefuses) {
    PollingThread t("again");
    ASSERT_TRUE(t.start(-1));
    ASSERT_TRUE(waitUntil([&] { return t.isRunning(); }));
    EXPECT_THROW(t.start(-1), Poco::SystemException);
    EXPECT_EQ(t.getState(), OrvThread::THREAD_RUNNING);  // the failed start touched nothing
    t.stop(true, false);
    ASSERT_TRUE(t.start(-1));
    ASSERT_TRUE(waitUntil([&] { return t.isRunning(); }));
    t.stop(true, false);
    EXPECT_EQ(t.runs.load(), 2);
    EXPECT_FALSE(t.gaveUp.load());
}

TEST(OrvThreadLifeCycle, DeletingARunningThreadReturnsOnlyAfterTheBodyEnded) {
    // The concrete class stops and joins in its own destructor, before its
    // members go; the deletion then blocks until the body has returned.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    class Watched : public OrvThread {
    public:
        explicit Watched(std::shared_ptr<std::atomic<bool>> ended) : OrvThread(false), ended_(std::move(ended)) {}
        ~Watched() override { stop(true, false); }
        void threadLoop() override {
            while (isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            *ended_ = true;
        }

    private:
        std::shared_ptr<std::atomic<bool>> ended_;
    };
    auto* t = new Watched(ended);
    ASSERT_TRUE(t->start(-1));
    ASSERT_TRUE(waitUntil([&] { return t->isRunning(); }));
    delete t;
    EXPECT_TRUE(ended->load());

    // A body that ended by itself is collected by the base destructor.
    class Brief : public OrvThread {
    public:
        Brief() : OrvThread(false) {}
        void threadLoop() override {}
    };
    auto* brief = new Brief;
    ASSERT_TRUE(brief->start(-1));
    ASSERT_TRUE(waitUntil([&] { return brief->getState() == OrvThread::THREAD_TERMINATED; }));
    delete brief;
}

// An exception that leaves the body is logged with the thread's name and the
// exception's text, and the thread ends as if the body had returned.
TEST(OrvThreadLifeCycle, EscapingExceptionIsLoggedAndEndsTheThreadNormally) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        const char* text;
    };
    const Case cases[] = {
        {"Std", [] { throw std::runtime_error("body failed"); }, "body failed"},
        {"Poco", [] { throw Poco::IOException("disk gone"); }, "I/O error: disk gone"},
        {"Other", [] { throw 42; }, "unknown exception"},
        {"", [] { throw std::logic_error("unnamed"); }, "unnamed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        class Throwing : public OrvThread {
        public:
            Throwing(const std::string& name, std::function<void()> raise)
                : OrvThread(false), raise_(std::move(raise)) {
                setName(name);
            }
            void threadLoop() override { raise_(); }

        private:
            std::function<void()> raise_;
        };
        CapturingLogger log;
        Throwing t(c.name, c.raise);
        ASSERT_TRUE(t.start(-1));
        ASSERT_TRUE(waitUntil([&] { return t.getState() == OrvThread::THREAD_TERMINATED; }));
        const std::string prefix = *c.name != 0 ? std::string(c.name) + ": " : "";
        EXPECT_TRUE(log.has("EE", prefix + "Thread (" + t.getIdText() + ") ended by an exception: " + c.text))
            << log.text();
        if (*c.name != 0) {
            EXPECT_TRUE(log.waitFor(prefix + "Thread terminated"));
        }
        EXPECT_TRUE(t.join(-1, false));
        EXPECT_EQ(t.getState(), OrvThread::THREAD_JOINED);
        // A joined thread starts again like any other.
        ASSERT_TRUE(t.start(-1));
        EXPECT_TRUE(t.join(-1, false));
    }
}

TEST(OrvThreadLifeCycle, StopRequestsFromManyThreadsWhileTheBodyRuns) {
    PollingThread t("shared");
    ASSERT_TRUE(t.start(-1));
    std::atomic<bool> go{false};
    std::vector<std::thread> others;
    for (int i = 0; i < 6; ++i)
        others.emplace_back([&] {
            while (!go) std::this_thread::yield();
            for (int k = 0; k < 100; ++k) {
                (void)t.getState();
                (void)t.isRunning();
            }
            t.requestStop();
        });
    go = true;
    for (std::thread& o : others) o.join();
    EXPECT_TRUE(t.join(-1, false));
    EXPECT_FALSE(t.gaveUp.load());
    // A terminated or joined state is not turned back into a stop request.
    t.requestStop();
    EXPECT_EQ(t.getState(), OrvThread::THREAD_JOINED);
}

TEST(OrvThreadLifeCycle, BodyRaisesItsOwnPriority) {
    CapturingLogger log;
    class Prioritised : public OrvThread {
    public:
        Prioritised() : OrvThread(false) { setName("Prio"); }
        void threadLoop() override { setMaxPriority(); }
    };
    Prioritised t;
    ASSERT_TRUE(t.start(-1));
    EXPECT_TRUE(log.waitFor("Prio: Set thread priority to 0"));
    EXPECT_TRUE(t.join(-1, false));
}

TEST(OrvThreadNames, LogPrefixIsTheNameAndAColonOrNothing) {
    PollingThread unnamed;
    PollingThread named("Decoder 1");
    EXPECT_EQ(unnamed.getLogPrefix(), "");
    EXPECT_EQ(unnamed.getName(), "");
    EXPECT_EQ(named.getLogPrefix(), "Decoder 1: ");
    EXPECT_EQ(named.getName(), "Decoder 1");
}

TEST(OrvThreadRegistry, DumpListsTheLiveThreadsNewestFirst) {
    class Marked : public OrvThread {
    public:
        Marked(int line, int unit) : OrvThread(false) { checkpoint(line, unit); }
        void threadLoop() override {}
    };
    CapturingLogger log;
    auto a = std::make_unique<Marked>(9101, 7);
    auto b = std::make_unique<Marked>(9102, 7);
    auto c = std::make_unique<Marked>(9103, 0);
    b.reset();  // from the middle of the list
    OrvThread::dumpThreads();
    EXPECT_EQ(log.matching("Thread () at 910"),
              (std::vector<std::string>{"Thread () at 9103, cp count 1", "Thread () at 9101/7, cp count 1"}));

    a.reset();  // the oldest
    c.reset();  // the head
    log.clear();
    OrvThread::dumpThreads();
    EXPECT_TRUE(log.matching("Thread () at 910").empty());
}

}  // namespace
}  // namespace orv
