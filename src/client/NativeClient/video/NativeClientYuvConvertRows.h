#pragma once

// Row-pair workers shared by the YUV-to-RGB kernels and their SIMD paths
// (internal to the converters). One call converts columns 0 .. width - 1 of
// one luma row pair, which shares one chroma row; the second row is skipped
// when its pointers are null (the last row of an odd height).
//
// Threading: reentrant, no state.

#include <cstdint>

namespace orv {
namespace yuvrows {

// Byte order of the packed output.
enum class PixelOrder {
    Rgb24,  // R, G, B
    Rgba0,  // R, G, B, 0
    Bgra0,  // B, G, R, 0
};

constexpr int bytesPerPixel(PixelOrder order) { return order == PixelOrder::Rgb24 ? 3 : 4; }

// Internal linkage: every source compiled for another instruction set keeps
// its own copy, so no copy built with wider instructions can be picked by the
// linker for the scalar path.
namespace {

inline uint8_t clampToByte(int value) {
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// The 6-bit fixed-point arithmetic of one pixel; the sums are exact in int and
// ">>" of a negative int is arithmetic on every compiler this builds with.
template <PixelOrder Order>
inline void convertPixel(int y, int u, int v, uint8_t* out) {
    const int luma = 74 * (y - 16);
    const int cb = u - 128;
    const int cr = v - 128;
    const uint8_t r = clampToByte((luma + 102 * cr) >> 6);
    const uint8_t g = clampToByte((luma - 52 * cr - 25 * cb) >> 6);
    const uint8_t b = clampToByte((luma + 129 * cb) >> 6);
    if constexpr (Order == PixelOrder::Bgra0) {
        out[0] = b;
        out[1] = g;
        out[2] = r;
    } else {
        out[0] = r;
        out[1] = g;
        out[2] = b;
    }
    if constexpr (Order != PixelOrder::Rgb24) out[3] = 0;
}

// Columns from .. width - 1 of a row pair, one pixel at a time.
template <PixelOrder Order>
inline void convertColumnsScalar(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                 const uint8_t* v, uint8_t* d0, uint8_t* d1, int from,
                                 int width) {
    constexpr int bpp = bytesPerPixel(Order);
    for (int x = from; x < width; ++x) {
        const int cu = u[x >> 1];
        const int cv = v[x >> 1];
        convertPixel<Order>(y0[x], cu, cv, d0 + static_cast<long>(x) * bpp);
        if (y1 != nullptr) convertPixel<Order>(y1[x], cu, cv, d1 + static_cast<long>(x) * bpp);
    }
}

}  // namespace

// One row pair on a given instruction set. The SIMD versions convert whole
// 16- or 32-pixel blocks and finish the row with convertColumnsScalar.
using RowPairFn = void (*)(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                           const uint8_t* v, uint8_t* d0, uint8_t* d1, int width);

// Defined in the per-instruction-set sources; Order selects the byte order.
RowPairFn rowPairSse41(PixelOrder order);

// With streaming, the 32-pixel blocks are written with non-temporal stores
// (past the caches), which need 32-byte aligned addresses: the caller picks it
// only when streamingLeadPixels of the first destination row is not -1 and
// every destination row lies a multiple of 32 bytes after it, and issues a
// store fence (_mm_sfence) after the last row, before the picture is used.
RowPairFn rowPairAvx2(PixelOrder order, bool streaming);

// The even number of pixels (0 to 30) after which a row starting at dst reaches
// a 32-byte boundary, or -1 when no even count does. Even, because a chroma
// sample serves a pixel pair.
inline int streamingLeadPixels(const uint8_t* dst, int bytesPerPixel) {
    const auto address = reinterpret_cast<std::uintptr_t>(dst);
    for (int x = 0; x < 32; x += 2)
        if ((address + static_cast<std::uintptr_t>(x) * bytesPerPixel) % 32 == 0) return x;
    return -1;
}

// The 6-bit weights of convertBandToYuv420pSimd, as bt601Coefficient gives
// them: into Y red, green, blue; into U red, green (subtracted), blue; into V
// red, green, blue (green and blue subtracted).
struct Yuv420SimdWeights {
    int16_t yr, yg, yb, ur, ug, ub, vr, vg, vb;
};

// The SSE4.1/SSSE3 form of convertBandToYuv420pSimd for one row pair of BGRA
// pixels (row1 and y1 null for a single last row, whose pixels then stand in
// for the missing row); writes width luma bytes per row and (width + 1) / 2
// chroma bytes.
void bgraRowPairToYuv420Sse41(const uint8_t* row0, const uint8_t* row1, uint8_t* y0,
                              uint8_t* y1, uint8_t* u, uint8_t* v, int64_t width,
                              const Yuv420SimdWeights& w);

// The scalar form of the same, from column pair `fromPair` on; the last
// column of an odd width stands in for its missing neighbour.
void bgraRowPairToYuv420Scalar(const uint8_t* row0, const uint8_t* row1, uint8_t* y0,
                               uint8_t* y1, uint8_t* u, uint8_t* v, int64_t fromPair,
                               int64_t width, const Yuv420SimdWeights& w);

}  // namespace yuvrows
}  // namespace orv
