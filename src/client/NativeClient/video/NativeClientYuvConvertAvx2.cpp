// The 256-bit AVX2 path of the YUV-to-RGB picture kernels: 32 pixels of two
// rows a step in sixteen 16-bit lanes, with exactly the arithmetic (and so the
// bytes) of the 128-bit path. This file alone is compiled with -mavx2;
// callers reach it only after a run-time check of the processor.
//
// Layout. pmaddubsw multiplies the luma bytes in place, the even pixels into
// one register and the odd ones into another (the zero extension and the
// multiply in one instruction); a pixel pair shares its chroma sample, so one
// register of chroma terms serves both. The packs to bytes, and the unpacks
// that interleave the channels, work within each 128-bit half of a register.
// Rather than moving bytes between the halves after every step, the loads put
// the pixels into the halves in the order that makes the 256-bit stores come
// out in pixel order:
//   RGB24: low half pixels 0-15, high half 16-31; the shuffles that cut the
//          channels into RGB24 read the even-then-odd order of the packs;
//   RGBA / BGRA: groups of four pixels alternating between the halves (low
//          0-3, 8-11, 16-19, 24-27; high 4-7, 12-15, 20-23, 28-31): after one
//          shuffle back to pixel order within each half, each unpack stage
//          yields eight whole pixels per store.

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

// The multipliers. GCC turns a multiply by a known constant into shifts and
// adds (six instructions for 74 instead of one), which the profile showed as
// the largest cost of the loop; hiding the values from the optimiser keeps the
// single multiply.
struct Weights {
    __m256i lumaEven, lumaOdd;             // bytes 74, 0 and 0, 74 (pmaddubsw)
    __m256i vRed, vGreen, uGreen, uBlue;   // 102, 52, 25, 129 in 16-bit lanes
};

inline __m256i opaque(__m256i value) {
    asm("" : "+x"(value));
    return value;
}

inline Weights weights() {
    return Weights{opaque(_mm256_set1_epi16(74)),  opaque(_mm256_set1_epi16(74 << 8)),
                   opaque(_mm256_set1_epi16(102)), opaque(_mm256_set1_epi16(52)),
                   opaque(_mm256_set1_epi16(25)),  opaque(_mm256_set1_epi16(129))};
}

// The chroma terms of 32 pixels, one 16-bit lane per pixel pair, in the order
// of the even (and so of the odd) luma lanes. The luma offset and the chroma
// offset are folded in, so a row adds 74 Y alone:
//   red   = 102 V - 102 * 128 - 74 * 16         = 102 V - 14240
//   green = 52 V + 25 U - (52 + 25) * 128 + 1184 = 52 V + 25 U - 8672 (subtracted)
//   blue  = 129 U - 129 * 128 - 74 * 16          = 129 U - 17696
// Each term lies within 16 bits; 129 U alone may wrap, but the wrapping sum
// still ends at the exact term (arithmetic modulo 2^16).
struct ChromaTerms {
    __m256i red, green, blue;
};

// 16 chroma bytes as sixteen 16-bit lanes in the order of Order's layout.
template <PixelOrder Order>
inline __m256i chromaWords(const uint8_t* plane) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane));
    if constexpr (interleavesQuads(Order)) {
        // Low half samples 0, 1, 4, 5, 8, 9, 12, 13 (pixels 0-3, 8-11, ...);
        // high half the others.
        constexpr char z = static_cast<char>(0x80);  // pshufb: zero byte
        return _mm256_shuffle_epi8(
            _mm256_broadcastsi128_si256(bytes),
            _mm256_setr_epi8(0, z, 1, z, 4, z, 5, z, 8, z, 9, z, 12, z, 13, z,  //
                             2, z, 3, z, 6, z, 7, z, 10, z, 11, z, 14, z, 15, z));
    } else {
        return _mm256_cvtepu8_epi16(bytes);  // samples 0-7 low, 8-15 high
    }
}

template <PixelOrder Order>
inline ChromaTerms chromaTerms(const uint8_t* u, const uint8_t* v, const Weights& w) {
    const __m256i cu = chromaWords<Order>(u);
    const __m256i cv = chromaWords<Order>(v);
    return ChromaTerms{
        _mm256_add_epi16(_mm256_mullo_epi16(cv, w.vRed), _mm256_set1_epi16(-14240)),
        _mm256_add_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(cv, w.vGreen), _mm256_mullo_epi16(cu, w.uGreen)),
            _mm256_set1_epi16(-8672)),
        _mm256_add_epi16(_mm256_mullo_epi16(cu, w.uBlue), _mm256_set1_epi16(-17696))};
}

// 32 bytes of R, G, B each; within each half the even pixels, then the odd.
template <PixelOrder Order>
inline void convertLuma(const uint8_t* luma, const ChromaTerms& c, const Weights& w, __m256i& r,
                        __m256i& g, __m256i& b) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma));
    if constexpr (interleavesQuads(Order))
        bytes = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    // 74 Y lies in 0..18870.
    const __m256i yEven = _mm256_maddubs_epi16(bytes, w.lumaEven);
    const __m256i yOdd = _mm256_maddubs_epi16(bytes, w.lumaOdd);
    // The red and green sums stay within 16 bits. The blue sum can pass
    // 32767 (Y and U near 255); saturating there still shifts to 511 and
    // clamps to 255, the byte of the exact sum.
    r = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_add_epi16(yEven, c.red), 6),
                            _mm256_srai_epi16(_mm256_add_epi16(yOdd, c.red), 6));
    g = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_sub_epi16(yEven, c.green), 6),
                            _mm256_srai_epi16(_mm256_sub_epi16(yOdd, c.green), 6));
    b = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_adds_epi16(yEven, c.blue), 6),
                            _mm256_srai_epi16(_mm256_adds_epi16(yOdd, c.blue), 6));
}

