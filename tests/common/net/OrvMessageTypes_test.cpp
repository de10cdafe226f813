#include "common/net/OrvMessageTypes.h"

#include <gtest/gtest.h>

#include <set>

#include "common/net/OrvFieldNames.h"
#include "common/net/OrvMessage.h"

namespace orv {
namespace {

TEST(MessageTypeNames, Table) {
    const std::pair<int, const char*> cases[] = {
        {-1, "NONE"},
        {0, "CLNT_HEARTBEAT"},
        {2, "CLNT_KEY"},
        {12, "CLNT_VIDEO_SETUP"},
        {30, "CLNT_RESYNC"},
        {63, "MU_CLNT_START_GUESTS"},
        {70, "SVR_CLNT_PING"},
        {92, "SESSION_END"},
        {100, "SVR_CLNT_ID"},
        {101, "SVR_SERVER_PARAM"},
        {102, "SVR_VS_PARAM"},
        {105, "CLNT_PASTE"},
        {106, "CLNT_COPY_REQ"},
        {122, "SVR_STAT_REQUEST"},
        {170, "MU_SVR_GUEST_SIGNIN"},
        {205, "SVR_PASTE_ACK"},
        {206, "SVR_COPY_DATA"},
        {215, "SVR_AUDIOWS_CONNECTED"},
        {300, "TUN_CTRL"},
        {322, "VH_SERVER_EVENT"},
        {334, "VH_PROXY_STATUS_TUNNEL_CONNECTED"},
        {960, "NATIVE_CLIENT_FEATURES"},
        {1201, "HTTP_SERVERINFO"},
        {4000, "NATIVE_VS_RESET"},
        // numbers without a name
        {3, "TYPE_NOT_MAPPED"},
        {7, "TYPE_NOT_MAPPED"},
        {323, "TYPE_NOT_MAPPED"},
        {329, "TYPE_NOT_MAPPED"},
        {5000, "TYPE_NOT_MAPPED"},
        {5002, "TYPE_NOT_MAPPED"},
        {-2, "TYPE_NOT_MAPPED"},
    };
    for (const auto& c : cases) EXPECT_EQ(messageTypeName(c.first), c.second) << c.first;
}

// The whole table, as the wire numbers and log names stand.
TEST(MessageTypeNames, EveryNamedType) {
    const std::pair<int, const char*> rows[] = {
        {-1, "NONE"}, {0, "CLNT_HEARTBEAT"}, {1, "CLNT_MOUSE"},
        {2, "CLNT_KEY"}, {4, "CLNT_BLUR"}, {5, "CLNT_CTRLALTDEL"},
        {6, "CLNT_ALTF4"}, {11, "CLNT_INFO"}, {12, "CLNT_VIDEO_SETUP"},
        {14, "CLNT_START_VS"}, {15, "CLNT_STOP_VS"}, {16, "CLNT_STATS"},
        {22, "CLNT_ACK_STAT"}, {30, "CLNT_RESYNC"}, {41, "MU_CLNT_CREATE_INVITE"},
        {42, "MU_CLNT_REMOVE_INVITE"}, {43, "MU_CLNT_REMOVE_ALL_INVITES"}, {44, "MU_CLNT_CONFIRM_INVITE"},
        {51, "MU_CLNT_KBM_CTRL"}, {52, "MU_CLNT_DISCONNECT_CLIENT"}, {53, "MU_CLNT_DISCONNECT_GUESTS"},
        {61, "MU_CLNT_PAUSE_GUESTS"}, {63, "MU_CLNT_START_GUESTS"}, {70, "SVR_CLNT_PING"},
        {88, "CLNT_PARAM_CHANGE"}, {90, "CLNT_SIGNOUT"}, {91, "CLNT_CLOSE"},
        {92, "SESSION_END"}, {100, "SVR_CLNT_ID"}, {101, "SVR_SERVER_PARAM"},
        {102, "SVR_VS_PARAM"}, {103, "SVR_SERVER_INFO"}, {104, "SVR_KB_LAYOUT_CHANGE"},
        {105, "CLNT_PASTE"}, {106, "CLNT_COPY_REQ"}, {108, "SVR_WARNING"},
        {109, "SVR_ERROR"}, {115, "SVR_VIDEOWS_CONNECTED"}, {121, "SVR_LOCALCURSOR"},
        {122, "SVR_STAT_REQUEST"}, {140, "MU_SVR_ERROR"}, {141, "MU_SVR_CREATE_INVITE"},
        {144, "MU_SVR_CONFIRM_INVITE"}, {154, "MU_SVR_CLNT_STATUS"}, {156, "MU_SVR_KBM_CTRL"},
        {161, "MU_SVR_VIDEO_PAUSE"}, {165, "MU_SVR_VIDEO_PAUSE_STATE"}, {170, "MU_SVR_GUEST_SIGNIN"},
        {190, "SVR_AS_STATUS"}, {200, "CLNT_AUDIO_SETUP"}, {201, "CLNT_START_AS"},
        {202, "CLNT_STOP_AS"}, {205, "SVR_PASTE_ACK"}, {206, "SVR_COPY_DATA"},
        {207, "SVR_COPY_ERROR"}, {215, "SVR_AUDIOWS_CONNECTED"}, {300, "TUN_CTRL"},
        {322, "VH_SERVER_EVENT"}, {324, "VH_LIST_DEVICES"}, {325, "VH_DEVICE_LIST"},
        {326, "VH_CONNECT_DEVICE"}, {327, "VH_DISCONNECT_DEVICE"}, {328, "VH_PROXY_STATUS_REQUEST"},
        {330, "VH_CLIENT_FORCE_BIND_REQUEST"}, {331, "VH_PROXY_STATUS_TUNNEL_DISCONNECTED"}, {332, "VH_DEVICE_CONNECTED"},
        {333, "VH_DEVICE_DISCONNECTED"}, {334, "VH_PROXY_STATUS_TUNNEL_CONNECTED"}, {960, "NATIVE_CLIENT_FEATURES"},
        {1201, "HTTP_SERVERINFO"}, {4000, "NATIVE_VS_RESET"},
    };
    ASSERT_EQ(sizeof rows / sizeof rows[0], messageTypeTableSize);
    for (std::size_t i = 0; i < messageTypeTableSize; ++i) {
        SCOPED_TRACE(rows[i].first);
        EXPECT_EQ(messageTypeTable[i].number, rows[i].first);
        EXPECT_STREQ(messageTypeTable[i].name, rows[i].second);
        EXPECT_EQ(messageTypeName(rows[i].first), rows[i].second);
    }
    // every other number in the range the rows span has no name
    std::set<int> named;
    for (const auto& r : rows) named.insert(r.first);
    for (int n = -3; n <= 5003; ++n) {
        if (named.count(n) == 0) {
            EXPECT_EQ(messageTypeName(n), "TYPE_NOT_MAPPED") << n;
        }
    }
}

TEST(MessageTypeNames, TableHas71UniqueAscendingRows) {
    ASSERT_EQ(messageTypeTableSize, 71u);
    std::set<std::string> names;
    for (std::size_t i = 0; i < messageTypeTableSize; ++i) {
        if (i > 0) {
            EXPECT_LT(messageTypeTable[i - 1].number, messageTypeTable[i].number);
        }
        names.insert(messageTypeTable[i].name);
        EXPECT_EQ(messageTypeName(messageTypeTable[i].number), messageTypeTable[i].name);
    }
    EXPECT_EQ(names.size(), 71u);
}

TEST(MessageCodeNames, Table) {
    const std::pair<int, const char*> cases[] = {
        {1, "mouse"},         {2, "keyboard"},       {4, "blur"},
        {5, "ctrlaltdel"},    {105, "paste"},        {106, "copy"},
        {205, "paste, ack"},  {206, "copy, data"},   {12, "MessageType 12"},
        {-7, "MessageType -7"}, {0, "MessageType 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(messageCodeName(c.first), c.second) << c.first;
    EXPECT_EQ(messageCodeTableSize, 8u);
}

TEST(VersionParsing, ThreePartVersions) {
    struct Case {
        const char* text;
        bool ok;
        int major, minor, patch;
    };
    const Case cases[] = {
        {"16.0.0", true, 16, 0, 0},
        {"5.0", true, 5, 0, -1},
        {"5", false, -1, -1, -1},
        {"1.2.3.4", false, 1, 2, -1},
        {"5.", false, 5, -1, -1},
        {".5", false, -1, -1, -1},
        {"", false, -1, -1, -1},
        {" 7.+8.-9", true, 7, 8, -9},
        {"1,000.2.3", true, 1000, 2, 3},
        {"x.1.2", false, -1, -1, -1},
        {"1.y.2", false, 1, -1, -1},
        {"1.2.3 ", false, 1, 2, -1},
        {"2147483648.1", false, -1, -1, -1},
        {"16.0.0-beta", false, 16, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int a = 99, b = 99, p = 99;
        EXPECT_EQ(parseVersion(c.text, a, b, p), c.ok);
        EXPECT_EQ(a, c.major);
        EXPECT_EQ(b, c.minor);
        EXPECT_EQ(p, c.patch);
    }
}

TEST(VersionParsing, ProtocolVersions) {
    struct Case {
        const char* text;
        bool ok;
        int major, minor;
    };
    const Case cases[] = {
        {"5.0", true, 5, 0},      {"5.1.2", false, -1, -1}, {"x.1", false, -1, 1},
        {".5", false, -1, -1},    {"5", false, -1, -1},     {"1,000.2", true, 1000, 2},
        {"5.", false, -1, -1},    {"", false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int a = 99, b = 99;
        EXPECT_EQ(parseProtocolVersion(c.text, a, b), c.ok);
        EXPECT_EQ(a, c.major);
        EXPECT_EQ(b, c.minor);
    }
    EXPECT_EQ(ORV_MESSAGE_FORMAT_VERSION, 5);
}

TEST(FieldNames, TableOrderAndCount) {
    const auto& table = fieldNameTable();
    ASSERT_EQ(table.size(), 248u);
    EXPECT_EQ(*table.front(), "type");
    EXPECT_EQ(*table.back(), "CUIUpdateUI");
    EXPECT_EQ(table.front(), &ORV_MSG_TYPE);
    EXPECT_EQ(table.back(), &ORV_CUI_UPDATE_UI);
    // the only texts that occur twice are the four known pairs
    std::multiset<std::string> texts;
    for (const std::string* s : table) texts.insert(*s);
    std::set<std::string> twice;
    for (const std::string& t : texts) {
        if (texts.count(t) > 1) twice.insert(t);
    }
    EXPECT_EQ(twice, (std::set<std::string>{"Evt", "Mods", "TunnelPort", "TunnelSetupType"}));
    for (const std::string& t : texts) EXPECT_LE(texts.count(t), 2u) << t;
}

// Every key text, byte for byte, in table order: the texts are the wire format.
TEST(FieldNames, EveryTextInTableOrder) {
    const char* const texts[] = {
        "type", "session", "VConf", "VConfList", "SvrVer", "ClntVer",
        "Paused", "AudioPaused", "NetProtVer", "None", "SvrAuthOn", "SvrOs",
        "SvrPCtrl", "SvrPKBM", "SvrUploadLimit", "SvrPLCrs", "SvrPFeatures", "SvrStatus",
        "SvrPAudioOn", "SvrPKB", "SvrPNumScrs", "SvrPNumDevs", "SvrAudioStatus", "SrvAudioMsg",
        "SvrScreens", "ScrId", "ScrWdh", "ScrHgt", "ScrEncWdh", "ScrEncHgt",
        "ScrXOffSet", "ScrYOffSet", "ScrGpu", "ScrGpuPort", "ScrVirt", "SvrVirtScreens",
        "ScrSScalingOn", "ScrIsScaled", "TunnelPort", "TunnelSetupType", "SrvAllowedUSBDevs", "SrvShowAllUSBDevs",
        "SrvWarningsDisabled", "SrvDwnldPath", "SrvPasteTotalSize", "SrvPasteFragSize", "SrvPasteBandwidth", "SrvState",
        "NCAutoSync", "NativeClientFeatures", "MultiSession", "MSPort", "MSUser", "MSGpu",
        "MSUptime", "MSIdle", "MSIdleTime", "MSWidth", "MSHeight", "MSShutingDown",
        "MSShutingDownTick", "SrvVSCnfNo", "SrvVSFr", "SrvVSWth", "SrvVSHgt", "SrvVSQual",
        "SrvVSOWth", "SrvVSOHgt", "SrvVSShared", "StatSvrFrNo", "StatOnlyAck", "StatClCnt",
        "StatFrmPI", "StatSFrmPI", "StatCFrmPI", "StatBPI", "StatBPIAudio", "StatMinPing",
        "StatCurrPing", "ClntID", "ClntIsHost", "ClntLang", "ClntSvrBldOS", "ClntSvrOS",
        "LCUrl", "null.cur", "SvrCpyNum", "SvrCpyTotal", "SvrCpyData", "SvrCpyErrorText",
        "SvrPstum", "SvrPstTotal", "SvrPstEnc", "SvrPstData", "WarnSet", "WarnMsg",
        "WarnCode", "WarnDispTime", "CIBrowser", "CIBrowserVer", "CIBrowserP", "CIBrowserPV",
        "CIBrowserPT", "CIBrowserE", "CIBrowserStr", "CIHgt", "CIWdh", "CSFno",
        "CSSvrFno", "CSBlg", "CSDas", "CSDss", "CSDms", "CSFSa",
        "CSFSs", "CSFSm", "CSFpInt", "KBMCtrlVal", "IsCtrlrVal", "ChFr",
        "ChBr", "ChQt", "ChWdh", "ChHgt", "ErrMsg", "ErrCode",
        "ErrTimeout", "NextFr", "MUCtlCID", "MUCtlVal", "MUControllerVal", "DiscId",
        "DiscSessId", "SStHasIvn", "CStatsList", "CSID", "CSIP", "CSPort",
        "CSName", "CSHost", "CSLocalHost", "CSIsCtrllr", "CSCtrl", "CSFr",
        "CSSuppFr", "CSSvrFr", "CSCurrBr", "CSTargetBr", "CSHasVd", "CSStatus",
        "CSPingTime", "MuErrText", "InvCltNum", "InvSvrUUID", "InvSvrName", "InvSvrUUIDConf",
        "InvCltName", "InvCltUUID", "InvCltVal", "InvCltRemoveUUID", "CName", "CAccpt",
        "Evt", "K", "KU16", "C", "Mods", "OS",
        "keydown", "keyup", "Evt", "Btn", "Mods", "X",
        "Y", "DY", "mouseup", "mousedown", "mousemove", "wheel",
        "click", "dblclick", "TunnelCmd", "TunnelId", "TunnelPort", "TunnelSetupType",
        "VHDevList", "VHSvrEvent", "VHDevAddress", "VHDevProductId", "VHDevVendorId", "VHDevPrettyName",
        "VHDevPath", "VHDevState", "VHDevEnabled", "VHClientIP", "VHConnectionID", "VHReason",
        "VHErrCode", "VHErrType", "VHErrMsg", "VHSvrName", "VHSvrRunning", "VHSvrService",
        "VHClntConnected", "VHProxyVersion", "SvrInfoVersion", "SvrInfoInstance", "SvrInfoStartTime", "SvrInfoOS",
        "SvrInfoPID", "SvrInfoConfigFile", "SvrInfoLogDir", "AudioOutputFormat", "AudioSampleRate", "AudioStartDelay",
        "AudioBufferTime", "AudioSampleAdjust", "AudioChannels", "AudioBitsPerSample", "AudioThreshold", "AudioSamplesPerFrame",
        "TS", "VQSFr", "VQSQual", "VQSAbr", "VQSPbr", "VQSEncW",
        "VQSEncH", "VQSSvrW", "VQSSvrH", "VSSEnc", "VSSCc", "VSSBits",
        "DWLDName", "DWLDSize", "DWLDKey", "DWLDClpbrd", "SvrGuestStatus", "CUIElement",
        "CUIInnerText", "CUIAlarmText", "CUIAlarmType", "CUIAlarmTimeout", "CUIAlarmID", "CUIToggleClass",
        "CUIToggleEnabled", "CUIUpdateUI",
    };
    const auto& table = fieldNameTable();
    ASSERT_EQ(sizeof texts / sizeof texts[0], table.size());
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(*table[i], texts[i]) << "entry " << i;
}

TEST(FieldNames, SymbolicNamesUsedInLogTexts) {
    const std::pair<const std::string*, const char*> cases[] = {
        {&ORV_MSG_TYPE, "type"},
        {&ORV_MSG_SCREEN_ID, "session"},
        {&ORV_VCONF, "VConf"},
        {&ORV_SVR_VIDEO_PAUSED, "Paused"},
        {&ORV_SVR_PARAM_CONTROLLER, "SvrPCtrl"},
        {&ORV_SVR_PARAM_KBM_ASSIGNED, "SvrPKBM"},
        {&ORV_SVR_PARAM_LOCALCURSOR, "SvrPLCrs"},
        {&ORV_SVR_PARAM_FEATURES, "SvrPFeatures"},
        {&ORV_SVR_PARAM_NUM_SCREENS, "SvrPNumScrs"},
        {&ORV_SVR_PARAM_ALLOWED_USBDEVS, "SrvAllowedUSBDevs"},
        {&ORV_SVR_PARAM_SHOW_ALL_USBDEVS, "SrvShowAllUSBDevs"},
        {&ORV_SVR_PARAM_PASTE_TOTALSIZE, "SrvPasteTotalSize"},
        {&ORV_SVR_PARAM_PASTE_FRAGSIZE, "SrvPasteFragSize"},
        {&ORV_SVR_PARAM_PASTE_BANDWIDTH, "SrvPasteBandwidth"},
        {&ORV_NATIVE_CLIENT_AUTOSYNC, "NCAutoSync"},
        {&ORV_SVR_VS_PARAM_CONFIG_NO, "SrvVSCnfNo"},
        {&ORV_SVR_VS_PARAM_FRAMERATE, "SrvVSFr"},
        {&ORV_SVR_VS_PARAM_WIDTH, "SrvVSWth"},
        {&ORV_SVR_VS_PARAM_HEIGHT, "SrvVSHgt"},
        {&ORV_SVR_VS_PARAM_QUALITY, "SrvVSQual"},
        {&ORV_SVR_VS_PARAM_SERVER_WIDTH, "SrvVSOWth"},
        {&ORV_SVR_VS_PARAM_SERVER_HEIGHT, "SrvVSOHgt"},
        {&ORV_SVR_STAT_REQUEST_SVR_FRNO, "StatSvrFrNo"},
        {&ORV_SVR_STAT_REQUEST_ONLY_ACK, "StatOnlyAck"},
        {&ORV_SVR_STAT_REQUEST_CLIENT_COUNT, "StatClCnt"},
        {&ORV_SVR_STAT_REQUEST_FPI, "StatFrmPI"},
        {&ORV_SVR_STAT_REQUEST_SUPP_FPI, "StatSFrmPI"},
        {&ORV_SVR_STAT_REQUEST_CURR_FPI, "StatCFrmPI"},
        {&ORV_SVR_STAT_REQUEST_BPI, "StatBPI"},
        {&ORV_SVR_COPY_FRAG_NUM, "SvrCpyNum"},
        {&ORV_SVR_COPY_FRAG_TOTAL, "SvrCpyTotal"},
        {&ORV_MU_SVR_HAS_KBM_VAL, "KBMCtrlVal"},
        {&ORV_TUN_CMD, "TunnelCmd"},
        {&ORV_TUN_ID, "TunnelId"},
        {&ORV_TUN_TYPE, "TunnelSetupType"},
        {&ORV_MSG_VH_DEVICE_LIST, "VHDevList"},
        {&ORV_MSG_VH_DEV_ADDRESS, "VHDevAddress"},
    };
    EXPECT_EQ(sizeof cases / sizeof cases[0], 37u);
    const auto& table = fieldNameTable();
    std::size_t last = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(*c.first, c.second);
        // in table order
        std::size_t at = 0;
        while (at < table.size() && table[at] != c.first) ++at;
        ASSERT_LT(at, table.size()) << c.second;
        EXPECT_GE(at, last) << c.second;
        last = at;
    }
}

TEST(FieldNames, BothConstantsOfAPairReachTheSameKey) {
    EXPECT_EQ(ORV_KEY_EVENT, ORV_MOUSE_EVENT);
    EXPECT_NE(&ORV_KEY_EVENT, &ORV_MOUSE_EVENT);
    EXPECT_EQ(ORV_KEY_MODS, ORV_MOUSE_MODS);
    EXPECT_EQ(ORV_SVR_TUNNEL_PORT, ORV_TUN_PORT);
    EXPECT_EQ(ORV_SVR_TUNNEL_SETUP_TYPE, ORV_TUN_TYPE);
    // a field set through one constant of a pair is read through the other
    OrvMessage key(2);
    key.setString(ORV_KEY_EVENT, ORV_KEY_DOWN);
    key.setInteger(ORV_KEY_MODS, 3);
    OrvMessage tunnel(300);
    tunnel.setInteger(ORV_SVR_TUNNEL_PORT, 8080);
    tunnel.setInteger(ORV_TUN_TYPE, 1);
    OrvMessage keyBack(key.toString());
    OrvMessage tunnelBack(tunnel.toString());
    EXPECT_EQ(keyBack.getString(ORV_MOUSE_EVENT), "keydown");
    EXPECT_EQ(keyBack.getInt(ORV_MOUSE_MODS), 3);
    EXPECT_EQ(tunnelBack.getInt(ORV_TUN_PORT), 8080);
    EXPECT_EQ(tunnelBack.getInt(ORV_SVR_TUNNEL_SETUP_TYPE), 1);
}

}  // namespace
}  // namespace orv
