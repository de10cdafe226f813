#include "common/core/OrvEventThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <Poco/Event.h>

#include "support/CapturingLogger.h"
#include "support/WaitUntil.h"

namespace orv {
namespace {

using test::CapturingLogger;
using test::waitUntil;

// Counts its own destruction, so the tests see every event go exactly once.
struct EventTally {
    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};
};

class TestEvent : public BaseEvent {
public:
    TestEvent(EventTally& tally, int producer, int sequence)
        : tally_(tally), producer(producer), sequence(sequence) {
        tally_.created.fetch_add(1);
    }
    std::string name() const override { return "TestEvent"; }
    int type() const override { return 3; }

    EventTally& tally_;
    const int producer;
    const int sequence;

protected:
    ~TestEvent() override { tally_.destroyed.fetch_add(1); }
};

struct Handled {
    int producer;
    int sequence;
    bool queueWasBusy;
    int64_t queuedBehind;
};

// An event thread whose loop follows the contract of every event loop and
// records what it handled. A closed gate stalls the loop after it took an event.
class RecordingThread : public OrvEventThread {
public:
    explicit RecordingThread(const std::string& name = "Recorder") : OrvEventThread(false) { setName(name); }
    ~RecordingThread() override {
        gate.set();
        triggerLoop();
    }
    void threadLoop() override {
        while (isRunning()) {
            waits.fetch_add(1);  // past the state test: the loop waits next
            BaseEvent* event = waitForEvent();
            if (event == nullptr) {
                emptyWakeUps.fetch_add(1);
                continue;
            }
            taken.fetch_add(1);
            gate.wait();
            auto* e = static_cast<TestEvent*>(event);
            {
                std::lock_guard<std::mutex> lock(mutex);
                handled.push_back({e->producer, e->sequence, e->queueWasBusy, e->queuedBehind});
            }
            event->release();
        }
    }
    std::vector<Handled> snapshot() {
        std::lock_guard<std::mutex> lock(mutex);
        return handled;
    }
    std::size_t length() const { return queueLength(); }

    Poco::Event gate{Poco::Event::EVENT_MANUALRESET};
    std::atomic<int> taken{0};
    std::atomic<int> emptyWakeUps{0};
    std::atomic<int> waits{0};
    std::mutex mutex;
    std::vector<Handled> handled;
};

TEST(OrvEventQueueLimit, TheEventBeyondTheLimitIsDestroyedAndRefused) {
    EventTally tally;
    RecordingThread t;
    for (int i = 0; i < OrvEventQueue::EVENT_QUEUE_LIMIT; ++i) ASSERT_TRUE(t.postEvent(new TestEvent(tally, 0, i)));
    EXPECT_EQ(t.length(), 728u);
    EXPECT_FALSE(t.postEvent(new TestEvent(tally, 0, 728)));
    EXPECT_EQ(tally.destroyed.load(), 1);  // at once, by the refusing post
    uint64_t count = 0;
    EXPECT_FALSE(t.postEventCounted(new TestEvent(tally, 0, 729), count));
    EXPECT_EQ(count, 728u);
    EXPECT_FALSE(t.postEventFront(new TestEvent(tally, 0, 730)));
    EXPECT_EQ(tally.destroyed.load(), 3);

    // Once the loop has taken one event out, the next post is accepted again.
    ASSERT_TRUE(t.start(-1));
    ASSERT_TRUE(waitUntil([&] { return t.taken.load() == 1; }));
    EXPECT_TRUE(t.postEventCounted(new TestEvent(tally, 0, 731), count));
    EXPECT_EQ(count, 728u);
    t.gate.set();
    ASSERT_TRUE(waitUntil([&] { return t.snapshot().size() == 729; }));
    t.triggerLoop();
    EXPECT_EQ(tally.destroyed.load(), tally.created.load());
}

TEST(OrvEventQueueLimit, ManyProducersAtTheLimitNeverBlockAndLoseOnlyTheOverflow) {
    constexpr int producers = 8;
    constexpr int perProducer = 300;
    EventTally tally;
    RecordingThread t;  // not started: nothing drains the queue
    std::atomic<int> accepted{0};
    std::atomic<int> refused{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < perProducer; ++i) {
                if (t.postEvent(new TestEvent(tally, p, i)))
                    accepted.fetch_add(1);
                else
                    refused.fetch_add(1);
            }
        });
    go = true;
    for (std::thread& th : threads) th.join();  // none blocks on the full queue
    EXPECT_EQ(accepted.load(), 728);
    EXPECT_EQ(refused.load(), producers * perProducer - 728);
    EXPECT_EQ(tally.destroyed.load(), refused.load());

    t.gate.set();
    ASSERT_TRUE(t.start(-1));
    ASSERT_TRUE(waitUntil([&] { return t.snapshot().size() == 728; }));
    t.triggerLoop();
    std::map<int, int> last;
    for (const Handled& h : t.snapshot()) {
        auto it = last.find(h.producer);
        if (it != last.end()) {
            EXPECT_LT(it->second, h.sequence) << "producer " << h.producer;
        }
        last[h.producer] = h.sequence;
    }
    EXPECT_EQ(tally.destroyed.load(), producers * perProducer);
}

