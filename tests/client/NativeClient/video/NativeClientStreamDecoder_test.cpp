#include "client/NativeClient/video/NativeClientStreamDecoder.h"
#include "client/NativeClient/video/NativeClientStreamDecoderOpenH264.h"

#include "common/core/OrvLogger.h"
#include "support/HiddenLibAv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orv {
namespace {

// Without a process logger, lines go to standard output ("DD: ", "CC: ").
struct CapturedOutput {
    CapturedOutput() { testing::internal::CaptureStdout(); }
    std::string take() { return testing::internal::GetCapturedStdout(); }
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

DecoderRegistryEntry row(const char* name, EncodingSpec spec, int32_t out, bool native,
                         bool external, int32_t priority) {
    DecoderRegistryEntry entry;
    entry.decoderName = name;
    entry.spec = spec;
    entry.outColorFormat = out;
    entry.nativeColor = native;
    entry.externalConversion = external;
    entry.priority = priority;
    return entry;
}

// A canvas that draws a fixed set of formats and counts the questions.
struct FakeCanvas {
    std::set<int32_t> formats;
    std::shared_ptr<std::atomic<int>> asked = std::make_shared<std::atomic<int>>(0);
    CanvasFormatTest test() const {
        auto drawn = formats;
        auto counter = asked;
        return [drawn, counter](int32_t format) {
            ++*counter;
            return drawn.count(format) != 0;
        };
    }
};

// The choice as logged by createDecoder: "Using decoder <name>, out format <format>".
std::string chosen(const std::string& logged) {
    const std::string lead = "DD: Using decoder ";
    const auto at = logged.rfind(lead);
    if (at == std::string::npos) return "none";
    return logged.substr(at + lead.size(), logged.find('\n', at) - at - lead.size());
}

class DecoderRegistryTest : public testing::Test {
protected:
    // The registration here is that of a machine without FFmpeg's libraries.
    static void SetUpTestSuite() { test::hideLibAvLibraries(); }

    void SetUp() override {
        StreamDecoder::decoderRegistry.clear();
        StreamDecoder::selectionCache.clear();
    }
    void TearDown() override {
        StreamDecoder::decoderRegistry.clear();
        StreamDecoder::selectionCache.clear();
    }

