// The 128-bit SSE4.1/SSSE3 paths of the colour converters. This file alone is
// compiled with -msse4.1 -mssse3; callers reach it only after a run-time check
// of the processor.

#include <immintrin.h>

#include <cstddef>

#include "client/NativeClient/video/NativeClientYuvConvertRows.h"
#include "client/NativeClient/video/NativeClientYuvConvertStore.h"

namespace orv {
namespace yuvrows {
namespace {

// Chroma terms of 16 pixels, each lane serving one pixel (pairs repeated).
struct ChromaTerms {
    __m128i redLo, redHi, greenLo, greenHi, blueLo, blueHi;
};

// One row of 16 pixels with the chroma terms of its block.
template <PixelOrder Order>
inline void convertBlockRow(const uint8_t* luma, const ChromaTerms& c, uint8_t* out) {
    const __m128i k16 = _mm_set1_epi16(16);
    const __m128i k74 = _mm_set1_epi16(74);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma));
    // 74 (Y - 16) lies in -1184..17686: exact in 16 bits.
    const __m128i yLo = _mm_mullo_epi16(_mm_sub_epi16(_mm_cvtepu8_epi16(bytes), k16), k74);
    const __m128i yHi =
        _mm_mullo_epi16(_mm_sub_epi16(_mm_cvtepu8_epi16(_mm_srli_si128(bytes, 8)), k16), k74);
    // Red and green sums stay within 16 bits. The blue sum can pass 32767
    // (Y and U near 255); saturating there still shifts to 511 and clamps to
    // 255, so the bytes equal those of the exact sum.
    const __m128i r = _mm_packus_epi16(_mm_srai_epi16(_mm_add_epi16(yLo, c.redLo), 6),
                                       _mm_srai_epi16(_mm_add_epi16(yHi, c.redHi), 6));
    const __m128i g = _mm_packus_epi16(_mm_srai_epi16(_mm_sub_epi16(yLo, c.greenLo), 6),
                                       _mm_srai_epi16(_mm_sub_epi16(yHi, c.greenHi), 6));
    const __m128i b = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(yLo, c.blueLo), 6),
                                       _mm_srai_epi16(_mm_adds_epi16(yHi, c.blueHi), 6));
    storePixels<Order>(out, r, g, b);
}

template <PixelOrder Order>
void rowPair(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
             uint8_t* d0, uint8_t* d1, int width) {
    constexpr int bpp = bytesPerPixel(Order);
    const __m128i k128 = _mm_set1_epi16(128);
    const __m128i k102 = _mm_set1_epi16(102);
    const __m128i k52 = _mm_set1_epi16(52);
    const __m128i k25 = _mm_set1_epi16(25);
    const __m128i k129 = _mm_set1_epi16(129);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        // Each chroma row is loaded once for both rows of its pair.
        const __m128i cu = _mm_sub_epi16(
            _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2))), k128);
        const __m128i cv = _mm_sub_epi16(
            _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2))), k128);
        const __m128i red = _mm_mullo_epi16(cv, k102);
        const __m128i green = _mm_add_epi16(_mm_mullo_epi16(cv, k52), _mm_mullo_epi16(cu, k25));
        const __m128i blue = _mm_mullo_epi16(cu, k129);
        const ChromaTerms terms{_mm_unpacklo_epi16(red, red),     _mm_unpackhi_epi16(red, red),
                                _mm_unpacklo_epi16(green, green), _mm_unpackhi_epi16(green, green),
                                _mm_unpacklo_epi16(blue, blue),   _mm_unpackhi_epi16(blue, blue)};
        convertBlockRow<Order>(y0 + x, terms, d0 + static_cast<std::ptrdiff_t>(x) * bpp);
        if (y1 != nullptr)
            convertBlockRow<Order>(y1 + x, terms, d1 + static_cast<std::ptrdiff_t>(x) * bpp);
    }
    convertColumnsScalar<Order>(y0, y1, u, v, d0, d1, x, width);
}

// 16 BGRA pixels as three vectors of 16 blue, green and red bytes.
inline void loadBgra16(const uint8_t* row, __m128i& b, __m128i& g, __m128i& r) {
    // Per 4 pixels: B0..B3, G0..G3, R0..R3, A0..A3.
    const __m128i gather = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m128i s0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)), gather);
    const __m128i s1 =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16)), gather);
    const __m128i s2 =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 32)), gather);
    const __m128i s3 =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 48)), gather);
    const __m128i t0 = _mm_unpacklo_epi32(s0, s1);  // B0-7, G0-7
    const __m128i t1 = _mm_unpackhi_epi32(s0, s1);  // R0-7, A0-7
    const __m128i t2 = _mm_unpacklo_epi32(s2, s3);  // B8-15, G8-15
    const __m128i t3 = _mm_unpackhi_epi32(s2, s3);  // R8-15, A8-15
    b = _mm_unpacklo_epi64(t0, t2);
    g = _mm_unpackhi_epi64(t0, t2);
    r = _mm_unpacklo_epi64(t1, t3);
}

