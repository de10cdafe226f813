// The decoder thread and its colour-conversion thread with real H.264 streams,
// the real OpenH264 decoder and a canvas that keeps what it is given.

#include "client/NativeClient/video/NativeClientDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/NativeClient/core/NativeClientBaseEvent.h"
#include "client/NativeClient/core/NativeClientCanvasRegistry.h"
#include "client/NativeClient/core/NativeClientEvents.h"
#include "client/NativeClient/session/NativeClientSessionStatistics.h"
#include "client/NativeClient/video/NativeClientVideoFrame.h"
#include "common/config/ClientSettings.h"
#include "support/CapturingLogger.h"
#include "support/FramePsnr.h"
#include "support/H264TestStream.h"
#include "support/RecordingCanvas.h"
#include "support/RecordingSessionOwner.h"
#include "support/WaitUntil.h"

namespace orv {
namespace {

using test::H264TestStream;
using test::RecordingCanvas;
using test::RecordingSessionOwner;

const H264TestStream& streamOf(int width, int height, int frames, int intraPeriod = 0) {
    static std::map<std::vector<int>, H264TestStream> streams;
    const std::vector<int> key{width, height, frames, intraPeriod};
    auto it = streams.find(key);
    if (it == streams.end()) {
        it = streams.emplace(key, test::makeH264TestStream(width, height, frames, intraPeriod)).first;
    }
    return it->second;
}

std::unique_ptr<uint8_t[]> copyOf(const std::vector<uint8_t>& unit) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[unit.size()]);
    std::memcpy(copy.get(), unit.data(), unit.size());
    return copy;
}

// OpenH264's rows for 8-bit 4:2:0 H.264; with rgbRows also the ones converting inside decode.
void registerOpenH264(bool rgbRows) {
    StreamDecoder::decoderRegistry.clear();
    StreamDecoder::selectionCache.clear();
    for (int32_t out : {COLOR_FORMAT_YUV420P, COLOR_FORMAT_RGB24}) {
        if (out == COLOR_FORMAT_RGB24 && !rgbRows) continue;
        for (int32_t type : {0, 2, 3}) {
            DecoderRegistryEntry row;
            row.decoderName = "OpenH264";
            row.spec = EncodingSpec{type, COLOR_FORMAT_YUV420P, 8};
            row.outColorFormat = out;
            row.nativeColor = out == COLOR_FORMAT_YUV420P;
            row.externalConversion = true;
            row.priority = 3;
            StreamDecoder::decoderRegistry.push_back(row);
        }
    }
}

// How frames reach the canvas.
enum class Path { Direct, InlineConversion, ConversionThread };

const char* pathName(Path path) {
    switch (path) {
        case Path::Direct: return "direct";
        case Path::InlineConversion: return "inline conversion";
        case Path::ConversionThread: return "conversion thread";
    }
    return "?";
}

class DecoderThreadTest : public testing::Test {
protected:
    void SetUp() override {
        registerOpenH264(false);
        configParallelDecoding.setValue(true);
    }
    void TearDown() override {
        decoder.reset();
        if (canvas != nullptr) {
            retrieveCanvas(screenId, false);  // when still filed
            delete canvas;
        }
        StreamDecoder::decoderRegistry.clear();
        StreamDecoder::selectionCache.clear();
    }

    // A canvas that draws `drawable`, filed under the screen, and a decoder
    // thread for the stream (not started).
    void makeDecoder(std::set<int32_t> drawable, int width, int height, EncodingSpec spec = {0, 0, 8},
                     bool withCanvas = true) {
        if (withCanvas) {
            canvas = new RecordingCanvas(screenId, std::move(drawable), 400);
            ASSERT_TRUE(addCanvas(canvas));
        }
        NativeDecoderSessionLink link;
        link.screenId = screenId;
        link.sessionName = "Session 0";
        link.statistics = &statistics;
        link.owner = &owner;
        link.canvasWaitMs = 100;
        decoder = std::make_unique<NativeDecoder>(link, StreamTypeAndFormat{spec.encoding, spec.colorFormat},
                                                  spec.bits, width, height);
    }

    void post(const std::vector<uint8_t>& unit) { decoder->postAccessUnit(copyOf(unit), static_cast<int32_t>(unit.size())); }

