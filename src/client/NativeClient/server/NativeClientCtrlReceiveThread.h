// The receive thread of a JSON control socket (the server's control
// WebSocket or the page's bridge WebSocket): each text message is parsed and
// posted to the owner as a control-frame event named "Received" (a text that
// is no JSON arrives as an invalid message). A closed socket asks the owner
// to stop; the end of the loop posts a screen-session-finished event with
// screen id -1 and an empty reason.
//
// Threading: see NativeClientBaseReceiveThread. The owner outlives the thread.
#pragma once

#include <string>

#include "client/NativeClient/server/NativeClientBaseReceiveThread.h"

namespace orv {

class OrvEventThread;

class NativeClientCtrlReceiveThread : public NativeClientBaseReceiveThread {
public:
    /// Named after the owner followed by `suffix` (" (SvrCtrl)", " (WebClCtrl)").
    NativeClientCtrlReceiveThread(OrvEventThread* owner, const std::string& suffix);
    ~NativeClientCtrlReceiveThread() override;

protected:
    int onFrame(std::unique_ptr<uint8_t[]>* buffer, int length) override;
    void onClosed() override;
    void onExit() override;

private:
    OrvEventThread* const owner_;
};

}  // namespace orv
