#include "client/NativeClient/usb/NativeClientVhThread.h"

#include <exception>

#include <Poco/Exception.h>

#include "client/NativeClient/usb/NativeClientVhSupport.h"
#include "common/core/OrvLogComponents.h"

namespace orv {

NativeClientVHThread::~NativeClientVHThread() { stopTimer(); }

void NativeClientVHThread::threadLoop() {
    setInterval(TICK_INTERVAL_MS);
    uint64_t n = 0;
    while (isRunning()) {
        waitForNextTick();
        ++n;
        // One failed tick must not end USB support for the rest of the run.
        try {
            runVHSupportTick(n);
        } catch (const Poco::Exception& e) {
            ORV_LOG_ERROR_C(LOG_VH, "NativeClientVHSupport: tick " + std::to_string(n) + " failed '" + e.displayText() +
                                        "'");
        } catch (const std::exception& e) {
            ORV_LOG_ERROR_C(LOG_VH, "NativeClientVHSupport: tick " + std::to_string(n) + " failed '" + e.what() + "'");
        } catch (...) {
            ORV_LOG_ERROR_C(LOG_VH, "NativeClientVHSupport: tick " + std::to_string(n) + " failed");
        }
    }
}

}  // namespace orv