    // Stops the decoder and takes the canvas back (as the session does).
    void stop() {
        decoder->triggerLoop();
        ASSERT_EQ(canvas, decoder->getCanvas());
        decoder.reset();
    }

    int32_t screenId = 4100;
    SessionStatistics statistics;
    RecordingSessionOwner owner;
    RecordingCanvas* canvas = nullptr;  // owned; taken out of the registry and deleted by TearDown
    std::unique_ptr<NativeDecoder> decoder;
};

TEST_F(DecoderThreadTest, EveryPathDeliversEveryPictureAtHighQuality) {
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{1920, 1080}, {1366, 768}, {161, 97}};
    const Path paths[] = {Path::Direct, Path::InlineConversion, Path::ConversionThread};
    constexpr int kFrames = 4;
    for (const Size& size : sizes) {
        const H264TestStream& stream = streamOf(size.width, size.height, kFrames);
        for (Path path : paths) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " " + pathName(path));
            ++screenId;
            const int conversionsBefore = statistics.snapshot().conversionTime.count;
            configParallelDecoding.setValue(path == Path::ConversionThread);
            makeDecoder(path == Path::Direct ? std::set<int32_t>{COLOR_FORMAT_YUV420P}
                                             : std::set<int32_t>{COLOR_FORMAT_RGB24},
                        size.width, size.height);
            ASSERT_TRUE(decoder->start(-1));
            ASSERT_TRUE(decoder->isInitialized());
            EXPECT_TRUE(canvas->active.load());
            for (const auto& unit : stream.accessUnits) post(unit);
            ASSERT_TRUE(test::waitUntil([&] { return canvas->framesReceived() == kFrames; }));

            int index = 0;
            const int32_t expectedFormat = path == Path::Direct ? COLOR_FORMAT_YUV420P : COLOR_FORMAT_RGB24;
            canvas->forEachFrame([&](const DecodedVideoFrame& frame) {
                EXPECT_EQ(expectedFormat, frame.getColorFormat());
                EXPECT_GT(test::framePsnr(stream.pictures[static_cast<std::size_t>(index)], frame), 30.0) << index;
                ++index;
            });
            EXPECT_EQ(kFrames, index);
            EXPECT_EQ(1, canvas->refreshes.load());
            const SessionStatisticsSnapshot s = statistics.snapshot();
            EXPECT_EQ(path == Path::ConversionThread ? kFrames : 0, s.conversionTime.count - conversionsBefore);
            stop();
            EXPECT_FALSE(canvas->active.load());
            EXPECT_EQ(1, canvas->deactivations.load());
            EXPECT_EQ(0, owner.countEvents(EVENT_DECODER_OUT_OF_SYNC));
            delete canvas;
            canvas = nullptr;
        }
    }
    const SessionStatisticsSnapshot s = statistics.snapshot();
    EXPECT_EQ(9 * kFrames, s.framesReceived);
}

TEST_F(DecoderThreadTest, SeventeenConsecutiveFailuresAskForOneResyncEach) {
    const H264TestStream& stream = streamOf(64, 48, 36);
    makeDecoder({COLOR_FORMAT_YUV420P}, 64, 48);
    ASSERT_TRUE(decoder->start(-1));
    // Units without the parameter sets of the first one cannot be decoded.
    auto feed = [&](int from, int count) {
        for (int i = from; i < from + count; ++i) post(stream.accessUnits[static_cast<std::size_t>(i)]);
        ASSERT_TRUE(test::waitUntil([&] { return statistics.getFramesReceived() == from - 1 + count; }, 5000));
        ASSERT_TRUE(test::waitUntil([&] { return decoder->backlog() == 0; }));
    };
    feed(1, 16);
    EXPECT_EQ(0, owner.countEvents(EVENT_DECODER_OUT_OF_SYNC));
    feed(17, 1);
    ASSERT_TRUE(owner.waitForEvents(EVENT_DECODER_OUT_OF_SYNC, 1));
    feed(18, 16);
    EXPECT_EQ(1, owner.countEvents(EVENT_DECODER_OUT_OF_SYNC));
    feed(34, 1);
    ASSERT_TRUE(owner.waitForEvents(EVENT_DECODER_OUT_OF_SYNC, 2));
    for (const auto& event : owner.events()) EXPECT_EQ(screenId, event.screenId);

    // The key unit decodes and resets the count.
    post(stream.accessUnits[0]);
    ASSERT_TRUE(test::waitUntil([&] { return canvas->framesReceived() == 1; }));
    stop();  // the hand-over of that picture has finished
    EXPECT_EQ(1, canvas->refreshes.load());  // the first picture, not the first attempt
    EXPECT_EQ(2, owner.countEvents(EVENT_DECODER_OUT_OF_SYNC));
}

