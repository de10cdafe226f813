// The test suite's privileged USB proxy ("vhproxy" of the test programs),
// copied into a directory of its own that becomes the application directory,
// with its script, its record of requests and its service process; and a
// recording server connection for the USB support.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

#include "client/NativeClient/usb/NativeClientVhServerLink.h"
#include "support/TempDir.h"

namespace orv::test {

/// True when something listens on 127.0.0.1:7679, false when nothing does,
/// whichever is asked for first within the time-out.
bool waitForVhPort(bool listening, int timeoutMs = 10000);

class VhTestProxy {
public:
    /// Copies the program with `mode` and `owner`, points applicationPath at
    /// its directory and writes an empty script. Refuses (fails the test)
    /// while another process listens on the port.
    explicit VhTestProxy(mode_t mode = 04755, uid_t owner = 0);
    /// Stops a service still running and restores applicationPath.
    ~VhTestProxy();
    VhTestProxy(const VhTestProxy&) = delete;
    VhTestProxy& operator=(const VhTestProxy&) = delete;

    std::string path() const { return dir_.file("vhproxy"); }
    const std::string& dir() const { return dir_.path(); }
    /// Replaces the script (JSON object text); read for every request.
    void setScript(const std::string& json);
    /// Starts "--runService" directly and waits until it listens.
    bool startService();
    /// SIGTERM to the service, reaped when it is this process's child, and
    /// waits until the port is free.
    void stopService();
    /// The serving process's id from its pid file (0: none).
    int servicePid() const;
    /// Every request text received so far, in order.
    std::vector<std::string> requests() const;
    void clearRequests();

private:
    TempDir dir_;
    std::string savedApplicationPath_;
};

/// One message the USB support handed to the connection.
struct VhSent {
    bool toServer;
    std::string text;
    std::string label;
};

/// A server connection that records what the USB support sends.
class VhRecordingLink : public NativeClientVhServerLink {
public:
    void sendVHTextToServer(const std::string& text, const std::string& label, bool logging) override;
    void sendVHTextToPage(const std::string& text, bool updateLogging) override;

    std::vector<VhSent> sent() const;
    /// The "type" of every message to the server (or the page), in order.
    std::vector<int> serverTypes() const;
    std::vector<int> pageTypes() const;
    std::vector<std::string> pageTexts() const;
    std::vector<std::string> serverTexts() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<VhSent> sent_;
};

/// Puts the whole USB support state back to that of a new process, with the
/// integration switched on, no connection registered and an empty device list.
void resetVhSupportState();

}  // namespace orv::test
