// The colour converters against plain references written from their formulas:
// every (Y, U, V) triple on every code path, every width from 1 to 80 with
// guard bytes, band limits, and the known colours.

#include "client/NativeClient/video/NativeClientYuvConvert.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace orv {
namespace {

using detail::YuvKernelPath;

// Division by 64 rounded toward minus infinity, spelled out rather than
// trusting ">>" of a negative value.
int floorDiv64(int value) { return value >= 0 ? value / 64 : -((-value + 63) / 64); }
int clamp255(int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }

std::array<uint8_t, 3> referenceRgb(int y, int u, int v) {
    const int luma = 74 * (y - 16);
    return {static_cast<uint8_t>(clamp255(floorDiv64(luma + 102 * (v - 128)))),
            static_cast<uint8_t>(clamp255(floorDiv64(luma - 52 * (v - 128) - 25 * (u - 128)))),
            static_cast<uint8_t>(clamp255(floorDiv64(luma + 129 * (u - 128))))};
}

std::vector<YuvKernelPath> supportedPaths() {
    std::vector<YuvKernelPath> paths;
    for (YuvKernelPath p : {YuvKernelPath::Scalar, YuvKernelPath::Sse41, YuvKernelPath::Avx2})
        if (detail::yuvKernelPathSupported(p)) paths.push_back(p);
    return paths;
}

std::string pathName(YuvKernelPath path) {
    switch (path) {
        case YuvKernelPath::Scalar: return "scalar";
        case YuvKernelPath::Sse41: return "sse4.1";
        case YuvKernelPath::Avx2: return "avx2";
    }
    return "?";
}

// A YUV 4:2:0 picture with its own line sizes; each plane in a buffer of
// exactly its size, so that AddressSanitizer sees any read beyond it.
struct YuvPicture {
    int width, height;
    uint32_t lumaLineSize, chromaLineSize;
    std::vector<uint8_t> y, u, v;

    YuvPicture(int w, int h, uint32_t lumaPad = 0, uint32_t chromaPad = 0)
        : width(w),
          height(h),
          lumaLineSize(static_cast<uint32_t>(w) + lumaPad),
          chromaLineSize(static_cast<uint32_t>((w + 1) / 2) + chromaPad) {
        // The last row of each plane ends at the picture's edge.
        y.resize(static_cast<size_t>(lumaLineSize) * (h - 1) + w);
        const int ch = (h + 1) / 2;
        u.resize(static_cast<size_t>(chromaLineSize) * (ch - 1) + (w + 1) / 2);
        v.resize(u.size());
    }
    uint8_t& lumaAt(int x, int row) { return y[static_cast<size_t>(row) * lumaLineSize + x]; }
    uint8_t& uAt(int x, int row) { return u[static_cast<size_t>(row / 2) * chromaLineSize + x / 2]; }
    uint8_t& vAt(int x, int row) { return v[static_cast<size_t>(row / 2) * chromaLineSize + x / 2]; }