TEST_F(DecoderThreadTest, UnitsWithoutAPictureAreNoFailures) {
    const H264TestStream& stream = streamOf(64, 48, 2);
    // The parameter sets of the first unit, without its picture.
    const std::vector<uint8_t>& first = stream.accessUnits[0];
    std::size_t cut = 0;
    for (std::size_t i = 0; i + 4 < first.size(); ++i) {
        if (first[i] == 0 && first[i + 1] == 0 && first[i + 2] == 1 && (first[i + 3] & 0x1F) == 5) {
            cut = i > 0 && first[i - 1] == 0 ? i - 1 : i;
            break;
        }
    }
    ASSERT_GT(cut, 0u);
    const std::vector<uint8_t> parameterSets(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(cut));
    makeDecoder({COLOR_FORMAT_YUV420P}, 64, 48);
    ASSERT_TRUE(decoder->start(-1));
    for (int i = 0; i < 40; ++i) post(parameterSets);
    ASSERT_TRUE(test::waitUntil([&] { return statistics.getFramesReceived() == 40 && decoder->backlog() == 0; }));
    post(first);
    ASSERT_TRUE(test::waitUntil([&] { return canvas->framesReceived() == 1; }));
    stop();
    EXPECT_EQ(0, owner.countEvents(EVENT_DECODER_OUT_OF_SYNC));
}

TEST_F(DecoderThreadTest, StatisticsLineEvery2500UnitsTakesTheDecodeTimeExtremes) {
    const H264TestStream& stream = streamOf(64, 48, 1);
    test::CapturingLogger log("debug");
    statistics.setFrameRate(240);  // a mean window of 480 samples
    makeDecoder({COLOR_FORMAT_YUV420P}, 64, 48);
    ASSERT_TRUE(decoder->start(-1));
    for (int i = 0; i < 5000; ++i) {
        // Every unit decodes on its own; the queue is kept below its bound.
        if (decoder->backlog() > 600) {
            ASSERT_TRUE(test::waitUntil([&] { return decoder->backlog() < 100; }));
        }
        post(stream.accessUnits[0]);
    }
    ASSERT_TRUE(test::waitUntil([&] { return canvas->framesReceived() == 5000; }));
    const auto lines = log.matching(decoder->getName() + ": Decoded frame no ");
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(0u, lines[0].find(decoder->getName() + ": Decoded frame no 2500, avg decode time "));
    EXPECT_NE(std::string::npos, lines[1].find("Decoded frame no 5000, avg decode time "));
    EXPECT_NE(std::string::npos, lines[0].find("ms , queue len "));
    EXPECT_EQ(std::string::npos, lines[0].find("avg decode time -1.00ms"));  // 2500 samples fill the window
    EXPECT_DOUBLE_EQ(RunningStatistic::MIN_AFTER_RESET, statistics.snapshot().decodeTime.min);
    EXPECT_DOUBLE_EQ(0, statistics.snapshot().decodeTime.max);
    stop();
}

