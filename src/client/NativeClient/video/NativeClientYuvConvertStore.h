#pragma once

// 128-bit stores of 16 converted pixels in each packed byte order, shared by
// the SIMD sources of the colour converters (which alone include it: it needs
// SSSE3 at compile time).

#include <immintrin.h>

#include <cstdint>

#include "client/NativeClient/video/NativeClientYuvConvertRows.h"

namespace orv {
namespace yuvrows {
namespace {

// pshufb masks that interleave 16 R, 16 G and 16 B bytes into 48 bytes of
// RGB24: mask[channel][outputVector] picks the channel's bytes for that vector
// and zeroes the rest.
struct Rgb24Masks {
    alignas(16) uint8_t m[3][3][16];
};

constexpr Rgb24Masks makeRgb24Masks() {
    Rgb24Masks masks{};
    for (int channel = 0; channel < 3; ++channel) {
        for (int vec = 0; vec < 3; ++vec) {
            for (int j = 0; j < 16; ++j) {
                const int i = vec * 16 + j;
                masks.m[channel][vec][j] =
                    (i % 3 == channel) ? static_cast<uint8_t>(i / 3) : uint8_t{0x80};
            }
        }
    }
    return masks;
}

constexpr Rgb24Masks kRgb24Masks = makeRgb24Masks();

inline __m128i mask(int channel, int vec) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kRgb24Masks.m[channel][vec]));
}

template <PixelOrder Order>
inline void storePixels(uint8_t* out, __m128i r, __m128i g, __m128i b) {
    if constexpr (Order == PixelOrder::Rgb24) {
        for (int vec = 0; vec < 3; ++vec) {
            const __m128i bytes = _mm_or_si128(
                _mm_or_si128(_mm_shuffle_epi8(r, mask(0, vec)), _mm_shuffle_epi8(g, mask(1, vec))),
                _mm_shuffle_epi8(b, mask(2, vec)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * vec), bytes);
        }
    } else {
        const __m128i zero = _mm_setzero_si128();
        const __m128i first = (Order == PixelOrder::Bgra0) ? b : r;
        const __m128i third = (Order == PixelOrder::Bgra0) ? r : b;
        const __m128i lo12 = _mm_unpacklo_epi8(first, g);
        const __m128i hi12 = _mm_unpackhi_epi8(first, g);
        const __m128i lo30 = _mm_unpacklo_epi8(third, zero);
        const __m128i hi30 = _mm_unpackhi_epi8(third, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(lo12, lo30));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(lo12, lo30));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_unpacklo_epi16(hi12, hi30));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), _mm_unpackhi_epi16(hi12, hi30));
    }
}

}  // namespace
}  // namespace yuvrows
}  // namespace orv
