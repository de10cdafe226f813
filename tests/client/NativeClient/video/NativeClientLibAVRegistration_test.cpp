// Start-up registration of the FFmpeg H.264 decoder beside OpenH264: with
// this machine's FFmpeg, without it, switched off or re-prioritised by the
// configuration, and with a libavutil of another major version. Libraries
// and settings load once per process, so every case runs in a child.

#include "client/NativeClient/video/NativeClientStreamDecoderLibAVH264.h"

#include "client/NativeClient/video/NativeClientAvVideoFrame.h"
#include "client/NativeClient/video/NativeClientLibAVLoader.h"
#include "common/config/ConfigBoolValue.h"
#include "common/config/ConfigCookies.h"
#include "common/config/ConfigIntValue.h"
#include "common/config/ClientConfig.h"
#include "support/CapturingLogger.h"
#include "support/ConfigTestLayers.h"
#include "support/HiddenLibAv.h"
#include "support/InFreshProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace orv {
namespace {

using test::inFreshProcess;

// A configuration file with one setting, as a user would write it, in `dir`,
// for the rest of the (child) process. The child owns the directory: it ends
// without running exit handlers, so a directory of the process's own would
// outlive it.
void setConfig(const test::TempDir& dir, const std::string& key, const std::string& value) {
    std::string open, close, rest = key;
    for (std::size_t dot; (dot = rest.find('.')) != std::string::npos; rest = rest.substr(dot + 1)) {
        open += "<" + rest.substr(0, dot) + ">";
        close = "</" + rest.substr(0, dot) + ">" + close;
    }
    const std::string path = dir.file("client.xml");
    ASSERT_TRUE(test::writeWholeFile(
        path, "<config>" + open + "<" + rest + ">" + value + "</" + rest + ">" + close + "</config>"));
    test::clientLayers();
    recordConfigFile(path, true);
    new test::ConfigFileLayer(path);  // kept: the settings read it on first use
}

std::vector<DecoderRegistryEntry> rowsOf(const std::string& name) {
    std::vector<DecoderRegistryEntry> rows;
    for (const DecoderRegistryEntry& entry : StreamDecoder::decoderRegistry)
        if (entry.decoderName == name) rows.push_back(entry);
    return rows;
}

// The eleven rows, in order, with p the configured priority.
void expectLibAvRows(int32_t p) {
    const int32_t last = std::max(p, 1) - 1;
    const struct {
        EncodingSpec spec;
        int32_t out;
        bool native;
        int32_t priority;
    } want[] = {
        {{0, 0, 8}, 0, true, p},      {{2, 0, 8}, 0, true, p},      {{3, 0, 8}, 0, true, p},
        {{9, 125, 8}, 160, true, p},  {{6, 6, 8}, 6, true, p},      {{0, 0, 8}, 125, false, p},
        {{2, 0, 8}, 125, false, p},   {{3, 0, 8}, 125, false, p},   {{6, 6, 8}, 125, false, p},
        {{6, 6, 8}, 125, false, p},   {{6, 6, 8}, 125, false, last},
    };
    ASSERT_GE(StreamDecoder::decoderRegistry.size(), 11u);
    for (std::size_t i = 0; i < 11; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const DecoderRegistryEntry& row = StreamDecoder::decoderRegistry[i];  // FFmpeg's come first
        EXPECT_EQ("LibAVH264", row.decoderName);
        EXPECT_EQ(want[i].spec, row.spec);
        EXPECT_EQ(want[i].out, row.outColorFormat);
        EXPECT_EQ(want[i].native, row.nativeColor);
        EXPECT_TRUE(row.externalConversion);
        EXPECT_EQ(want[i].priority, row.priority);
    }
}

// What selection makes for the stream and a canvas drawing the formats.
std::string selected(EncodingSpec spec, std::vector<int32_t> canvas) {
    StreamDecoder::selectionCache.clear();
    auto decoder = StreamDecoder::findOptimalDecoder(
        [canvas](int32_t f) { return std::find(canvas.begin(), canvas.end(), f) != canvas.end(); },
        {spec.encoding, spec.colorFormat}, spec.bits, 640, 480);
    if (!decoder) return "none";
    const bool libAv = dynamic_cast<StreamDecoderLibAVH264*>(decoder.get()) != nullptr;
    if (libAv != (decoder->getName() == "LibAVH264")) return "wrong class";
    return decoder->getName() + " " + colorFormatName(decoder->getOutColorFormat());
}

TEST(LibAvRegistration, WithFfmpegItsRowsComeFirstAndWinOverOpenH264) {
    inFreshProcess([] {
        test::CapturingLogger log("debug");
        ASSERT_TRUE(StreamDecoder::registerDecoders());
        EXPECT_TRUE(log.has("DD", "Registering LibAVH264")) << log.text();
        EXPECT_TRUE(log.has("DD", "Registered LibAVH264 successfully"));
        EXPECT_TRUE(log.has("DD", "StreamDecoder: Registered LibAV successfully"));
        ASSERT_EQ(17u, StreamDecoder::decoderRegistry.size());
        expectLibAvRows(5);
        EXPECT_EQ(6u, rowsOf("OpenH264").size());

        const struct {
            EncodingSpec spec;
            std::vector<int32_t> canvas;
            const char* expected;
        } cases[] = {
            {{0, 0, 8}, {0, 125}, "LibAVH264 YUV420p"},
            {{3, 0, 8}, {125}, "LibAVH264 RGB24"},
            {{6, 6, 8}, {6}, "LibAVH264 YUV444p"},
            {{6, 6, 8}, {125}, "LibAVH264 RGB24"},
            {{9, 125, 8}, {160}, "LibAVH264 GBRP"},
            {{9, 125, 8}, {125}, "LibAVH264 GBRP"},  // converted afterwards
            {{1, 0, 8}, {0}, "none"},                // H264_EXTENDED: no row
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(encodingSpecToString(c.spec));
            EXPECT_EQ(c.expected, selected(c.spec, c.canvas));
        }
    });
}

TEST(LibAvRegistration, ConfiguredPriorityIsCarriedAndTheLastRowStaysBelowIt) {
    const struct {
        const char* priority;
        int32_t expected;
    } cases[] = {{"0", 0}, {"1", 1}, {"-5", -5}, {"9", 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.priority);
        inFreshProcess([&c] {
            const test::TempDir dir;
            setConfig(dir, "Client.Decoder.LibAVH264.priority", c.priority);
            test::CapturingLogger log("debug");
            ASSERT_TRUE(StreamDecoder::registerDecoders()) << log.text();
            expectLibAvRows(c.expected);
        });
    }
}

TEST(LibAvRegistration, SwitchedOffOrPriorityMinusOneRegistersNothing) {
    const struct {
        const char* key;
        const char* value;
        bool disabledLine;
    } cases[] = {{"Client.Decoder.LibAVH264.enabled", "false", true},
                 {"Client.Decoder.LibAVH264.priority", "-1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        inFreshProcess([&c] {
            const test::TempDir dir;
            setConfig(dir, c.key, c.value);
            test::CapturingLogger log("debug");
            EXPECT_TRUE(StreamDecoder::registerDecoders());
            EXPECT_TRUE(rowsOf("LibAVH264").empty());
            EXPECT_EQ(6u, StreamDecoder::decoderRegistry.size());
            EXPECT_EQ(c.disabledLine, log.has("DD", "Decoder 'LibAVH264' disabled by config")) << log.text();
            EXPECT_FALSE(log.contains("Registered LibAV"));
            EXPECT_EQ("OpenH264 YUV420p", selected({0, 0, 8}, {0}));
        });
    }
}