TEST_F(DecoderThreadTest, InitialisationFailuresReportToTheConnectionAndReleaseStart) {
    {
        SCOPED_TRACE("no canvas");
        test::CapturingLogger log("debug");
        makeDecoder({}, 64, 48, {0, 0, 8}, false);
        ASSERT_TRUE(decoder->start(-1));
        EXPECT_FALSE(decoder->isInitialized());
        EXPECT_EQ(nullptr, decoder->getCanvas());
        EXPECT_TRUE(log.contains("Can't retrieve canvas for session \"" + std::to_string(screenId) + "\""));
        EXPECT_TRUE(log.contains(": Init of decoder failed"));
        decoder.reset();
        ASSERT_EQ(1, owner.countEvents(EVENT_ERROR_DETECTED));
        EXPECT_EQ("Decoder init failed", owner.events().back().text);
        EXPECT_EQ(screenId, owner.events().back().screenId);
    }
    {
        SCOPED_TRACE("no decoder for the stream");
        test::CapturingLogger log("debug");
        ++screenId;
        makeDecoder({COLOR_FORMAT_YUV420P}, 64, 48, {6, 6, 8});
        ASSERT_TRUE(decoder->start(-1));
        EXPECT_FALSE(decoder->isInitialized());
        EXPECT_TRUE(log.contains("Can't load suitable decoder for stream type \"H264_HIGH_YUV444"));
        stop();  // the canvas comes back, deactivated
        EXPECT_EQ(1, canvas->deactivations.load());
        EXPECT_FALSE(canvas->active.load());
        EXPECT_EQ(2, owner.countEvents(EVENT_ERROR_DETECTED));
        EXPECT_EQ(screenId, owner.events().back().screenId);
        delete canvas;
        canvas = nullptr;
    }
}

TEST_F(DecoderThreadTest, QueueIsBoundedInEventsAndUnitsBeyondItAreFreed) {
    const H264TestStream& stream = streamOf(64, 48, 2);
    makeDecoder({COLOR_FORMAT_YUV420P}, 64, 48);
    int taken = 0;
    // Not started yet: nothing is taken out of the queue.
    for (int i = 0; i < 1000; ++i) {
        const auto& unit = stream.accessUnits[1];
        taken += decoder->postAccessUnit(copyOf(unit), static_cast<int32_t>(unit.size())) ? 1 : 0;
    }
    EXPECT_EQ(OrvEventQueue::EVENT_QUEUE_LIMIT, taken);
    EXPECT_EQ(1000 - taken, decoder->getDroppedUnits());
    EXPECT_EQ(static_cast<std::size_t>(taken) * stream.accessUnits[1].size(), decoder->getQueuedBytes());
    decoder.reset();  // queued units go with their events
}

TEST_F(DecoderThreadTest, ByteBoundDropsUnitsAndTheThreadResyncsOnTheNextKeyUnit) {
    const H264TestStream& stream = streamOf(320, 240, 24, 12);  // IDR pictures at 0 and 12
    ASSERT_TRUE(accessUnitStartsPicture(stream.accessUnits[12].data(),
                                        static_cast<int32_t>(stream.accessUnits[12].size()), true));
    makeDecoder({COLOR_FORMAT_YUV420P}, 320, 240);
    std::size_t limit = 0;
    for (int i = 0; i < 4; ++i) limit += stream.accessUnits[static_cast<std::size_t>(i)].size();
    decoder->setQueueByteLimit(limit);
    for (int i = 0; i < 8; ++i) post(stream.accessUnits[static_cast<std::size_t>(i)]);
    EXPECT_EQ(4, decoder->getDroppedUnits());
    EXPECT_LE(decoder->getQueuedBytes(), limit);

    ASSERT_TRUE(decoder->start(-1));
    ASSERT_TRUE(test::waitUntil([&] { return canvas->framesReceived() == 4; }, 5000)) << canvas->framesReceived();
    EXPECT_EQ(0, owner.countEvents(EVENT_DECODER_OUT_OF_SYNC));

    // After the gap: one resync request, then nothing drawn until the key unit.
    decoder->setQueueByteLimit(NativeDecoder::DEFAULT_QUEUE_BYTE_LIMIT);
    for (int i = 8; i < 16; ++i) post(stream.accessUnits[static_cast<std::size_t>(i)]);
    ASSERT_TRUE(test::waitUntil([&] { return canvas->framesReceived() == 8; }));
    EXPECT_EQ(1, owner.countEvents(EVENT_DECODER_OUT_OF_SYNC));
    int index = 0;
    const int expected[] = {0, 1, 2, 3, 12, 13, 14, 15};
    canvas->forEachFrame([&](const DecodedVideoFrame& frame) {
        EXPECT_GT(test::framePsnr(stream.pictures[static_cast<std::size_t>(expected[index])], frame), 30.0) << index;
        ++index;
    });
    stop();
}

// The bytes a copied unit holds in the queue: its buffer, grown in 4 KiB steps.
std::size_t heldBytes(std::size_t length) { return (length + 4095) / 4096 * 4096; }