inline __m128i lo16(__m128i bytes) { return _mm_cvtepu8_epi16(bytes); }
inline __m128i hi16(__m128i bytes) { return _mm_cvtepu8_epi16(_mm_srli_si128(bytes, 8)); }

// (value * weight) >> 6 for non-negative products below 2^15.
inline __m128i term(__m128i value, __m128i weight) {
    return _mm_srli_epi16(_mm_mullo_epi16(value, weight), 6);
}

}  // namespace

RowPairFn rowPairSse41(PixelOrder order) {
    switch (order) {
        case PixelOrder::Rgb24: return &rowPair<PixelOrder::Rgb24>;
        case PixelOrder::Rgba0: return &rowPair<PixelOrder::Rgba0>;
        case PixelOrder::Bgra0: return &rowPair<PixelOrder::Bgra0>;
    }
    return nullptr;
}

void bgraRowPairToYuv420Sse41(const uint8_t* row0, const uint8_t* row1, uint8_t* y0,
                              uint8_t* y1, uint8_t* u, uint8_t* v, int64_t width,
                              const Yuv420SimdWeights& w) {
    const __m128i wyr = _mm_set1_epi16(w.yr), wyg = _mm_set1_epi16(w.yg),
                  wyb = _mm_set1_epi16(w.yb);
    const __m128i wur = _mm_set1_epi16(w.ur), wug = _mm_set1_epi16(w.ug),
                  wub = _mm_set1_epi16(w.ub);
    const __m128i wvr = _mm_set1_epi16(w.vr), wvg = _mm_set1_epi16(w.vg),
                  wvb = _mm_set1_epi16(w.vb);
    const __m128i k16 = _mm_set1_epi16(16);
    const __m128i k128 = _mm_set1_epi16(128);
    const uint8_t* second = row1 != nullptr ? row1 : row0;
    int64_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i b0, g0, r0, b1, g1, r1;
        loadBgra16(row0 + 4 * x, b0, g0, r0);
        loadBgra16(second + 4 * x, b1, g1, r1);
        const __m128i b0l = lo16(b0), b0h = hi16(b0), g0l = lo16(g0), g0h = hi16(g0),
                      r0l = lo16(r0), r0h = hi16(r0);
        const __m128i b1l = lo16(b1), b1h = hi16(b1), g1l = lo16(g1), g1h = hi16(g1),
                      r1l = lo16(r1), r1h = hi16(r1);

        auto luma = [&](__m128i r, __m128i g, __m128i b) {
            return _mm_add_epi16(
                _mm_add_epi16(_mm_add_epi16(term(r, wyr), term(g, wyg)), term(b, wyb)), k16);
        };
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + x),
                         _mm_packus_epi16(luma(r0l, g0l, b0l), luma(r0h, g0h, b0h)));
        if (y1 != nullptr)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + x),
                             _mm_packus_epi16(luma(r1l, g1l, b1l), luma(r1h, g1h, b1h)));

        // Block means: horizontal pairs of each row, then both rows, >> 2.
        const __m128i ab = _mm_srli_epi16(
            _mm_add_epi16(_mm_hadd_epi16(b0l, b0h), _mm_hadd_epi16(b1l, b1h)), 2);
        const __m128i ag = _mm_srli_epi16(
            _mm_add_epi16(_mm_hadd_epi16(g0l, g0h), _mm_hadd_epi16(g1l, g1h)), 2);
        const __m128i ar = _mm_srli_epi16(
            _mm_add_epi16(_mm_hadd_epi16(r0l, r0h), _mm_hadd_epi16(r1l, r1h)), 2);
        const __m128i cu = _mm_add_epi16(
            _mm_sub_epi16(_mm_sub_epi16(k128, term(ar, wur)), term(ag, wug)), term(ab, wub));
        const __m128i cv = _mm_sub_epi16(
            _mm_sub_epi16(_mm_add_epi16(k128, term(ar, wvr)), term(ag, wvg)), term(ab, wvb));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), _mm_packus_epi16(cu, cu));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), _mm_packus_epi16(cv, cv));
    }
    bgraRowPairToYuv420Scalar(row0, row1, y0, y1, u, v, x / 2, width, w);
}

}  // namespace yuvrows
}  // namespace orv