// Byte of pixel p of a half after the packs: the even pixels, then the odd.
constexpr uint8_t packedByteOf(int p) { return static_cast<uint8_t>((p % 2) * 8 + p / 2); }

// pshufb masks that interleave 16 R, 16 G and 16 B bytes of one register half
// into 48 bytes of RGB24: m[channel][chunk] picks the channel's bytes of that
// 16-byte chunk and zeroes the rest; both halves alike.
struct Rgb24Masks {
    alignas(32) uint8_t m[3][3][32];
};

constexpr Rgb24Masks makeRgb24Masks() {
    Rgb24Masks masks{};
    for (int channel = 0; channel < 3; ++channel) {
        for (int chunk = 0; chunk < 3; ++chunk) {
            for (int j = 0; j < 32; ++j) {
                const int i = chunk * 16 + j % 16;
                masks.m[channel][chunk][j] =
                    (i % 3 == channel) ? packedByteOf(i / 3) : uint8_t{0x80};
            }
        }
    }
    return masks;
}

constexpr Rgb24Masks kRgb24Masks = makeRgb24Masks();

inline __m256i rgb24Chunk(__m256i r, __m256i g, __m256i b, int chunk) {
    const auto* m = kRgb24Masks.m;
    auto mask = [&](int channel) {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(m[channel][chunk]));
    };
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_shuffle_epi8(r, mask(0)), _mm256_shuffle_epi8(g, mask(1))),
        _mm256_shuffle_epi8(b, mask(2)));
}

// 32 pixels from R, G, B bytes in the layout of Order.
template <PixelOrder Order, bool Streaming>
inline void storePixels(uint8_t* out, __m256i r, __m256i g, __m256i b) {
    if constexpr (Order == PixelOrder::Rgb24) {
        // Chunks 0..2 of pixels 0-15 in the low halves, of 16-31 in the high.
        const __m256i p0 = rgb24Chunk(r, g, b, 0);
        const __m256i p1 = rgb24Chunk(r, g, b, 1);
        const __m256i p2 = rgb24Chunk(r, g, b, 2);
        store256<Streaming>(out, _mm256_permute2x128_si256(p0, p1, 0x20));
        store256<Streaming>(out + 32, _mm256_blend_epi32(p2, p0, 0xF0));
        store256<Streaming>(out + 64, _mm256_permute2x128_si256(p1, p2, 0x31));
    } else {
        const __m256i inOrder =
            _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15,  //
                             0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
        const __m256i zero = _mm256_setzero_si256();
        const __m256i first = _mm256_shuffle_epi8((Order == PixelOrder::Bgra0) ? b : r, inOrder);
        const __m256i second = _mm256_shuffle_epi8(g, inOrder);
        const __m256i third = _mm256_shuffle_epi8((Order == PixelOrder::Bgra0) ? r : b, inOrder);
        const __m256i pairLo = _mm256_unpacklo_epi8(first, second);
        const __m256i pairHi = _mm256_unpackhi_epi8(first, second);
        const __m256i restLo = _mm256_unpacklo_epi8(third, zero);
        const __m256i restHi = _mm256_unpackhi_epi8(third, zero);
        store256<Streaming>(out, _mm256_unpacklo_epi16(pairLo, restLo));
        store256<Streaming>(out + 32, _mm256_unpackhi_epi16(pairLo, restLo));
        store256<Streaming>(out + 64, _mm256_unpacklo_epi16(pairHi, restHi));
        store256<Streaming>(out + 96, _mm256_unpackhi_epi16(pairHi, restHi));
    }
}

template <PixelOrder Order, bool Streaming>
inline void convertBlockRow(const uint8_t* luma, const ChromaTerms& c, const Weights& w,
                            uint8_t* out) {
    __m256i r, g, b;
    convertLuma<Order>(luma, c, w, r, g, b);
    storePixels<Order, Streaming>(out, r, g, b);
}

template <PixelOrder Order, bool Streaming>
void rowPair(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
             uint8_t* d0, uint8_t* d1, int width) {
    constexpr int bpp = bytesPerPixel(Order);
    int x = 0;
    if constexpr (Streaming) {
        // Non-temporal stores need 32-byte aligned addresses: the pixels before
        // the first aligned one (an even count, which the caller made sure
        // exists and holds for both rows) go the 128-bit way.
        x = streamingLeadPixels(d0, bpp);
        if (x > width) x = width;
        if (x > 0) rowPairSse41(Order)(y0, y1, u, v, d0, d1, x);
    }
    const Weights w = weights();
    for (; x + 32 <= width; x += 32) {
        // Each chroma row is loaded once for both rows of its pair.
        const ChromaTerms terms = chromaTerms<Order>(u + x / 2, v + x / 2, w);
        convertBlockRow<Order, Streaming>(y0 + x, terms, w,
                                          d0 + static_cast<std::ptrdiff_t>(x) * bpp);
        if (y1 != nullptr)
            convertBlockRow<Order, Streaming>(y1 + x, terms, w,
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

template <PixelOrder Order>
RowPairFn rowPairFor(bool streaming) {
    return streaming ? &rowPair<Order, true> : &rowPair<Order, false>;
}

}  // namespace

RowPairFn rowPairAvx2(PixelOrder order, bool streaming) {
    switch (order) {
        case PixelOrder::Rgb24: return rowPairFor<PixelOrder::Rgb24>(streaming);
        case PixelOrder::Rgba0: return rowPairFor<PixelOrder::Rgba0>(streaming);
        case PixelOrder::Bgra0: return rowPairFor<PixelOrder::Bgra0>(streaming);
    }
    return nullptr;
}

}  // namespace yuvrows
}  // namespace orv
