#include "client/NativeClient/video/NativeClientFrameDump.h"

#include <cstdint>
#include <string>

#include "client/NativeClient/video/NativeClientVideoEncodingSpec.h"
#include "client/NativeClient/video/NativeClientVideoFrame.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/system/OrvStringUtils.h"

namespace orv {

void dumpVideoFrame(const VideoFrame& frame) {
    const int32_t width = frame.getWidth();
    const int32_t height = frame.getHeight();
    // The lines follow the component rule and, in their plain debug form, need
    // a logger; their texts are built only when they are written.
    ORV_LOG_DEBUG_C_LOGGED(LOG_DECODER, "Frame size " + std::to_string(width) + "x" +
                                            std::to_string(height) + ", colorformat " +
                                            colorFormatName(frame.getColorFormat()) + ", @ " +
                                            pointerToString(&frame));
    if (width == 0) {
        ORV_LOG_CRITICAL_C(LOG_DECODER, "Frame not properly initialized");
        return;
    }
    const uint8_t* planes[3] = {frame.getPlane0(), frame.getPlane1(), frame.getPlane2()};
    const int64_t lineSizes[3] = {frame.getLinesize0(), frame.getLinesize1(), frame.getLinesize2()};
    const int64_t factors[3] = {frame.getPlaneFactor0(), frame.getPlaneFactor1(), frame.getPlaneFactor2()};
    for (int p = 0; p < 3; ++p) {
        const int64_t lineSize = lineSizes[p];
        // A plane with factor f holds ceil(height / f) rows; for the frames
        // whose every factor is 1 that is the height itself.
        const int64_t factor = factors[p] > 1 ? factors[p] : 1;
        const int64_t rows = height > 0 ? (height + factor - 1) / factor : height;
        const int64_t bytes = lineSize * rows;
        const int64_t bits = height > 0 ? bytes * 8 / (static_cast<int64_t>(width) * height)
                                        : lineSize * 8 / width;
        // The end address is only shown, never used: computed as a number so
        // that a plane without storage needs no pointer arithmetic on null.
        const uintptr_t start = reinterpret_cast<uintptr_t>(planes[p]);
        const uintptr_t end = start + static_cast<uintptr_t>(bytes);
        ORV_LOG_DEBUG_C_LOGGED(LOG_DECODER,
                               "Frame linesize " + std::to_string(p) + " " + std::to_string(lineSize) +
                                   ", " + std::to_string(bits) + " bits per pixel, @ " +
                                   pointerToString(planes[p]) + " -> " +
                                   pointerToString(reinterpret_cast<const void*>(end)) + ", size " +
                                   std::to_string(bytes));
    }
}

}  // namespace orv
