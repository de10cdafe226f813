#include "client/NativeClient/server/ServerParameters.h"

#include <gtest/gtest.h>

#include <string>

#include "common/net/OrvMessage.h"
#include "support/CapturingLogger.h"

namespace orv {
namespace {

using test::CapturingLogger;

OrvMessage parse(const std::string& json) { return OrvMessage(json); }

TEST(ServerParameters, AFullMessageIsStoredAndItsFeatureBitsApplied) {
    CapturingLogger log("trace");
    ServerParameters p;
    ASSERT_TRUE(p.applyServerParameters(
        parse(R"({"type":101,"SvrPCtrl":true,"SvrPKBM":1,"SvrPLCrs":2,"SvrPNumScrs":3,"SrvAllowedUSBDevs":"0x1,0x2",)"
              R"("SrvShowAllUSBDevs":5,"SrvPasteTotalSize":7,"SrvPasteFragSize":8,"SrvPasteBandwidth":9,)"
              R"("SvrPFeatures":12584448})"),  // 0x400 | 0x200 | 0x400000 | 0x800000
        "S: "));
    EXPECT_TRUE(p.isController);
    EXPECT_TRUE(p.kbmAssigned);
    EXPECT_FALSE(p.localCursor);  // 2 is not true
    EXPECT_EQ(p.numScreens, 3);
    EXPECT_EQ(p.usbAllowList(), "0x1,0x2");
    EXPECT_TRUE(p.showAllUsbDevices);
    EXPECT_EQ(p.pasteTotalSize, 7);
    EXPECT_EQ(p.pasteFragmentSize, 8);
    EXPECT_EQ(p.pasteBandwidth, 9);
    EXPECT_TRUE(p.copyEnabled && p.pasteEnabled && p.serverAutoSync && p.monitoringActive &&
                p.autoSyncNotifications);
    EXPECT_TRUE(log.has("S: Server has 3 screen currently configured"));
}

TEST(ServerParameters, CopyAndPasteFollowTheirBitsBothWays) {
    ServerParameters p;
    ASSERT_TRUE(p.applyServerParameters(parse(R"({"type":101,"SvrPFeatures":1536})"), ""));
    EXPECT_TRUE(p.copyEnabled && p.pasteEnabled);
    ASSERT_TRUE(p.applyServerParameters(parse(R"({"type":101,"SvrPFeatures":512})"), ""));
    EXPECT_FALSE(p.copyEnabled);
    EXPECT_TRUE(p.pasteEnabled);
    ASSERT_TRUE(p.applyServerParameters(parse(R"({"type":101,"SvrPFeatures":0})"), ""));
    EXPECT_FALSE(p.copyEnabled || p.pasteEnabled);
}

TEST(ServerParameters, AutoSyncStaysOfferedWhileMonitoringFollowsTheBit) {
    ServerParameters p;
    ASSERT_TRUE(p.applyServerParameters(parse(R"({"type":101,"SvrPFeatures":4194304})"), ""));
    EXPECT_TRUE(p.serverAutoSync && p.monitoringActive);
    EXPECT_FALSE(p.autoSyncNotifications);
    ASSERT_TRUE(p.applyServerParameters(parse(R"({"type":101,"SvrPFeatures":0})"), ""));
    EXPECT_TRUE(p.serverAutoSync);
    EXPECT_FALSE(p.monitoringActive);
}

TEST(ServerParameters, MissingKeysKeepTheirValuesAndNullCountsAsMissing) {
    CapturingLogger log("trace");
    ServerParameters p;
    p.pasteFragmentSize = 55;
    ASSERT_TRUE(p.applyServerParameters(parse(R"({"type":101,"SrvPasteFragSize":null})"), "S: "));
    EXPECT_EQ(p.pasteFragmentSize, 55);
    EXPECT_EQ(p.numScreens, 1);
    EXPECT_TRUE(log.has("S: Server 'ORV_SVR_PARAM_NUM_SCREENS' parameter missing"));
    EXPECT_TRUE(log.has("S: Server 'ORV_SVR_PARAM_PASTE_FRAGSIZE' parameter missing"));
    EXPECT_TRUE(log.has("S: Server 'ORV_SVR_PARAM_ALLOWED_USBDEVS' not defined, no device allow list filter enabled"));
    EXPECT_TRUE(log.matching("SHOW_ALL_USBDEVS").empty());
    // The feature word 0 was applied: copy and paste are off.
    EXPECT_FALSE(p.copyEnabled || p.pasteEnabled || p.monitoringActive);
}

TEST(ServerParameters, AnUnreadableValueStopsTheMessageWhereItStands) {
    CapturingLogger log("trace");
    ServerParameters p;
    EXPECT_FALSE(p.applyServerParameters(
        parse(R"({"type":101,"SvrPCtrl":1,"SvrPNumScrs":"many","SrvPasteFragSize":9,"SvrPFeatures":0})"), "S: "));
    EXPECT_TRUE(log.has("EE", "S: Retrieved invalid value for SvrPNumScrs (ORV_SVR_PARAM_NUM_SCREENS)"));
    EXPECT_TRUE(p.isController);          // before the failing key
    EXPECT_EQ(p.pasteFragmentSize, 1000);  // after it
    EXPECT_TRUE(p.copyEnabled);           // the bits were not applied
}

TEST(ServerParameters, TheNumberOfScreensMustFitTheSessionSlots) {
    struct Case {
        int screens;
        bool accepted;
    };
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{32, true}, Case{33, false}, Case{-1, false}}) {
        ServerParameters p;
        const bool ok = p.applyServerParameters(
            parse(R"({"type":101,"SvrPNumScrs":)" + std::to_string(c.screens) + "}"), "");
        EXPECT_EQ(ok, c.accepted) << c.screens;
        EXPECT_EQ(p.numScreens, c.accepted ? c.screens : 1) << c.screens;
    }
}

}  // namespace
}  // namespace orv
