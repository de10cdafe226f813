#include "client/NativeClient/video/NativeClientYuvConvert.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "client/NativeClient/video/NativeClientYuvConvertRows.h"

namespace orv {

using yuvrows::PixelOrder;
using yuvrows::RowPairFn;

namespace {

template <PixelOrder Order>
void rowPairScalar(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                   uint8_t* d0, uint8_t* d1, int width) {
    yuvrows::convertColumnsScalar<Order>(y0, y1, u, v, d0, d1, 0, width);
}

RowPairFn rowPairFor(detail::YuvKernelPath path, PixelOrder order, bool streaming = false) {
    switch (path) {
        case detail::YuvKernelPath::Avx2: return yuvrows::rowPairAvx2(order, streaming);
        case detail::YuvKernelPath::Sse41: return yuvrows::rowPairSse41(order);
        case detail::YuvKernelPath::Scalar: break;
    }
    switch (order) {
        case PixelOrder::Rgb24: return &rowPairScalar<PixelOrder::Rgb24>;
        case PixelOrder::Rgba0: return &rowPairScalar<PixelOrder::Rgba0>;
        case PixelOrder::Bgra0: return &rowPairScalar<PixelOrder::Bgra0>;
    }
    return nullptr;
}

bool cpuHasSse41() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3");
}

bool cpuHasAvx2() {
    __builtin_cpu_init();
    return cpuHasSse41() && __builtin_cpu_supports("avx2");
}

// The widest path this processor runs. Asked per picture: the test is a read
// of data the runtime filled at start-up, so no cached state is needed.
detail::YuvKernelPath bestPath() {
    if (cpuHasAvx2()) return detail::YuvKernelPath::Avx2;
    if (cpuHasSse41()) return detail::YuvKernelPath::Sse41;
    return detail::YuvKernelPath::Scalar;
}

// Rows firstRow .. endRow - 1 of a YUV 4:2:0 picture into packed pixels:
// row pairs that share a chroma row, a single row where a pair is cut by the
// band's start or end.
void convertYuvRows(RowPairFn fn, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                    std::size_t lumaLineSize, std::size_t chromaLineSize, uint8_t* dst,
                    std::size_t dstLineSize, int width, std::size_t firstRow,
                    std::size_t endRow) {
    if (width <= 0) return;
    std::size_t row = firstRow;
    while (row < endRow) {
        const bool pair = (row % 2 == 0) && row + 1 < endRow;
        const uint8_t* y0 = y + row * lumaLineSize;
        uint8_t* d0 = dst + row * dstLineSize;
        const std::size_t chromaRow = row / 2;
        fn(y0, pair ? y0 + lumaLineSize : nullptr, u + chromaRow * chromaLineSize,
           v + chromaRow * chromaLineSize, d0, pair ? d0 + dstLineSize : nullptr, width);
        row += pair ? 2 : 1;
    }
}

// From this output size on, the AVX2 path writes a picture with non-temporal
// stores: a picture this large does not stay in the caches for its reader
// anyway, and the stores spare each line's read for ownership. Smaller
// pictures stay in the caches. The figures behind it: bench/README.md.
constexpr std::size_t kStreamingMinBytes = std::size_t{16} << 20;

// Whether a whole picture of outputBytes at dst with rows dstLineSize apart
// is written with non-temporal stores.
bool streamsPicture(detail::YuvKernelPath path, detail::YuvStoreMode stores, const uint8_t* dst,
                    std::size_t dstLineSize, int bytesPerPixel, std::size_t outputBytes) {
    const bool wanted =
        stores == detail::YuvStoreMode::Streaming ||
        (stores == detail::YuvStoreMode::BySize && outputBytes >= kStreamingMinBytes);
    return wanted && path == detail::YuvKernelPath::Avx2 && dstLineSize % 32 == 0 &&
           yuvrows::streamingLeadPixels(dst, bytesPerPixel) >= 0;
}

// Reads of one 4-byte BGRA source pixel.
inline int blueOf(const uint8_t* p) { return p[0]; }
inline int greenOf(const uint8_t* p) { return p[1]; }
inline int redOf(const uint8_t* p) { return p[2]; }

inline uint8_t lumaQ15(int r, int g, int b) {
    return static_cast<uint8_t>(((8414 * r + 16519 * g + 3208 * b + 4096) >> 15) + 16);
}
inline uint8_t cbQ15(int r, int g, int b) {
    return static_cast<uint8_t>(((-4857 * r - 9535 * g + 14392 * b + 4096) >> 15) + 128);
}
inline uint8_t crQ15(int r, int g, int b) {
    return static_cast<uint8_t>(((14392 * r - 12052 * g - 2341 * b + 4096) >> 15) + 128);
}

struct Q15Calc {
    static uint8_t luma(int r, int g, int b) { return lumaQ15(r, g, b); }
    static void chroma(int r, int g, int b, uint8_t& u, uint8_t& v) {
        u = cbQ15(r, g, b);
        v = crQ15(r, g, b);
    }
};

struct Q8Calc {
    static uint8_t luma(int r, int g, int b) {
        return yuvrows::clampToByte(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
    }
    static void chroma(int r, int g, int b, uint8_t& u, uint8_t& v) {
        u = yuvrows::clampToByte(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
        v = yuvrows::clampToByte(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
    }
};

inline uint8_t clampDouble(double value) {
    if (value <= 0.0) return 0;
    if (value >= 255.0) return 255;
    return static_cast<uint8_t>(value);
}

struct FloatCalc {
    static uint8_t luma(int r, int g, int b) {
        const double(&c)[3][3] = yuvCoefficientsDouble;
        return clampDouble(c[0][0] * r + c[0][1] * g + c[0][2] * b + 16.0);
    }
    static void chroma(int r, int g, int b, uint8_t& u, uint8_t& v) {
        const double(&c)[3][3] = yuvCoefficientsDouble;
        u = clampDouble(-c[1][0] * r - c[1][1] * g + c[1][2] * b + 128.0);
        v = clampDouble(c[2][0] * r - c[2][1] * g - c[2][2] * b + 128.0);
    }
};

// The 2 x 2 block walk of the scalar 4:2:0 converters over gap-free rows. An
// odd last column or an odd last row of the band repeats its edge pixel in
// place of the missing neighbour.
template <typename Calc>
void bandToYuv420(uint64_t width, const uint8_t* packed, uint64_t packedLineSize,
                  uint8_t* plane0, uint64_t plane0LineSize, uint8_t* plane1, uint8_t* plane2,
                  uint64_t chromaLineSize, uint64_t firstRow, uint64_t endRow) {
    if (width == 0 || firstRow >= endRow) return;
    const uint64_t chromaWidth = (width + 1) / 2;
    const uint8_t* src = packed + firstRow * packedLineSize;
    uint8_t* luma = plane0 + firstRow * plane0LineSize;
    uint8_t* cb = plane1 + (firstRow / 2) * chromaLineSize;
    uint8_t* cr = plane2 + (firstRow / 2) * chromaLineSize;
    for (uint64_t row = firstRow; row < endRow; row += 2) {
        const bool pair = row + 1 < endRow;
        const uint8_t* src1 = pair ? src + 4 * width : src;
        for (uint64_t k = 0; k < chromaWidth; ++k) {
            const uint64_t c0 = 2 * k;
            const uint64_t c1 = (c0 + 1 < width) ? c0 + 1 : c0;
            const uint8_t* p[4] = {src + 4 * c0, src + 4 * c1, src1 + 4 * c0, src1 + 4 * c1};
            luma[c0] = Calc::luma(redOf(p[0]), greenOf(p[0]), blueOf(p[0]));
            if (c1 != c0) luma[c1] = Calc::luma(redOf(p[1]), greenOf(p[1]), blueOf(p[1]));
            if (pair) {
                luma[width + c0] = Calc::luma(redOf(p[2]), greenOf(p[2]), blueOf(p[2]));
                if (c1 != c0)
                    luma[width + c1] = Calc::luma(redOf(p[3]), greenOf(p[3]), blueOf(p[3]));
            }
            const int r = (redOf(p[0]) + redOf(p[1]) + redOf(p[2]) + redOf(p[3])) >> 2;
            const int g = (greenOf(p[0]) + greenOf(p[1]) + greenOf(p[2]) + greenOf(p[3])) >> 2;
            const int b = (blueOf(p[0]) + blueOf(p[1]) + blueOf(p[2]) + blueOf(p[3])) >> 2;
            Calc::chroma(r, g, b, cb[k], cr[k]);
        }
        src += 8 * width;
        luma += 2 * width;
        cb += chromaWidth;
        cr += chromaWidth;
    }
}

yuvrows::Yuv420SimdWeights simdWeights() {
    yuvrows::Yuv420SimdWeights w{};
    int16_t* slots[9] = {&w.yr, &w.yg, &w.yb, &w.ur, &w.ug, &w.ub, &w.vr, &w.vg, &w.vb};
    for (uint32_t i = 0; i < 9; ++i) *slots[i] = static_cast<int16_t>(bt601Coefficient(i, 6));
    return w;
}

using Yuv420RowPairFn = void (*)(const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, uint8_t*,
                                 uint8_t*, int64_t, const yuvrows::Yuv420SimdWeights&);

void bgraRowPairToYuv420ScalarFromStart(const uint8_t* row0, const uint8_t* row1, uint8_t* y0,
                                        uint8_t* y1, uint8_t* u, uint8_t* v, int64_t width,
                                        const yuvrows::Yuv420SimdWeights& w) {
    yuvrows::bgraRowPairToYuv420Scalar(row0, row1, y0, y1, u, v, 0, width, w);
}

void bandToYuv420Simd(Yuv420RowPairFn fn, uint64_t width, const uint8_t* packed,
                      uint64_t packedLineSize, uint8_t* plane0, uint64_t plane0LineSize,
                      uint8_t* plane1, uint8_t* plane2, uint64_t chromaLineSize,
                      uint64_t firstRow, uint64_t endRow) {
    const yuvrows::Yuv420SimdWeights w = simdWeights();
    if (width == 0 || firstRow >= endRow) return;
    const uint64_t chromaWidth = (width + 1) / 2;
    uint8_t* cb = plane1 + (firstRow / 2) * chromaLineSize;
    uint8_t* cr = plane2 + (firstRow / 2) * chromaLineSize;
    for (uint64_t row = firstRow; row < endRow; row += 2) {
        const bool pair = row + 1 < endRow;
        const uint8_t* src = packed + row * packedLineSize;
        uint8_t* luma = plane0 + row * plane0LineSize;
        fn(src, pair ? src + packedLineSize : nullptr, luma, pair ? luma + plane0LineSize : nullptr,
           cb, cr, static_cast<int64_t>(width), w);
        cb += chromaWidth;
        cr += chromaWidth;
    }
}

}  // namespace

namespace yuvrows {

void bgraRowPairToYuv420Scalar(const uint8_t* row0, const uint8_t* row1, uint8_t* y0,
                               uint8_t* y1, uint8_t* u, uint8_t* v, int64_t fromPair,
                               int64_t width, const Yuv420SimdWeights& w) {
    const uint8_t* second = row1 != nullptr ? row1 : row0;
    auto luma = [&w](const uint8_t* p) {
        return clampToByte(((w.yr * redOf(p)) >> 6) + ((w.yg * greenOf(p)) >> 6) +
                           ((w.yb * blueOf(p)) >> 6) + 16);
    };
    for (int64_t k = fromPair; 2 * k < width; ++k) {
        const int64_t c0 = 2 * k;
        const int64_t c1 = (c0 + 1 < width) ? c0 + 1 : c0;
        const uint8_t* p[4] = {row0 + 4 * c0, row0 + 4 * c1, second + 4 * c0, second + 4 * c1};
        y0[c0] = luma(p[0]);
        if (c1 != c0) y0[c1] = luma(p[1]);
        if (y1 != nullptr) {
            y1[c0] = luma(p[2]);
            if (c1 != c0) y1[c1] = luma(p[3]);
        }
        const int r = (redOf(p[0]) + redOf(p[1]) + redOf(p[2]) + redOf(p[3])) >> 2;
        const int g = (greenOf(p[0]) + greenOf(p[1]) + greenOf(p[2]) + greenOf(p[3])) >> 2;
        const int b = (blueOf(p[0]) + blueOf(p[1]) + blueOf(p[2]) + blueOf(p[3])) >> 2;
        u[k] = clampToByte(128 - ((w.ur * r) >> 6) - ((w.ug * g) >> 6) + ((w.ub * b) >> 6));
        v[k] = clampToByte(128 + ((w.vr * r) >> 6) - ((w.vg * g) >> 6) - ((w.vb * b) >> 6));
    }
}

}  // namespace yuvrows

// ---------------------------------------------------------------------------
// Picture kernels

namespace detail {

bool yuvKernelPathSupported(YuvKernelPath path) {
    switch (path) {
        case YuvKernelPath::Scalar: return true;
        case YuvKernelPath::Sse41: return cpuHasSse41();
        case YuvKernelPath::Avx2: return cpuHasAvx2();
    }
    return false;
}

void convertYuv420pToRgb24On(YuvKernelPath path, const uint8_t* y, const uint8_t* u,
                             const uint8_t* v, uint32_t lumaLineSize, uint32_t chromaLineSize,
                             int32_t width, int32_t height, uint8_t* dst, YuvStoreMode stores) {
    if (width <= 0 || height <= 0) return;
    const std::size_t lineSize = static_cast<std::size_t>(width) * 3;
    const bool streaming = streamsPicture(path, stores, dst, lineSize, 3,
                                          lineSize * static_cast<std::size_t>(height));
    convertYuvRows(rowPairFor(path, PixelOrder::Rgb24, streaming), y, u, v, lumaLineSize,
                   chromaLineSize, dst, lineSize, width, 0, static_cast<std::size_t>(height));
    // Non-temporal stores are weakly ordered: complete them before the
    // picture is handed on.
    if (streaming) _mm_sfence();
}

void convertYuv420pToRgbaOn(YuvKernelPath path, const uint8_t* y, const uint8_t* u,
                            const uint8_t* v, uint32_t lumaLineSize, uint32_t chromaLineSize,
                            int32_t width, int32_t height, uint8_t* dst,
                            uint32_t dstLineSizePixels, YuvStoreMode stores) {
    if (width <= 0 || height <= 0) return;
    const std::size_t lineSize = static_cast<std::size_t>(dstLineSizePixels) * 4;
    const bool streaming = streamsPicture(path, stores, dst, lineSize, 4,
                                          static_cast<std::size_t>(width) * 4 *
                                              static_cast<std::size_t>(height));
    convertYuvRows(rowPairFor(path, PixelOrder::Rgba0, streaming), y, u, v, lumaLineSize,
                   chromaLineSize, dst, lineSize, width, 0, static_cast<std::size_t>(height));
    if (streaming) _mm_sfence();
}

void convertBandToYuv420pSimdScalar(uint64_t width, uint64_t /*height*/, const uint8_t* packed,
                                    uint64_t packedLineSize, uint8_t* plane0,
                                    uint64_t plane0LineSize, uint8_t* plane1, uint8_t* plane2,
                                    uint64_t chromaLineSize, uint64_t firstRow,
                                    uint64_t endRow) {
    bandToYuv420Simd(&bgraRowPairToYuv420ScalarFromStart, width, packed, packedLineSize, plane0,
                     plane0LineSize, plane1, plane2, chromaLineSize, firstRow, endRow);
}

}  // namespace detail

void convertYuv420pToRgb24(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                           uint32_t lumaLineSize, uint32_t chromaLineSize, int32_t width,
                           int32_t height, uint8_t* dst) {
    detail::convertYuv420pToRgb24On(bestPath(), y, u, v, lumaLineSize, chromaLineSize, width,
                                    height, dst);
}

void convertYuv420pToRgba(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                          uint32_t lumaLineSize, uint32_t chromaLineSize, int32_t width,
                          int32_t height, uint8_t* dst, uint32_t dstLineSizePixels) {
    detail::convertYuv420pToRgbaOn(bestPath(), y, u, v, lumaLineSize, chromaLineSize, width,
                                   height, dst, dstLineSizePixels);
}

// ---------------------------------------------------------------------------
// Band converters

void convertRowToRgb24(const uint8_t* source, uint64_t count, uint8_t* destination) {
    for (uint64_t i = 0; i < count; ++i) {
        destination[3 * i] = source[4 * i + 2];
        destination[3 * i + 1] = source[4 * i + 1];
        destination[3 * i + 2] = source[4 * i];
    }
}

void convertBandToRgb24(uint64_t width, uint64_t /*height*/, const uint8_t* packed,
                        uint64_t packedLineSize, uint8_t* plane0, uint64_t plane0LineSize,
                        uint8_t* /*plane1*/, uint8_t* /*plane2*/, uint64_t /*chromaLineSize*/,
                        uint64_t firstRow, uint64_t endRow) {
    if (width == 0 || firstRow >= endRow) return;
    // Gap-free rows: the band is one run of pixels from its first row on.
    convertRowToRgb24(packed + firstRow * packedLineSize, (endRow - firstRow) * width,
                      plane0 + firstRow * plane0LineSize);
}

void convertBandToYuv444p(uint64_t width, uint64_t /*height*/, const uint8_t* packed,
                          uint64_t packedLineSize, uint8_t* plane0, uint64_t plane0LineSize,
                          uint8_t* plane1, uint8_t* plane2, uint64_t chromaLineSize,
                          uint64_t firstRow, uint64_t endRow) {
    if (width == 0) return;
    for (uint64_t row = firstRow; row < endRow; ++row) {
        const uint8_t* src = packed + row * packedLineSize;
        uint8_t* luma = plane0 + row * plane0LineSize;
        uint8_t* cb = plane1 + row * chromaLineSize;
        uint8_t* cr = plane2 + row * chromaLineSize;
        for (uint64_t x = 0; x < width; ++x) {
            const uint8_t* p = src + 4 * x;
            const int r = redOf(p), g = greenOf(p), b = blueOf(p);
            luma[x] = lumaQ15(r, g, b);
            cb[x] = cbQ15(r, g, b);
            cr[x] = crQ15(r, g, b);
        }
    }
}

void convertBandToYuv420p(uint64_t width, uint64_t /*height*/, const uint8_t* packed,
                          uint64_t packedLineSize, uint8_t* plane0, uint64_t plane0LineSize,
                          uint8_t* plane1, uint8_t* plane2, uint64_t chromaLineSize,
                          uint64_t firstRow, uint64_t endRow) {
    bandToYuv420<Q15Calc>(width, packed, packedLineSize, plane0, plane0LineSize, plane1, plane2,
                          chromaLineSize, firstRow, endRow);
}

void convertBandToYuv420pSimd(uint64_t width, uint64_t /*height*/, const uint8_t* packed,
                              uint64_t packedLineSize, uint8_t* plane0,
                              uint64_t plane0LineSize, uint8_t* plane1, uint8_t* plane2,
                              uint64_t chromaLineSize, uint64_t firstRow, uint64_t endRow) {
    bandToYuv420Simd(cpuHasSse41() ? &yuvrows::bgraRowPairToYuv420Sse41
                                   : &bgraRowPairToYuv420ScalarFromStart,
                     width, packed, packedLineSize, plane0, plane0LineSize, plane1, plane2,
                     chromaLineSize, firstRow, endRow);
}

int32_t bt601Coefficient(uint32_t index, int32_t bits) {
    static constexpr double kCoefficients[9] = {0.257, 0.504, 0.098, 0.148, 0.291,
                                                0.439, 0.439, 0.368, 0.071};
    if (index > 8) return 0;
    // ldexp scales by 2^bits for any bits (a shift would not take a negative
    // or a large count); the result is kept within int32 before the cast.
    const double value = std::ldexp(kCoefficients[index], bits) + 0.5;
    if (value >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// ---------------------------------------------------------------------------
// Further converters

void convertYuv420pBandToBgra(uint64_t width, uint64_t /*height*/, uint8_t* packed,
                              uint64_t packedLineSize, const uint8_t* plane0,
                              uint64_t plane0LineSize, const uint8_t* plane1,
                              const uint8_t* plane2, uint64_t chromaLineSize,
                              uint64_t firstRow, uint64_t endRow) {
    if (width == 0 || width > 0x7fffffff) return;
    convertYuvRows(rowPairFor(bestPath(), PixelOrder::Bgra0), plane0, plane1, plane2,
                   plane0LineSize, chromaLineSize, packed, packedLineSize,
                   static_cast<int>(width), firstRow, endRow);
}

void convertYuv420pToRgb24Float(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                uint32_t lumaLineSize, uint32_t chromaLineSize, int32_t width,
                                int32_t height, uint8_t* dst) {
    if (width <= 0 || height <= 0) return;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* luma = y + static_cast<std::size_t>(row) * lumaLineSize;
        const uint8_t* cb = u + static_cast<std::size_t>(row / 2) * chromaLineSize;
        const uint8_t* cr = v + static_cast<std::size_t>(row / 2) * chromaLineSize;
        uint8_t* out = dst + static_cast<std::size_t>(row) * 3 * static_cast<std::size_t>(width);
        for (int32_t x = 0; x < width; ++x) {
            const double yy = 1.164 * (luma[x] - 16);
            const double uu = cb[x / 2] - 128;
            const double vv = cr[x / 2] - 128;
            out[3 * x] = clampDouble(yy + 1.596 * vv);
            out[3 * x + 1] = clampDouble(yy - 0.813 * vv - 0.391 * uu);
            out[3 * x + 2] = clampDouble(yy + 2.018 * uu);
        }
    }
}

void convertBandToYuv420pQ8(uint64_t width, uint64_t /*height*/, const uint8_t* packed,
                            uint64_t packedLineSize, uint8_t* plane0, uint64_t plane0LineSize,
                            uint8_t* plane1, uint8_t* plane2, uint64_t chromaLineSize,
                            uint64_t firstRow, uint64_t endRow) {
    bandToYuv420<Q8Calc>(width, packed, packedLineSize, plane0, plane0LineSize, plane1, plane2,
                         chromaLineSize, firstRow, endRow);
}

int32_t yuvCoefficientsInt[3][3];
double yuvCoefficientsDouble[3][3];

void initYuvCoefficientTables() {
    static constexpr int32_t kInt[3][3] = {
        {8414, 16519, 3208}, {-4865, -9528, 14392}, {14392, -12061, -2332}};
    static constexpr double kDouble[3][3] = {
        {0.299, 0.587, 0.114}, {0.169, 0.331, 0.5}, {0.5, 0.419, 0.081}};
    std::memcpy(yuvCoefficientsInt, kInt, sizeof kInt);
    std::memcpy(yuvCoefficientsDouble, kDouble, sizeof kDouble);
}

void convertBandToYuv420pFloat(uint64_t width, uint64_t /*height*/, const uint8_t* packed,
                               uint64_t packedLineSize, uint8_t* plane0,
                               uint64_t plane0LineSize, uint8_t* plane1, uint8_t* plane2,
                               uint64_t chromaLineSize, uint64_t firstRow, uint64_t endRow) {
    // Once per process, so that bands converted at the same time never race
    // on the table.
    static std::once_flag tablesFilled;
    std::call_once(tablesFilled, initYuvCoefficientTables);
    bandToYuv420<FloatCalc>(width, packed, packedLineSize, plane0, plane0LineSize, plane1,
                            plane2, chromaLineSize, firstRow, endRow);
}

// ---------------------------------------------------------------------------
// Test pictures

void TestImage::fill(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j,
                     int k, int l) {
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t col = 0; col < width; ++col) {
            uint8_t* p = pixels + (static_cast<std::size_t>(row) * width + col) * 4;
            int c0 = a, c1 = b, c2 = c;
            if (d != -1) {
                const bool oddRow = row % 2 != 0, oddCol = col % 2 != 0;
                if (!oddRow && oddCol) c0 = d, c1 = e, c2 = f;
                if (oddRow && !oddCol) c0 = g, c1 = h, c2 = i;
                if (oddRow && oddCol) c0 = j, c1 = k, c2 = l;
            }
            p[0] = static_cast<uint8_t>(c0);
            p[1] = static_cast<uint8_t>(c1);
            p[2] = static_cast<uint8_t>(c2);
            p[3] = 0;
        }
    }
}

uint8_t* makeGreyRampImage(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return nullptr;
    const std::size_t w = static_cast<std::size_t>(width);
    uint8_t* pixels = new uint8_t[w * static_cast<std::size_t>(height) * 4];
    for (int32_t row = 0; row < height; ++row) {
        for (std::size_t x = 0; x < w; ++x) {
            uint8_t* p = pixels + (row * w + x) * 4;
            p[0] = p[1] = p[2] = static_cast<uint8_t>(x / 2);
            p[3] = 0;
        }
    }
    return pixels;
}

TestYuvImage makeUniformYuv420pImage(uint64_t width, uint64_t height, uint8_t y, uint8_t u,
                                     uint8_t v, uint8_t*& yPlane, uint8_t*& uPlane,
                                     uint8_t*& vPlane) {
    // Odd sizes round the chroma planes up so that every pixel has its sample;
    // for even sizes this is width * height * 3 / 2 bytes.
    const uint64_t lumaBytes = width * height;
    const uint64_t chromaBytes = ((width + 1) / 2) * ((height + 1) / 2);
    TestYuvImage image;
    image.data = new uint8_t[lumaBytes + 2 * chromaBytes];
    image.width = width;
    image.height = height;
    yPlane = image.data;
    uPlane = image.data + lumaBytes;
    vPlane = uPlane + chromaBytes;
    std::memset(yPlane, y, lumaBytes);
    std::memset(uPlane, u, chromaBytes);
    std::memset(vPlane, v, chromaBytes);
    return image;
}

int TestYuvImage::sampleAt(int plane, uint64_t x, uint64_t y) const {
    if (plane == 0) return data[y * width + x];
    const uint64_t chromaWidth = (width + 1) / 2;
    const uint64_t chromaBytes = chromaWidth * ((height + 1) / 2);
    const uint8_t* base = data + width * height + (plane == 2 ? chromaBytes : 0);
    return base[(y / 2) * chromaWidth + x / 2];
}

namespace {

void printSample(int value) {
    if (value < 10)
        std::printf("   %d", value);
    else if (value < 100)
        std::printf("  %d", value);
    else
        std::printf(" %d", value);
}

template <typename SampleFn>
void printRow(int plane, int row, int first, int last, SampleFn sample) {
    if (last < first) last = first + last;
    std::printf("[%d:%d] - [%d:%d]: ", first, row, last, row);
    if (last >= first) {
        const int step = plane == 0 ? 1 : 2;
        for (int column = first; column <= last; column += step) printSample(sample(column));
    }
    std::printf("\n");
}

}  // namespace

void printPlaneRow(const TestYuvImage& image, int plane, int row, int first, int last) {
    printRow(plane, row, first, last, [&](int column) {
        return image.sampleAt(plane, static_cast<uint64_t>(column), static_cast<uint64_t>(row));
    });
}

void printPlaneRowDifference(const TestYuvImage& a, const TestYuvImage& b, int plane, int row,
                             int first, int last) {
    printRow(plane, row, first, last, [&](int column) {
        const uint64_t x = static_cast<uint64_t>(column), y = static_cast<uint64_t>(row);
        return std::abs(a.sampleAt(plane, x, y) - b.sampleAt(plane, x, y));
    });
}

}  // namespace orv
