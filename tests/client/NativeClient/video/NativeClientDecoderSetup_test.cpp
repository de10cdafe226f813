// A decoder thread whose chosen stream decoder cannot set up. A program of
// its own: FFmpeg's libraries are hidden for the whole process, so the FFmpeg
// decoder the registry names is found but cannot open.

#include "client/NativeClient/video/NativeClientDecoder.h"

#include <gtest/gtest.h>

#include "client/NativeClient/core/NativeClientBaseEvent.h"
#include "client/NativeClient/core/NativeClientCanvasRegistry.h"
#include "client/NativeClient/session/NativeClientSessionStatistics.h"
#include "support/CapturingLogger.h"
#include "support/HiddenLibAv.h"
#include "support/RecordingCanvas.h"
#include "support/RecordingSessionOwner.h"

namespace orv {
namespace {

TEST(DecoderSetupTest, AStreamDecoderThatCannotSetUpFailsTheInitialisation) {
    test::hideLibAvLibraries();
    StreamDecoder::decoderRegistry.clear();
    StreamDecoder::selectionCache.clear();
    DecoderRegistryEntry row;
    row.decoderName = "LibAVH264";
    row.spec = EncodingSpec{0, COLOR_FORMAT_YUV420P, 8};
    row.outColorFormat = COLOR_FORMAT_YUV420P;
    row.nativeColor = true;
    row.externalConversion = true;
    row.priority = 5;
    StreamDecoder::decoderRegistry.push_back(row);

    test::CapturingLogger log("debug");
    test::RecordingCanvas canvas(7, {COLOR_FORMAT_YUV420P});
    ASSERT_TRUE(addCanvas(&canvas));
    SessionStatistics statistics;
    test::RecordingSessionOwner owner;
    NativeDecoderSessionLink link;
    link.screenId = 7;
    link.sessionName = "Session 0";
    link.statistics = &statistics;
    link.owner = &owner;
    NativeDecoder decoder(link, {0, 0}, 8, 64, 48);
    ASSERT_TRUE(decoder.start(-1));
    EXPECT_FALSE(decoder.isInitialized());
    EXPECT_TRUE(log.contains(decoder.getName() + ": Set-up of decoder 'LibAVH264' failed"));
    ASSERT_EQ(1, owner.countEvents(EVENT_ERROR_DETECTED));
    EXPECT_EQ("Decoder init failed", owner.events()[0].text);
    decoder.triggerLoop();
    EXPECT_EQ(&canvas, decoder.getCanvas());
    EXPECT_FALSE(canvas.active.load());
    StreamDecoder::decoderRegistry.clear();
}

}  // namespace
}  // namespace orv
