// What one server announced for one connection: the message format and
// versions, the controller and keyboard assignment, the number of screens,
// the USB allow list, the paste limits, the feature bits and the clipboard
// switches that follow from them.
//
// Each server connection owns one record that starts from the defaults
// below, so nothing one server said (an incompatible format version, copy or
// paste switched off, keyboard control) carries over to the next connection.
//
// Threading: written on the connection's own thread (the dispatcher); read
// from other threads (sessions, the paste job, USB support, the clipboard
// watcher). Every number and switch is an atomic read and written as a whole
// value; the allow list is a guarded text. No ordering between fields is
// relied on.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace orv {

class OrvMessage;

/// Feature bits of `SvrPFeatures`.
constexpr int SERVER_FEATURE_PASTE = 0x200;
constexpr int SERVER_FEATURE_COPY = 0x400;
constexpr int SERVER_FEATURE_AUTOSYNC = 0x400000;
constexpr int SERVER_FEATURE_AUTOSYNC_NOTIFICATIONS = 0x800000;

/// The most screens a connection can have: the size of its session array.
constexpr int MAX_SERVER_SCREENS = 32;

class ServerParameters {
public:
    ServerParameters() = default;
    ServerParameters(const ServerParameters&) = delete;
    ServerParameters& operator=(const ServerParameters&) = delete;

    /// Reads one server-parameter message (type 101) field by field. A missing
    /// field keeps its value (debug line); a present one that cannot be read,
    /// or a number of screens outside 0..32, gives an error line and false at
    /// once (earlier fields stay stored, the feature bits are not applied).
    /// Then the stored feature word sets the clipboard switches and the result
    /// is true. `logPrefix` leads the lines that carry the connection's name.
    bool applyServerParameters(const OrvMessage& message, const std::string& logPrefix);

    /// Sets the switches of the stored feature word: copy and paste follow
    /// their bits both ways; server auto-sync, once offered, stays on for the
    /// connection while the monitoring follows the bit; notifications follow
    /// their bit.
    void applyFeatureBits();

    /// The allow list as the server sent it (a copy).
    std::string usbAllowList() const;
    void setUsbAllowList(const std::string& list);

    // Versions (written by the version checks).
    std::atomic<int> messageFormatVersion{5};
    std::atomic<int> protocolMinorVersion{0};
    std::atomic<int> serverMajorVersion{0};
    std::atomic<int> serverMinorVersion{0};
    // Server parameters.
    std::atomic<bool> isController{false};
    std::atomic<bool> kbmAssigned{false};
    std::atomic<bool> localCursor{false};
    std::atomic<int> numScreens{1};
    std::atomic<int> features{0};
    /// Keyboard-mouse control granted (control requests).
    std::atomic<bool> hasKbmControl{false};
    std::atomic<bool> videoPaused{false};

    // Paste limits: bytes, bytes, bytes per second.
    std::atomic<int> pasteTotalSize{1000};
    std::atomic<int> pasteFragmentSize{1000};
    std::atomic<int> pasteBandwidth{1000};

    // USB forwarding.
    std::atomic<bool> showAllUsbDevices{false};

    // Clipboard switches.
    std::atomic<bool> copyEnabled{true};
    std::atomic<bool> pasteEnabled{true};
    std::atomic<bool> serverAutoSync{false};
    std::atomic<bool> monitoringActive{true};
    std::atomic<bool> autoSyncNotifications{false};
    /// The page's auto-sync switch (type 5000).
    std::atomic<bool> clientAutoSync{false};

private:
    mutable std::mutex allowListMutex_;
    std::string usbAllowList_;
};

}  // namespace orv