TEST(OrvEventQueueProducers, ConcurrentProducersWithARunningLoopKeepEachProducersOrder) {
    constexpr int producers = 6;
    constexpr int perProducer = 2000;
    EventTally tally;
    RecordingThread t;
    t.gate.set();
    ASSERT_TRUE(t.start(-1));
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i)
                if (t.postEvent(new TestEvent(tally, p, i))) accepted.fetch_add(1);
        });
    for (std::thread& th : threads) th.join();
    ASSERT_TRUE(waitUntil([&] { return static_cast<int>(t.snapshot().size()) == accepted.load(); }));
    t.triggerLoop();
    EXPECT_EQ(t.getState(), OrvThread::THREAD_JOINED);
    std::map<int, int> last;
    for (const Handled& h : t.snapshot()) {
        auto it = last.find(h.producer);
        if (it != last.end()) {
            ASSERT_LT(it->second, h.sequence);
        }
        last[h.producer] = h.sequence;
    }
    EXPECT_EQ(tally.destroyed.load(), producers * perProducer);
}

TEST(OrvEventQueueOrder, EventsComeInPostingOrderAndFrontPostsFirst) {
    EventTally tally;
    RecordingThread t;
    ASSERT_TRUE(t.postEvent(new TestEvent(tally, 0, 1)));
    ASSERT_TRUE(t.postEvent(new TestEvent(tally, 0, 2)));
    ASSERT_TRUE(t.postEvent(new TestEvent(tally, 0, 3)));
    ASSERT_TRUE(t.postEventFront(new TestEvent(tally, 0, 0)));
    uint64_t count = 0;
    ASSERT_TRUE(t.postEventCounted(new TestEvent(tally, 0, 4), count));
    EXPECT_EQ(count, 5u);
    t.gate.set();
    ASSERT_TRUE(t.start(-1));
    ASSERT_TRUE(waitUntil([&] { return t.snapshot().size() == 5; }));

    // While the loop waits on an empty queue, one more event.
    ASSERT_TRUE(t.postEvent(new TestEvent(tally, 0, 5)));
    ASSERT_TRUE(waitUntil([&] { return t.snapshot().size() == 6; }));
    t.triggerLoop();

    const std::vector<Handled> h = t.snapshot();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(h[i].sequence, i);
    // Queued before the loop began: the queue was busy, and the rest behind.
    EXPECT_TRUE(h[0].queueWasBusy);
    EXPECT_EQ(h[0].queuedBehind, 4);
    EXPECT_EQ(h[4].queuedBehind, 0);
    EXPECT_FALSE(h[5].queueWasBusy);
    EXPECT_EQ(h[5].queuedBehind, 0);
}

