// A stand-in libavutil whose only function reports the major version after
// the one the client is built with, as a newer FFmpeg installed beside the
// client would.

extern "C" {
#include <libavutil/version.h>
}

extern "C" __attribute__((visibility("default"))) unsigned avutil_version(void) {
    return AV_VERSION_INT(LIBAVUTIL_VERSION_MAJOR + 1, 0, 100);
}