// Posts units with queueAccessUnit on a thread of its own, as the receive
// thread does, counting the calls that returned and their results.
struct Poster {
    std::atomic<int> returned{0};
    std::atomic<int> refused{0};
    std::thread thread;
    void run(NativeDecoder& decoder, const std::vector<std::vector<uint8_t>>& units) {
        thread = std::thread([this, &decoder, &units] {
            for (const auto& unit : units) {
                if (!decoder.queueAccessUnit(unit.data(), static_cast<int32_t>(unit.size()))) refused.fetch_add(1);
                returned.fetch_add(1);
            }
        });
    }
    ~Poster() {
        if (thread.joinable()) thread.join();
    }
};

TEST_F(DecoderThreadTest, CopiedUnitsWaitForRoomInsteadOfBeingDroppedAndEveryPictureArrives) {
    // Units of several sizes (IDR pictures at 0 and 30 are the largest), so
    // reused buffers must grow and carry units shorter than themselves.
    const H264TestStream& stream = streamOf(320, 240, 60, 30);
    makeDecoder({COLOR_FORMAT_YUV420P}, 320, 240);
    std::size_t largest = 0;
    for (const auto& unit : stream.accessUnits) largest = std::max(largest, heldBytes(unit.size()));
    const std::size_t limit = 3 * largest;
    decoder->setQueueByteLimit(limit);

    Poster poster;
    poster.run(*decoder, stream.accessUnits);
    // Not started: the queue fills up to its bound and the poster waits.
    ASSERT_TRUE(test::waitUntil([&] { return decoder->getQueuedBytes() + largest > limit; }));
    const int before = poster.returned.load();
    EXPECT_LT(before, 60);
    EXPECT_LE(decoder->getQueuedBytes(), limit);
    EXPECT_EQ(0, decoder->getDroppedUnits());

    ASSERT_TRUE(decoder->start(-1));
    ASSERT_TRUE(test::waitUntil([&] { return canvas->framesReceived() == 60; }, 20000)) << canvas->framesReceived();
    poster.thread.join();
    EXPECT_EQ(60, poster.returned.load());
    EXPECT_EQ(0, poster.refused.load());
    EXPECT_EQ(0, decoder->getDroppedUnits());
    EXPECT_EQ(0, owner.countEvents(EVENT_DECODER_OUT_OF_SYNC));
    int index = 0;
    canvas->forEachFrame([&](const DecodedVideoFrame& frame) {
        EXPECT_GT(test::framePsnr(stream.pictures[static_cast<std::size_t>(index)], frame), 30.0) << index;
        ++index;
    });
    EXPECT_EQ(60, index);
    ASSERT_TRUE(test::waitUntil([&] { return decoder->getQueuedBytes() == 0; }));
    stop();
}

TEST_F(DecoderThreadTest, AWaitForRoomEndsWhenTheThreadTakesNoMoreUnits) {
    // A receive thread waits for room while holding the session's decoder
    // lock: it must not wait for a thread that will never take a unit.
    enum class End { StopAccepting, InitialisationFails };
    const H264TestStream& stream = streamOf(64, 48, 4);
    for (End end : {End::StopAccepting, End::InitialisationFails}) {
        SCOPED_TRACE(end == End::StopAccepting ? "stopAccepting" : "failed initialisation");
        ++screenId;
        makeDecoder({COLOR_FORMAT_YUV420P}, 64, 48, {0, 0, 8}, end == End::StopAccepting);
        decoder->setQueueByteLimit(2 * heldBytes(stream.accessUnits[0].size()));
        Poster poster;
        poster.run(*decoder, stream.accessUnits);
        ASSERT_TRUE(test::waitUntil([&] { return poster.returned.load() == 2; }));
        EXPECT_EQ(0, poster.refused.load());
        if (end == End::StopAccepting) {
            decoder->stopAccepting();
        } else {
            decoder->start(-1);
            EXPECT_FALSE(decoder->isInitialized());
        }
        ASSERT_TRUE(test::waitUntil([&] { return poster.returned.load() == 4; }));
        EXPECT_EQ(2, poster.refused.load());
        EXPECT_EQ(2, decoder->getDroppedUnits());
        EXPECT_FALSE(decoder->queueAccessUnit(stream.accessUnits[0].data(),
                                              static_cast<int32_t>(stream.accessUnits[0].size())))
            << "later units are refused at once";
        poster.thread.join();
        decoder.reset();  // the queued units go with the queue
        if (canvas != nullptr) {
            retrieveCanvas(screenId, false);
            delete canvas;
            canvas = nullptr;
        }
    }
}

