#include "client/NativeClient/core/StartupOptions.h"

namespace orv {

StartupOptions startupOptions;

}  // namespace orv
