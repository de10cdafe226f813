// The 256-bit AVX2 path of the YUV-to-RGB picture kernels: 32 pixels of two
// rows a step in sixteen 16-bit lanes, with exactly the arithmetic (and so the
// bytes) of the 128-bit path. This file alone is compiled with -mavx2;
// callers reach it only after a run-time check of the processor.
//
// The pack to bytes and the unpacks that interleave the channels work within
// each 128-bit half of a register. Rather than moving bytes between the halves
// after every step, the luma and chroma loads put the pixels into the halves
// in the order that makes the final 256-bit stores come out in pixel order:
//   RGB24: low half pixels 0-15, high half 16-31 (three stores of 32 bytes
//          are then cut from the six 16-byte pieces of RGB24);
//   RGBA / BGRA: groups of four pixels alternating between the halves (low
//          0-3, 8-11, 16-19, 24-27; high 4-7, 12-15, 20-23, 28-31), so that
//          each 128-bit unpack stage yields eight whole pixels per store.

#include <immintrin.h>

#include <cstddef>

#include "client/NativeClient/video/NativeClientYuvConvertRows.h"

namespace orv {
namespace yuvrows {
namespace {

// Four-pixel groups alternate between the register halves (RGBA and BGRA).
constexpr bool interleavesQuads(PixelOrder order) { return order != PixelOrder::Rgb24; }

template <bool Streaming>
inline void store256(uint8_t* out, __m256i value) {
    if constexpr (Streaming)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out), value);
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), value);
}

// The chroma terms of 32 pixels, lanes in the order of the luma lanes (lo:
// pixels of the low unpack, hi: of the high unpack). The luma offset and the
// chroma offset are folded in, so a row adds 74 Y alone:
//   red   = 102 V - 102 * 128 - 74 * 16         = 102 V - 14240
//   green = 52 V + 25 U - (52 + 25) * 128 + 1184 = 52 V + 25 U - 8672 (subtracted)
//   blue  = 129 U - 129 * 128 - 74 * 16          = 129 U - 17696
// Each term lies within 16 bits; 129 U alone may wrap, but the wrapping sum
// still ends at the exact term (arithmetic modulo 2^16).
struct ChromaTerms {
    __m256i redLo, redHi, greenLo, greenHi, blueLo, blueHi;
};

// 16 chroma bytes as sixteen 16-bit lanes such that unpacking the lanes with
// themselves (each sample doubled for its pixel pair) gives the pixel order of
// the luma lanes.
template <PixelOrder Order>
inline __m256i chromaWords(const uint8_t* plane) {
    const __m256i bytes =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(plane)));
    constexpr char z = static_cast<char>(0x80);  // pshufb: zero byte
    if constexpr (interleavesQuads(Order)) {
        // Low half samples 0, 1, 4, 5, 8, 9, 12, 13; high half the others.
        return _mm256_shuffle_epi8(
            bytes, _mm256_setr_epi8(0, z, 1, z, 4, z, 5, z, 8, z, 9, z, 12, z, 13, z,  //
                                    2, z, 3, z, 6, z, 7, z, 10, z, 11, z, 14, z, 15, z));
    } else {
        // Low half samples 0-7, high half 8-15.
        return _mm256_shuffle_epi8(
            bytes, _mm256_setr_epi8(0, z, 1, z, 2, z, 3, z, 4, z, 5, z, 6, z, 7, z,  //
                                    8, z, 9, z, 10, z, 11, z, 12, z, 13, z, 14, z, 15, z));
    }
}

template <PixelOrder Order>
inline ChromaTerms chromaTerms(const uint8_t* u, const uint8_t* v) {
    const __m256i cu = chromaWords<Order>(u);
    const __m256i cv = chromaWords<Order>(v);
    const __m256i red = _mm256_add_epi16(_mm256_mullo_epi16(cv, _mm256_set1_epi16(102)),
                                         _mm256_set1_epi16(-14240));
    const __m256i green = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(cv, _mm256_set1_epi16(52)),
                         _mm256_mullo_epi16(cu, _mm256_set1_epi16(25))),
        _mm256_set1_epi16(-8672));
    const __m256i blue = _mm256_add_epi16(_mm256_mullo_epi16(cu, _mm256_set1_epi16(129)),
                                          _mm256_set1_epi16(-17696));
    return ChromaTerms{_mm256_unpacklo_epi16(red, red),     _mm256_unpackhi_epi16(red, red),
                       _mm256_unpacklo_epi16(green, green), _mm256_unpackhi_epi16(green, green),
                       _mm256_unpacklo_epi16(blue, blue),   _mm256_unpackhi_epi16(blue, blue)};
}