// Registration without FFmpeg: OpenH264 alone, and the FFmpeg settings with
// the defaults of an absent decoder.
void expectRegisteredWithoutFfmpeg(const test::CapturingLogger& log) {
    EXPECT_TRUE(log.has("DD", "Decoder 'LibAVH264' not available")) << log.text();
    EXPECT_FALSE(log.contains("disabled by config"));
    EXPECT_TRUE(rowsOf("LibAVH264").empty());
    EXPECT_EQ(6u, rowsOf("OpenH264").size());
    auto* enabled = dynamic_cast<ConfigBoolValue*>(findConfigEntry("Client.Decoder.LibAVH264.enabled"));
    auto* priority = dynamic_cast<ConfigIntValue*>(findConfigEntry("Client.Decoder.LibAVH264.priority"));
    ASSERT_NE(nullptr, enabled);
    ASSERT_NE(nullptr, priority);
    EXPECT_FALSE(enabled->getStoredValue());
    EXPECT_EQ(-2, priority->getStoredValue());
    EXPECT_EQ("OpenH264 YUV420p", selected({0, 0, 8}, {0}));
    EXPECT_EQ("none", selected({6, 6, 8}, {6, 125}));
}

TEST(LibAvRegistration, WithoutFfmpegOpenH264IsAlone) {
    inFreshProcess([] {
        test::hideLibAvLibraries();
        test::clientLayers();
        test::CapturingLogger log("debug");
        EXPECT_TRUE(StreamDecoder::registerDecoders());
        expectRegisteredWithoutFfmpeg(log);
        // Nor are there FFmpeg frames to be had.
        log.clear();
        EXPECT_EQ(nullptr, AVFrameAllocator::instance().allocFrame(COLOR_FORMAT_RGB24, 16, 16));
        EXPECT_TRUE(log.has("EE", "AVFrameAllocator: Could not allocate video frame")) << log.text();
    });
}

TEST(LibAvRegistration, LibraryOfAnotherMajorVersionCountsAsNoFfmpeg) {
    inFreshProcess([] {
        test::TempDir dir;
        const std::string stubPath = dir.file("libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR));
        {
            std::ifstream in(std::string(ORV_TEST_PROGRAM_DIR) + "/liborv_stub_avutil.so", std::ios::binary);
            std::ofstream out(stubPath, std::ios::binary);
            ASSERT_TRUE(in && out);
            out << in.rdbuf();
        }
        setConfig(dir, "Client.LibAvDirectory", dir.path());
        test::CapturingLogger log("debug");
        EXPECT_TRUE(StreamDecoder::registerDecoders());
        EXPECT_TRUE(log.contains("Can't use '" + stubPath + "': its libavutil major version")) << log.text();
        expectRegisteredWithoutFfmpeg(log);
    });
}

}  // namespace
}  // namespace orv