    void randomise(std::mt19937& rng) {
        std::uniform_int_distribution<int> byte(0, 255);
        for (auto* plane : {&y, &u, &v})
            for (auto& s : *plane) s = static_cast<uint8_t>(byte(rng));
    }
};

// The expected RGB24 or RGBA bytes of a whole picture.
std::vector<uint8_t> referencePicture(YuvPicture& pic, bool rgba, uint32_t lineSizePixels) {
    const int bpp = rgba ? 4 : 3;
    const size_t stride = rgba ? static_cast<size_t>(lineSizePixels) * 4 : 3 * pic.width;
    std::vector<uint8_t> out(stride * pic.height, 0);
    for (int row = 0; row < pic.height; ++row) {
        for (int x = 0; x < pic.width; ++x) {
            const auto rgb = referenceRgb(pic.lumaAt(x, row), pic.uAt(x, row), pic.vAt(x, row));
            uint8_t* p = out.data() + row * stride + static_cast<size_t>(x) * bpp;
            std::memcpy(p, rgb.data(), 3);
            if (rgba) p[3] = 0;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Every (Y, U, V) triple: per picture one U offset; luma column x carries
// Y = x and U = (offset + x / 2) mod 256, chroma row r carries V = r. Over all
// 256 offsets every triple occurs, at changing positions within a SIMD block.

TEST(YuvKernelsExhaustive, EveryTripleOnEveryPathMatchesTheReference) {
    constexpr int kWidth = 256, kHeight = 512;
    YuvPicture pic(kWidth, kHeight);
    for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth; ++x) pic.lumaAt(x, row) = static_cast<uint8_t>(x);
    for (int row = 0; row < kHeight; row += 2)
        for (int x = 0; x < kWidth; x += 2) pic.vAt(x, row) = static_cast<uint8_t>(row / 2);

    // The expected bytes of one row pair depend only on (Y, U, V), so a lookup
    // over all triples gives each picture's expectation quickly.
    std::vector<uint8_t> table(256u * 256u * 256u * 3u);
    for (int y = 0; y < 256; ++y)
        for (int u = 0; u < 256; ++u)
            for (int v = 0; v < 256; ++v) {
                const auto rgb = referenceRgb(y, u, v);
                std::memcpy(&table[((static_cast<size_t>(y) * 256 + u) * 256 + v) * 3], rgb.data(), 3);
            }

    const auto paths = supportedPaths();
    std::vector<uint8_t> expected24(3u * kWidth * kHeight), expectedA(4u * kWidth * kHeight);
    std::vector<uint8_t> out24(expected24.size()), outA(expectedA.size());
    for (int offset = 0; offset < 256; ++offset) {
        for (int row = 0; row < kHeight; row += 2)
            for (int x = 0; x < kWidth; x += 2) pic.uAt(x, row) = static_cast<uint8_t>(offset + x / 2);
        for (int row = 0; row < kHeight; ++row) {
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* rgb = &table[((static_cast<size_t>(x) * 256 + pic.uAt(x, row)) * 256 +
                                             pic.vAt(x, row)) * 3];
                const size_t i = static_cast<size_t>(row) * kWidth + x;
                std::memcpy(&expected24[3 * i], rgb, 3);
                std::memcpy(&expectedA[4 * i], rgb, 3);
                expectedA[4 * i + 3] = 0;
            }
        }
        for (YuvKernelPath path : paths) {
            detail::convertYuv420pToRgb24On(path, pic.y.data(), pic.u.data(), pic.v.data(),
                                            pic.lumaLineSize, pic.chromaLineSize, kWidth, kHeight,
                                            out24.data());
            ASSERT_EQ(0, std::memcmp(out24.data(), expected24.data(), out24.size()))
                << "RGB24 on " << pathName(path) << ", U offset " << offset;
            detail::convertYuv420pToRgbaOn(path, pic.y.data(), pic.u.data(), pic.v.data(),
                                           pic.lumaLineSize, pic.chromaLineSize, kWidth, kHeight,
                                           outA.data(), kWidth);
            ASSERT_EQ(0, std::memcmp(outA.data(), expectedA.data(), outA.size()))
                << "RGBA on " << pathName(path) << ", U offset " << offset;
        }
    }
}

// ---------------------------------------------------------------------------
// Known colours

struct KnownColour {
    uint8_t y, u, v, r, g, b;
};

TEST(YuvKernels, KnownColoursOnEveryPath) {
    const KnownColour table[] = {
        {16, 128, 128, 0, 0, 0},       {235, 128, 128, 253, 253, 253},
        {128, 128, 128, 129, 129, 129}, {255, 128, 128, 255, 255, 255},
        {0, 128, 128, 0, 0, 0},        {81, 90, 240, 253, 0, 0},
        {145, 54, 34, 0, 254, 0},      {41, 240, 110, 0, 0, 254},
        {255, 255, 128, 255, 226, 255}, {255, 128, 255, 255, 173, 255},
    };
    // 34 x 3 pixels: whole blocks of every path plus a tail and an odd row.
    constexpr int kW = 34, kH = 3;
    for (const KnownColour& c : table) {
        YuvPicture pic(kW, kH);
        std::fill(pic.y.begin(), pic.y.end(), c.y);
        std::fill(pic.u.begin(), pic.u.end(), c.u);
        std::fill(pic.v.begin(), pic.v.end(), c.v);
        for (YuvKernelPath path : supportedPaths()) {
            std::vector<uint8_t> rgb(3 * kW * kH, 0x5a), rgba(4 * kW * kH, 0x5a);
            detail::convertYuv420pToRgb24On(path, pic.y.data(), pic.u.data(), pic.v.data(),
                                            pic.lumaLineSize, pic.chromaLineSize, kW, kH,
                                            rgb.data());
            detail::convertYuv420pToRgbaOn(path, pic.y.data(), pic.u.data(), pic.v.data(),
                                           pic.lumaLineSize, pic.chromaLineSize, kW, kH,
                                           rgba.data(), kW);
            for (int i = 0; i < kW * kH; ++i) {
                SCOPED_TRACE("YUV " + std::to_string(c.y) + "," + std::to_string(c.u) + "," +
                             std::to_string(c.v) + " on " + pathName(path) + ", pixel " +
                             std::to_string(i));
                ASSERT_EQ(c.r, rgb[3 * i]);
                ASSERT_EQ(c.g, rgb[3 * i + 1]);
                ASSERT_EQ(c.b, rgb[3 * i + 2]);
                ASSERT_EQ(c.r, rgba[4 * i]);
                ASSERT_EQ(c.g, rgba[4 * i + 1]);
                ASSERT_EQ(c.b, rgba[4 * i + 2]);
                ASSERT_EQ(0, rgba[4 * i + 3]);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Every width from 1 to 80, odd and even heights, padded line sizes: every
// pixel right, nothing written outside the picture (guard bytes around and
// between the destination rows), nothing read outside the planes (exact-size
// buffers under AddressSanitizer).

constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xa5;

void expectGuards(const std::vector<uint8_t>& buffer, size_t payload, const std::string& what) {
    for (size_t i = 0; i < kGuard; ++i) {
        ASSERT_EQ(kGuardByte, buffer[i]) << what << ": written before the destination";
        ASSERT_EQ(kGuardByte, buffer[kGuard + payload + i]) << what << ": written after it";
    }
}

TEST(YuvKernels, EveryWidthAndHeightConvertsEveryPixelAndNothingElse) {
    std::mt19937 rng(20261226);
    for (int width = 1; width <= 80; ++width) {
        for (int height : {1, 2, 3, 4, 5, 7}) {
            YuvPicture pic(width, height, static_cast<uint32_t>(width % 5), static_cast<uint32_t>(width % 3));
            pic.randomise(rng);
            const uint32_t lineSizePixels = static_cast<uint32_t>(width + width % 4);
            const auto want24 = referencePicture(pic, false, 0);
            const auto wantA = referencePicture(pic, true, lineSizePixels);
            for (YuvKernelPath path : supportedPaths()) {
                const std::string what = pathName(path) + " " + std::to_string(width) + "x" +
                                         std::to_string(height);
                std::vector<uint8_t> out24(want24.size() + 2 * kGuard, kGuardByte);
                detail::convertYuv420pToRgb24On(path, pic.y.data(), pic.u.data(), pic.v.data(),
                                                pic.lumaLineSize, pic.chromaLineSize, width,
                                                height, out24.data() + kGuard);
                expectGuards(out24, want24.size(), "RGB24 " + what);
                ASSERT_EQ(0, std::memcmp(out24.data() + kGuard, want24.data(), want24.size()))
                    << "RGB24 " << what;

                std::vector<uint8_t> outA(wantA.size() + 2 * kGuard, kGuardByte);
                detail::convertYuv420pToRgbaOn(path, pic.y.data(), pic.u.data(), pic.v.data(),
                                               pic.lumaLineSize, pic.chromaLineSize, width, height,
                                               outA.data() + kGuard, lineSizePixels);
                expectGuards(outA, wantA.size(), "RGBA " + what);
                for (int row = 0; row < height; ++row) {
                    const size_t start = static_cast<size_t>(row) * lineSizePixels * 4;
                    ASSERT_EQ(0, std::memcmp(outA.data() + kGuard + start, wantA.data() + start,
                                             static_cast<size_t>(width) * 4))
                        << "RGBA " << what << ", row " << row;
                    for (size_t i = static_cast<size_t>(width) * 4; i < lineSizePixels * 4u; ++i)
                        ASSERT_EQ(kGuardByte, outA[kGuard + start + i])
                            << "RGBA " << what << ": row " << row << " written beyond its width";
                }
            }
        }
    }
}

// A destination of `size` bytes that starts `offset` bytes after a 32-byte
// boundary, with kGuard guard bytes on either side.
struct PlacedBuffer {
    std::vector<uint8_t> storage;
    uint8_t* payload;
    size_t size;

    PlacedBuffer(size_t bytes, size_t offset)
        : storage(bytes + 2 * kGuard + 64, kGuardByte), size(bytes) {
        const auto first = reinterpret_cast<uintptr_t>(storage.data()) + kGuard;
        payload = storage.data() + kGuard + (32 - first % 32) % 32 + offset;
    }
    bool guardsIntact() const {
        for (size_t i = 1; i <= kGuard; ++i)
            if (payload[-static_cast<std::ptrdiff_t>(i)] != kGuardByte ||
                payload[size + i - 1] != kGuardByte)
                return false;
        return true;
    }
};

// Non-temporal stores need 32-byte aligned addresses: the rows start at every
// offset from such a boundary (even and odd pixel counts before it), widths
// reach below and beyond one 32-pixel block after it, line sizes are
// multiples of 32 bytes (where the stores apply) or not (where they must not).
TEST(YuvKernels, StreamingStoresWriteTheReferenceAtEveryDestinationOffset) {
    std::mt19937 rng(20261229);
    for (int width : {2, 31, 32, 64, 70, 96, 100}) {
        for (int height : {3, 4}) {
            YuvPicture pic(width, height, 3, 1);
            pic.randomise(rng);
            const auto want24 = referencePicture(pic, false, 0);
            const uint32_t wholeLine = static_cast<uint32_t>((width + 7) / 8 * 8);
            for (uint32_t lineSizePixels : {wholeLine, wholeLine + 1}) {
                const auto wantA = referencePicture(pic, true, lineSizePixels);
                for (size_t offset = 0; offset < 32; ++offset) {
                    for (YuvKernelPath path : supportedPaths()) {
                        const std::string what = pathName(path) + " " + std::to_string(width) +
                                                 "x" + std::to_string(height) + ", line " +
                                                 std::to_string(lineSizePixels) + ", offset " +
                                                 std::to_string(offset);
                        PlacedBuffer out24(want24.size(), offset);
                        detail::convertYuv420pToRgb24On(
                            path, pic.y.data(), pic.u.data(), pic.v.data(), pic.lumaLineSize,
                            pic.chromaLineSize, width, height, out24.payload,
                            detail::YuvStoreMode::Streaming);
                        ASSERT_TRUE(out24.guardsIntact()) << "RGB24 " << what;
                        ASSERT_EQ(0, std::memcmp(out24.payload, want24.data(), want24.size()))
                            << "RGB24 " << what;

                        PlacedBuffer outA(wantA.size(), offset);
                        std::memset(outA.payload, kGuardByte, outA.size);
                        detail::convertYuv420pToRgbaOn(
                            path, pic.y.data(), pic.u.data(), pic.v.data(), pic.lumaLineSize,
                            pic.chromaLineSize, width, height, outA.payload, lineSizePixels,
                            detail::YuvStoreMode::Streaming);
                        ASSERT_TRUE(outA.guardsIntact()) << "RGBA " << what;
                        for (int row = 0; row < height; ++row) {
                            const size_t start = static_cast<size_t>(row) * lineSizePixels * 4;
                            ASSERT_EQ(0, std::memcmp(outA.payload + start, wantA.data() + start,
                                                     static_cast<size_t>(width) * 4))
                                << "RGBA " << what << ", row " << row;
                            for (size_t i = static_cast<size_t>(width) * 4;
                                 i < lineSizePixels * 4u; ++i)
                                ASSERT_EQ(kGuardByte, outA.payload[start + i])
                                    << "RGBA " << what << ": row " << row
                                    << " written beyond its width";
                        }
                    }
                }
            }
        }
    }
}

// Pictures of 16 MiB and more leave the AVX2 path by non-temporal stores:
// the same bytes as through the caches.
TEST(YuvKernels, LargePicturesEqualTheCachedPath) {
    constexpr int kW = 3840, kH = 2160;
    std::mt19937 rng(4);
    YuvPicture pic(kW, kH);
    pic.randomise(rng);
    for (YuvKernelPath path : supportedPaths()) {
        if (path == YuvKernelPath::Scalar) continue;
        PlacedBuffer bySize(4u * kW * kH, 0);
        std::vector<uint8_t> cached(bySize.size);
        detail::convertYuv420pToRgb24On(path, pic.y.data(), pic.u.data(), pic.v.data(),
                                        pic.lumaLineSize, pic.chromaLineSize, kW, kH,
                                        bySize.payload);
        detail::convertYuv420pToRgb24On(path, pic.y.data(), pic.u.data(), pic.v.data(),
                                        pic.lumaLineSize, pic.chromaLineSize, kW, kH,
                                        cached.data(), detail::YuvStoreMode::Cached);
        EXPECT_EQ(0, std::memcmp(bySize.payload, cached.data(), 3u * kW * kH))
            << "RGB24 on " << pathName(path);
        detail::convertYuv420pToRgbaOn(path, pic.y.data(), pic.u.data(), pic.v.data(),
                                       pic.lumaLineSize, pic.chromaLineSize, kW, kH,
                                       bySize.payload, kW);
        detail::convertYuv420pToRgbaOn(path, pic.y.data(), pic.u.data(), pic.v.data(),
                                       pic.lumaLineSize, pic.chromaLineSize, kW, kH,
                                       cached.data(), kW, detail::YuvStoreMode::Cached);
        EXPECT_EQ(0, std::memcmp(bySize.payload, cached.data(), cached.size()))
            << "RGBA on " << pathName(path);
        EXPECT_TRUE(bySize.guardsIntact()) << pathName(path);
    }
}

TEST(YuvKernels, PublicKernelsEqualTheReferenceAndIgnoreEmptySizes) {
    std::mt19937 rng(7);
    YuvPicture pic(77, 9, 3, 1);
    pic.randomise(rng);
    std::vector<uint8_t> out24(3 * 77 * 9), outA(4 * 77 * 9);
    convertYuv420pToRgb24(pic.y.data(), pic.u.data(), pic.v.data(), pic.lumaLineSize,
                          pic.chromaLineSize, 77, 9, out24.data());
    convertYuv420pToRgba(pic.y.data(), pic.u.data(), pic.v.data(), pic.lumaLineSize,
                         pic.chromaLineSize, 77, 9, outA.data(), 77);
    EXPECT_EQ(referencePicture(pic, false, 0), out24);
    EXPECT_EQ(referencePicture(pic, true, 77), outA);

    std::vector<uint8_t> untouched(64, kGuardByte);
    for (auto [w, h] : {std::pair{0, 4}, {4, 0}, {-3, 4}, {4, -1}}) {
        convertYuv420pToRgb24(pic.y.data(), pic.u.data(), pic.v.data(), 4, 2, w, h, untouched.data());
        convertYuv420pToRgba(pic.y.data(), pic.u.data(), pic.v.data(), 4, 2, w, h, untouched.data(), 4);
    }
    EXPECT_EQ(std::vector<uint8_t>(64, kGuardByte), untouched);
}

// ---------------------------------------------------------------------------
// Reverse band converter and the double-precision kernel

TEST(YuvKernels, BandToBgraWritesBlueGreenRedZeroOnlyInItsBand) {
    std::mt19937 rng(11);
    for (int width : {1, 15, 16, 33, 70}) {
        YuvPicture pic(width, 9, 2, 1);
        pic.randomise(rng);
        const uint64_t stride = static_cast<uint64_t>(width) * 4 + 8;
        const auto want = referencePicture(pic, true, static_cast<uint32_t>(stride / 4));
        for (auto [first, end] : {std::pair<uint64_t, uint64_t>{0, 9}, {4, 8}, {3, 6}, {8, 9}}) {
            std::vector<uint8_t> out(stride * 9, kGuardByte);
            convertYuv420pBandToBgra(width, 9, out.data(), stride, pic.y.data(), pic.lumaLineSize,
                                     pic.u.data(), pic.v.data(), pic.chromaLineSize, first, end);
            for (uint64_t row = 0; row < 9; ++row) {
                for (uint64_t i = 0; i < stride; ++i) {
                    const uint8_t got = out[row * stride + i];
                    const bool inside = row >= first && row < end && i < static_cast<uint64_t>(width) * 4;
                    if (!inside) {
                        ASSERT_EQ(kGuardByte, got) << "width " << width << " row " << row << " byte " << i;
                        continue;
                    }
                    const uint64_t channel = i % 4;
                    const uint64_t source = channel == 3 ? i : (i - channel) + (2 - channel);
                    ASSERT_EQ(want[row * stride + source], got)
                        << "width " << width << " row " << row << " byte " << i;
                }
            }
        }
    }
}

TEST(YuvKernels, FloatKernelConvertsEveryPixelWithTruncation) {
    // Odd sizes: the last column and row are converted as well.
    YuvPicture pic(5, 3);
    std::fill(pic.y.begin(), pic.y.end(), 235);
    std::fill(pic.u.begin(), pic.u.end(), 128);
    std::fill(pic.v.begin(), pic.v.end(), 128);
    pic.lumaAt(4, 2) = 16;
    std::vector<uint8_t> out(3 * 5 * 3 + kGuard, kGuardByte);
    convertYuv420pToRgb24Float(pic.y.data(), pic.u.data(), pic.v.data(), pic.lumaLineSize,
                               pic.chromaLineSize, 5, 3, out.data());
    for (int i = 0; i < 14; ++i) EXPECT_EQ(254, out[3 * i]) << i;  // 1.164 x 219 = 254.9
    EXPECT_EQ(0, out[3 * 14]);
    EXPECT_EQ(kGuardByte, out[45]);
    // Saturated red: 1.164 x 65 + 1.596 x 112 = 254.4; blue: 75.66 - 2.018 x 38 < 0.
    YuvPicture red(2, 2);
    std::fill(red.y.begin(), red.y.end(), 81);
    red.u[0] = 90;
    red.v[0] = 240;
    std::vector<uint8_t> rgb(12);
    convertYuv420pToRgb24Float(red.y.data(), red.u.data(), red.v.data(), 2, 1, 2, 2, rgb.data());
    EXPECT_EQ(254, rgb[0]);
    EXPECT_EQ(0, rgb[1]);
    EXPECT_EQ(0, rgb[2]);
}

// ---------------------------------------------------------------------------
// Band converters from BGRA

// A BGRA picture with guard bytes before and after.
struct BgraPicture {
    uint64_t width, height;
    std::vector<uint8_t> bytes;
    BgraPicture(uint64_t w, uint64_t h) : width(w), height(h), bytes(w * h * 4) {}
    uint8_t* pixel(uint64_t x, uint64_t row) { return &bytes[(row * width + x) * 4]; }
    void randomise(std::mt19937& rng) {
        std::uniform_int_distribution<int> byte(0, 255);
        for (auto& b : bytes) b = static_cast<uint8_t>(byte(rng));
    }
};

// Planes of a conversion target with guard bytes around each.
struct Planes {
    uint64_t size0, size12;
    std::vector<uint8_t> p0, p1, p2;
    Planes(uint64_t s0, uint64_t s12)
        : size0(s0), size12(s12), p0(s0 + 2 * kGuard, kGuardByte), p1(s12 + 2 * kGuard, kGuardByte),
          p2(s12 + 2 * kGuard, kGuardByte) {}
    uint8_t* y() { return p0.data() + kGuard; }
    uint8_t* u() { return p1.data() + kGuard; }
    uint8_t* v() { return p2.data() + kGuard; }
    void expectGuards(const std::string& what) const {
        orv::expectGuards(p0, size0, what + " plane 0");
        orv::expectGuards(p1, size12, what + " plane 1");
        orv::expectGuards(p2, size12, what + " plane 2");
    }
};

TEST(BandConverters, Rgb24ReversesTheFirstThreeBytes) {
    BgraPicture pic(3, 2);
    for (uint64_t i = 0; i < 6; ++i) {
        const uint8_t px[4] = {10, 20, 30, 40};
        std::memcpy(&pic.bytes[4 * i], px, 4);
    }
    Planes out(3 * 3 * 2, 0);
    convertBandToRgb24(3, 2, pic.bytes.data(), 12, out.y(), 9, nullptr, nullptr, 0, 0, 2);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(30, out.y()[3 * i]);
        EXPECT_EQ(20, out.y()[3 * i + 1]);
        EXPECT_EQ(10, out.y()[3 * i + 2]);
    }
    out.expectGuards("rgb24");
    std::vector<uint8_t> row(6, 0);
    convertRowToRgb24(pic.bytes.data(), 2, row.data());
    EXPECT_EQ((std::vector<uint8_t>{30, 20, 10, 30, 20, 10}), row);
}

struct Yuv444Case {
    uint8_t blue, green, red, y, u, v;
};

TEST(BandConverters, Yuv444KnownColoursReadTheSourceAsBgra) {
    const Yuv444Case table[] = {
        {0, 0, 0, 16, 128, 128},
        {255, 255, 255, 235, 128, 128},
        {0, 0, 255, 81, 90, 240},    // red
        {255, 0, 0, 41, 240, 109},   // blue
        {0, 255, 0, 144, 53, 34},    // green
    };
    for (const auto& c : table) {
        BgraPicture pic(1, 1);
        pic.bytes = {c.blue, c.green, c.red, 77};
        Planes out(1, 1);
        convertBandToYuv444p(1, 1, pic.bytes.data(), 4, out.y(), 1, out.u(), out.v(), 1, 0, 1);
        EXPECT_EQ(c.y, out.y()[0]);
        EXPECT_EQ(c.u, out.u()[0]);
        EXPECT_EQ(c.v, out.v()[0]);
        out.expectGuards("yuv444");
    }
}

int q15(int wr, int wg, int wb, int r, int g, int b, int offset) {
    const int sum = wr * r + wg * g + wb * b + 4096;
    // Arithmetic shift: floor division by 2^15.
    return (sum >= 0 ? sum / 32768 : -((-sum + 32767) / 32768)) + offset;
}

TEST(BandConverters, Yuv444AndYuv420MatchTheReferenceOverRandomPictures) {
    std::mt19937 rng(3);
    for (uint64_t width : {1u, 2u, 5u, 16u, 31u, 64u}) {
        for (uint64_t height : {1u, 2u, 5u, 6u}) {
            BgraPicture pic(width, height);
            pic.randomise(rng);
            const std::string what = std::to_string(width) + "x" + std::to_string(height);

            Planes full(width * height, width * height);
            convertBandToYuv444p(width, height, pic.bytes.data(), 4 * width, full.y(), width,
                                 full.u(), full.v(), width, 0, height);
            full.expectGuards("yuv444 " + what);
            for (uint64_t row = 0; row < height; ++row)
                for (uint64_t x = 0; x < width; ++x) {
                    const uint8_t* p = pic.pixel(x, row);
                    const uint64_t i = row * width + x;
                    ASSERT_EQ(q15(8414, 16519, 3208, p[2], p[1], p[0], 16), full.y()[i]) << what;
                    ASSERT_EQ(q15(-4857, -9535, 14392, p[2], p[1], p[0], 128), full.u()[i]) << what;
                    ASSERT_EQ(q15(14392, -12052, -2341, p[2], p[1], p[0], 128), full.v()[i]) << what;
                }

            const uint64_t cw = (width + 1) / 2, ch = (height + 1) / 2;
            Planes half(width * height, cw * ch);
            convertBandToYuv420p(width, height, pic.bytes.data(), 4 * width, half.y(), width,
                                 half.u(), half.v(), cw, 0, height);
            half.expectGuards("yuv420 " + what);
            ASSERT_EQ(0, std::memcmp(full.y(), half.y(), width * height)) << what;
            for (uint64_t cr = 0; cr < ch; ++cr)
                for (uint64_t cc = 0; cc < cw; ++cc) {
                    // Missing neighbours at odd edges repeat the edge pixel.
                    const uint64_t x1 = std::min(2 * cc + 1, width - 1);
                    const uint64_t r1 = std::min(2 * cr + 1, height - 1);
                    const uint8_t* q[4] = {pic.pixel(2 * cc, 2 * cr), pic.pixel(x1, 2 * cr),
                                           pic.pixel(2 * cc, r1), pic.pixel(x1, r1)};
                    int mean[3];
                    for (int j = 0; j < 3; ++j) mean[j] = (q[0][j] + q[1][j] + q[2][j] + q[3][j]) / 4;
                    ASSERT_EQ(q15(-4857, -9535, 14392, mean[2], mean[1], mean[0], 128),
                              half.u()[cr * cw + cc])
                        << what;
                    ASSERT_EQ(q15(14392, -12052, -2341, mean[2], mean[1], mean[0], 128),
                              half.v()[cr * cw + cc])
                        << what;
                }
        }
    }
}

TEST(BandConverters, Yuv420SimdKnownBlocksAndCoefficients) {
    const int32_t expected[10] = {16, 32, 6, 9, 19, 28, 28, 24, 5, 0};
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(expected[i], bt601Coefficient(i, 6)) << i;
    EXPECT_EQ(0, bt601Coefficient(1000, 6));
    EXPECT_EQ(263, bt601Coefficient(0, 10));  // 0.257 x 1024 + 0.5 = 263.668
    EXPECT_EQ(0, bt601Coefficient(0, -1));    // 0.1285 + 0.5, truncated
    EXPECT_EQ(4, bt601Coefficient(1, 3));     // 0.504 x 8 + 0.5 = 4.532

    for (auto [value, y, u, v] : {std::array<int, 4>{255, 229, 129, 125}, {0, 16, 128, 128}}) {
        // 32 x 2 so the SIMD block and the scalar tail both see it; plus 2 x 2.
        for (uint64_t width : {2u, 32u, 34u}) {
            BgraPicture pic(width, 2);
            std::fill(pic.bytes.begin(), pic.bytes.end(), static_cast<uint8_t>(value));
            Planes out(2 * width, width / 2);
            convertBandToYuv420pSimd(width, 2, pic.bytes.data(), 4 * width, out.y(), width, out.u(),
                                     out.v(), width / 2, 0, 2);
            out.expectGuards("simd420");
            for (uint64_t i = 0; i < 2 * width; ++i) ASSERT_EQ(y, out.y()[i]);
            for (uint64_t i = 0; i < width / 2; ++i) {
                ASSERT_EQ(u, out.u()[i]);
                ASSERT_EQ(v, out.v()[i]);
            }
        }
    }
}

// Coloured blocks tell the source's red from its blue in every output plane,
// on the SIMD path (16-pixel blocks and the tail) and on its scalar form.
TEST(BandConverters, Yuv420SimdReadsTheSourceAsBgra) {
    struct Case {
        const char* name;
        uint8_t blue, green, red;
        int y, u, v;
    };
    const Case cases[] = {
        {"red", 0, 0, 255, 79, 93, 239},    // 16 x 255 >> 6 = 63; 9 x 255 >> 6 = 35; 28 x 255 >> 6 = 111
        {"green", 0, 255, 0, 143, 53, 33},  // 32 x 255 >> 6 = 127; 19 x 255 >> 6 = 75; 24 x 255 >> 6 = 95
        {"blue", 255, 0, 0, 39, 239, 109},  // 6 x 255 >> 6 = 23; 28 x 255 >> 6 = 111; 5 x 255 >> 6 = 19
    };
    using Converter = void (*)(uint64_t, uint64_t, const uint8_t*, uint64_t, uint8_t*, uint64_t,
                               uint8_t*, uint8_t*, uint64_t, uint64_t, uint64_t);
    const Converter converters[] = {&convertBandToYuv420pSimd, &detail::convertBandToYuv420pSimdScalar};
    constexpr uint64_t kW = 34;
    for (const Case& c : cases) {
        BgraPicture pic(kW, 2);
        for (uint64_t i = 0; i < kW * 2; ++i) {
            pic.bytes[4 * i] = c.blue;
            pic.bytes[4 * i + 1] = c.green;
            pic.bytes[4 * i + 2] = c.red;
            pic.bytes[4 * i + 3] = 200;
        }
        for (Converter fn : converters) {
            Planes out(2 * kW, kW / 2);
            fn(kW, 2, pic.bytes.data(), 4 * kW, out.y(), kW, out.u(), out.v(), kW / 2, 0, 2);
            out.expectGuards(c.name);
            for (uint64_t i = 0; i < 2 * kW; ++i) ASSERT_EQ(c.y, out.y()[i]) << c.name << " luma " << i;
            for (uint64_t i = 0; i < kW / 2; ++i) {
                ASSERT_EQ(c.u, out.u()[i]) << c.name << " chroma " << i;
                ASSERT_EQ(c.v, out.v()[i]) << c.name << " chroma " << i;
            }
        }
    }
}

TEST(BandConverters, Yuv420SimdEqualsItsScalarFormForEveryWidth) {
    std::mt19937 rng(5);
    for (uint64_t width = 1; width <= 70; ++width) {
        for (uint64_t height : {1u, 2u, 3u, 6u}) {
            BgraPicture pic(width, height);
            pic.randomise(rng);
            const uint64_t cw = (width + 1) / 2, ch = (height + 1) / 2;
            const uint64_t lumaStride = width + 3;
            const uint64_t lumaSize = lumaStride * (height - 1) + width;
            Planes simd(lumaSize, cw * ch), scalar(lumaSize, cw * ch);
            // Zero inside, guards outside: no result of this converter is 0
            // (Y >= 16, U and V >= 18), so a 0 left inside is a byte not written.
            std::fill(simd.y(), simd.y() + lumaSize, 0);
            std::fill(simd.u(), simd.u() + cw * ch, 0);
            std::fill(simd.v(), simd.v() + cw * ch, 0);
            std::fill(scalar.y(), scalar.y() + lumaSize, 0);
            std::fill(scalar.u(), scalar.u() + cw * ch, 0);
            std::fill(scalar.v(), scalar.v() + cw * ch, 0);
            convertBandToYuv420pSimd(width, height, pic.bytes.data(), 4 * width, simd.y(), lumaStride,
                                     simd.u(), simd.v(), cw, 0, height);
            detail::convertBandToYuv420pSimdScalar(width, height, pic.bytes.data(), 4 * width,
                                                   scalar.y(), lumaStride, scalar.u(), scalar.v(),
                                                   cw, 0, height);
            const std::string what = std::to_string(width) + "x" + std::to_string(height);
            simd.expectGuards("simd " + what);
            ASSERT_EQ(scalar.p0, simd.p0) << what;
            ASSERT_EQ(scalar.p1, simd.p1) << what;
            ASSERT_EQ(scalar.p2, simd.p2) << what;
            for (uint64_t i = 0; i < lumaSize; ++i) {
                const bool pixel = i % lumaStride < width;
                ASSERT_EQ(pixel, simd.y()[i] != 0) << what << " luma byte " << i;
            }
            for (uint64_t i = 0; i < cw * ch; ++i) {
                ASSERT_NE(0, simd.u()[i]) << what << " chroma " << i;
                ASSERT_NE(0, simd.v()[i]) << what << " chroma " << i;
            }
            // The scalar form against its formula at one pixel of each row.
            for (uint64_t row = 0; row < height; ++row) {
                const uint8_t* p = pic.pixel(width - 1, row);
                const int want = (16 * p[2] >> 6) + (32 * p[1] >> 6) + (6 * p[0] >> 6) + 16;
                ASSERT_EQ(want, scalar.y()[row * lumaStride + width - 1]) << what;
            }
        }
    }
}

TEST(BandConverters, ABandTouchesOnlyItsRows) {
    std::mt19937 rng(9);
    constexpr uint64_t kW = 40, kH = 10, kCw = kW / 2;
    BgraPicture pic(kW, kH);
    pic.randomise(rng);
    using Converter = void (*)(uint64_t, uint64_t, const uint8_t*, uint64_t, uint8_t*, uint64_t,
                               uint8_t*, uint8_t*, uint64_t, uint64_t, uint64_t);
    struct Case {
        const char* name;
        Converter fn;
        uint64_t bytesPerPixel0;
        bool subsampled;
    };
    const Case cases[] = {{"rgb24", &convertBandToRgb24, 3, false},
                          {"yuv444", &convertBandToYuv444p, 1, false},
                          {"yuv420", &convertBandToYuv420p, 1, true},
                          {"yuv420simd", &convertBandToYuv420pSimd, 1, true},
                          {"yuv420q8", &convertBandToYuv420pQ8, 1, true},
                          {"yuv420float", &convertBandToYuv420pFloat, 1, true}};
    for (const Case& c : cases) {
        const uint64_t stride0 = kW * c.bytesPerPixel0;
        const uint64_t chromaStride = c.subsampled ? kCw : kW;
        const uint64_t chromaRows = c.subsampled ? kH / 2 : kH;
        Planes out(stride0 * kH, chromaStride * chromaRows);
        c.fn(kW, kH, pic.bytes.data(), 4 * kW, out.y(), stride0, out.u(), out.v(), chromaStride, 4, 8);
        out.expectGuards(c.name);
        for (uint64_t row = 0; row < kH; ++row) {
            const bool inBand = row >= 4 && row < 8;
            if (inBand) continue;
            for (uint64_t i = 0; i < stride0; ++i)
                ASSERT_EQ(kGuardByte, out.y()[row * stride0 + i]) << c.name << " row " << row;
        }
        if (c.fn == &convertBandToRgb24) continue;
        for (uint64_t row = 0; row < chromaRows; ++row) {
            const bool inBand = c.subsampled ? (row == 2 || row == 3) : (row >= 4 && row < 8);
            for (uint64_t i = 0; i < chromaStride; ++i) {
                if (!inBand) {
                    ASSERT_EQ(kGuardByte, out.u()[row * chromaStride + i]) << c.name << " chroma row " << row;
                    ASSERT_EQ(kGuardByte, out.v()[row * chromaStride + i]) << c.name << " chroma row " << row;
                }
            }
        }
    }
    // An empty band and a width of 0 write nothing.
    Planes out(kW * kH * 3, kCw * kH);
    for (const Case& c : cases) {
        c.fn(kW, kH, pic.bytes.data(), 4 * kW, out.y(), kW, out.u(), out.v(), kCw, 6, 6);
        c.fn(0, kH, pic.bytes.data(), 4 * kW, out.y(), kW, out.u(), out.v(), kCw, 0, kH);
    }
    EXPECT_EQ(std::vector<uint8_t>(out.p0.size(), kGuardByte), out.p0);
    EXPECT_EQ(std::vector<uint8_t>(out.p1.size(), kGuardByte), out.p1);
}

TEST(BandConverters, Q8AndFloatVariantsAndCoefficientTables) {
    BgraPicture white(2, 2);
    std::fill(white.bytes.begin(), white.bytes.end(), 255);
    Planes q8(4, 1), fl(4, 1);
    convertBandToYuv420pQ8(2, 2, white.bytes.data(), 8, q8.y(), 2, q8.u(), q8.v(), 1, 0, 2);
    EXPECT_EQ(235, q8.y()[0]);  // (220 x 255 + 128) >> 8 = 219, + 16
    EXPECT_EQ(128, q8.u()[0]);
    EXPECT_EQ(128, q8.v()[0]);
    convertBandToYuv420pFloat(2, 2, white.bytes.data(), 8, fl.y(), 2, fl.u(), fl.v(), 1, 0, 2);
    EXPECT_EQ(255, fl.y()[0]);  // 255 + 16, clamped
    EXPECT_NEAR(128, fl.u()[0], 1);  // weights that cancel, up to double rounding
    EXPECT_NEAR(128, fl.v()[0], 1);

    initYuvCoefficientTables();
    EXPECT_EQ(-4865, yuvCoefficientsInt[1][0]);
    EXPECT_EQ(-2332, yuvCoefficientsInt[2][2]);
    EXPECT_DOUBLE_EQ(0.419, yuvCoefficientsDouble[2][1]);
}

// ---------------------------------------------------------------------------
// Test pictures

TEST(TestPictures, FillRampAndUniformImage) {
    std::vector<uint8_t> pixels(4 * 4 * 2, 99);
    TestImage image{pixels.data(), 4, 2};
    image.fill(1, 2, 3);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(1, pixels[4 * i]);
        EXPECT_EQ(3, pixels[4 * i + 2]);
        EXPECT_EQ(0, pixels[4 * i + 3]);
    }
    image.fill(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    EXPECT_EQ(1, pixels[0]);                      // (0, 0)
    EXPECT_EQ(4, pixels[4]);                      // (1, 0)
    EXPECT_EQ(1, pixels[8]);                      // (2, 0)
    EXPECT_EQ(7, pixels[16]);                     // (0, 1)
    EXPECT_EQ(12, pixels[4 * 5 + 2]);             // (1, 1)

    std::unique_ptr<uint8_t[]> ramp(makeGreyRampImage(6, 2));
    EXPECT_EQ(2, ramp[4 * 5]);
    EXPECT_EQ(2, ramp[4 * 11 + 1]);
    EXPECT_EQ(0, ramp[4 * 11 + 3]);
    EXPECT_EQ(nullptr, makeGreyRampImage(0, 3));

    uint8_t *y = nullptr, *u = nullptr, *v = nullptr;
    TestYuvImage yuv = makeUniformYuv420pImage(4, 2, 10, 20, 30, y, u, v);
    std::unique_ptr<uint8_t[]> owner(yuv.data);
    EXPECT_EQ(yuv.data, y);
    EXPECT_EQ(yuv.data + 8, u);
    EXPECT_EQ(yuv.data + 10, v);
    EXPECT_EQ(10, y[7]);
    EXPECT_EQ(20, u[1]);
    EXPECT_EQ(30, v[1]);
}

TEST(TestPictures, PrintPlaneRowAndDifference) {
    uint8_t *y = nullptr, *u = nullptr, *v = nullptr;
    TestYuvImage a = makeUniformYuv420pImage(8, 4, 5, 50, 200, y, u, v);
    std::unique_ptr<uint8_t[]> ownA(a.data);
    y[8 + 2] = 123;
    testing::internal::CaptureStdout();
    printPlaneRow(a, 0, 1, 0, 3);
    printPlaneRow(a, 1, 1, 0, 3);
    printPlaneRow(a, 2, 0, 2, 1);   // a count: last becomes 3
    printPlaneRow(a, 0, 0, 4, -6);  // still below first: heading only
    EXPECT_EQ("[0:1] - [3:1]:    5   5 123   5\n"
              "[0:1] - [3:1]:   50  50\n"
              "[2:0] - [3:0]:  200\n"
              "[4:0] - [-2:0]: \n",
              testing::internal::GetCapturedStdout());

    TestYuvImage b = makeUniformYuv420pImage(8, 4, 9, 50, 200, y, u, v);
    std::unique_ptr<uint8_t[]> ownB(b.data);
    testing::internal::CaptureStdout();
    printPlaneRowDifference(a, b, 0, 1, 1, 2);
    EXPECT_EQ("[1:1] - [2:1]:    4 114\n", testing::internal::GetCapturedStdout());
}

}  // namespace
}  // namespace orv