    // Runs one selection; answers the logged choice and whether a decoder came back.
    std::string select(const FakeCanvas& canvas, EncodingSpec spec, std::string* logged = nullptr,
                       bool* created = nullptr) {
        CapturedOutput output;
        auto decoder = StreamDecoder::findOptimalDecoder(canvas.test(), {spec.encoding, spec.colorFormat},
                                                         spec.bits, 1920, 1080);
        const std::string text = output.take();
        if (logged) *logged = text;
        if (created) *created = decoder != nullptr;
        if (decoder) {
            EXPECT_EQ(1920, decoder->getWidth());
            EXPECT_EQ(spec.encoding, decoder->getStreamType());
            EXPECT_EQ(spec.bits, decoder->getBits());
        }
        return chosen(text);
    }
};

TEST_F(DecoderRegistryTest, RegistrationWithoutFfmpegAddsTheSixOpenH264Rows) {
    CapturedOutput output;
    EXPECT_TRUE(StreamDecoder::registerDecoders());
    const std::string logged = output.take();
    EXPECT_TRUE(contains(logged, "DD: Decoder 'LibAVH264' not available\n"));
    EXPECT_FALSE(contains(logged, "disabled by config"));
    EXPECT_TRUE(contains(logged, "DD: Registering OpenH264\n"));
    EXPECT_TRUE(contains(logged, "DD: StreamDecoder: Registered OpenH264 successfully\n"));
    EXPECT_FALSE(contains(logged, "Registered LibAV"));

    const struct {
        int32_t streamType, out;
        bool native;
    } expected[] = {{0, 0, true}, {2, 0, true}, {3, 0, true}, {0, 125, false}, {2, 125, false}, {3, 125, false}};
    ASSERT_EQ(6u, StreamDecoder::decoderRegistry.size());
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const DecoderRegistryEntry& entry = StreamDecoder::decoderRegistry[i];
        EXPECT_EQ("OpenH264", entry.decoderName);
        EXPECT_EQ((EncodingSpec{expected[i].streamType, 0, 8}), entry.spec);
        EXPECT_EQ(expected[i].out, entry.outColorFormat);
        EXPECT_EQ(expected[i].native, entry.nativeColor);
        EXPECT_TRUE(entry.externalConversion);
        EXPECT_EQ(3, entry.priority);
    }
    EXPECT_EQ("OpenH264, (converted cf), out format RGB24, priority 3 (H264_MAIN, YUV420p, 8 bits)",
              StreamDecoder::decoderRegistry[4].toString());
}

// The rows start-up registers, without FFmpeg: a canvas drawing YUV420p gets it
// natively, one drawing only RGB24 gets the converting row.
TEST_F(DecoderRegistryTest, RegisteredRowsServeNativeAndConvertingCanvases) {
    {
        CapturedOutput output;
        ASSERT_TRUE(StreamDecoder::registerDecoders());
        output.take();
    }
    const struct {
        std::set<int32_t> canvas;
        const char* expected;
    } cases[] = {
        {{0}, "OpenH264, out format YUV420p"},
        {{125}, "OpenH264, out format RGB24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        StreamDecoder::selectionCache.clear();
        EXPECT_EQ(c.expected, select(FakeCanvas{c.canvas}, {0, 0, 8}));
    }
}

TEST_F(DecoderRegistryTest, SelectionByStreamKindAndCanvasFormats) {
    // An FFmpeg-like family first (at 5), then the OpenH264 rows at 3, and
    // rows of other kinds with negative and mixed priorities.
    StreamDecoder::decoderRegistry = {
        row("LibAVH264", {0, 0, 8}, 0, true, true, 5),
        row("LibAVH264", {0, 0, 8}, 125, false, true, 5),
        row("OpenH264", {3, 0, 8}, 125, false, true, 2),
        row("LibAVH264", {3, 0, 8}, 0, true, false, 9),
        row("LibAVH264", {3, 0, 8}, 0, true, true, 4),
        row("OpenH264", {0, 0, 8}, 0, true, true, 3),
        row("OpenH264", {2, 0, 8}, 0, true, true, 3),
        row("OpenH264", {0, 0, 8}, 125, false, true, 3),
        row("OpenH264", {2, 0, 8}, 125, false, true, 3),
        row("OpenH264", {20, 0, 8}, 0, true, false, -7),
        row("OpenH264", {20, 0, 8}, 125, false, false, 2),
        row("OpenH264", {6, 6, 8}, 6, true, false, 1),
        row("OpenH264", {6, 6, 8}, 125, false, true, -3),
    };
    const struct {
        EncodingSpec spec;
        std::set<int32_t> canvas;
        const char* expected;
    } cases[] = {
        {{0, 0, 8}, {0}, "LibAVH264, out format YUV420p"},          // pass 1
        {{0, 0, 8}, {0, 125}, "LibAVH264, out format YUV420p"},     // pass 1 wins over pass 2
        {{0, 0, 8}, {125}, "LibAVH264, out format RGB24"},          // pass 2, kept by pass 3
        {{0, 0, 8}, {}, "LibAVH264, out format YUV420p"},           // pass 3 alone
        {{0, 0, 8}, {147}, "LibAVH264, out format YUV420p"},
        {{3, 0, 8}, {125}, "LibAVH264, out format YUV420p"},        // pass 3 replaces a lower pass-2 choice
        {{3, 0, 8}, {0}, "LibAVH264, out format YUV420p"},
        {{2, 0, 8}, {0}, "OpenH264, out format YUV420p"},
        {{2, 0, 8}, {125}, "OpenH264, out format RGB24"},
        {{2, 0, 8}, {}, "OpenH264, out format YUV420p"},            // equal priority: first row
        {{20, 0, 8}, {0}, "OpenH264, out format YUV420p"},          // negative priority still taken
        {{20, 0, 8}, {125}, "OpenH264, out format RGB24"},
        {{20, 0, 8}, {}, "none"},                                   // nothing externally convertible
        {{6, 6, 8}, {6, 125}, "OpenH264, out format YUV444p"},
        {{6, 6, 8}, {125}, "OpenH264, out format RGB24"},
        {{6, 6, 8}, {}, "OpenH264, out format RGB24"},              // pass 3: only external row
        {{0, 0, 10}, {0}, "none"},
        {{1, 0, 8}, {0}, "none"},
        {{0, 6, 8}, {0, 6}, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(encodingSpecToString(c.spec) + " canvas of " + std::to_string(c.canvas.size()));
        StreamDecoder::selectionCache.clear();
        FakeCanvas canvas{c.canvas};
        EXPECT_EQ(c.expected, select(canvas, c.spec));
    }
}

TEST_F(DecoderRegistryTest, SearchLinesAndAnEmptyRegistry) {
    FakeCanvas canvas{{0}};
    std::string logged;
    bool created = true;
    EXPECT_EQ("none", select(canvas, {0, 0, 8}, &logged, &created));
    EXPECT_FALSE(created);
    EXPECT_TRUE(contains(logged, "DD: StreamDecoder: Searching for optimal decoder, 0 registered\n"));
    EXPECT_TRUE(contains(logged, "DD: StreamDecoder: Checking encoder native color: H264_BASELINE, YUV420p, 8 bits\n"));
    EXPECT_TRUE(contains(logged, "DD: StreamDecoder: Checking encoder internal software color conversion\n"));
    EXPECT_TRUE(contains(logged, "DD: StreamDecoder: Checking external software color conversion\n"));
    EXPECT_FALSE(StreamDecoder::selectionCache.isValid());

    StreamDecoder::decoderRegistry = {row("OpenH264", {0, 0, 8}, 125, false, true, 3),
                                      row("OpenH264", {0, 0, 8}, 0, true, true, 3)};
    EXPECT_EQ("OpenH264, out format YUV420p", select(canvas, {0, 0, 8}, &logged, &created));
    EXPECT_TRUE(created);
    EXPECT_TRUE(contains(logged, "DD: Decoder registered OpenH264, (converted cf), out format RGB24, priority 3 (H264_BASELINE, YUV420p, 8 bits)\n"));
    EXPECT_TRUE(contains(logged, "DD: Decoder candidate OpenH264, (native cf), out format YUV420p, priority 3"));
    EXPECT_TRUE(contains(logged, "DD: Decoder pre-selected OpenH264, (native cf), out format YUV420p, priority 3"));
    // Pass 1 found one: the other passes are skipped.
    EXPECT_FALSE(contains(logged, "internal software color conversion"));

    // No format test at all: a canvas that draws nothing, pass 3 decides.
    CapturedOutput output;
    auto decoder = StreamDecoder::findOptimalDecoder(CanvasFormatTest(), {0, 0}, 8, 64, 64);
    output.take();
    ASSERT_NE(nullptr, decoder);
    EXPECT_EQ(125, decoder->getOutColorFormat());
}

TEST_F(DecoderRegistryTest, TheRememberedChoiceIsKeyedOnTheCanvasFormats) {
    StreamDecoder::decoderRegistry = {row("OpenH264", {0, 0, 8}, 0, true, true, 3),
                                      row("OpenH264", {0, 0, 8}, 125, false, true, 3)};
    FakeCanvas yuvCanvas{{0}};
    FakeCanvas rgbCanvas{{125}};
    std::string logged;
    EXPECT_EQ("OpenH264, out format YUV420p", select(yuvCanvas, {0, 0, 8}, &logged));
    EXPECT_TRUE(contains(logged, "Searching for optimal decoder"));

    // Same stream, same drawable formats, another size: from the cache, no search.
    EXPECT_EQ("OpenH264, out format YUV420p", select(yuvCanvas, {0, 0, 8}, &logged));
    EXPECT_TRUE(contains(logged, "DD: StreamDecoder: Using pre-selected encoder 'OpenH264', 'YUV420p'\n"));
    EXPECT_FALSE(contains(logged, "Searching"));

    // A canvas that cannot draw YUV420p gets its own choice, not the cached one.
    EXPECT_EQ("OpenH264, out format RGB24", select(rgbCanvas, {0, 0, 8}, &logged));
    EXPECT_TRUE(contains(logged, "Searching for optimal decoder"));
    EXPECT_EQ("OpenH264, out format RGB24", select(rgbCanvas, {0, 0, 8}, &logged));
    EXPECT_TRUE(contains(logged, "Using pre-selected encoder 'OpenH264', 'RGB24'"));

    // Another stream kind with no row leaves the remembered choice alone.
    EXPECT_EQ("none", select(rgbCanvas, {3, 0, 8}, &logged));
    EXPECT_EQ("OpenH264, out format RGB24", select(rgbCanvas, {0, 0, 8}, &logged));
    EXPECT_TRUE(contains(logged, "Using pre-selected"));
}

TEST_F(DecoderRegistryTest, ConcurrentSelectionsEachGetTheirCanvasFormat) {
    StreamDecoder::decoderRegistry = {row("OpenH264", {0, 0, 8}, 0, true, true, 3),
                                      row("OpenH264", {0, 0, 8}, 125, false, true, 3)};
    // Silence the many lines: a logger that lets nothing through.
    OrvLogger* quiet = OrvLogger::create("decoder-registry-test");
    setProcessLogger(quiet);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &wrong] {
            const int32_t drawn = (t % 2 == 0) ? 0 : 125;
            auto canvas = [drawn](int32_t format) { return format == drawn; };
            for (int i = 0; i < 300; ++i) {
                auto decoder = StreamDecoder::findOptimalDecoder(canvas, {0, 0}, 8, 64, 64);
                if (!decoder || decoder->getOutColorFormat() != drawn) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    setProcessLogger(nullptr);
    delete quiet;
    EXPECT_EQ(0, wrong.load());
}

TEST_F(DecoderRegistryTest, CreateDecoderKnowsExactNamesOnly) {
    CapturedOutput output;
    auto decoder = StreamDecoder::createDecoder("OpenH264", 64, 32, 125, {2, 0}, 8);
    ASSERT_NE(nullptr, decoder);
    EXPECT_EQ("OpenH264", decoder->getName());
    EXPECT_EQ(125, decoder->getOutColorFormat());
    EXPECT_EQ(2, decoder->getStreamType());
    EXPECT_EQ(0, decoder->getStreamColorFormat());
    EXPECT_EQ(32, decoder->getHeight());
    EXPECT_EQ(0, decoder->getDecodedFrameCount());
    EXPECT_EQ(nullptr, StreamDecoder::createDecoder("openh264", 64, 32, 0, {0, 0}, 8));
    auto libAv = StreamDecoder::createDecoder("LibAVH264", 64, 32, 160, {9, 125}, 8);
    ASSERT_NE(nullptr, libAv);
    EXPECT_EQ("LibAVH264", libAv->getName());
    EXPECT_EQ(160, libAv->getOutColorFormat());
    EXPECT_EQ(9, libAv->getStreamType());
    EXPECT_TRUE(libAv->isH264());
    // Without FFmpeg's libraries it is made, but does not open.
    EXPECT_FALSE(libAv->setupEncoder());
    EXPECT_EQ(nullptr, StreamDecoder::createDecoder("libavh264", 64, 32, 0, {0, 0}, 8));
    libAv.reset();
    decoder.reset();
    const std::string logged = output.take();
    EXPECT_TRUE(contains(logged, "DD: Using decoder OpenH264, out format RGB24\n"));
    EXPECT_TRUE(contains(logged, "DD: Using decoder openh264, out format YUV420p\nCC: StreamDecoder: No suitable decoder found\n"));
    EXPECT_TRUE(contains(logged, "TT: OpenH264: Cleaning data structures\nTT: OpenH264: Getting deleted\n"));
}

TEST_F(DecoderRegistryTest, H264StreamTypes) {
    const struct {
        int32_t type;
        bool h264;
    } cases[] = {{0, true}, {1, true}, {2, true}, {3, true}, {4, true}, {5, true}, {6, true},
                 {9, true}, {-1, true}, {7, false}, {8, false}, {10, false}, {20, false}, {24, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        StreamDecoderOpenH264 decoder(16, 16, 0, {c.type, 0}, 8);
        EXPECT_EQ(c.h264, decoder.isH264());
    }
}

TEST_F(DecoderRegistryTest, ConfiguredPriorityDefaults) {
    CapturedOutput output;
    EXPECT_EQ(-1, StreamDecoder::configuredPriority("TestFamilyOff", -1));
    EXPECT_EQ(-2, StreamDecoder::configuredPriority("TestFamilyAbsent", -2));
    EXPECT_EQ(7, StreamDecoder::configuredPriority("TestFamilyOn", 7));
    EXPECT_EQ(-5, StreamDecoder::configuredPriority("TestFamilyNegative", -5));
    EXPECT_EQ("DD: Decoder 'TestFamilyOff' disabled by config\n", output.take());
}

}  // namespace
}  // namespace orv
