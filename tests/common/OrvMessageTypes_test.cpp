#include "OrvMessageTypes.h"

#include <gtest/gtest.h>

#include <set>

#include "OrvFieldNames.h"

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
}

}  // namespace
}  // namespace orv
