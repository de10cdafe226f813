#include "client/NativeClient/server/NativeClientPaste.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/NativeClient/server/NativeClientServerProxy.h"
#include "common/net/OrvFieldNames.h"
#include "common/net/OrvMessage.h"
#include "support/CapturingLogger.h"
#include "support/ThreadObjects.h"
#include "support/WaitUntil.h"

namespace orv {
namespace {

using test::waitUntil;

struct Cut {
    std::string data;
    bool last;
};

std::vector<Cut> cutAll(const std::string& text, int fragmentSize) {
    std::vector<Cut> cuts;
    std::size_t offset = 0;
    for (;;) {
        bool last = false;
        const std::size_t length = pasteFragmentLength(text, offset, fragmentSize, last);
        cuts.push_back({text.substr(offset, length), last});
        offset += length;
        if (last) break;
        if (cuts.size() > text.size() + 1) {
            ADD_FAILURE() << "the paste does not end";
            break;
        }
    }
    return cuts;
}

std::vector<std::size_t> lengths(const std::vector<Cut>& cuts) {
    std::vector<std::size_t> result;
    for (const Cut& c : cuts) result.push_back(c.data.size());
    return result;
}

std::string join(const std::vector<Cut>& cuts) {
    std::string text;
    for (const Cut& c : cuts) text += c.data;
    return text;
}

bool isCharacterStart(const std::string& s) { return s.empty() || (static_cast<unsigned char>(s[0]) & 0xC0) != 0x80; }

TEST(NativeClientPasteCut, FragmentsCarryOneByteLessThanTheSizeExceptTheLast) {
    struct Case {
        std::size_t length;
        int fragmentSize;
        std::vector<std::size_t> expected;
    };
    for (const Case& c : {Case{2500, 1000, {999, 999, 502}}, Case{1000, 1000, {1000}}, Case{0, 1000, {0}},
                          Case{1001, 1000, {999, 2}}, Case{5, -1, {5}}, Case{3, 0, {1, 1, 1}},
                          Case{3, 1, {1, 1, 1}}, Case{4, 2, {1, 1, 2}}}) {
        const std::vector<Cut> cuts = cutAll(std::string(c.length, 'x'), c.fragmentSize);
        EXPECT_EQ(lengths(cuts), c.expected) << c.length << " bytes in " << c.fragmentSize;
        EXPECT_EQ(join(cuts).size(), c.length);
    }
}

TEST(NativeClientPasteCut, MultiByteCharactersAreNeverSplit) {
    // "é" is 2 bytes, "€" 3, "😀" 4; each case puts one across a fragment edge.
    struct Case {
        std::string text;
        int fragmentSize;
    };
    const std::string euro = "\xE2\x82\xAC";
    const std::string smile = "\xF0\x9F\x98\x80";
    for (const Case& c : {Case{"ab\xC3\xA9" "cd", 4}, Case{"a" + euro + euro + "b", 4}, Case{smile + smile, 3},
                          Case{smile + "a", 0}, Case{std::string(998, 'x') + euro + std::string(10, 'y'), 1000}}) {
        const std::vector<Cut> cuts = cutAll(c.text, c.fragmentSize);
        EXPECT_EQ(join(cuts), c.text);
        for (const Cut& cut : cuts) {
            EXPECT_TRUE(isCharacterStart(cut.data)) << c.fragmentSize;
            EXPECT_FALSE(cut.data.empty() && !cut.last);
        }
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            const unsigned char next = static_cast<unsigned char>(cuts[i + 1].data[0]);
            EXPECT_NE(next & 0xC0, 0x80) << "fragment " << i + 1 << " starts inside a character";
        }
    }
}

TEST(NativeClientPasteCut, PacingFollowsBandwidthOverFragmentSize) {
    struct Case {
        int bandwidth;
        int fragmentSize;
        int pause;
        int rate;
    };
    for (const Case& c : {Case{1000, 1000, 1000, 1}, Case{500, 1000, 1000, 1}, Case{100000, 1000, 10, 100},
                          Case{2000000, 1000, 0, 2000}, Case{1000, 0, 1, 1000}, Case{-5, 1000, 1000, 1},
                          Case{1000, -1, 1, 1000}}) {
        int rate = 0;
        EXPECT_EQ(pastePauseMs(c.bandwidth, c.fragmentSize, rate), c.pause) << c.bandwidth << "/" << c.fragmentSize;
        EXPECT_EQ(rate, c.rate) << c.bandwidth << "/" << c.fragmentSize;
    }
}

// A proxy that only records what would go to the server.
class RecordingProxy : public NativeClientServerProxy {
public:
    RecordingProxy() : NativeClientServerProxy("http://127.0.0.1:1/") {}
    // A paste job may call sendToServer until the target is cleared: clear it
    // before this class's members go, not later in the base's destructor.
    ~RecordingProxy() override { clearPasteTarget(this); }
    bool sendToServer(const std::string& message, const std::string& label, bool) override {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_.push_back(message);
        labels_.push_back(label);
        return true;
    }
    std::vector<std::string> sent() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> sent_;
    std::vector<std::string> labels_;
};

class NativeClientPasteJob : public ::testing::Test {
protected:
    void SetUp() override { NativeClientServerProxy::setDisplayProbe([] { return true; }, 0); }
    // A paste job still running when the test ends would list itself only
    // after the process's last reaping, and never be joined.
    void TearDown() override { EXPECT_TRUE(test::reapUntilNoThreadObjectIsLeft(log)) << "jobs left behind"; }

