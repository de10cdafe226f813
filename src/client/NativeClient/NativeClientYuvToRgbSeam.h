#pragma once

// TEMPORARY SEAM: plain per-pixel YUV 4:2:0 to RGB24 / RGBA (BT.601, studio
// swing in, full range out, 6-bit fixed point) in place of the SIMD picture
// kernels until those are available; same arguments as those kernels.
// Converts every pixel, odd sizes included; writes only width pixels a row.

#include <cstddef>
#include <cstdint>

namespace orv {

namespace seam {
inline uint8_t clampByte(int value) { return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value)); }

inline void yuv420pToPacked(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t lumaLineSize,
                            uint32_t chromaLineSize, int32_t width, int32_t height, uint8_t* dst,
                            std::size_t dstLineBytes, int bytesPerPixel) {
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* luma = y + static_cast<std::size_t>(row) * lumaLineSize;
        const uint8_t* cb = u + static_cast<std::size_t>(row / 2) * chromaLineSize;
        const uint8_t* cr = v + static_cast<std::size_t>(row / 2) * chromaLineSize;
        uint8_t* out = dst + static_cast<std::size_t>(row) * dstLineBytes;
        for (int32_t x = 0; x < width; ++x) {
            const int c = 74 * (luma[x] - 16);
            const int d = cb[x / 2] - 128;
            const int e = cr[x / 2] - 128;
            out[0] = clampByte((c + 102 * e + 32) >> 6);
            out[1] = clampByte((c - 52 * e - 25 * d + 32) >> 6);
            out[2] = clampByte((c + 129 * d + 32) >> 6);
            if (bytesPerPixel == 4) out[3] = 0;
            out += bytesPerPixel;
        }
    }
}
}  // namespace seam

inline void yuv420pToRgb24(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t lumaLineSize,
                           uint32_t chromaLineSize, int32_t width, int32_t height, uint8_t* dst) {
    seam::yuv420pToPacked(y, u, v, lumaLineSize, chromaLineSize, width, height, dst,
                          3 * static_cast<std::size_t>(width), 3);
}

inline void yuv420pToRgba(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t lumaLineSize,
                          uint32_t chromaLineSize, int32_t width, int32_t height, uint8_t* dst,
                          uint32_t dstLineSizePixels) {
    seam::yuv420pToPacked(y, u, v, lumaLineSize, chromaLineSize, width, height, dst,
                          4 * static_cast<std::size_t>(dstLineSizePixels), 4);
}

}  // namespace orv