TEST(OrvEventQueueOrder, ReplacingPostHandsBackTheOlderEvent) {
    EventTally tally;
    RecordingThread t;
    EXPECT_EQ(t.postReplacingEvent(new TestEvent(tally, 0, 1)), nullptr);
    BaseEvent* older = t.postReplacingEvent(new TestEvent(tally, 0, 2));
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(static_cast<TestEvent*>(older)->sequence, 1);
    older->release();
    EXPECT_EQ(t.length(), 1u);

    // The first post's wake-up still stands: the loop takes the newer event.
    t.gate.set();
    ASSERT_TRUE(t.start(-1));
    ASSERT_TRUE(waitUntil([&] { return t.snapshot().size() == 1; }));
    EXPECT_EQ(t.snapshot()[0].sequence, 2);
    t.triggerLoop();
    EXPECT_EQ(tally.destroyed.load(), 2);
}

TEST(OrvEventQueueOrder, OrderHoldsAsTheQueueGoesRoundAndRoundAndAtItsLimit) {
    // Rounds of different depths move the start of the queue through every
    // position of its storage; each round mixes front and back posts, and
    // the last one fills the queue to its limit and replaces beyond it.
    EventTally tally;
    OrvEventQueue queue;
    const int limit = OrvEventQueue::EVENT_QUEUE_LIMIT;
    int sequence = 0;
    for (int depth : {1, 5, 300, limit - 1, 7, limit}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        std::vector<int> expected;
        for (int i = 0; i < depth; ++i) {
            const bool front = i % 3 == 2;
            ASSERT_TRUE(queue.post(new TestEvent(tally, 0, sequence), front, nullptr));
            if (front)
                expected.insert(expected.begin(), sequence);
            else
                expected.push_back(sequence);
            ++sequence;
        }
        if (depth == limit) {
            EXPECT_FALSE(queue.post(new TestEvent(tally, 0, -1), false, nullptr));
            BaseEvent* oldest = queue.postReplacing(new TestEvent(tally, 0, sequence));
            ASSERT_NE(oldest, nullptr);
            EXPECT_EQ(static_cast<TestEvent*>(oldest)->sequence, expected.front());
            oldest->release();
            expected.erase(expected.begin());
            expected.push_back(sequence++);
            EXPECT_EQ(queue.size(), static_cast<std::size_t>(limit));
        }
        for (int wanted : expected) {
            BaseEvent* event = queue.waitForEvent();
            ASSERT_NE(event, nullptr);
            EXPECT_EQ(static_cast<TestEvent*>(event)->sequence, wanted);
            event->release();
        }
        EXPECT_EQ(queue.size(), 0u);
    }
    EXPECT_EQ(tally.created.load(), tally.destroyed.load());
}

TEST(OrvEventThreadStop, TriggerLoopWakesALoopBlockedInItsWait) {
    CapturingLogger log;
    RecordingThread t("Inbox");
    ASSERT_TRUE(t.start(-1));
    // A stop before the loop passed its state test would end it without a wait.
    ASSERT_TRUE(waitUntil([&] { return t.waits.load() == 1; }));
    t.triggerLoop();
    EXPECT_EQ(t.getState(), OrvThread::THREAD_JOINED);
    EXPECT_EQ(t.emptyWakeUps.load(), 1);
    EXPECT_EQ(log.count("Inbox: Triggering loop"), 1);
    EXPECT_TRUE(log.matching("Stopping and joining").empty());

    // Joined: a second trigger writes nothing.
    log.clear();
    t.triggerLoop();
    EXPECT_TRUE(log.lines().empty());
}

TEST(OrvEventThreadStop, TriggerLoopOnANeverStartedThreadOnlySaysSo) {
    CapturingLogger log;
    RecordingThread t("Idle");
    t.triggerLoop();
    EXPECT_EQ(t.getState(), OrvThread::THREAD_NEW);
    EXPECT_EQ(log.count("Idle: Thread never started"), 1);
    EXPECT_TRUE(log.has("TT", "Idle: Thread never started"));
    t.triggerLoop(true);
    EXPECT_EQ(log.lines().back().tag, "DD");
    EXPECT_EQ(log.lines().back().text, "Idle: Thread never started");
}

