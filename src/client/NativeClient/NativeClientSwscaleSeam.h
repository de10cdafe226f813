#pragma once

// TEMPORARY SEAM until the FFmpeg loader and its libswscale pool worker are
// on main: the loader calls the conversion pool makes, answering "libswscale
// not loaded", and the factory of the library worker, which is then never
// reached. The pool thus falls back to its SIMD band converters in the
// library modes. Replace this header by the loader's own when it lands.

#include <Poco/Condition.h>
#include <Poco/Mutex.h>

#include <cstdint>

namespace orv {

class OrvConversionTaskThread;

namespace swscaleseam {

// Loads libswscale and resolves its functions; true when they are present.
inline bool loadSwscale() { return false; }
// True when the libswscale functions are resolved.
inline bool isSwscaleLoaded() { return false; }
// The loading steps the pool's self-test runs once; results ignored.
inline bool loadSwscaleSymbols() { return false; }
inline bool loadLibAv() { return false; }

// A libswscale worker of the pool (source format to target format), or null
// when none can be made.
inline OrvConversionTaskThread* newLibAVConversionTaskThread(Poco::Mutex* /*poolMutex*/,
                                                             int* /*outstanding*/,
                                                             Poco::Condition* /*poolCondition*/,
                                                             int32_t /*sourceFormat*/,
                                                             int32_t /*targetFormat*/) {
    return nullptr;
}

}  // namespace swscaleseam
}  // namespace orv