TEST_F(DecoderThreadTest, ConversionSettingIsLatchedAtInitialisation) {
    const H264TestStream& stream = streamOf(160, 120, 6);
    configParallelDecoding.setValue(false);
    makeDecoder({COLOR_FORMAT_RGB24}, 160, 120);
    ASSERT_TRUE(decoder->start(-1));
    post(stream.accessUnits[0]);
    ASSERT_TRUE(test::waitUntil([&] { return canvas->framesReceived() == 1; }));
    configParallelDecoding.setValue(true);  // no conversion thread exists: frames stay inline
    for (std::size_t i = 1; i < stream.accessUnits.size(); ++i) post(stream.accessUnits[i]);
    ASSERT_TRUE(test::waitUntil([&] { return canvas->framesReceived() == 6; }));
    EXPECT_EQ(0, statistics.snapshot().conversionTime.count);
    stop();
}

TEST_F(DecoderThreadTest, StoppingWhileFramesAreConvertedEndsCleanly) {
    const H264TestStream& stream = streamOf(1366, 768, 4);
    for (int round = 0; round < 3; ++round) {
        ++screenId;
        makeDecoder({COLOR_FORMAT_RGB24}, 1366, 768);
        ASSERT_TRUE(decoder->start(-1));
        for (int repeat = 0; repeat < 3; ++repeat) {
            for (const auto& unit : stream.accessUnits) post(unit);
        }
        if (round > 0) {
            ASSERT_TRUE(test::waitUntil([&] { return canvas->framesReceived() >= round; }));
        }
        stop();  // joins the conversion thread before the stream decoder goes
        EXPECT_FALSE(canvas->active.load());
        EXPECT_LE(canvas->framesReceived(), 12);
        delete canvas;
        canvas = nullptr;
    }
}

TEST_F(DecoderThreadTest, OtherEventCodesAreReportedAndTheirPayloadFreed) {
    test::CapturingLogger log("error");
    makeDecoder({COLOR_FORMAT_YUV420P}, 64, 48);
    ASSERT_TRUE(decoder->start(-1));
    VideoFrame* frame = DecodedFrameAllocator::instance().allocFrame(COLOR_FORMAT_YUV420P, 64, 48);
    decoder->postEvent(new NativeClientDecodedVideoFrameEvent(frame));
    decoder->postEvent(new NativeClientScreenSessionFinishedEvent("x", 0));
    ASSERT_TRUE(test::waitUntil([&] { return log.matching("Received unhandled event in ").size() == 2; }));
    const auto lines = log.matching("Received unhandled event in client/NativeClient/NativeClientDecoder at line ");
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find(", value 1"));
    EXPECT_NE(std::string::npos, lines[1].find(", value 8"));
    stop();
}

TEST(AccessUnitStartTest, RecognisesUnitsThatStartDecodingAfresh) {
    const H264TestStream& stream = streamOf(64, 48, 2);
    struct Case {
        std::vector<uint8_t> unit;
        bool h264;
        bool starts;
    } cases[] = {
        {stream.accessUnits[0], true, true},
        {stream.accessUnits[1], true, false},
        {{0, 0, 0, 1, 0x65, 1, 2, 3, 4}, true, true},      // IDR slice
        {{0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x67, 1}, true, true},  // delimiter, then parameter set
        {{0, 0, 0, 1, 0x67, 1, 2, 3}, true, false},        // too short to hold a picture
        {{0, 0, 0, 1, 0x41, 1, 2, 3, 4}, true, false},     // P slice
        {{0, 0, 0, 1, 0x40, 1, 2, 3, 4}, false, true},     // HEVC video parameter set
        {{0, 0, 0, 1, 0x02, 1, 2, 3, 4}, false, false},    // HEVC trailing picture
    };
    int index = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(c.starts, accessUnitStartsPicture(c.unit.data(), static_cast<int32_t>(c.unit.size()), c.h264))
            << index;
        ++index;
    }
    EXPECT_FALSE(accessUnitStartsPicture(nullptr, 20, true));
}

}  // namespace
}  // namespace orv