    test::CapturingLogger log{"debug"};
};

TEST_F(NativeClientPasteJob, FragmentsReachTheServerInOrderAndJoinToTheText) {
    auto proxy = std::make_unique<RecordingProxy>();
    proxy->parameters().pasteFragmentSize = 1000;
    proxy->parameters().pasteBandwidth = 1000000;  // no pause worth waiting for
    std::string text;
    for (int i = 0; i < 2500; ++i) text += static_cast<char>('a' + i % 26);
    ASSERT_TRUE(proxy->pasteToServer(text));
    ASSERT_TRUE(waitUntil([&] { return proxy->sent().size() == 3; }));

    std::string joined;
    const std::vector<std::string> sent = proxy->sent();
    const int expectedTotals[] = {1, 2, 2};
    for (int i = 0; i < 3; ++i) {
        OrvMessage fragment(sent[static_cast<std::size_t>(i)]);
        EXPECT_EQ(fragment.getType(), 105);
        EXPECT_EQ(fragment.getInt(ORV_SVR_PASTE_FRAG_NUM), i);
        EXPECT_EQ(fragment.getInt(ORV_SVR_PASTE_FRAG_TOTAL), expectedTotals[i]);
        joined += fragment.getString(ORV_SVR_PASTE_DATA);
    }
    EXPECT_EQ(joined, text);
}

TEST_F(NativeClientPasteJob, ANewerPasteStopsTheOlderBeforeItsNextFragment) {
    auto proxy = std::make_unique<RecordingProxy>();
    proxy->parameters().pasteFragmentSize = 10;
    proxy->parameters().pasteBandwidth = 10;  // one fragment a second
    ASSERT_TRUE(proxy->pasteToServer(std::string(100, 'a')));
    ASSERT_TRUE(waitUntil([&] { return proxy->sent().size() == 1; }));
    // Run the old paste's job inline: it is overtaken and queues nothing more.
    const long long old = currentPasteGeneration();
    proxy->parameters().pasteBandwidth = 1000000;
    ASSERT_TRUE(proxy->pasteToServer("second"));
    EXPECT_FALSE(sendPasteData(old));
    ASSERT_TRUE(waitUntil([&] { return proxy->sent().size() == 2; }));
    OrvMessage last(proxy->sent().back());
    EXPECT_EQ(last.getString(ORV_SVR_PASTE_DATA), "second");
}

TEST_F(NativeClientPasteJob, OnlyTheNewestConnectionPastesAndAGoneOneStopsItsJob) {
    auto first = std::make_unique<RecordingProxy>();
    first->parameters().pasteFragmentSize = 10;
    first->parameters().pasteBandwidth = 10;
    ASSERT_TRUE(first->pasteToServer(std::string(50, 'a')));
    ASSERT_TRUE(waitUntil([&] { return first->sent().size() == 1; }));
    const long long generation = currentPasteGeneration();
    first.reset();  // clears the target: the job's next check stops it
    EXPECT_FALSE(sendPasteData(generation));

    auto second = std::make_unique<RecordingProxy>();
    auto third = std::make_unique<RecordingProxy>();
    EXPECT_FALSE(second->pasteToServer("x")) << "only the paste target pastes";
    EXPECT_TRUE(third->pasteToServer("x"));
}

}  // namespace
}  // namespace orv