TEST(OrvEventThreadStop, StopRequestedWhileTheLoopHandlesAnEventEndsIt) {
    EventTally tally;
    RecordingThread t;
    ASSERT_TRUE(t.start(-1));
    ASSERT_TRUE(t.postEvent(new TestEvent(tally, 0, 1)));
    ASSERT_TRUE(waitUntil([&] { return t.taken.load() == 1; }));
    std::thread stopper([&] { t.triggerLoop(); });
    ASSERT_TRUE(waitUntil([&] { return (t.getState() & OrvThread::THREAD_STOP_REQUESTED) != 0; }));
    t.gate.set();
    stopper.join();
    EXPECT_EQ(t.getState(), OrvThread::THREAD_JOINED);
    EXPECT_EQ(tally.destroyed.load(), 1);
}

// A loop that dies by an exception must not look alive to its owner, who
// would otherwise keep posting into a queue nobody drains.
TEST(OrvEventThreadStop, LoopEndedByAnExceptionIsLoggedAndSeenAsEnded) {
    class Failing : public OrvEventThread {
    public:
        Failing() : OrvEventThread(false) { setName("Decoder"); }
        ~Failing() override { triggerLoop(); }
        void threadLoop() override {
            while (isRunning()) {
                BaseEvent* event = waitForEvent();
                if (event == nullptr) continue;
                event->release();
                throw std::runtime_error("bad frame");
            }
        }
    };
    CapturingLogger log;
    EventTally tally;
    Failing t;
    ASSERT_TRUE(t.start(-1));
    ASSERT_TRUE(t.postEvent(new TestEvent(tally, 0, 0)));
    ASSERT_TRUE(waitUntil([&] { return t.getState() == OrvThread::THREAD_TERMINATED; }));
    EXPECT_FALSE(t.isRunning());
    EXPECT_TRUE(log.has("EE", "Decoder: Thread (" + t.getIdText() + ") ended by an exception: bad frame"))
        << log.text();
    // A later event waits for the teardown; the owner's stop returns.
    EXPECT_TRUE(t.postEvent(new TestEvent(tally, 0, 1)));
    t.triggerLoop();
    EXPECT_EQ(t.getState(), OrvThread::THREAD_JOINED);
    EXPECT_EQ(tally.destroyed.load(), 1);
}

TEST(OrvEventThreadTeardown, QueuedEventsAreDestroyedExactlyOnce) {
    EventTally tally;
    {
        RecordingThread t;
        ASSERT_TRUE(t.start(-1));
        t.triggerLoop();
        // Posted after the loop ended: they wait for the teardown.
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(t.postEvent(new TestEvent(tally, 0, i)));
        EXPECT_EQ(tally.destroyed.load(), 0);
    }
    EXPECT_EQ(tally.destroyed.load(), 5);
}

// A loop without members of its own, so only the base can stop it.
class BareEventThread : public OrvEventThread {
public:
    BareEventThread() : OrvEventThread(false) {}
    void threadLoop() override {
        while (isRunning()) {
            BaseEvent* event = waitForEvent();
            if (event != nullptr) event->release();
        }
    }
};

TEST(OrvEventThreadTeardown, DestroyingAStartedThreadStopsItBeforeTheQueueGoes) {
    EventTally tally;
    auto* t = new BareEventThread;
    ASSERT_TRUE(t->start(-1));
    ASSERT_TRUE(t->postEvent(new TestEvent(tally, 0, 0)));
    ASSERT_TRUE(waitUntil([&] { return tally.destroyed.load() == 1; }));
    delete t;  // no triggerLoop first: must neither hang nor race the teardown
    EXPECT_EQ(tally.destroyed.load(), tally.created.load());
}

TEST(OrvEventThreadTeardown, NullPostIsAnEmptyWakeUp) {
    RecordingThread t;
    ASSERT_TRUE(t.start(-1));
    ASSERT_TRUE(t.postEvent(nullptr));
    ASSERT_TRUE(waitUntil([&] { return t.emptyWakeUps.load() == 1; }));
    EXPECT_TRUE(t.isRunning());
    t.triggerLoop();
}

}  // namespace
}  // namespace orv
