#include "common/config/ConfigDeprecatedKeys.h"

namespace orv {

namespace {

struct RawRow {
    const char* newKey;
    const char* oldKey;
    const char* version;
};

// Rows in the order the lookups rely on: the first match wins.
const RawRow rawRows[] = {
    {"Server.Video.Encoding.H264.AvgBitRate", "Server.Video.AvgBitRate", "8.2.0"},
    {"Server.Customization.Message.Text", "Server.WelcomeMessage.Text", "15.0.2"},
    {"Server.Customization.Message.Timeout", "Server.WelcomeMessage.Timeout", "15.0.2"},
    {"Server.Log.FileName", "Server.LogFile", "15.0.2"},
    {"Server.Log.FileSize", "Server.LogFileSize", "15.0.2"},
    {"Server.Log.Level", "Server.LogLevel", "15.0.2"},
    {"Server.Log.FileNumber", "Server.LogFileNumber", "15.0.2"},
    {"Server.Log.ServiceLogFile", "Server.BootLogFile", "15.0.2"},
    {"Server.X11.Display", "Server.X11Display", "15.0.2"},
    {"Server.X11.Seat", "Server.X11Seat", "15.0.2"},
    {"Server.X11.DisplayMananger", "Server.X11DisplayMananger", "15.0.2"},
    {"Server.Network.Address", "Server.Address", "15.0.2"},
    {"Server.Network.UseIPv4", "Server.UseIPv4", "15.0.2"},
    {"Server.Network.UseIPv6", "Server.UseIPv6", "15.0.2"},
    {"Server.Network.RedirectHTTP", "Server.RedirectHTTPPort", "15.0.2"},
    {"Server.Network.Timeouts.ClientDeadInterval", "Server.Timeouts.ClientDeadInterval", "15.0.2"},
    {"Server.Network.Timeouts.ClientResponseInterval", "Server.Timeouts.ClientResponseInterval", "15.0.2"},
    {"Server.Network.Timeouts.VideoSend", "Server.Timeouts.VideoSend", "15.0.2"},
    {"Server.Network.Timeouts.Receive", "Server.Timeouts.Receive", "15.0.2"},
    {"Server.Network.Timeouts.CtrlSend", "Server.Timeouts.CtrlSend", "15.0.2"},
    {"Server.Network.Timeouts.Connect", "Server.Timeouts.WSConnect", "15.0.2"},
    {"Server.Web.PathPrefix", "Server.PathPrefix", "15.0.2"},
    {"Server.Web.ConcurrentThreads", "Server.ConcurrentThreads", "15.0.2"},
    {"Server.Web.Caching.Enabled", "Server.WebCaching.Enabled", "15.0.2"},
    {"Server.Web.CookiesSameSite", "Server.Security.SameSite", "15.0.2"},
    {"Server.Network.Port", "Server.Port", "15.0.2"},
    {"Server.Network.Secure", "Server.Secure", "15.0.2"},
    {"Server.LocalCursor.Enabled", "Server.LocalCursor", "15.0.2"},
    {"Server.LocalCursor.Interval", "Server.LocalCursorInterval", "15.0.2"},
    {"Server.Log.SystemLog.Enabled", "Server.Log.UseSystemLog", "15.0.2"},
    {"Server.QoS.Debug.Enabled", "Server.QoS.Debug", "15.0.2"},
    {"Server.Misc.AutoLock.Enabled", "Server.AutoLock", "15.0.2"},
    {"Server.Collaboration.MaxClientCount", "Server.MultiUser.MaxClientCount", "15.0.2"},
    {"Server.Collaboration.MaxVideoSourceNumber", "Server.MultiUser.MaxVideoSourceNumber", "15.0.2"},
    {"Server.Collaboration.UpdateInterval", "Server.MultiUser.ClientUpdateInterval", "15.0.2"},
    {"Server.Collaboration.Guests.ConfirmInterval", "Server.MultiUser.ConfirmConnectInterval", "15.0.2"},
    {"Server.Collaboration.Guests.Enabled", "Server.MultiUser.GuestsEnabled", "15.0.2"},
    {"Server.Collaboration.Guests.ReconnectInterval", "Server.MultiUser.GuestReconnectInterval", "15.0.2"},
    {"Server.Collaboration.Guests.HostReconnectInterval", "Server.MultiUser.HostReconnectInterval", "15.0.2"},
    {"Server.Collaboration.Guests.MaxInviteTime", "Server.MultiUser.MaxInviteTime", "15.0.2"},
    {"Server.Collaboration.Guests.Reconfirm", "Server.MultiUser.ReconfirmGuests", "15.0.2"},
    {"Server.Video.VideoSource", "Server.VideoSource", "15.0.3"},
    {"Server.Video.Refresh.Rate", "Server.Video.IntraRefresh", "15.0.3"},
    {"Server.Misc.LocalHostRestricted", "Server.LocalHostAccessLimited", "15.0.3"},
    {"Server.Misc.StartDelay", "Server.StartDelay", "15.0.3"},
    {"Server.Log.SystemLog.Enabled", "Server.SystemLog", "15.0.2"},
};

std::vector<DeprecatedKeyEntry> buildTable() {
    std::vector<DeprecatedKeyEntry> rows;
    rows.reserve(sizeof(rawRows) / sizeof(rawRows[0]));
    for (const RawRow& raw : rawRows) {
        DeprecatedKeyEntry row;
        row.newKey = raw.newKey;
        row.oldKey = raw.oldKey;
        row.deprecationMessage = std::string("Config file property '") + raw.oldKey + "' is deprecated as of v" +
                                 raw.version + ". Use '" + raw.newKey + "' instead.";
        row.warnFlag = "true";
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

const std::vector<DeprecatedKeyEntry>& deprecatedKeys() {
    // Built on first use and never destroyed: entries may resolve keys during
    // static construction or exit of other units.
    static const std::vector<DeprecatedKeyEntry>* table = new std::vector<DeprecatedKeyEntry>(buildTable());
    return *table;
}

}  // namespace orv
