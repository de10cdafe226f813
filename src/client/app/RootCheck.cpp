#include "client/app/RootCheck.h"

#include <cstring>

const char* const ROOT_REFUSAL_TITLE = "Can't run Ubo Skylattice Client as root";
const char* const ROOT_REFUSAL_TEXT = "Running as root isn't supported.  Please run as a different user.";

bool mustRefuseRoot(uid_t effectiveUser, const char* sandboxVariable) {
    if (effectiveUser != 0) return false;
    return sandboxVariable == nullptr || std::strcmp(sandboxVariable, "1") != 0;
}
