#include "client/NativeClient/usb/NativeClientVhSupport.h"

namespace orv {

void startVHSupport() {}

void startVHProxy() {}

}  // namespace orv