// 32 bytes of R, G, B each, in the lane order of Order.
template <PixelOrder Order>
inline void convertLuma(const uint8_t* luma, const ChromaTerms& c, __m256i& r, __m256i& g,
                        __m256i& b) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma));
    if constexpr (interleavesQuads(Order))
        bytes = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k74 = _mm256_set1_epi16(74);
    // 74 Y lies in 0..18870.
    const __m256i yLo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(bytes, zero), k74);
    const __m256i yHi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(bytes, zero), k74);
    // The red and green sums stay within 16 bits. The blue sum can pass
    // 32767 (Y and U near 255); saturating there still shifts to 511 and
    // clamps to 255, the byte of the exact sum.
    r = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_add_epi16(yLo, c.redLo), 6),
                            _mm256_srai_epi16(_mm256_add_epi16(yHi, c.redHi), 6));
    g = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_sub_epi16(yLo, c.greenLo), 6),
                            _mm256_srai_epi16(_mm256_sub_epi16(yHi, c.greenHi), 6));
    b = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_adds_epi16(yLo, c.blueLo), 6),
                            _mm256_srai_epi16(_mm256_adds_epi16(yHi, c.blueHi), 6));
}

// pshufb masks that interleave 16 R, 16 G and 16 B bytes of one register half
// into 48 bytes of RGB24: kRgb24Masks.m[channel][piece] picks the channel's
// bytes of that 16-byte piece and zeroes the rest; both halves alike.
struct Rgb24Masks {
    alignas(32) uint8_t m[3][3][32];
};

constexpr Rgb24Masks makeRgb24Masks() {
    Rgb24Masks masks{};
    for (int channel = 0; channel < 3; ++channel) {
        for (int piece = 0; piece < 3; ++piece) {
            for (int j = 0; j < 32; ++j) {
                const int i = piece * 16 + j % 16;
                masks.m[channel][piece][j] =
                    (i % 3 == channel) ? static_cast<uint8_t>(i / 3) : uint8_t{0x80};
            }
        }
    }
    return masks;
}

constexpr Rgb24Masks kRgb24Masks = makeRgb24Masks();

inline __m256i rgb24Piece(__m256i r, __m256i g, __m256i b, int piece) {
    const auto* m = kRgb24Masks.m;
    auto mask = [&](int channel) {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(m[channel][piece]));
    };
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_shuffle_epi8(r, mask(0)), _mm256_shuffle_epi8(g, mask(1))),
        _mm256_shuffle_epi8(b, mask(2)));
}

// 32 pixels from R, G, B bytes in the lane order of Order.
template <PixelOrder Order, bool Streaming>
inline void storePixels(uint8_t* out, __m256i r, __m256i g, __m256i b) {
    if constexpr (Order == PixelOrder::Rgb24) {
        // Pieces 0..2 of pixels 0-15 in the low halves, of 16-31 in the high.
        const __m256i p0 = rgb24Piece(r, g, b, 0);
        const __m256i p1 = rgb24Piece(r, g, b, 1);
        const __m256i p2 = rgb24Piece(r, g, b, 2);
        store256<Streaming>(out, _mm256_permute2x128_si256(p0, p1, 0x20));
        store256<Streaming>(out + 32, _mm256_blend_epi32(p2, p0, 0xF0));
        store256<Streaming>(out + 64, _mm256_permute2x128_si256(p1, p2, 0x31));
    } else {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i first = (Order == PixelOrder::Bgra0) ? b : r;
        const __m256i third = (Order == PixelOrder::Bgra0) ? r : b;
        const __m256i pairLo = _mm256_unpacklo_epi8(first, g);
        const __m256i pairHi = _mm256_unpackhi_epi8(first, g);
        const __m256i restLo = _mm256_unpacklo_epi8(third, zero);
        const __m256i restHi = _mm256_unpackhi_epi8(third, zero);
        store256<Streaming>(out, _mm256_unpacklo_epi16(pairLo, restLo));
        store256<Streaming>(out + 32, _mm256_unpackhi_epi16(pairLo, restLo));
        store256<Streaming>(out + 64, _mm256_unpacklo_epi16(pairHi, restHi));
        store256<Streaming>(out + 96, _mm256_unpackhi_epi16(pairHi, restHi));
    }
}

template <PixelOrder Order, bool Streaming>
inline void convertBlockRow(const uint8_t* luma, const ChromaTerms& c, uint8_t* out) {
    __m256i r, g, b;
    convertLuma<Order>(luma, c, r, g, b);
    storePixels<Order, Streaming>(out, r, g, b);
}

template <PixelOrder Order, bool Streaming>
void rowPair(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
             uint8_t* d0, uint8_t* d1, int width) {
    constexpr int bpp = bytesPerPixel(Order);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        // Each chroma row is loaded once for both rows of its pair.
        const ChromaTerms terms = chromaTerms<Order>(u + x / 2, v + x / 2);
        convertBlockRow<Order, Streaming>(y0 + x, terms, d0 + static_cast<std::ptrdiff_t>(x) * bpp);
        if (y1 != nullptr)
            convertBlockRow<Order, Streaming>(y1 + x, terms,
                                              d1 + static_cast<std::ptrdiff_t>(x) * bpp);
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
        case PixelOrder::Rgb24: return &rowPair<PixelOrder::Rgb24, false>;
        case PixelOrder::Rgba0: return &rowPair<PixelOrder::Rgba0, false>;
        case PixelOrder::Bgra0: return &rowPair<PixelOrder::Bgra0, false>;
    }
    return nullptr;
}

}  // namespace yuvrows
}  // namespace orv
