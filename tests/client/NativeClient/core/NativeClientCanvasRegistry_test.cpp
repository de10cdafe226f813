// The canvas registry: adds, retrievals that wait for a window, relabelling
// and removal, alone and under concurrent threads. The registry is
// process-wide, so every test uses ids of its own; waits that are meant to
// time out are short, waits that are meant to succeed are long.
#include "client/NativeClient/core/NativeClientCanvasRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/CapturingLogger.h"
#include "support/FakeCanvas.h"

namespace orv {
namespace {

using test::CapturingLogger;
using test::FakeCanvas;

constexpr int kShortWaitMs = 30;
constexpr int kLongWaitMs = 20000;

std::string line(const std::string& text, int32_t id) { return "NativeClient: " + text + std::to_string(id); }

// Retrieves on a thread of its own; the result is read after join.
class Retriever {
public:
    Retriever(int32_t id, bool wait, int timeoutMs)
        : thread_([this, id, wait, timeoutMs] { result_ = retrieveCanvas(id, wait, timeoutMs); }) {}
    ~Retriever() {
        if (thread_.joinable()) thread_.join();
    }
    OrvCanvas* join() {
        thread_.join();
        return result_;
    }

private:
    OrvCanvas* result_ = nullptr;
    std::thread thread_;
};

TEST(CanvasRegistry, AddThenRetrieveHandsTheCanvasOverOnceAndFreesTheId) {
    CapturingLogger log("trace");
    FakeCanvas canvas(100);
    ASSERT_TRUE(addCanvas(&canvas));
    EXPECT_TRUE(log.has("DD", line("Added canvas ", 100)));
    EXPECT_EQ(retrieveCanvas(100, false, kShortWaitMs), &canvas);
    EXPECT_TRUE(log.has("DD", line("Returned canvas ", 100)));
    EXPECT_EQ(retrieveCanvas(100, false, kShortWaitMs), nullptr);
    EXPECT_EQ(log.count(line("Request to retrieve canvas ", 100)), 2);
    EXPECT_FALSE(log.contains("Timed out"));
}

TEST(CanvasRegistry, RefusedAddsLeaveTheRegistryUnchanged) {
    CapturingLogger log("trace");
    FakeCanvas first(110);
    FakeCanvas other(110);
    ASSERT_TRUE(addCanvas(&first));

    EXPECT_FALSE(addCanvas(nullptr));
    EXPECT_TRUE(log.has("EE", "NativeClient: Canvas is NULL"));
    EXPECT_FALSE(addCanvas(&first));
    EXPECT_TRUE(log.has("EE", "NativeClient: Trying to add canvas 110 twice"));
    EXPECT_FALSE(addCanvas(&other));
    EXPECT_TRUE(log.has("EE", "NativeClient: Add canvas 110 with existing id"));

    EXPECT_EQ(retrieveCanvas(110, false, kShortWaitMs), &first);
}

TEST(CanvasRegistry, RetrievalThatWaitsGetsTheCanvasAddedLater) {
    CapturingLogger log("trace");
    FakeCanvas canvas(120);
    Retriever retriever(120, true, kLongWaitMs);
    ASSERT_TRUE(log.waitFor(line("Added canvas template for ", 120)));
    ASSERT_TRUE(addCanvas(&canvas));
    EXPECT_EQ(retriever.join(), &canvas);
    // Filling a template is not a new entry.
    EXPECT_FALSE(log.has(line("Added canvas ", 120)));
    EXPECT_EQ(retrieveCanvas(120, false, kShortWaitMs), nullptr);
}

TEST(CanvasRegistry, TimedOutRetrievalLeavesATemplateThatALaterAddFills) {
    CapturingLogger log("trace");
    FakeCanvas canvas(130);
    EXPECT_EQ(retrieveCanvas(130, true, kShortWaitMs), nullptr);
    EXPECT_TRUE(log.has("CC", line("Timed out during retrieval of canvas ", 130)));

    // An existing template is waited for even without `wait`.
    EXPECT_EQ(retrieveCanvas(130, false, kShortWaitMs), nullptr);
    EXPECT_EQ(log.count(line("Timed out during retrieval of canvas ", 130)), 2);

    ASSERT_TRUE(addCanvas(&canvas));
    EXPECT_FALSE(log.has(line("Added canvas ", 130)));
    EXPECT_EQ(retrieveCanvas(130, false, kShortWaitMs), &canvas);
    EXPECT_EQ(log.count(line("Timed out during retrieval of canvas ", 130)), 2);
}

TEST(CanvasRegistry, RelabelMovesACanvasToAFreeIdOrIntoAWaitingRetrieval) {
    CapturingLogger log("trace");
    FakeCanvas canvas(-1000);

    ASSERT_TRUE(addCanvas(&canvas));
    ASSERT_TRUE(relabelCanvas(-1000, 140));
    EXPECT_EQ(canvas.screenId.load(), 140);
    EXPECT_EQ(canvas.idChanges.load(), 1);
    EXPECT_EQ(retrieveCanvas(-1000, false, kShortWaitMs), nullptr);

    // 140 -> 141 while a decoder waits for 141.
    Retriever retriever(141, true, kLongWaitMs);
    ASSERT_TRUE(log.waitFor(line("Added canvas template for ", 141)));
    ASSERT_TRUE(relabelCanvas(140, 141));
    EXPECT_EQ(retriever.join(), &canvas);
    EXPECT_EQ(canvas.screenId.load(), 141);

    // The same id files it afresh.
    ASSERT_TRUE(addCanvas(&canvas));
    EXPECT_TRUE(relabelCanvas(141, 141));
    EXPECT_EQ(retrieveCanvas(141, false, kShortWaitMs), &canvas);
}

TEST(CanvasRegistry, RelabelOntoAnOccupiedIdKeepsTheCanvasWhereItWas) {
    CapturingLogger log("trace");
    FakeCanvas moving(150);
    FakeCanvas sitting(151);
    ASSERT_TRUE(addCanvas(&moving));
    ASSERT_TRUE(addCanvas(&sitting));

    EXPECT_FALSE(relabelCanvas(150, 151));
    EXPECT_TRUE(log.has("EE", "NativeClient: Add canvas 151 with existing id"));
    EXPECT_EQ(moving.screenId.load(), 150);
    EXPECT_EQ(moving.idChanges.load(), 0);
    EXPECT_EQ(retrieveCanvas(150, false, kShortWaitMs), &moving);
    EXPECT_EQ(retrieveCanvas(151, false, kShortWaitMs), &sitting);
}

TEST(CanvasRegistry, RelabelWithoutACanvasAtTheSourceChangesNothing) {
    CapturingLogger log("trace");
    EXPECT_FALSE(relabelCanvas(160, 161));
    EXPECT_TRUE(log.has("DD", line("Can't find canvas to relabel ", 160)));

    EXPECT_EQ(retrieveCanvas(162, true, kShortWaitMs), nullptr);  // leaves a template
    EXPECT_FALSE(relabelCanvas(162, 163));
    EXPECT_TRUE(log.has("EE", "NativeClient: Relabel canvas, map is corrupted (no canvas present)."));
    FakeCanvas canvas(162);
    ASSERT_TRUE(addCanvas(&canvas));  // the template is still there to fill
    EXPECT_FALSE(log.has(line("Added canvas ", 162)));
    EXPECT_EQ(retrieveCanvas(162, false, kShortWaitMs), &canvas);
    EXPECT_EQ(retrieveCanvas(163, false, kShortWaitMs), nullptr);
}

TEST(CanvasRegistry, RemoveDeletesAFiledCanvasAndWakesAWaitingRetrievalWithNull) {
    CapturingLogger log("trace");
    std::atomic<int> destroyed{0};
    EXPECT_FALSE(removeCanvas(170));

    ASSERT_TRUE(addCanvas(new FakeCanvas(170, &destroyed)));
    EXPECT_TRUE(removeCanvas(170));
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_TRUE(log.has("DD", line("Deleted canvas ", 170)));
    EXPECT_EQ(retrieveCanvas(170, false, kShortWaitMs), nullptr);

    Retriever retriever(171, true, kLongWaitMs);
    ASSERT_TRUE(log.waitFor(line("Added canvas template for ", 171)));
    EXPECT_TRUE(removeCanvas(171));
    EXPECT_TRUE(log.has("DD", line("Marking canvas for deletion ", 171)));
    EXPECT_EQ(retriever.join(), nullptr);
    EXPECT_EQ(retrieveCanvas(171, false, kShortWaitMs), nullptr);
}

TEST(CanvasRegistry, RemoveAfterATimedOutRetrievalAndAnAddDeletesTheCanvas) {
    CapturingLogger log("trace");
    std::atomic<int> destroyed{0};
    EXPECT_EQ(retrieveCanvas(180, true, kShortWaitMs), nullptr);
    ASSERT_TRUE(addCanvas(new FakeCanvas(180, &destroyed)));
    // Nobody waits any more: the canvas goes, and the id is free for the next window.
    EXPECT_TRUE(removeCanvas(180));
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(retrieveCanvas(180, false, kShortWaitMs), nullptr);
    FakeCanvas next(180);
    EXPECT_TRUE(addCanvas(&next));
    EXPECT_EQ(retrieveCanvas(180, false, kShortWaitMs), &next);
}

// Decoders of many screens wait for their windows while windows are added
// and moved between ids on other threads: every decoder gets its own window.
TEST(CanvasRegistry, ConcurrentDecodersEachGetTheirWindow) {
    constexpr int kScreens = 8;
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<FakeCanvas>> canvases;
        for (int i = 0; i < kScreens; ++i) canvases.push_back(std::make_unique<FakeCanvas>(2000 + i));
        std::vector<OrvCanvas*> got(kScreens, nullptr);
        std::vector<std::thread> threads;
        for (int i = 0; i < kScreens; ++i)
            threads.emplace_back([&got, i] { got[i] = retrieveCanvas(1000 + i, true, kLongWaitMs); });
        for (int i = 0; i < kScreens; ++i) {
            threads.emplace_back([&canvases, i] {
                // Half the windows arrive under a parked id and are moved.
                if (i % 2 == 0) {
                    canvases[i]->setScreenId(1000 + i);
                    ASSERT_TRUE(addCanvas(canvases[i].get()));
                } else {
                    ASSERT_TRUE(addCanvas(canvases[i].get()));
                    ASSERT_TRUE(relabelCanvas(2000 + i, 1000 + i));
                }
            });
        }
        for (std::thread& t : threads) t.join();
        for (int i = 0; i < kScreens; ++i) ASSERT_EQ(got[i], canvases[i].get()) << "round " << round << " screen " << i;
    }
}

}  // namespace
}  // namespace orv
