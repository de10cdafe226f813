// The 256-bit AVX2 path of the YUV-to-RGB picture kernels: 32 pixels of two
// rows a step in sixteen 16-bit lanes, with exactly the arithmetic (and so the
// bytes) of the 128-bit path. This file alone is compiled with -mavx2;
// callers reach it only after a run-time check of the processor.

#include <immintrin.h>

#include <cstddef>

#include "client/NativeClient/video/NativeClientYuvConvertRows.h"
#include "client/NativeClient/video/NativeClientYuvConvertStore.h"

namespace orv {
namespace yuvrows {
namespace {

struct ChromaTerms256 {
    __m256i redLo, redHi, greenLo, greenHi, blueLo, blueHi;
};

// 32 bytes from sixteen 16-bit lanes of pixels 0..15 and 16..31, clamped.
inline __m256i packInOrder(__m256i lo, __m256i hi) {
    // packus works per 128-bit half; the permute restores pixel order.
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
}

template <PixelOrder Order>
inline void convertBlockRow(const uint8_t* luma, const ChromaTerms256& c, uint8_t* out) {
    constexpr int bpp = bytesPerPixel(Order);
    const __m256i k16 = _mm256_set1_epi16(16);
    const __m256i k74 = _mm256_set1_epi16(74);
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + 16));
    const __m256i yLo = _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_cvtepu8_epi16(first), k16), k74);
    const __m256i yHi =
        _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_cvtepu8_epi16(second), k16), k74);
    // As on the 128-bit path: only the blue sum can leave 16 bits, and its
    // saturation clamps to the same 255.
    const __m256i r = packInOrder(_mm256_srai_epi16(_mm256_add_epi16(yLo, c.redLo), 6),
                                  _mm256_srai_epi16(_mm256_add_epi16(yHi, c.redHi), 6));
    const __m256i g = packInOrder(_mm256_srai_epi16(_mm256_sub_epi16(yLo, c.greenLo), 6),
                                  _mm256_srai_epi16(_mm256_sub_epi16(yHi, c.greenHi), 6));
    const __m256i b = packInOrder(_mm256_srai_epi16(_mm256_adds_epi16(yLo, c.blueLo), 6),
                                  _mm256_srai_epi16(_mm256_adds_epi16(yHi, c.blueHi), 6));
    storePixels<Order>(out, _mm256_castsi256_si128(r), _mm256_castsi256_si128(g),
                       _mm256_castsi256_si128(b));
    storePixels<Order>(out + 16 * bpp, _mm256_extracti128_si256(r, 1),
                       _mm256_extracti128_si256(g, 1), _mm256_extracti128_si256(b, 1));
}

// Sixteen 16-bit lanes, U - 128 (or V - 128) of pixels 0..15 or 16..31: each
// chroma byte doubled for its pixel pair.
inline void chromaLanes(const uint8_t* plane, __m256i& lo, __m256i& hi) {
    const __m256i k128 = _mm256_set1_epi16(128);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane));
    lo = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(bytes, bytes)), k128);
    hi = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpackhi_epi8(bytes, bytes)), k128);
}

template <PixelOrder Order>
void rowPair(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
             uint8_t* d0, uint8_t* d1, int width) {
    constexpr int bpp = bytesPerPixel(Order);
    const __m256i k102 = _mm256_set1_epi16(102);
    const __m256i k52 = _mm256_set1_epi16(52);
    const __m256i k25 = _mm256_set1_epi16(25);
    const __m256i k129 = _mm256_set1_epi16(129);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i uLo, uHi, vLo, vHi;
        chromaLanes(u + x / 2, uLo, uHi);
        chromaLanes(v + x / 2, vLo, vHi);
        const ChromaTerms256 terms{
            _mm256_mullo_epi16(vLo, k102),
            _mm256_mullo_epi16(vHi, k102),
            _mm256_add_epi16(_mm256_mullo_epi16(vLo, k52), _mm256_mullo_epi16(uLo, k25)),
            _mm256_add_epi16(_mm256_mullo_epi16(vHi, k52), _mm256_mullo_epi16(uHi, k25)),
            _mm256_mullo_epi16(uLo, k129),
            _mm256_mullo_epi16(uHi, k129)};
        convertBlockRow<Order>(y0 + x, terms, d0 + static_cast<std::ptrdiff_t>(x) * bpp);
        if (y1 != nullptr)
            convertBlockRow<Order>(y1 + x, terms, d1 + static_cast<std::ptrdiff_t>(x) * bpp);
    }
    // The rest of the row (fewer than 32 pixels) on the 128-bit path, which
    // finishes with single pixels.
    if (x < width) {
        rowPairSse41(Order)(y0 + x, y1 != nullptr ? y1 + x : nullptr, u + x / 2, v + x / 2,
                            d0 + static_cast<std::ptrdiff_t>(x) * bpp,
                            d1 != nullptr ? d1 + static_cast<std::ptrdiff_t>(x) * bpp : nullptr,
                            width - x);
    }
}

}  // namespace

RowPairFn rowPairAvx2(PixelOrder order) {
    switch (order) {
        case PixelOrder::Rgb24: return &rowPair<PixelOrder::Rgb24>;
        case PixelOrder::Rgba0: return &rowPair<PixelOrder::Rgba0>;
        case PixelOrder::Bgra0: return &rowPair<PixelOrder::Bgra0>;
    }
    return nullptr;
}

}  // namespace yuvrows
}  // namespace orv
