#include "common/net/OrvMessageTypes.h"

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>

namespace orv {

const MessageTypeRow messageTypeTable[] = {
    {-1, "NONE"},
    // client
    {0, "CLNT_HEARTBEAT"},
    {1, "CLNT_MOUSE"},
    {2, "CLNT_KEY"},
    {4, "CLNT_BLUR"},
    {5, "CLNT_CTRLALTDEL"},
    {6, "CLNT_ALTF4"},
    {11, "CLNT_INFO"},
    {12, "CLNT_VIDEO_SETUP"},
    {14, "CLNT_START_VS"},
    {15, "CLNT_STOP_VS"},
    {16, "CLNT_STATS"},
    {22, "CLNT_ACK_STAT"},
    {30, "CLNT_RESYNC"},
    // multi-user, client side
    {41, "MU_CLNT_CREATE_INVITE"},
    {42, "MU_CLNT_REMOVE_INVITE"},
    {43, "MU_CLNT_REMOVE_ALL_INVITES"},
    {44, "MU_CLNT_CONFIRM_INVITE"},
    {51, "MU_CLNT_KBM_CTRL"},
    {52, "MU_CLNT_DISCONNECT_CLIENT"},
    {53, "MU_CLNT_DISCONNECT_GUESTS"},
    {61, "MU_CLNT_PAUSE_GUESTS"},
    {63, "MU_CLNT_START_GUESTS"},
    // connection control
    {70, "SVR_CLNT_PING"},
    {88, "CLNT_PARAM_CHANGE"},
    {90, "CLNT_SIGNOUT"},
    {91, "CLNT_CLOSE"},
    {92, "SESSION_END"},
    // server
    {100, "SVR_CLNT_ID"},
    {101, "SVR_SERVER_PARAM"},
    {102, "SVR_VS_PARAM"},
    {103, "SVR_SERVER_INFO"},
    {104, "SVR_KB_LAYOUT_CHANGE"},
    // clipboard (client side)
    {105, "CLNT_PASTE"},
    {106, "CLNT_COPY_REQ"},
    {108, "SVR_WARNING"},
    {109, "SVR_ERROR"},
    {115, "SVR_VIDEOWS_CONNECTED"},
    {121, "SVR_LOCALCURSOR"},
    {122, "SVR_STAT_REQUEST"},
    // multi-user, server side
    {140, "MU_SVR_ERROR"},
    {141, "MU_SVR_CREATE_INVITE"},
    {144, "MU_SVR_CONFIRM_INVITE"},
    {154, "MU_SVR_CLNT_STATUS"},
    {156, "MU_SVR_KBM_CTRL"},
    {161, "MU_SVR_VIDEO_PAUSE"},
    {165, "MU_SVR_VIDEO_PAUSE_STATE"},
    {170, "MU_SVR_GUEST_SIGNIN"},
    // audio
    {190, "SVR_AS_STATUS"},
    {200, "CLNT_AUDIO_SETUP"},
    {201, "CLNT_START_AS"},
    {202, "CLNT_STOP_AS"},
    // clipboard (server side)
    {205, "SVR_PASTE_ACK"},
    {206, "SVR_COPY_DATA"},
    {207, "SVR_COPY_ERROR"},
    {215, "SVR_AUDIOWS_CONNECTED"},
    // tunnels
    {300, "TUN_CTRL"},
    // USB forwarding
    {322, "VH_SERVER_EVENT"},
    {324, "VH_LIST_DEVICES"},
    {325, "VH_DEVICE_LIST"},
    {326, "VH_CONNECT_DEVICE"},
    {327, "VH_DISCONNECT_DEVICE"},
    {328, "VH_PROXY_STATUS_REQUEST"},
    {330, "VH_CLIENT_FORCE_BIND_REQUEST"},
    {331, "VH_PROXY_STATUS_TUNNEL_DISCONNECTED"},
    {332, "VH_DEVICE_CONNECTED"},
    {333, "VH_DEVICE_DISCONNECTED"},
    {334, "VH_PROXY_STATUS_TUNNEL_CONNECTED"},
    // native client
    {960, "NATIVE_CLIENT_FEATURES"},
    {1201, "HTTP_SERVERINFO"},
    {4000, "NATIVE_VS_RESET"},
};
const std::size_t messageTypeTableSize = sizeof messageTypeTable / sizeof messageTypeTable[0];

const MessageTypeRow messageCodeTable[] = {
    {1, "mouse"},     {2, "keyboard"}, {4, "blur"},        {5, "ctrlaltdel"},
    {105, "paste"},   {106, "copy"},   {205, "paste, ack"}, {206, "copy, data"},
};
const std::size_t messageCodeTableSize = sizeof messageCodeTable / sizeof messageCodeTable[0];

namespace {

const char* lookup(const MessageTypeRow* table, std::size_t size, int number) {
    for (std::size_t i = 0; i < size; ++i)
        if (table[i].number == number) return table[i].name;
    return nullptr;
}

// One part of a version: Poco's integer parser with "," as the thousands
// separator (commas among the digits are skipped).
bool readPart(const std::string& text, int& out) {
    try {
        out = Poco::NumberParser::parse(text, ',');
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

}  // namespace

std::string messageTypeName(int type) {
    const char* name = lookup(messageTypeTable, messageTypeTableSize, type);
    return name ? std::string(name) : std::string("TYPE_NOT_MAPPED");
}

std::string messageCodeName(int number) {
    const char* name = lookup(messageCodeTable, messageCodeTableSize, number);
    return name ? std::string(name) : "MessageType " + std::to_string(number);
}

bool parseVersion(const std::string& text, int& major, int& minor, int& patch) {
    major = minor = patch = -1;
    const std::size_t first = text.find('.', 1);
    if (first == std::string::npos) return false;
    const std::size_t second = text.find('.', first + 1);
    if (!readPart(text.substr(0, first), major)) return false;
    if (second == std::string::npos) return readPart(text.substr(first + 1), minor);
    if (!readPart(text.substr(first + 1, second - first - 1), minor)) return false;
    return readPart(text.substr(second + 1), patch);
}

bool parseProtocolVersion(const std::string& text, int& major, int& minor) {
    major = minor = -1;
    const std::size_t point = text.find('.', 1);
    if (point == std::string::npos) return false;
    if (!readPart(text.substr(point + 1), minor)) return false;
    return readPart(text.substr(0, point), major);
}

}  // namespace orv
