// The decoder families' settings, read from the client configuration. A
// program of its own: the settings load once per process.

#include "client/NativeClient/video/NativeClientStreamDecoder.h"

#include "common/config/ConfigBoolValue.h"
#include "common/config/ConfigIntValue.h"
#include "common/config/ClientConfig.h"
#include "support/ConfigTestLayers.h"
#include "support/HiddenLibAv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace orv {
namespace {

struct CapturedOutput {
    CapturedOutput() { testing::internal::CaptureStdout(); }
    std::string take() { return testing::internal::GetCapturedStdout(); }
};

class DecoderSettingsTest : public testing::Test {
protected:
    // A configuration file as the user would write it.
    static void SetUpTestSuite() {
        // As on a machine without FFmpeg's libraries.
        test::hideLibAvLibraries();
        test::clientLayers();
        directory = std::make_unique<test::TempDir>();
        const std::string path = directory->file("client.xml");
        ASSERT_TRUE(test::writeWholeFile(
            path, "<config><Client><Decoder><OpenH264><priority>-4</priority></OpenH264>"
                  "<LibAVH264><enabled>true</enabled></LibAVH264></Decoder></Client></config>"));
        recordConfigFile(path, true);
        layer = std::make_unique<test::ConfigFileLayer>(path);
    }
    static void TearDownTestSuite() {
        layer.reset();
        directory.reset();
    }
    static std::unique_ptr<test::TempDir> directory;
    static std::unique_ptr<test::ConfigFileLayer> layer;

    void SetUp() override {
        StreamDecoder::decoderRegistry.clear();
        StreamDecoder::selectionCache.clear();
    }
    void TearDown() override { StreamDecoder::decoderRegistry.clear(); }
};

std::unique_ptr<test::TempDir> DecoderSettingsTest::directory;
std::unique_ptr<test::ConfigFileLayer> DecoderSettingsTest::layer;

TEST_F(DecoderSettingsTest, ConfiguredPriorityIsCarriedByEveryRowAndSwitchingOffRegistersNothing) {
    CapturedOutput output;
    EXPECT_TRUE(StreamDecoder::registerDecoders());
    std::string logged = output.take();
    // The absent FFmpeg family's switch is not consulted, even when set.
    EXPECT_FALSE(logged.find("disabled by config") != std::string::npos) << logged;
    ASSERT_EQ(6u, StreamDecoder::decoderRegistry.size());
    for (const DecoderRegistryEntry& entry : StreamDecoder::decoderRegistry) EXPECT_EQ(-4, entry.priority);

    // Both families' settings exist, with their defaults and flags.
    auto* enabled = dynamic_cast<ConfigBoolValue*>(findConfigEntry("Client.Decoder.OpenH264.enabled"));
    auto* priority = dynamic_cast<ConfigIntValue*>(findConfigEntry("Client.Decoder.OpenH264.priority"));
    auto* libAvEnabled = dynamic_cast<ConfigBoolValue*>(findConfigEntry("Client.Decoder.LibAVH264.enabled"));
    auto* libAvPriority = dynamic_cast<ConfigIntValue*>(findConfigEntry("Client.Decoder.LibAVH264.priority"));
    ASSERT_NE(nullptr, enabled);
    ASSERT_NE(nullptr, priority);
    ASSERT_NE(nullptr, libAvEnabled);
    ASSERT_NE(nullptr, libAvPriority);
    EXPECT_TRUE(enabled->getStoredValue());
    EXPECT_EQ(3, priority->getStoredValue());
    EXPECT_FALSE(priority->hasRange());
    EXPECT_FALSE(libAvEnabled->getStoredValue());
    EXPECT_EQ(-2, libAvPriority->getStoredValue());

    // A negative priority still wins when nothing else qualifies.
    auto decoder = StreamDecoder::findOptimalDecoder([](int32_t f) { return f == 0; }, {0, 0}, 8, 64, 64);
    ASSERT_NE(nullptr, decoder);
    EXPECT_EQ("OpenH264", decoder->getName());

    // Switched off at run time: the next registration adds nothing.
    ASSERT_TRUE(enabled->setValue(false));
    StreamDecoder::decoderRegistry.clear();
    CapturedOutput second;
    EXPECT_FALSE(StreamDecoder::registerDecoders());
    logged = second.take();
    EXPECT_NE(std::string::npos, logged.find("DD: Decoder 'OpenH264' disabled by config\n")) << logged;
    EXPECT_TRUE(StreamDecoder::decoderRegistry.empty());
    ASSERT_TRUE(enabled->setValue(true));
}

}  // namespace
}  // namespace orv
