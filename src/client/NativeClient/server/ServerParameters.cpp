#include "client/NativeClient/server/ServerParameters.h"

#include <functional>
#include <stdexcept>

#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvFieldNames.h"
#include "common/net/OrvMessage.h"

namespace orv {

namespace {

struct ParameterRow {
    const std::string& key;
    const char* symbol;
    // Reads and stores the present value; throws when it cannot be read.
    std::function<void(const OrvMessage&, const std::string& key)> store;
    // Written when the key is missing; false: no line.
    bool missingLine;
};

}  // namespace

std::string ServerParameters::usbAllowList() const {
    std::lock_guard<std::mutex> lock(allowListMutex_);
    return usbAllowList_;
}

void ServerParameters::setUsbAllowList(const std::string& list) {
    std::lock_guard<std::mutex> lock(allowListMutex_);
    usbAllowList_ = list;
}

bool ServerParameters::applyServerParameters(const OrvMessage& message, const std::string& logPrefix) {
    ORV_LOG_DEBUG("Parsing server parameter message");

    const ParameterRow rows[] = {
        {ORV_SVR_PARAM_CONTROLLER, "ORV_SVR_PARAM_CONTROLLER",
         [this](const OrvMessage& m, const std::string& k) { isController = m.getBool(k); }, true},
        {ORV_SVR_PARAM_KBM_ASSIGNED, "ORV_SVR_PARAM_KBM_ASSIGNED",
         [this](const OrvMessage& m, const std::string& k) { kbmAssigned = m.getBool(k); }, true},
        {ORV_SVR_PARAM_LOCALCURSOR, "ORV_SVR_PARAM_LOCALCURSOR",
         [this](const OrvMessage& m, const std::string& k) { localCursor = m.getBool(k); }, true},
        {ORV_SVR_PARAM_NUM_SCREENS, "ORV_SVR_PARAM_NUM_SCREENS",
         [this, &logPrefix](const OrvMessage& m, const std::string& k) {
             const int screens = m.getInt(k);
             // Sessions live in a fixed array; 0 is a state the dispatcher handles.
             if (screens < 0 || screens > MAX_SERVER_SCREENS)
                 throw std::out_of_range("screens");
             numScreens = screens;
             ORV_LOG_DEBUG(logPrefix + "Server has " + std::to_string(screens) + " screen currently configured");
         },
         true},
        {ORV_SVR_PARAM_ALLOWED_USBDEVS, "ORV_SVR_PARAM_ALLOWED_USBDEVS",
         [this, &logPrefix](const OrvMessage& m, const std::string& k) {
             const std::string list = m.getString(k);
             setUsbAllowList(list);
             ORV_LOG_DEBUG(logPrefix + "Server allows devices in this list to connect '" + list + "'");
         },
         false},
        {ORV_SVR_PARAM_SHOW_ALL_USBDEVS, "ORV_SVR_PARAM_SHOW_ALL_USBDEVS",
         [this](const OrvMessage& m, const std::string& k) { showAllUsbDevices = m.getInt(k) != 0; }, false},
        {ORV_SVR_PARAM_PASTE_TOTALSIZE, "ORV_SVR_PARAM_PASTE_TOTALSIZE",
         [this](const OrvMessage& m, const std::string& k) { pasteTotalSize = m.getInt(k); }, true},
        {ORV_SVR_PARAM_PASTE_FRAGSIZE, "ORV_SVR_PARAM_PASTE_FRAGSIZE",
         [this](const OrvMessage& m, const std::string& k) { pasteFragmentSize = m.getInt(k); }, true},
        {ORV_SVR_PARAM_PASTE_BANDWIDTH, "ORV_SVR_PARAM_PASTE_BANDWIDTH",
         [this](const OrvMessage& m, const std::string& k) { pasteBandwidth = m.getInt(k); }, true},
        {ORV_SVR_PARAM_FEATURES, "ORV_SVR_PARAM_FEATURES",
         [this](const OrvMessage& m, const std::string& k) { features = m.getInt(k); }, true},
    };

    for (const ParameterRow& row : rows) {
        if (!message.has(row.key)) {
            if (row.missingLine) {
                ORV_LOG_DEBUG(logPrefix + "Server '" + row.symbol + "' parameter missing");
            } else if (row.key == ORV_SVR_PARAM_ALLOWED_USBDEVS) {
                ORV_LOG_TRACE_C(LOG_VH, logPrefix + "Server 'ORV_SVR_PARAM_ALLOWED_USBDEVS' not defined, "
                                                    "no device allow list filter enabled");
            }
            continue;
        }
        try {
            row.store(message, row.key);
        } catch (...) {
            logError(logPrefix + "Retrieved invalid value for " + row.key + " (" + row.symbol + ")");
            return false;
        }
    }
    applyFeatureBits();
    return true;
}

void ServerParameters::applyFeatureBits() {
    const int word = features.load();
    const bool copy = (word & SERVER_FEATURE_COPY) != 0;
    ORV_LOG_DEBUG_C(LOG_COPY, copy ? "Copy enabled" : "Copy disabled");
    copyEnabled = copy;
    const bool paste = (word & SERVER_FEATURE_PASTE) != 0;
    ORV_LOG_DEBUG_C(LOG_PASTE, paste ? "Paste enabled" : "Paste disabled");
    pasteEnabled = paste;
    if ((word & SERVER_FEATURE_AUTOSYNC) != 0) {
        ORV_LOG_DEBUG_C(LOG_COPY | LOG_PASTE, "Clipboard AutoSync enabled (server)");
        serverAutoSync = true;
        monitoringActive = true;
    } else {
        ORV_LOG_DEBUG_C(LOG_COPY | LOG_PASTE, "Clipboard AutoSync disabled (server)");
        monitoringActive = false;
    }
    if ((word & SERVER_FEATURE_AUTOSYNC_NOTIFICATIONS) != 0) {
        ORV_LOG_DEBUG_C(LOG_COPY | LOG_PASTE, "Clipboard AutoSync notifications are on");
        autoSyncNotifications = true;
    } else {
        autoSyncNotifications = false;
    }
}

}  // namespace orv
