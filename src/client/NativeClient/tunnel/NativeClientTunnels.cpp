#include "client/NativeClient/tunnel/NativeClientTunnels.h"

namespace orv {

void initTunnels() {}

}  // namespace orv
